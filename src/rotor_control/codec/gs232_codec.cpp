// GS-232A/B rotator commands (Yaesu GS-232 computer control interface reference).
#include "rotor_control/codec/gs232_codec.h"

#include <QRegularExpression>

// Named, not anonymous: unity builds join this file with its neighbours.
namespace gs232_codec_detail {
const QString kRejected = QStringLiteral("the controller rejected the command (\"? >\")");

// Rounds half away from zero, clamps to 0..999 and pads to three digits: 45.6 gives "046", -5
// gives "000".
QByteArray threeDigits(double angle)
{
    return rotor_codec::padded(rotor_codec::roundedWithin(angle, 0, 999), 3);
}
} // namespace gs232_codec_detail

RotorCodecCaps Gs232Codec::caps() const
{
    // Both axes and position reports, no tolerance for a silent position query, azimuth 0..360,
    // elevation 0..180, normal write pacing.
    return RotorCodecCaps{true, true, false, 0, 360, 0, 180, false};
}

RotorProtocol Gs232Codec::protocol() const
{
    // Reports the configured dialect, not the detected one, so a codec built with auto_ still says
    // gs232Auto after a reply has fixed m_current.
    switch (m_configured) {
    case Gs232Dialect::a:
        return RotorProtocol::gs232a;
    case Gs232Dialect::b:
        return RotorProtocol::gs232b;
    case Gs232Dialect::auto_:
        break;
    }
    return RotorProtocol::gs232Auto;
}

std::optional<RotorFrame> Gs232Codec::tryParse(const QByteArray &buffer)
{
    // A-format reply: a sign, a zero and three digits per axis, e.g. "+0123+0045" gives az 123, el
    // 45.
    static const QRegularExpression aReply(QStringLiteral("([+-])0(\\d{3})([+-])0(\\d{3})"));
    static const QRegularExpression bBoth(QStringLiteral("AZ=([+-]?\\d+)\\s*EL=([+-]?\\d+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bAz(QStringLiteral("AZ=([+-]?\\d+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bEl(QStringLiteral("EL=([+-]?\\d+)"), QRegularExpression::CaseInsensitiveOption);

    // Without a CR or LF the reply is not whole yet, so nothing is consumed.
    const std::optional<rotor_codec::Line> line = rotor_codec::firstLine(buffer);
    if (!line)
        return std::nullopt;
    const qsizetype n = line->consumed;
    if (line->text.isEmpty())
        return RotorFrame::discardOf(n);
    // The prompt "?>" is not a refusal: only "? >" and a lone "?" are.
    if (line->text.contains(QLatin1String("? >")) || line->text == QLatin1String("?"))
        return RotorFrame::errorOf(n, gs232_codec_detail::kRejected);

    // In auto_ both formats are tried; the first match fixes m_current, so later lines only try
    // that dialect until reset() restores the configured one.
    if (m_current == Gs232Dialect::a || m_current == Gs232Dialect::auto_) {
        const QRegularExpressionMatch m = aReply.match(line->text);
        if (m.hasMatch()) {
            m_current = Gs232Dialect::a;
            // The sign group chooses the factor: "-0005" gives "-" and "005", so -5.
            const double az = m.capturedView(2).toInt() * (m.capturedView(1) == QLatin1String("-") ? -1 : 1);
            const double el = m.capturedView(4).toInt() * (m.capturedView(3) == QLatin1String("-") ? -1 : 1);
            return RotorFrame::positionOf(n, az, el);
        }
    }
    if (m_current == Gs232Dialect::b || m_current == Gs232Dialect::auto_) {
        const QRegularExpressionMatch both = bBoth.match(line->text);
        if (both.hasMatch()) {
            m_current = Gs232Dialect::b;
            const std::optional<double> az = rotor_codec::parseNumber(both.capturedView(1));
            const std::optional<double> el = rotor_codec::parseNumber(both.capturedView(2));
            if (az && el)
                return RotorFrame::positionOf(n, az, el);
        }
        // A line holding only AZ= or only EL=, or a both-axes line whose numbers failed to parse,
        // still yields a position with the other axis absent: "AZ=120" gives az 120, el absent.
        const QRegularExpressionMatch azOnly = bAz.match(line->text);
        const QRegularExpressionMatch elOnly = bEl.match(line->text);
        if (azOnly.hasMatch() || elOnly.hasMatch()) {
            m_current = Gs232Dialect::b;
            const std::optional<double> az =
                azOnly.hasMatch() ? rotor_codec::parseNumber(azOnly.capturedView(1)) : std::nullopt;
            const std::optional<double> el =
                elOnly.hasMatch() ? rotor_codec::parseNumber(elOnly.capturedView(1)) : std::nullopt;
            // A number too long to hold reports nothing.
            if (az || el)
                return RotorFrame::positionOf(n, az, el);
        }
    }
    // Any other line, including one in the other dialect once a dialect is fixed, is consumed and
    // dropped.
    return RotorFrame::discardOf(n);
}

std::optional<RotorCodec::Frame> Gs232Codec::encodeSetPosition(double az, double el) const
{
    // Azimuth 180.4 and elevation 30 give "W180 030\r".
    return QByteArray("W") + gs232_codec_detail::threeDigits(az) + ' ' + gs232_codec_detail::threeDigits(el) + '\r';
}

namespace gs232_codec {
// Readable name for a dialect; auto_ prints as "Gs232Dialect.auto".
QString printed(Gs232Dialect dialect)
{
    switch (dialect) {
    case Gs232Dialect::a:
        return QStringLiteral("Gs232Dialect.a");
    case Gs232Dialect::b:
        return QStringLiteral("Gs232Dialect.b");
    case Gs232Dialect::auto_:
        break;
    }
    return QStringLiteral("Gs232Dialect.auto");
}
} // namespace gs232_codec
