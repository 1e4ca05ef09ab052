// EasyComm I/II/III rotator lines (EasyComm protocol description, revisions I to III).
#include "rotor_control/codec/easycomm_codec.h"

#include <QRegularExpression>

RotorCodecCaps EasycommCodec::caps() const
{
    // Revision I cannot be asked where it points; II and III may stay silent
    // to the question and still take commands.
    const bool one = m_revision == EasycommRevision::one;
    // Only the second and third flags change with the revision; both are off for revision one.
    return RotorCodecCaps{true, !one, !one, 0, 360, 0, 180, false};
}

RotorProtocol EasycommCodec::protocol() const
{
    // Revision three, and any value outside the enum, reaches the easycomm3 return after the
    // switch.
    switch (m_revision) {
    case EasycommRevision::one:
        return RotorProtocol::easycomm1;
    case EasycommRevision::two:
        return RotorProtocol::easycomm2;
    case EasycommRevision::three:
        break;
    }
    return RotorProtocol::easycomm3;
}

RotorCodec::FrameList EasycommCodec::encodeGetPosition() const
{
    // Revision one gets an empty list, so nothing is sent to poll it.
    if (m_revision == EasycommRevision::one)
        return {};
    return {QByteArray("AZ\n"), QByteArray("EL\n")};
}

std::optional<RotorFrame> EasycommCodec::tryParse(const QByteArray &buffer)
{
    static const QRegularExpression az(QStringLiteral("AZ\\s*([+-]?\\d+(?:\\.\\d+)?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression el(QStringLiteral("EL\\s*([+-]?\\d+(?:\\.\\d+)?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // A null result means no full line is there yet, so parsing waits. consumed is how many bytes
    // the line takes from the buffer.
    const std::optional<rotor_codec::Line> line = rotor_codec::firstLine(buffer);
    if (!line)
        return std::nullopt;
    const qsizetype n = line->consumed;
    if (line->text.isEmpty())
        return RotorFrame::discardOf(n);
    // Azimuth and elevation are matched separately, anywhere in the line and in any case. So "az
    // 12", "EL-3" and "AZ12.5 EL30" each give a position with whichever values are present.
    const QRegularExpressionMatch azMatch = az.match(line->text);
    const QRegularExpressionMatch elMatch = el.match(line->text);
    const std::optional<double> azValue =
        azMatch.hasMatch() ? rotor_codec::parseNumber(azMatch.capturedView(1)) : std::nullopt;
    const std::optional<double> elValue =
        elMatch.hasMatch() ? rotor_codec::parseNumber(elMatch.capturedView(1)) : std::nullopt;
    if (azValue || elValue)
        return RotorFrame::positionOf(n, azValue, elValue);
    // A line that has neither number is dropped whole.
    return RotorFrame::discardOf(n);
}

std::optional<RotorCodec::Frame> EasycommCodec::encodeSetPosition(double az, double el) const
{
    QByteArray frame = QByteArray("AZ") + rotor_codec::oneDecimal(az) + " EL" + rotor_codec::oneDecimal(el);
    // Revision one lines carry a fixed trailer after the elevation. Every revision ends the
    // command with a newline.
    if (m_revision == EasycommRevision::one)
        frame += " UP000 XXX DN000 XXX";
    return frame + '\n';
}
