/*
 * Encodes and decodes the semicolon-terminated text commands of Kenwood-style CAT for four
 * dialects, which differ only by their row in kKwDialects and their column in the mode-write
 * table. A state read sends "IF;" and, for some dialects, one more read; tryParse cuts the buffer
 * at each ';' and decode turns one reply into a state, error or discard frame. In the classic
 * dialect the mode arrives split between an "IF" or "MD" digit and a "DA" data flag, so m_baseMode
 * and m_dataOn carry the latest of each across replies until reset clears them.
 */
#include "rig_control/codec/kenwood_codec.h"

#include <array>

namespace kenwood_codec_detail {

// What sets one dialect apart from the others.
struct KwDialect {
    // The key that kwDialectOf looks up; an unknown protocol gets the first row.
    RigCodecProtocol protocol;
    const char *open;      // nullptr: no opening command
    const char *extraRead; // read after "IF;", nullptr: none
    // Sent for any encodeSetSplit call, whatever its argument.
    const char *split;
    bool elecraftDigits;  // the "MD"/"IF" mode digit follows the Elecraft table
    bool dataFromDa;      // the data flag comes from "DA" replies
    // Must be 0 to 3, the index into KwModeWrite::text.
    int modeColumn;       // column of kKwModeWrites
};

// clang-format off
constexpr std::array kKwDialects{
    KwDialect{.protocol = RigCodecProtocol::kenwoodClassic, .open = "AI0;", .extraRead = "DA;",  .split = "FR0;FT1;", .elecraftDigits = false, .dataFromDa = true,  .modeColumn = 0},
    KwDialect{.protocol = RigCodecProtocol::kenwoodTs890,   .open = "AI0;", .extraRead = "OM0;", .split = "FR0;FT1;", .elecraftDigits = false, .dataFromDa = false, .modeColumn = 1},
    KwDialect{.protocol = RigCodecProtocol::elecraft,       .open = "K31;", .extraRead = nullptr, .split = "FT1;",    .elecraftDigits = true,  .dataFromDa = false, .modeColumn = 2},
    KwDialect{.protocol = RigCodecProtocol::qrpLabs,        .open = nullptr, .extraRead = nullptr, .split = "SP1;",   .elecraftDigits = false, .dataFromDa = false, .modeColumn = 3},
};

// The ready command text that sets one mode token, with one column per dialect.
struct KwModeWrite {
    const char *token;
    std::array<const char *, 4> text; // classic, TS-890, Elecraft, QRP Labs
};

// Where a dialect has no separate data mode, as the QRP Labs column shows, the PKT tokens send the
// plain mode.
constexpr std::array kKwModeWrites{
    KwModeWrite{"USB",    {"MD2;DA0;", "OM02;", "MD2;",     "MD2;"}},
    KwModeWrite{"LSB",    {"MD1;DA0;", "OM01;", "MD1;",     "MD1;"}},
    KwModeWrite{"CW",     {"MD3;",     "OM03;", "MD3;",     "MD3;"}},
    KwModeWrite{"CWR",    {"MD7;",     "OM07;", "MD7;",     "MD7;"}},
    KwModeWrite{"FM",     {"MD4;DA0;", "OM04;", "MD4;",     "MD4;"}},
    KwModeWrite{"AM",     {"MD5;DA0;", "OM05;", "MD5;",     "MD5;"}},
    KwModeWrite{"RTTY",   {"MD6;",     "OM06;", "MD6;DT2;", "MD6;"}},
    KwModeWrite{"RTTYR",  {"MD9;",     "OM09;", "MD9;DT2;", "MD9;"}},
    KwModeWrite{"PKTUSB", {"MD2;DA1;", "OM0D;", "MD6;DT0;", "MD2;"}},
    KwModeWrite{"PKTLSB", {"MD1;DA1;", "OM0C;", "MD9;DT0;", "MD1;"}},
    KwModeWrite{"PKTFM",  {"MD4;DA1;", "OM0E;", "MD4;",     "MD4;"}},
};

// The mode digit of "MD" and "IF" replies. The Elecraft column reads 6 and 9 as data modes instead
// of RTTY.
struct KwDigitMode {
    char digit;
    const char *base;
    const char *elecraft;
};

constexpr std::array kKwDigitModes{
    KwDigitMode{'1', "LSB", "LSB"}, KwDigitMode{'2', "USB", "USB"},       KwDigitMode{'3', "CW", "CW"},
    KwDigitMode{'4', "FM", "FM"},   KwDigitMode{'5', "AM", "AM"},         KwDigitMode{'6', "RTTY", "PKTUSB"},
    KwDigitMode{'7', "CWR", "CWR"}, KwDigitMode{'9', "RTTYR", "PKTLSB"},
};

// The character after "OM0" in replies; unlisted characters, such as '8', give no mode.
struct KwOmMode {
    char character;
    const char *token;
};

constexpr std::array kKwOmModes{
    KwOmMode{'1', "LSB"},    KwOmMode{'2', "USB"},    KwOmMode{'3', "CW"},     KwOmMode{'4', "FM"},
    KwOmMode{'5', "AM"},     KwOmMode{'6', "RTTY"},   KwOmMode{'7', "CWR"},    KwOmMode{'9', "RTTYR"},
    KwOmMode{'A', "PKTUSB"}, KwOmMode{'B', "PKTLSB"}, KwOmMode{'C', "PKTLSB"}, KwOmMode{'D', "PKTUSB"},
    KwOmMode{'E', "PKTFM"},  KwOmMode{'F', "AM"},
};

// A reply that is just one of these characters means the rig refused or failed the command.
struct KwRefusal {
    char text;
    const char *message;
};

constexpr std::array kKwRefusals{
    KwRefusal{'?', "command not recognised"},
    KwRefusal{'E', "communication error"},
    KwRefusal{'O', "rig busy"},
};
// clang-format on

// Positions in the text of an "IF" reply (";" not counted).
constexpr qsizetype kKwIfMinLength = 33;
// The frequency takes the 11 characters from position 2 on, after the two command letters.
constexpr qsizetype kKwIfFreqAt = 2;
constexpr qsizetype kKwIfFreqDigits = 11;
constexpr qsizetype kKwIfTransmitAt = 28;
constexpr qsizetype kKwIfModeAt = 29;
constexpr qsizetype kKwIfSplitAt = 32;

// Falls back to the classic row, so every protocol value yields some dialect.
const KwDialect &kwDialectOf(RigCodecProtocol protocol)
{
    for (const KwDialect &d : kKwDialects)
        if (d.protocol == protocol)
            return d;
    return kKwDialects[0];
}

// For example, USB with data on becomes PKTUSB; CW and other modes stay as they are.
QString kwApplyData(const QString &mode, bool data)
{
    if (!data)
        return mode;
    if (mode == QLatin1String("USB") || mode == QLatin1String("LSB") || mode == QLatin1String("FM"))
        return QStringLiteral("PKT") + mode;
    return mode;
}

// Starts a state frame with no fields set; decode fills in only what the reply carried.
RigFrame kwStateWith(qsizetype consumed)
{
    return rig_codec::frameOf(RigFrameKind::state, consumed);
}

} // namespace kenwood_codec_detail

using namespace kenwood_codec_detail;

namespace kenwood_codec {

// Pads with leading zeros to 11 digits, so 14074000 becomes "00014074000"; zero is allowed and
// negatives are refused.
std::optional<QByteArray> frequencyText(qint64 hz)
{
    if (hz < 0)
        return std::nullopt;
    return QByteArray::number(hz).rightJustified(kKwIfFreqDigits, '0');
}

std::optional<QString> modeForDigit(QChar digit, bool elecraft)
{
    for (const KwDigitMode &row : kKwDigitModes)
        if (digit == QLatin1Char(row.digit))
            return QString::fromLatin1(elecraft ? row.elecraft : row.base);
    return std::nullopt;
}

// Case is ignored, so 'd' reads as PKTUSB too.
std::optional<QString> modeForOmCharacter(QChar c)
{
    const QChar upper = c.toUpper();
    for (const KwOmMode &row : kKwOmModes)
        if (upper == QLatin1Char(row.character))
            return QString::fromLatin1(row.token);
    return std::nullopt;
}

} // namespace kenwood_codec

// Stores the resolved dialect, so an unknown protocol turns into kenwoodClassic here.
KenwoodCodec::KenwoodCodec(RigCodecProtocol protocol) : m_protocol(kwDialectOf(protocol).protocol) {}

RigCodecCaps KenwoodCodec::caps() const
{
    return {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false};
}

void KenwoodCodec::reset()
{
    // Without this, a DA reply after a reconnect could rebuild a mode from a digit read on an
    // earlier connection.
    m_baseMode.reset();
    m_dataOn = false;
}

RigFrameList KenwoodCodec::encodeOpen()
{
    const KwDialect &d = kwDialectOf(m_protocol);
    // QRP Labs has no opening command, so an empty list is returned.
    if (!d.open)
        return {};
    return {QByteArray(d.open)};
}

RigFrameList KenwoodCodec::encodeReadState()
{
    const KwDialect &d = kwDialectOf(m_protocol);
    // The extra read is sent after IF, so its reply can refine the mode IF reported.
    RigFrameList frames{QByteArrayLiteral("IF;")};
    if (d.extraRead)
        frames << QByteArray(d.extraRead);
    return frames;
}

std::optional<RigByteFrame> KenwoodCodec::encodeSetFreqHz(qint64 hz)
{
    const std::optional<QByteArray> digits = kenwood_codec::frequencyText(hz);
    if (!digits)
        return std::nullopt;
    return QByteArrayLiteral("FA") + *digits + ';';
}

std::optional<RigByteFrame> KenwoodCodec::encodeSetSplitFreqHz(qint64 hz)
{
    const std::optional<QByteArray> digits = kenwood_codec::frequencyText(hz);
    if (!digits)
        return std::nullopt;
    return QByteArrayLiteral("FB") + *digits + ';';
}

std::optional<RigByteFrame> KenwoodCodec::encodeSetMode(const QString &mode)
{
    const QString key = rig_codec::modeKey(mode);
    // The column depends only on the dialect; an unknown mode token sends nothing.
    const int column = kwDialectOf(m_protocol).modeColumn;
    for (const KwModeWrite &row : kKwModeWrites)
        if (key == QLatin1String(row.token))
            return QByteArray(row.text[static_cast<std::size_t>(column)]);
    return std::nullopt;
}

std::optional<RigByteFrame> KenwoodCodec::encodeSetSplit(bool)
{
    return QByteArray(kwDialectOf(m_protocol).split);
}

std::optional<RigFrame> KenwoodCodec::tryParse(const QByteArray &buffer)
{
    // For example, "FA00014074000;IF..." decodes "FA00014074000" and consumes 14 bytes, leaving
    // the rest for the next call.
    const qsizetype end = buffer.indexOf(';');
    if (end < 0)
        return std::nullopt;
    return decode(buffer.left(end), end + 1);
}

// Has a side effect for DA dialects: the raw mode is remembered so a later DA reply can re-derive
// the reported mode.
std::optional<QString> KenwoodCodec::reportedMode(QChar digit)
{
    const KwDialect &d = kwDialectOf(m_protocol);
    std::optional<QString> mode = kenwood_codec::modeForDigit(digit, d.elecraftDigits);
    if (!d.dataFromDa)
        return mode;
    // An unknown digit also clears the remembered mode, so a later DA reply reports no mode.
    m_baseMode = mode;
    if (!mode)
        return std::nullopt;
    return kwApplyData(*mode, m_dataOn);
}

RigFrame KenwoodCodec::decode(const QByteArray &text, qsizetype consumed)
{
    const qsizetype n = text.size();
    // A lone ";" carries nothing and is dropped.
    if (n == 0)
        return rig_codec::frameOf(RigFrameKind::discard, consumed);
    if (n == 1) {
        for (const KwRefusal &r : kKwRefusals)
            if (text.at(0) == r.text)
                return rig_codec::errorFrame(consumed, QString::fromLatin1(r.message));
        return rig_codec::frameOf(RigFrameKind::discard, consumed);
    }
    const QByteArray command = text.left(2);
    const QByteArray rest = text.mid(2);
    const auto flagAt = [&text](qsizetype i) { return text.at(i) == '1'; };
    const auto charAt = [&text](qsizetype i) { return QChar::fromLatin1(text.at(i)); };
    RigFrame frame = kwStateWith(consumed);

    if (command == "IF") {
        // A short IF reply is dropped whole rather than read at wrong positions.
        const std::optional<qint64> hz = n >= kKwIfMinLength ? rig_codec::parseDigits(text.mid(kKwIfFreqAt, kKwIfFreqDigits))
                                                           : std::nullopt;
        if (!hz)
            return rig_codec::frameOf(RigFrameKind::discard, consumed);
        frame.freq = *hz;
        // Transmit, mode and split are single characters at fixed positions; a '1' means on.
        frame.ptt = flagAt(kKwIfTransmitAt);
        frame.mode = reportedMode(charAt(kKwIfModeAt));
        frame.split = flagAt(kKwIfSplitAt);
        return frame;
    }
    // FA reports the main VFO as freq and FB reports the other VFO as splitFreq.
    if (command == "FA" || command == "FB") {
        const std::optional<qint64> hz = rig_codec::parseDigits(rest);
        if (!hz)
            return rig_codec::frameOf(RigFrameKind::discard, consumed);
        (command == "FA" ? frame.freq : frame.splitFreq) = *hz;
        return frame;
    }
    if (command == "TX" || command == "RX") {
        frame.ptt = command == "TX";
        return frame;
    }
    // Replies of a command and one value; without the value they are the echo
    // of our own read.
    const qsizetype valueAt = command == "OM" ? 3 : 2;
    if (n <= valueAt)
        return rig_codec::frameOf(RigFrameKind::discard, consumed);
    if (command == "MD") {
        frame.mode = reportedMode(charAt(2));
        return frame;
    }
    if (command == "OM") {
        frame.mode = kenwood_codec::modeForOmCharacter(charAt(3));
        return frame;
    }
    // The data flag is stored even when no mode is known yet, and it is combined with the
    // remembered mode only in dialects that take data from DA.
    if (command == "DA") {
        m_dataOn = flagAt(2);
        if (m_baseMode && kwDialectOf(m_protocol).dataFromDa)
            frame.mode = kwApplyData(*m_baseMode, m_dataOn);
        return frame;
    }
    if (command == "TQ") {
        frame.ptt = flagAt(2);
        return frame;
    }
    if (command == "SP") {
        frame.split = flagAt(2);
        return frame;
    }
    // Any other command, including the AI, K3 or FR echoes, is consumed and dropped.
    return rig_codec::frameOf(RigFrameKind::discard, consumed);
}
