// M2 RC2800 rotator controller serial commands (RC2800 PRAZ/PREL controller manual).
#include "rotor_control/codec/rc2800_codec.h"

#include <QRegularExpression>

RotorProtocol M2Rc2800Codec::protocol() const
{
    return m_generation == Rc2800Generation::early ? RotorProtocol::rc2800Early : RotorProtocol::rc2800;
}

// Current firmware gets the letter and value on one line ("A46\r"); early firmware gets the
// letter, the value and an empty line ("A\r46\r\r"). 45.5 rounds to 46.
RotorCodec::Frame M2Rc2800Codec::axisFrame(char letter, double angle) const
{
    // Whole degrees; the clamp only keeps a wild value from wrapping the integer.
    const QByteArray value = QByteArray::number(rotor_codec::roundedWithin(angle, -100000, 100000));
    if (m_generation == Rc2800Generation::early)
        return QByteArray(1, letter) + '\r' + value + "\r\r";
    return QByteArray(1, letter) + value + '\r';
}

std::optional<RotorCodec::FrameList> M2Rc2800Codec::encodeSetFrames(double az, double el) const
{
    // The axes stay separate frames so the sender can wait setInterFrameGapMs between them;
    // encodeSetPosition joins the same two frames into one.
    return FrameList{encodeSetAz(az), encodeSetEl(el)};
}

std::optional<RotorCodec::Frame> M2Rc2800Codec::encodeSetPosition(double az, double el) const
{
    return encodeSetAz(az) + encodeSetEl(el);
}

std::optional<RotorFrame> M2Rc2800Codec::tryParse(const QByteArray &buffer)
{
    static const QRegularExpression error(QStringLiteral("ERROR\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reading(QStringLiteral("^([AE])\\s*([+-]?\\d+(?:\\.\\d+)?)"));
    const std::optional<rotor_codec::Line> line = rotor_codec::firstLine(buffer);
    if (!line)
        return std::nullopt;
    const qsizetype n = line->consumed;
    if (line->text.isEmpty())
        return RotorFrame::discardOf(n);
    // ERROR is checked before a reading, so "ERROR 5" becomes an error frame carrying the code 5.
    const QRegularExpressionMatch e = error.match(line->text);
    if (e.hasMatch())
        return RotorFrame::errorOf(n, QStringLiteral("the RC2800 answered ERROR ") + e.captured(1));
    // A reading starts with the axis letter: "A 123.5" gives az 123.5 and no elevation, "E30"
    // gives el 30 and no azimuth.
    const QRegularExpressionMatch m = reading.match(line->text);
    if (m.hasMatch()) {
        if (const std::optional<double> angle = rotor_codec::parseNumber(m.capturedView(2))) {
            if (m.capturedView(1) == QLatin1String("A"))
                return RotorFrame::positionOf(n, angle, std::nullopt);
            return RotorFrame::positionOf(n, std::nullopt, angle);
        }
    }
    return RotorFrame::discardOf(n);
}
