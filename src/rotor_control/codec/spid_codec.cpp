// SPID Rot1Prog/Rot2Prog/MD-01 rotator protocol (SPID Elektronik Rot2Prog protocol description).
#include "rotor_control/codec/spid_codec.h"

// Named, not anonymous: unity builds join this file with its neighbours.
namespace spid_codec_detail {
constexpr char kStart = 0x57;
constexpr char kEnd = 0x20;
constexpr char kStatus = 0x1F;
constexpr char kStop = 0x0F;
constexpr char kSet = 0x2F;

// A 13-byte frame: the start byte, ten zero bytes, the command byte at 11 and the end byte at 12;
// set commands fill bytes 1 to 10.
QByteArray emptyCommand(char command)
{
    QByteArray frame(13, '\0');
    frame[0] = kStart;
    frame[11] = command;
    frame[12] = kEnd;
    return frame;
}

// Digit values arrive as raw bytes 0–9; anything else is read as it stands.
int digit(const QByteArray &b, qsizetype i)
{
    return static_cast<unsigned char>(b.at(i));
}

QByteArray fourDigits(int resolution, double angle)
{
    // Resolution 2 and angle 45 give 2 * 405 = 810, so "0810"; angles below -360 clamp to "0000".
    return rotor_codec::padded(rotor_codec::roundedWithin(resolution * (angle + 360.0), 0, 9999), 4);
}
} // namespace spid_codec_detail
namespace spid = spid_codec_detail;

SpidCodec::SpidCodec(SpidModel model) : m_model(model)
{
    // Called here so that rot1Prog starts ready with resolution 1, while the other models wait for
    // their first status reply.
    reset();
}

RotorCodecCaps SpidCodec::caps() const
{
    if (m_model == SpidModel::rot1Prog)
        return RotorCodecCaps{false, true, false, -180, 540, 0, 0, false};
    // Two-axis models: azimuth -180..540, elevation -20..210; only rot2Prog asks for slow pacing.
    return RotorCodecCaps{true, true, false, -180, 540, -20, 210, m_model == SpidModel::rot2Prog};
}

RotorProtocol SpidCodec::protocol() const
{
    switch (m_model) {
    case SpidModel::rot1Prog:
        return RotorProtocol::spidRot1Prog;
    case SpidModel::rot2Prog:
        return RotorProtocol::spidRot2Prog;
    case SpidModel::md01:
        break;
    }
    return RotorProtocol::spidMd01;
}

void SpidCodec::reset()
{
    if (m_model == SpidModel::rot1Prog) {
        m_azResolution = 1;
        m_elResolution = 1;
    } else {
        m_azResolution.reset();
        m_elResolution.reset();
    }
}

bool SpidCodec::ready() const
{
    // Ready once the azimuth resolution is known and, on two-axis models, the elevation resolution
    // too.
    return m_azResolution && (m_model == SpidModel::rot1Prog || m_elResolution);
}

RotorCodec::FrameList SpidCodec::encodeGetPosition() const
{
    return {spid::emptyCommand(spid::kStatus)};
}

RotorCodec::Frame SpidCodec::encodeStop() const
{
    return spid::emptyCommand(spid::kStop);
}

std::optional<RotorCodec::Frame> SpidCodec::encodeSetPosition(double az, double el) const
{
    if (!ready())
        return std::nullopt;
    const int azRes = *m_azResolution;
    const bool oneAxis = m_model == SpidModel::rot1Prog;
    const int elRes = oneAxis ? azRes : *m_elResolution;
    QByteArray frame = spid::emptyCommand(spid::kSet);
    // Bytes 1 to 4 hold the azimuth digits and byte 5 its resolution, bytes 6 to 9 the elevation
    // and byte 10 its resolution; rot1Prog encodes 0° at the azimuth resolution in the elevation
    // field.
    frame.replace(1, 4, spid::fourDigits(azRes, az));
    frame[5] = static_cast<char>(azRes);
    frame.replace(6, 4, oneAxis ? spid::fourDigits(azRes, 0.0) : spid::fourDigits(elRes, el));
    frame[10] = static_cast<char>(elRes);
    return frame;
}

std::optional<RotorFrame> SpidCodec::tryParse(const QByteArray &buffer)
{
    if (buffer.isEmpty())
        return std::nullopt; // nothing to read; the client never asks so
    // A wrong first byte is dropped alone, so a frame start later in the buffer is still found.
    if (buffer.at(0) != spid::kStart)
        return RotorFrame::discardOf(1);
    const qsizetype length = replyLength();
    if (buffer.size() < length)
        return std::nullopt;
    // A missing end byte at the expected length means this start byte was junk: drop one byte and
    // search again.
    if (buffer.at(length - 1) != spid::kEnd)
        return RotorFrame::discardOf(1);
    auto d = [&buffer](qsizetype i) { return spid::digit(buffer, i); };
    const QByteArray &b = buffer;
    if (m_model == SpidModel::rot1Prog) {
        // Digit bytes 4, 0 and 5 give 405 - 360 = 45.
        const double az = d(1) * 100 + d(2) * 10 + d(3) - 360;
        return RotorFrame::positionOf(length, az, std::nullopt);
    }
    // Digit bytes 4, 0, 5 and 3 give 405.3 - 360 = 45.3.
    const double az = d(1) * 100 + d(2) * 10 + d(3) + d(4) / 10.0 - 360;
    const double el = d(6) * 100 + d(7) * 10 + d(8) + d(9) / 10.0 - 360;
    // Non-zero bytes 5 and 10 set the resolutions, so ready() turns true after the first two-axis
    // reply.
    if (const int ph = static_cast<unsigned char>(b.at(5)); ph > 0)
        m_azResolution = ph;
    if (const int pv = static_cast<unsigned char>(b.at(10)); pv > 0)
        m_elResolution = pv;
    return RotorFrame::positionOf(length, az, el);
}
