/*
 * Turns the rotator model types into text and error kinds. A single table maps each RotorProtocol
 * value to its stored id and display label, and the protocol methods index it by the enum's
 * integer value. fromStorageId walks values() to reverse that mapping. The rest builds diagnostic
 * strings and maps rotctld result codes to RotorError kinds. Each valueName table relies on its
 * enum's declaration order.
 */
#include "rotor_control/model/rotor_connection.h"

namespace rotor_connection_detail {

// storageId is read as Latin-1 and label as UTF-16, to match the two QString converters used
// below.
struct ProtocolRow {
    const char *storageId;
    const char16_t *label;
};

// Index order of RotorProtocol::Value.
constexpr std::array<ProtocolRow, RotorProtocol::count> kProtocolRows{{
    {"rotctld", u"Hamlib rotctld (network)"},
    {"gs232_auto", u"Yaesu GS-232 (detect A or B)"},
    {"gs232a", u"GS-232A"},
    {"gs232b", u"GS-232B"},
    {"easycomm1", u"EasycommI"},
    {"easycomm2", u"EasycommII"},
    {"easycomm3", u"EasycommIII"},
    {"spid_rot1prog", u"SPID Rot1Prog"},
    {"spid_rot2prog", u"SPID Rot2Prog"},
    {"spid_md01", u"SPID MD-01/02/03 (ROT2 mode)"},
    {"dcu1", u"DCU-1 / Rotor-EZ"},
    {"rt21", u"Green Heron RT-21"},
    {"prosistel_d", u"Prosistel D (CBOX)"},
    {"rc2800", u"M2 RC2800"},
    {"rc2800_early", u"M2 RC2800 (early)"},
}};

} // namespace rotor_connection_detail

QString RotorProtocol::storageId() const
{
    // Indexes by the enum's integer value, so a row out of order in kProtocolRows would return
    // another protocol's text.
    return QString::fromLatin1(rotor_connection_detail::kProtocolRows[static_cast<std::size_t>(m_value)].storageId);
}

QString RotorProtocol::label() const
{
    return QString::fromUtf16(rotor_connection_detail::kProtocolRows[static_cast<std::size_t>(m_value)].label);
}

RotorProtocol RotorProtocol::fromStorageId(const QString &text)
{
    // Linear search over every protocol with an exact, case-sensitive comparison, so "GS232B" does
    // not match "gs232b".
    for (RotorProtocol p : values()) {
        if (text == QLatin1String(rotor_connection_detail::kProtocolRows[static_cast<std::size_t>(p.m_value)].storageId))
            return p;
    }
    // Same result as a default-constructed RotorProtocol.
    return RotorProtocol::rotctld;
}

const std::array<RotorProtocol, RotorProtocol::count> &RotorProtocol::values()
{
    // Built once, on the first call, by an immediately invoked lambda; C++ makes that static
    // initialisation thread-safe. The loop relies on Value running contiguously from 0 to count -
    // 1.
    static const std::array<RotorProtocol, count> all = [] {
        std::array<RotorProtocol, count> a{};
        for (int i = 0; i < count; ++i)
            a[static_cast<std::size_t>(i)] = RotorProtocol(static_cast<Value>(i));
        return a;
    }();
    return all;
}

std::optional<RotorLimits> RotorConnectionProfile::usableDeclaredLimits() const
{
    // A declared set that isOrdered() rejects (NaN, infinite, or min above max) is reported as
    // absent rather than passed on.
    if (declaredLimits && declaredLimits->isOrdered())
        return declaredLimits;
    return std::nullopt;
}

QString RotorConnectionProfile::diagnosticText() const
{
    using rotor_limits::withDecimal;
    // withDecimal keeps whole park angles readable as numbers: parkAz 0 and parkEl 90 print as
    // "park=0.0/90.0".
    return QStringLiteral("RotorConnectionProfile(") + protocol.storageId() + QLatin1Char(' ') + host
           + QLatin1Char(':') + QString::number(port) + QStringLiteral(" park=") + withDecimal(parkAz)
           + QLatin1Char('/') + withDecimal(parkEl) + QLatin1Char(')');
}

QString RotorPosition::diagnosticText() const
{
    // Both angles are rounded to one decimal; an elevation-only gap prints as "null" rather than
    // 0.
    return QStringLiteral("RotorPosition(az=") + QString::number(az, 'f', 1) + QStringLiteral(", el=")
           + (el ? QString::number(*el, 'f', 1) : QStringLiteral("null")) + QLatin1Char(')');
}

RotorError RotorError::fromCode(int code)
{
    // Only the three rotctld codes listed get their own kinds; any other nonzero code becomes
    // other with the code kept, so -8 gives RotorError(other, -8).
    switch (code) {
    case 0:
        return ok();
    case -21:
        return limit();
    case -22:
        return access();
    case -11:
        return notAvailable();
    default:
        return {RotorErrorKind::other, code};
    }
}

QString RotorError::diagnosticText() const
{
    return QStringLiteral("RotorError(") + rotor_connection::valueName(kind) + QStringLiteral(", ")
           + QString::number(code) + QLatin1Char(')');
}

namespace rotor_connection {

QString valueName(RotorConnectionStatus v)
{
    // The index is the enumerator's underlying value, so this list must follow
    // RotorConnectionStatus's declaration order; the same holds for the tables below.
    static const char *const names[] = {"off", "connecting", "connected", "stale", "refused"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}

QString valueName(RotorIdleReason v)
{
    static const char *const names[] = {"none", "awaitingData", "noApiKey", "apiLimit"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}

QString valueName(RotorCommandKind v)
{
    static const char *const names[] = {"none", "move", "stop", "park"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}

QString valueName(RotorErrorKind v)
{
    static const char *const names[] = {"ok", "limit", "access", "notAvailable", "other"};
    return QString::fromLatin1(names[static_cast<int>(v)]);
}

QString printed(RotorConnectionStatus v)
{
    return QStringLiteral("RotorConnectionStatus.") + valueName(v);
}

QString printed(RotorIdleReason v)
{
    return QStringLiteral("RotorIdleReason.") + valueName(v);
}

QString printed(RotorCommandKind v)
{
    return QStringLiteral("RotorCommandKind.") + valueName(v);
}

} // namespace rotor_connection
