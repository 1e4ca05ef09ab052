#include "rotor_control/model/rotor_connection.h"

namespace rotor_connection_detail {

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
    return QString::fromLatin1(rotor_connection_detail::kProtocolRows[static_cast<std::size_t>(m_value)].storageId);
}

QString RotorProtocol::label() const
{
    return QString::fromUtf16(rotor_connection_detail::kProtocolRows[static_cast<std::size_t>(m_value)].label);
}

RotorProtocol RotorProtocol::fromStorageId(const QString &text)
{
    for (RotorProtocol p : values()) {
        if (text == QLatin1String(rotor_connection_detail::kProtocolRows[static_cast<std::size_t>(p.m_value)].storageId))
            return p;
    }
    return RotorProtocol::rotctld;
}

const std::array<RotorProtocol, RotorProtocol::count> &RotorProtocol::values()
{
    static const std::array<RotorProtocol, count> all = [] {
        std::array<RotorProtocol, count> a{};
        for (int i = 0; i < count; ++i)
            a[static_cast<std::size_t>(i)] = RotorProtocol(static_cast<Value>(i));
        return a;
    }();
    return all;
}
