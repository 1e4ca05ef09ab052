/*
 * Speaks two Ten-Tec families, chosen by dialect. ASCII radios reply with '@'-prefixed, CR-ended
 * text, and binary radios reply with a command letter, raw bytes and a CR. One table row per
 * dialect holds the frequency ranges, pacing, mode quirks, split commands and trailer length, and
 * every method looks up its row by the codec's dialect. encodeReadState sends three queries and
 * tryParse dispatches by family. In binary mode the codec remembers the main and sub mode codes
 * from M replies, because the binary mode command sets both receivers at once; reset forgets them.
 */
#include "rig_control/codec/tentec_codec.h"

#include <array>

namespace tentec_codec_detail {

constexpr char kTtCr = '\r';

// Inclusive bounds in Hz; a low above its high, as in {0, -1}, matches no frequency.
struct TtRange {
    qint64 low;
    qint64 high;
};

struct TtDialectRow {
    TenTecDialect dialect;
    bool binary;
    bool slow;
    std::array<TtRange, 2> ranges; // an empty second range is {0, -1}
    // Modes the ASCII table has but this radio lacks or writes otherwise.
    bool writesFm = true;
    bool writesRtty = false;
    bool cwrAsCw = false;
    // Binary family: the radio knows CW-R ("5").
    bool knowsCwr = false;
    // Null for the ASCII dialects, which read split through "?KV" instead.
    const char *splitRead; // binary: the split query
    // The frame that encodeSetSplit sends.
    const char *splitSet;  // the split frame (bytes)
    // Binary replies end with two extra bytes after the CR.
    qsizetype trailer = 0;
};

constexpr TtRange kTtNone{0, -1};

// clang-format off
const std::array kTtDialects{
    TtDialectRow{.dialect = TenTecDialect::orion,     .binary = false, .slow = false, .ranges = {TtRange{100'000, 30'000'000}, kTtNone},
               .writesRtty = true, .splitRead = nullptr, .splitSet = "*KVAAB\r"},
    TtDialectRow{.dialect = TenTecDialect::eagle,     .binary = false, .slow = true,  .ranges = {TtRange{500'000, 30'000'000}, TtRange{50'000'000, 54'000'000}},
               .cwrAsCw = true, .splitRead = nullptr, .splitSet = "*KVAAB\r"},
    TtDialectRow{.dialect = TenTecDialect::argonaut6, .binary = false, .slow = true,  .ranges = {TtRange{1'795'000, 29'705'000}, kTtNone},
               .writesFm = false, .cwrAsCw = true, .splitRead = nullptr, .splitSet = "*KVAAB\r"},
    TtDialectRow{.dialect = TenTecDialect::omni7,     .binary = true,  .slow = false, .ranges = {TtRange{100, 29'999'999}, TtRange{48'000'000, 54'000'000}},
               .knowsCwr = true, .splitRead = "?N\r", .splitSet = "*N\x01\r"},
    TtDialectRow{.dialect = TenTecDialect::jupiter,   .binary = true,  .slow = false, .ranges = {TtRange{100'000, 30'000'000}, kTtNone},
               .splitRead = "?O\r", .splitSet = "*O1\r"},
    TtDialectRow{.dialect = TenTecDialect::argonaut5, .binary = true,  .slow = true,  .ranges = {TtRange{500'000, 30'000'000}, kTtNone},
               .splitRead = "?O\r", .splitSet = "*O\x01\r", .trailer = 2},
};
// clang-format on

struct TtModeCode {
    const char *token;
    char ascii;
    char binary; // 0: none
};

// Each token has one code per family: CWR is '3' in ASCII and '5' in binary, and RTTY has no
// binary code at all.
constexpr std::array kTtModes{
    TtModeCode{"USB", '0', '1'}, TtModeCode{"LSB", '1', '2'}, TtModeCode{"CW", '2', '3'}, TtModeCode{"CWR", '3', '5'},
    TtModeCode{"AM", '4', '0'},  TtModeCode{"FM", '5', '4'},  TtModeCode{"RTTY", '6', 0},
};

// An unknown dialect falls back to the first row (Orion). The constructor stores the row's
// dialect, so later lookups always find the same row.
const TtDialectRow &ttRowOf(TenTecDialect dialect)
{
    for (const TtDialectRow &row : kTtDialects)
        if (row.dialect == dialect)
            return row;
    return kTtDialects[0];
}

// Keeps the low 32 bits, most significant byte first; 14074000 is 0x00D6C090 and becomes bytes 00
// D6 C0 90.
QByteArray ttBigEndian32(qint64 value)
{
    const auto v = static_cast<quint32>(value);
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
    return out;
}

// The caller must make sure that four bytes exist from at onward; parseBinary's sized(5) check
// does this.
qint64 ttFromBigEndian32(const QByteArray &bytes, qsizetype at)
{
    quint32 v = 0;
    for (qsizetype i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<quint8>(bytes.at(at + i));
    return v;
}

RigFrame ttDiscard(qsizetype consumed)
{
    return rig_codec::frameOf(RigFrameKind::discard, consumed);
}

} // namespace tentec_codec_detail

using namespace tentec_codec_detail;

namespace tentec_codec {

// Substring checks in a fixed order, and the first match wins; an id that matches none of them is
// Orion. Example: "TT-588" lower-cases to "tt-588", which contains "588", so the dialect is omni7.
TenTecDialect dialectForProfileId(const QString &profileId)
{
    const QString id = profileId.toLower();
    auto has = [&id](const char *a, const char *b) { return id.contains(QLatin1String(a)) || id.contains(QLatin1String(b)); };
    if (has("eagle", "599"))
        return TenTecDialect::eagle;
    if (has("argonaut6", "539"))
        return TenTecDialect::argonaut6;
    if (has("omni7", "588"))
        return TenTecDialect::omni7;
    if (has("jupiter", "538"))
        return TenTecDialect::jupiter;
    if (has("argonaut5", "516"))
        return TenTecDialect::argonaut5;
    return TenTecDialect::orion;
}

// Example: Eagle at 52000000 Hz falls in its second range and passes, while Argonaut VI at 1000000
// Hz is below 1795000 and fails.
bool inRange(TenTecDialect dialect, qint64 hz)
{
    for (const TtRange &r : ttRowOf(dialect).ranges)
        if (hz >= r.low && hz <= r.high)
            return true;
    return false;
}

// Packet modes are sent as their sideband. Examples: Omni VII "pktusb" gives binary '1'; Jupiter
// "CWR" gives absent because it lacks knowsCwr; Eagle "CWR" is written as CW '2'; Argonaut VI "FM"
// gives absent.
std::optional<char> codeForMode(TenTecDialect dialect, const QString &token)
{
    QString key = rig_codec::modeKey(token);
    if (key == QLatin1String("PKTUSB"))
        key = QStringLiteral("USB");
    else if (key == QLatin1String("PKTLSB"))
        key = QStringLiteral("LSB");
    const TtDialectRow &row = ttRowOf(dialect);
    for (const TtModeCode &m : kTtModes) {
        if (key != QLatin1String(m.token))
            continue;
        if (row.binary) {
            if (m.binary == 0 || (key == QLatin1String("CWR") && !row.knowsCwr))
                return std::nullopt;
            return m.binary;
        }
        if (key == QLatin1String("FM") && !row.writesFm)
            return std::nullopt;
        if (key == QLatin1String("RTTY") && !row.writesRtty)
            return std::nullopt;
        if (key == QLatin1String("CWR") && row.cwrAsCw)
            return '2';
        return m.ascii;
    }
    return std::nullopt;
}

// Reverse lookup within the dialect's family. Entries with no binary code are skipped, so RTTY
// never matches in binary. Binary '5' reads as CWR only on radios that know CW-R.
std::optional<QString> modeForCode(TenTecDialect dialect, char code)
{
    const TtDialectRow &row = ttRowOf(dialect);
    for (const TtModeCode &m : kTtModes) {
        const char c = row.binary ? m.binary : m.ascii;
        if (c == 0 || c != code)
            continue;
        if (row.binary && c == '5' && !row.knowsCwr)
            return std::nullopt;
        return QString::fromLatin1(m.token);
    }
    return std::nullopt;
}

} // namespace tentec_codec

TenTecCodec::TenTecCodec(TenTecDialect dialect) : m_dialect(ttRowOf(dialect).dialect) {}

bool TenTecCodec::binary() const
{
    return ttRowOf(m_dialect).binary;
}

RigCodecCaps TenTecCodec::caps() const
{
    return {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = ttRowOf(m_dialect).slow};
}

void TenTecCodec::reset()
{
    m_mainCode.reset();
    m_subCode.reset();
}

RigFrameList TenTecCodec::encodeOpen()
{
    return {};
}

// Frequency, mode and split queries, in that order. ASCII radios use the fixed "?AF", "?RMM" and
// "?KV" queries, and binary radios use "?A", "?M" and the row's split query.
RigFrameList TenTecCodec::encodeReadState()
{
    if (!binary())
        return {QByteArrayLiteral("?AF\r"), QByteArrayLiteral("?RMM\r"), QByteArrayLiteral("?KV\r")};
    return {QByteArrayLiteral("?A\r"), QByteArrayLiteral("?M\r"), QByteArray(ttRowOf(m_dialect).splitRead)};
}

// An out-of-range frequency gives absent, so nothing is sent. ASCII writes "*AF14074000\r"; binary
// writes "*A", four big-endian bytes and a CR.
std::optional<RigByteFrame> TenTecCodec::frequencyFrame(char vfo, qint64 hz) const
{
    if (!tentec_codec::inRange(m_dialect, hz))
        return std::nullopt;
    if (binary())
        return QByteArray("*") + vfo + ttBigEndian32(hz) + kTtCr;
    return QByteArray("*") + vfo + 'F' + QByteArray::number(hz) + kTtCr;
}

std::optional<RigByteFrame> TenTecCodec::encodeSetFreqHz(qint64 hz)
{
    return frequencyFrame('A', hz);
}

std::optional<RigByteFrame> TenTecCodec::encodeSetSplitFreqHz(qint64 hz)
{
    return frequencyFrame('B', hz);
}

std::optional<RigByteFrame> TenTecCodec::encodeSetMode(const QString &mode)
{
    const std::optional<char> code = tentec_codec::codeForMode(m_dialect, mode);
    if (!code)
        return std::nullopt;
    // ASCII radios set only the main receiver, through "*RMM" and the code.
    if (!binary())
        return QByteArrayLiteral("*RMM") + *code + kTtCr;
    // The binary command sets both receivers: keep the sub receiver as it was.
    const char sub = m_subCode.value_or(*code);
    m_mainCode = *code;
    return QByteArrayLiteral("*M") + *code + sub + kTtCr;
}

std::optional<RigByteFrame> TenTecCodec::encodeSetSplit(bool)
{
    return QByteArray(ttRowOf(m_dialect).splitSet);
}

std::optional<RigFrame> TenTecCodec::tryParse(const QByteArray &buffer)
{
    if (buffer.isEmpty())
        return std::nullopt;
    return binary() ? parseBinary(buffer) : parseAscii(buffer);
}

std::optional<RigFrame> TenTecCodec::parseAscii(const QByteArray &buffer) const
{
    // Without a CR, a run longer than kMaxAsciiRun is thrown away whole so junk cannot stall
    // parsing; a shorter one waits for more bytes.
    const qsizetype end = buffer.indexOf(kTtCr);
    if (end < 0) {
        if (buffer.size() <= kMaxAsciiRun)
            return std::nullopt;
        return ttDiscard(buffer.size());
    }
    const qsizetype consumed = end + 1;
    // Line feeds are removed so replies ending in CR LF parse the same way.
    const QString reply = QString::fromLatin1(buffer.left(end)).remove(QLatin1Char('\n')).trimmed();
    RigFrame frame = rig_codec::frameOf(RigFrameKind::state, consumed);
    if (reply.startsWith(QLatin1String("@AF")) || reply.startsWith(QLatin1String("@BF"))) {
        // Example: "@AF14074000" sets freq to 14074000 and "@BF…" sets splitFreq; any non-digit
        // discards the reply.
        const std::optional<qint64> hz = rig_codec::parseDigits(reply.mid(3).toLatin1());
        if (!hz)
            return ttDiscard(consumed);
        (reply.at(1) == QLatin1Char('A') ? frame.freq : frame.splitFreq) = *hz;
        return frame;
    }
    // An unknown code leaves mode absent, yet the frame is still a state frame.
    if (reply.startsWith(QLatin1String("@RMM")) && reply.size() > 4) {
        frame.mode = tentec_codec::modeForCode(m_dialect, reply.at(4).toLatin1());
        return frame;
    }
    // Split is on when characters 3 and 5 differ: "@KVAAB" compares 'A' with 'B' and gives on,
    // while "@KVAAA" gives off.
    if (reply.startsWith(QLatin1String("@KV")) && reply.size() >= 6) {
        frame.split = reply.at(5) != reply.at(3);
        return frame;
    }
    // The refused reply text is included in the message.
    if (reply.startsWith(QLatin1String("Z!")) && reply.size() > 2 && reply.at(2) == QLatin1Char('?'))
        return rig_codec::errorFrame(consumed, QStringLiteral("Ten-Tec refused ") + reply);
    return ttDiscard(consumed);
}

std::optional<RigFrame> TenTecCodec::parseBinary(const QByteArray &buffer)
{
    const qsizetype n = buffer.size();
    const qsizetype trailer = ttRowOf(m_dialect).trailer;
    const char letter = buffer.at(0);
    // Letter, data, CR at crAt; the Argonaut V adds two bytes after the CR.
    auto sized = [&](qsizetype crAt) -> std::optional<RigFrame> {
        if (n < crAt + 1 + trailer)
            return std::nullopt;
        if (buffer.at(crAt) != kTtCr)
            return ttDiscard(1);
        return rig_codec::frameOf(RigFrameKind::state, crAt + 1 + trailer);
    };
    switch (letter) {
    case 'A':
    case 'B': {
        std::optional<RigFrame> frame = sized(5);
        if (frame && frame->kind == RigFrameKind::state)
            (letter == 'A' ? frame->freq : frame->splitFreq) = ttFromBigEndian32(buffer, 1);
        return frame;
    }
    case 'M': {
        std::optional<RigFrame> frame = sized(3);
        if (frame && frame->kind == RigFrameKind::state) {
            // Both codes are kept so that encodeSetMode can leave the sub receiver as it is.
            m_mainCode = buffer.at(1);
            m_subCode = buffer.at(2);
            frame->mode = tentec_codec::modeForCode(m_dialect, *m_mainCode);
        }
        return frame;
    }
    case 'N':
    case 'O': {
        std::optional<RigFrame> frame = sized(2);
        if (frame && frame->kind == RigFrameKind::state)
            frame->split = buffer.at(1) == '\x01' || buffer.at(1) == '1';
        return frame;
    }
    case 'G':
        if (n < 2)
            return std::nullopt;
        // Uses two bytes when a CR follows the 'G', otherwise only the 'G' itself.
        return ttDiscard(buffer.at(1) == kTtCr ? 2 : 1);
    case 'Z': {
        // Waits for a CR while at most four bytes are buffered, then drops one byte. "Z?…\r"
        // becomes an error, and any other Z reply is discarded through its CR.
        const qsizetype cr = buffer.indexOf(kTtCr, 1);
        if (cr < 0) {
            if (n <= 4)
                return std::nullopt;
            return ttDiscard(1);
        }
        if (cr >= 2 && buffer.at(1) == '?')
            return rig_codec::errorFrame(cr + 1, QStringLiteral("Ten-Tec refused a query"));
        return ttDiscard(cr + 1);
    }
    default:
        break;
    }
    // An unknown letter is discarded through the next CR. With no CR, the buffer waits until it
    // grows past kMaxBinaryRun and is then discarded whole.
    const qsizetype cr = buffer.indexOf(kTtCr);
    if (cr >= 0)
        return ttDiscard(cr + 1);
    if (n <= kMaxBinaryRun)
        return std::nullopt;
    return ttDiscard(n);
}
