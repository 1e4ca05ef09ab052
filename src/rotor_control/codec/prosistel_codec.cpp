// Prosistel D "CBOX" rotator controller serial commands (Prosistel CBOX protocol sheet).
#include "rotor_control/codec/prosistel_codec.h"

#include <QRegularExpression>

#include <cmath>

// Named, not anonymous: unity builds join this file with its neighbours.
namespace prosistel_codec_detail {
const char kStx = 2;
} // namespace prosistel_codec_detail

RotorCodecCaps ProsistelCodec::caps() const
{
    if (m_axis == ProsistelAxis::elevation)
        return RotorCodecCaps{true, true, false, 0, 0, 0, 359, false};
    return RotorCodecCaps{false, true, false, 0, 359, 0, 0, false};
}

RotorCodec::Frame ProsistelCodec::command(const QByteArray &text) const
{
    return QByteArray(1, prosistel_codec_detail::kStx) + (m_axis == ProsistelAxis::elevation ? 'E' : 'A') + text + '\r';
}

std::optional<RotorFrame> ProsistelCodec::tryParse(const QByteArray &buffer)
{
    static const QRegularExpression reading(QStringLiteral("^([A-Z]),([^,]*),(.*)$"));
    if (buffer.isEmpty())
        return std::nullopt; // nothing to read; the client never asks so
    const qsizetype stx = buffer.indexOf(prosistel_codec_detail::kStx);
    if (stx < 0)
        return RotorFrame::discardOf(buffer.size());
    if (stx > 0)
        return RotorFrame::discardOf(stx);
    const qsizetype cr = buffer.indexOf('\r');
    if (cr < 0)
        return std::nullopt;
    const qsizetype n = cr + 1;
    const QString body = QString::fromLatin1(buffer.constData() + 1, cr - 1).trimmed();
    if (body.isEmpty())
        return RotorFrame::discardOf(n);
    // A format error is reported as a refusal with the limit code, so the pass
    // degrades with the limits text: the controller names no better reason.
    if (body.contains(QLatin1String("=E")))
        return RotorFrame::errorOf(n, QStringLiteral("the Prosistel CBOX rejected the command (=E, format error)"));
    if (body.contains(QLatin1String("=R")))
        return RotorFrame::ackOf(n);
    const QRegularExpressionMatch m = reading.match(body);
    if (m.hasMatch()) {
        const QString first = m.captured(3).section(QLatin1Char(','), 0, 0).trimmed();
        if (const std::optional<double> angle = rotor_codec::parseNumber(first)) {
            if (m_axis == ProsistelAxis::elevation)
                return RotorFrame::positionOf(n, std::nullopt, angle);
            return RotorFrame::positionOf(n, angle, std::nullopt);
        }
    }
    return RotorFrame::discardOf(n);
}

std::optional<RotorCodec::Frame> ProsistelCodec::encodeSetPosition(double az, double el) const
{
    const double angle = m_axis == ProsistelAxis::elevation ? el : az;
    long long whole = rotor_codec::roundedWithin(angle, -1000000, 1000000) % 360;
    if (whole < 0)
        whole += 360;
    return command(QByteArray("G") + rotor_codec::padded(whole, 3));
}
