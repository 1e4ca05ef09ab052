// DCU-1 / RT-21 azimuth rotator commands (DCU-1 command set, as the RT-21 manual lists it).
#include "rotor_control/codec/dcu1_codec.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Named, not anonymous: unity builds join this file with its neighbours.
namespace dcu1_codec_detail {
constexpr qsizetype kWindow = 64;
} // namespace dcu1_codec_detail

RotorCodecCaps Dcu1Codec::caps() const
{
    return RotorCodecCaps{false, true, false, 0, m_model == Dcu1Model::rt21 ? 359.9 : 360.0, 0, 0, false};
}

RotorProtocol Dcu1Codec::protocol() const
{
    return m_model == Dcu1Model::rt21 ? RotorProtocol::rt21 : RotorProtocol::dcu1;
}

std::optional<RotorCodec::Frame> Dcu1Codec::encodeSetPosition(double az, double el) const
{
    Q_UNUSED(el);
    // The controllers take 0–359: a bearing that would round up to 360 is sent
    // as north, 0, rather than as a value they refuse.
    if (!std::isfinite(az) || az > 359.4999 || az < 0)
        az = 0;
    if (m_model == Dcu1Model::rt21) {
        QByteArray value = rotor_codec::oneDecimal(az);
        while (value.size() < 5)
            value.prepend('0');
        return QByteArray("AP1") + value + "\r;";
    }
    return QByteArray("AP1") + rotor_codec::padded(rotor_codec::roundedWithin(az, 0, 359), 3) + '\r';
}

std::optional<RotorFrame> Dcu1Codec::tryParse(const QByteArray &buffer)
{
    static const QRegularExpression bearing(QStringLiteral("^;\\s*(\\d+(?:\\.\\d+)?)"));
    if (buffer.isEmpty())
        return std::nullopt; // nothing to read; the client never asks so
    const qsizetype semicolon = buffer.indexOf(';');
    if (semicolon < 0)
        return RotorFrame::discardOf(buffer.size());
    if (semicolon > 0)
        return RotorFrame::discardOf(semicolon);
    // Only the front can hold a bearing: reading a bounded window keeps a buffer
    // full of ";" linear instead of rescanning all of it per dropped byte.
    const QString text = QString::fromLatin1(buffer.constData(), std::min(buffer.size(), dcu1_codec_detail::kWindow));
    const QRegularExpressionMatch m = bearing.match(text);
    if (m.hasMatch()) {
        const qsizetype length = m.capturedLength(0);
        const qsizetype digits = m.capturedLength(1);
        const qsizetype needed = m_model == Dcu1Model::rt21 ? 5 : 3;
        if (length == dcu1_codec_detail::kWindow)
            return RotorFrame::discardOf(length); // a digit run no bearing has
        // A shorter bearing may still be arriving: wait for it. A controller that
        // really sends fewer digits without anything after them leaves the
        // exchange to time out, and the link goes stale.
        if (digits >= needed || buffer.size() > length) {
            const std::optional<double> az = rotor_codec::parseNumber(m.capturedView(1));
            if (!az)
                return RotorFrame::discardOf(length); // too long to be a bearing
            return RotorFrame::positionOf(length, az, std::nullopt);
        }
        return std::nullopt;
    }
    if (buffer.size() >= 8)
        return RotorFrame::discardOf(1);
    return std::nullopt;
}
