/*
 * Encodes five-byte binary CAT commands (four parameter bytes, then an opcode) and decodes replies
 * that carry no framing. Each encoder that expects an answer first pushes a ReplyKind through
 * expect, and tryParse pops the front of that queue to learn whether the next bytes are a one-byte
 * acknowledgement or a five-byte frequency-and-mode reply. The queue order must therefore match
 * the order frames reach the radio, and reset empties it. Frequencies go out as four BCD bytes of
 * tens of Hz.
 */
#include "rig_control/codec/yaesu_legacy_codec.h"

#include <array>

namespace yaesu_legacy_codec_detail {

// Opcodes, sent as the fifth byte of each command.
constexpr quint8 kYlOpCatOn = 0x00;
constexpr quint8 kYlOpSetFreq = 0x01;
constexpr quint8 kYlOpSplitOn = 0x02;
constexpr quint8 kYlOpReadFreqMode = 0x03;
constexpr quint8 kYlOpSetMode = 0x07;
// Length of a frequency-and-mode reply: four BCD bytes, then one mode byte.
constexpr qsizetype kYlFreqModeReply = 5;

struct YlModeRead {
    quint8 mode;
    const char *token;
};

// Several bytes share a token (0x06 and 0x08 both read as FM); any byte not listed reads as no
// mode.
constexpr std::array kYlModeReads{
    YlModeRead{0x00, "LSB"}, YlModeRead{0x01, "USB"}, YlModeRead{0x02, "CW"},     YlModeRead{0x03, "CWR"},
    YlModeRead{0x04, "AM"},  YlModeRead{0x06, "FM"},  YlModeRead{0x08, "FM"},     YlModeRead{0x0A, "PKTUSB"},
    YlModeRead{0x0C, "PKTFM"},
};

struct YlModeWrite {
    const char *token;
    quint8 mode;
};

// The radios have one digital mode; every data and teletype token goes there.
constexpr std::array kYlModeWrites{
    YlModeWrite{"LSB", 0x00},    YlModeWrite{"USB", 0x01},    YlModeWrite{"CW", 0x02},   YlModeWrite{"CWR", 0x03},
    YlModeWrite{"AM", 0x04},     YlModeWrite{"FM", 0x08},     YlModeWrite{"PKTUSB", 0x0A}, YlModeWrite{"PKTLSB", 0x0A},
    YlModeWrite{"RTTY", 0x0A},   YlModeWrite{"RTTYR", 0x0A},  YlModeWrite{"PKTFM", 0x0C},
};

// Parameters go first and the opcode last, matching the five-byte layout.
QByteArray ylCommand(quint8 p1, quint8 p2, quint8 p3, quint8 p4, quint8 opcode)
{
    QByteArray out;
    for (quint8 b : {p1, p2, p3, p4, opcode})
        out.append(static_cast<char>(b));
    return out;
}

} // namespace yaesu_legacy_codec_detail

using namespace yaesu_legacy_codec_detail;

namespace yaesu_legacy_codec {

// Substring tests run in the order 857, 897, 847, so e.g. "yaesu_ft897d" gives ft897. Ids with
// none of these, such as "yaesu_ft818" or "ubitx", give ft817.
YaesuLegacyModel modelForProfileId(const QString &profileId)
{
    const QString id = profileId.toLower();
    if (id.contains(QLatin1String("857")))
        return YaesuLegacyModel::ft857;
    if (id.contains(QLatin1String("897")))
        return YaesuLegacyModel::ft897;
    if (id.contains(QLatin1String("847")))
        return YaesuLegacyModel::ft847;
    return YaesuLegacyModel::ft817;
}

// E.g. 14250005 Hz gives 1425000 tens plus 1 for the remainder of 5, so 1425001, written as bytes
// 01 42 50 01.
QByteArray frequencyBcd(qint64 hz)
{
    // Halves away from zero; anything below zero rounds to zero or less and is taken as 0.
    qint64 tens = hz < 0 ? 0 : hz / 10 + (hz % 10 >= 5 ? 1 : 0);
    // Keeps eight BCD digits; higher values wrap instead of failing.
    tens %= 100'000'000;
    QByteArray out(4, '\0');
    // Fills from the last byte backwards, taking two decimal digits per byte: the low digit in the
    // low nibble, the next digit in the high nibble.
    for (int i = 3; i >= 0; --i) {
        const int low = static_cast<int>(tens % 10);
        tens /= 10;
        const int high = static_cast<int>(tens % 10);
        tens /= 10;
        out[i] = static_cast<char>((high << 4) | low);
    }
    return out;
}

std::optional<QString> modeForByte(quint8 mode)
{
    for (const YlModeRead &row : kYlModeReads)
        if (row.mode == mode)
            return QString::fromLatin1(row.token);
    return std::nullopt;
}

std::optional<quint8> byteForMode(const QString &token)
{
    const QString key = rig_codec::modeKey(token);
    for (const YlModeWrite &row : kYlModeWrites)
        if (key == QLatin1String(row.token))
            return row.mode;
    return std::nullopt;
}

} // namespace yaesu_legacy_codec

YaesuLegacyCodec::YaesuLegacyCodec(YaesuLegacyModel model) : m_model(model) {}

RigCodecCaps YaesuLegacyCodec::caps() const
{
    return {.supportsSplit = true, .supportsSplitFreq = false, .slowCommands = true};
}

void YaesuLegacyCodec::reset()
{
    // Drops all pending expectations, so the next byte tryParse sees is treated as unasked-for.
    m_expected.clear();
}

// Capped at kMaxExpected: once it is full, the oldest entry is dropped, so a radio that never
// answers cannot grow the queue without bound.
void YaesuLegacyCodec::expect(ReplyKind kind)
{
    m_expected.push_back(kind);
    while (m_expected.size() > kMaxExpected)
        m_expected.pop_front();
}

RigFrameList YaesuLegacyCodec::encodeOpen()
{
    // Only the FT-847 needs CAT switched on; it answers nothing to it.
    if (m_model == YaesuLegacyModel::ft847)
        return {ylCommand(0, 0, 0, 0, kYlOpCatOn)};
    // Other models need nothing on open, and nothing is queued.
    return {};
}

RigFrameList YaesuLegacyCodec::encodeReadState()
{
    // Queued before the frame is returned, as the header says, so a frame that never goes out
    // still leaves an expectation behind.
    expect(ReplyKind::freqMode);
    return {ylCommand(0, 0, 0, 0, kYlOpReadFreqMode)};
}

std::optional<RigByteFrame> YaesuLegacyCodec::encodeSetFreqHz(qint64 hz)
{
    expect(ReplyKind::ack);
    // No range check here: frequencyBcd turns negatives into 0 and wraps values above eight
    // digits.
    return yaesu_legacy_codec::frequencyBcd(hz) + static_cast<char>(kYlOpSetFreq);
}

std::optional<RigByteFrame> YaesuLegacyCodec::encodeSetSplitFreqHz(qint64)
{
    // Matches caps: supportsSplitFreq is false.
    return std::nullopt;
}

std::optional<RigByteFrame> YaesuLegacyCodec::encodeSetMode(const QString &mode)
{
    const std::optional<quint8> byte = yaesu_legacy_codec::byteForMode(mode);
    // An unknown mode returns before expect, so no acknowledgement is queued.
    if (!byte)
        return std::nullopt;
    expect(ReplyKind::ack);
    return ylCommand(*byte, 0, 0, 0, kYlOpSetMode);
}

std::optional<RigByteFrame> YaesuLegacyCodec::encodeSetSplit(bool)
{
    // The argument is not read; the split-on opcode is queued and returned for both values.
    expect(ReplyKind::ack);
    return ylCommand(0, 0, 0, 0, kYlOpSplitOn);
}

std::optional<RigFrame> YaesuLegacyCodec::tryParse(const QByteArray &buffer)
{
    // Nothing to consume yet.
    if (buffer.isEmpty())
        return std::nullopt;
    if (m_expected.empty() || m_expected.front() == ReplyKind::ack) {
        // Nothing asked, or an acknowledgement: one byte that carries nothing.
        if (!m_expected.empty())
            m_expected.pop_front();
        return rig_codec::frameOf(RigFrameKind::discard, 1);
    }
    // Wait until the whole five-byte reply has arrived; the expectation stays queued meanwhile.
    if (buffer.size() < kYlFreqModeReply)
        return std::nullopt;
    // Popped before the digits are checked, so a malformed reply still uses up its expectation.
    m_expected.pop_front();
    qint64 tens = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const auto b = static_cast<quint8>(buffer.at(i));
        const int high = b >> 4;
        const int low = b & 0x0F;
        // A nibble above 9 is not BCD; all five bytes are dropped.
        if (high > 9 || low > 9)
            return rig_codec::frameOf(RigFrameKind::discard, kYlFreqModeReply);
        tens = tens * 100 + high * 10 + low;
    }
    RigFrame frame = rig_codec::frameOf(RigFrameKind::state, kYlFreqModeReply);
    // The BCD counts tens of Hz, e.g. bytes 01 42 50 01 give 1425001, so 14250010 Hz.
    frame.freq = tens * 10;
    // The fifth byte is the mode; an unlisted byte leaves mode empty.
    frame.mode = yaesu_legacy_codec::modeForByte(static_cast<quint8>(buffer.at(4)));
    return frame;
}
