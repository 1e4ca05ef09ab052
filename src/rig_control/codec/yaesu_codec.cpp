/*
 * Encodes and decodes the semicolon-terminated ASCII CAT protocol for the models in YaesuModel.
 * Three tables drive it: kYsModels gives each model its split query and split command, kYsProfiles
 * maps catalogue profile ids to models, and kYsModes maps mode characters to tokens with per-model
 * rules. YaesuCodec keeps only its model, so reset clears nothing. encodeReadState asks for the
 * frequency, the mode and split, and tryParse turns each ";"-terminated reply into a state, error
 * or discard frame. Frequencies always travel as nine zero-padded digits.
 */
#include "rig_control/codec/yaesu_codec.h"

#include <array>

namespace yaesu_codec_detail {

// Which split command family a model speaks: "FT" (transmit VFO) or "ST".
struct YsModelRow {
    // The model whose split commands this row holds; ysRowOf matches on it.
    YaesuModel model;
    // Query frame queued by encodeReadState; its reply comes back through tryParse's "ST"/"FT"
    // branch.
    const char *readSplit;
    // Frame encodeSetSplit returns for this model.
    const char *setSplit;
};

// Only the ft991a row uses the "FT" family; the rest use "ST". The table's order matters to
// ysRowOf, whose fallback is index 1, the ftdx10 row.
constexpr std::array kYsModels{
    YsModelRow{YaesuModel::ft991a, "FT;", "FT3;"},   YsModelRow{YaesuModel::ftdx10, "ST;", "ST1;"},
    YsModelRow{YaesuModel::ftdx101d, "ST;", "ST1;"}, YsModelRow{YaesuModel::ftdx101mp, "ST;", "ST1;"},
    YsModelRow{YaesuModel::ft710, "ST;", "ST1;"},    YsModelRow{YaesuModel::ftx1, "ST;", "ST1;"},
};

// The id is compared against input that modelForProfileId has trimmed and lower-cased, so every id
// here is written in lower case.
struct YsProfileRow {
    const char *id;
    YaesuModel model;
};

// Several spellings map to one model; an id matches only if it equals a row exactly, with no
// substring test.
constexpr std::array kYsProfiles{
    YsProfileRow{"yaesu_ft991a", YaesuModel::ft991a},       YsProfileRow{"yaesu_ft-991a", YaesuModel::ft991a},
    YsProfileRow{"ft991a", YaesuModel::ft991a},             YsProfileRow{"ft-991a", YaesuModel::ft991a},
    YsProfileRow{"yaesu_ftdx10", YaesuModel::ftdx10},       YsProfileRow{"ftdx10", YaesuModel::ftdx10},
    YsProfileRow{"yaesu_ftdx101d", YaesuModel::ftdx101d},   YsProfileRow{"ftdx101d", YaesuModel::ftdx101d},
    YsProfileRow{"yaesu_ftdx101mp", YaesuModel::ftdx101mp}, YsProfileRow{"ftdx101mp", YaesuModel::ftdx101mp},
    YsProfileRow{"yaesu_ft710", YaesuModel::ft710},         YsProfileRow{"ft710", YaesuModel::ft710},
    YsProfileRow{"yaesu_ftx1", YaesuModel::ftx1},           YsProfileRow{"yaesu_ftx-1", YaesuModel::ftx1},
    YsProfileRow{"ftx1", YaesuModel::ftx1},
};

// Who reads or writes a mode character: every model, one model only, or
// every model but one.
enum class YsModels { all, only, allBut };

// The first row whose character matches and that applies to the model wins on read; on write, the
// first applying row with written set whose token or alias matches wins. For example, 'B' reads as
// FM, but FM is written as '4' because that row comes first and 'B' is not written.
struct YsModeRow {
    char character;
    const char *token;
    bool written; // the token is written as this character
    YsModels models = YsModels::all;
    // Read only when models is not all, so the default has no effect on rows that leave models as
    // all.
    YaesuModel which = YaesuModel::ftdx10;
    // Matched on write only; reads always give token.
    const char *alias = nullptr; // another written spelling
};

// clang-format off
constexpr std::array kYsModes{
    YsModeRow{.character = '1', .token = "LSB",    .written = true},
    YsModeRow{.character = '2', .token = "USB",    .written = true},
    YsModeRow{.character = '3', .token = "CW",     .written = true},
    YsModeRow{.character = '4', .token = "FM",     .written = true},
    YsModeRow{.character = '5', .token = "AM",     .written = true},
    YsModeRow{.character = '6', .token = "RTTY",   .written = true},
    YsModeRow{.character = '7', .token = "CWR",    .written = true, .alias = "CW-R"},
    YsModeRow{.character = '8', .token = "PKTLSB", .written = true},
    YsModeRow{.character = '9', .token = "RTTYR",  .written = true, .alias = "RTTY-R"},
    YsModeRow{.character = 'A', .token = "PKTFM",  .written = true},
    YsModeRow{.character = 'B', .token = "FM",     .written = false},
    YsModeRow{.character = 'C', .token = "PKTUSB", .written = true},
    YsModeRow{.character = 'D', .token = "AM",     .written = false},
    YsModeRow{.character = 'E', .token = "C4FM",   .written = true,  .models = YsModels::only,   .which = YaesuModel::ft991a},
    YsModeRow{.character = 'E', .token = "PSK",    .written = true,  .models = YsModels::allBut, .which = YaesuModel::ft991a},
    YsModeRow{.character = 'F', .token = "PKTFM",  .written = false},
    YsModeRow{.character = 'H', .token = "C4FM",   .written = true,  .models = YsModels::only,   .which = YaesuModel::ftx1},
    YsModeRow{.character = 'I', .token = "C4FM",   .written = false, .models = YsModels::only,   .which = YaesuModel::ftx1},
};
// clang-format on

bool ysAppliesTo(const YsModeRow &row, YaesuModel model)
{
    // Each enumerator of YsModels returns inside the switch; the return after it is reached only
    // for a value outside the enum.
    switch (row.models) {
    case YsModels::all:
        return true;
    case YsModels::only:
        return model == row.which;
    case YsModels::allBut:
        return model != row.which;
    }
    return false;
}

// Linear search of kYsModels. A model with no row gets kYsModels[1], the ftdx10 row, so it speaks
// the "ST" family.
const YsModelRow &ysRowOf(YaesuModel model)
{
    for (const YsModelRow &row : kYsModels)
        if (row.model == model)
            return row;
    return kYsModels[1];
}

// Rejects negatives and anything above kMaxHz, which has nine digits. Shorter numbers are
// left-padded with '0' to nine, e.g. 14250000 gives "014250000".
std::optional<QByteArray> ysFrequencyText(qint64 hz)
{
    if (hz < 0 || hz > YaesuCodec::kMaxHz)
        return std::nullopt;
    return QByteArray::number(hz).rightJustified(9, '0');
}

} // namespace yaesu_codec_detail

using namespace yaesu_codec_detail;

namespace yaesu_codec {

// Exact match after trimming and lower-casing, e.g. " FT-991A" gives ft991a. Any id with no row,
// including catalogue ids such as "yaesu_ft450", gives ftdx10.
YaesuModel modelForProfileId(const QString &profileId)
{
    const QString id = profileId.trimmed().toLower();
    for (const YsProfileRow &row : kYsProfiles)
        if (id == QLatin1String(row.id))
            return row.model;
    return YaesuModel::ftdx10;
}

// Takes the first row with this character that applies to the model, written or not. 'E' reads as
// C4FM on ft991a and as PSK elsewhere; 'B' reads as FM. The comparison is case-sensitive, so 'e'
// reads as nothing.
std::optional<QString> modeForCharacter(char c, YaesuModel model)
{
    for (const YsModeRow &row : kYsModes)
        if (row.character == c && ysAppliesTo(row, model))
            return QString::fromLatin1(row.token);
    return std::nullopt;
}

// The token passes through rig_codec::modeKey before comparison. Rows that are not written, or
// that do not apply to the model, are skipped. So C4FM gives 'E' on ft991a, 'H' on ftx1 and
// nothing on other models, while a key equal to "CW-R" matches the alias and gives '7'.
std::optional<char> characterForMode(const QString &token, YaesuModel model)
{
    const QString key = rig_codec::modeKey(token);
    for (const YsModeRow &row : kYsModes) {
        if (!row.written || !ysAppliesTo(row, model))
            continue;
        if (key == QLatin1String(row.token) || (row.alias && key == QLatin1String(row.alias)))
            return row.character;
    }
    return std::nullopt;
}

} // namespace yaesu_codec

YaesuCodec::YaesuCodec(YaesuModel model) : m_model(model) {}

RigCodecCaps YaesuCodec::caps() const
{
    // Split and a separate split frequency are both supported, through "FT"/"ST" and the "FB"
    // frame.
    return {.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false};
}

// No state besides the model, which a reset must keep.
void YaesuCodec::reset() {}

RigFrameList YaesuCodec::encodeOpen()
{
    // A single frame sent on open. Its echo, if any, has command "AI", which tryParse discards.
    return {QByteArrayLiteral("AI0;")};
}

RigFrameList YaesuCodec::encodeReadState()
{
    // Three queries; their replies come back through tryParse's "FA", "MD" and "ST"/"FT" branches.
    return {QByteArrayLiteral("FA;"), QByteArrayLiteral("MD0;"), QByteArray(ysRowOf(m_model).readSplit)};
}

std::optional<RigByteFrame> YaesuCodec::encodeSetFreqHz(qint64 hz)
{
    // Out-of-range hz returns nothing rather than a clamped frame.
    const std::optional<QByteArray> digits = ysFrequencyText(hz);
    if (!digits)
        return std::nullopt;
    // E.g. 14250000 Hz gives "FA014250000;".
    return QByteArrayLiteral("FA") + *digits + ';';
}

std::optional<RigByteFrame> YaesuCodec::encodeSetSplitFreqHz(qint64 hz)
{
    const std::optional<QByteArray> digits = ysFrequencyText(hz);
    if (!digits)
        return std::nullopt;
    // Same digits under "FB", e.g. 14255000 Hz gives "FB014255000;"; tryParse stores an "FB" reply
    // as splitFreq.
    return QByteArrayLiteral("FB") + *digits + ';';
}

std::optional<RigByteFrame> YaesuCodec::encodeSetMode(const QString &mode)
{
    // Unknown tokens, or tokens the model does not write, return nothing.
    const std::optional<char> c = yaesu_codec::characterForMode(mode, m_model);
    if (!c)
        return std::nullopt;
    // E.g. "USB" gives '2', so the frame is "MD02;".
    return QByteArrayLiteral("MD0") + *c + ';';
}

std::optional<RigByteFrame> YaesuCodec::encodeSetSplit(bool)
{
    // The argument is not read: the same model frame, "FT3;" or "ST1;", is returned for both
    // values.
    return QByteArray(ysRowOf(m_model).setSplit);
}

std::optional<RigFrame> YaesuCodec::tryParse(const QByteArray &buffer)
{
    // Only the first ';' counts; without one, nothing is consumed and the caller waits for more
    // bytes.
    const qsizetype end = buffer.indexOf(';');
    if (end < 0)
        return std::nullopt;
    // The terminator is consumed along with the text, so every frame returned below removes end +
    // 1 bytes.
    const qsizetype consumed = end + 1;
    const QByteArray text = buffer.left(end);
    const RigFrame discard = rig_codec::frameOf(RigFrameKind::discard, consumed);
    // A bare "?" is the radio rejecting a command and becomes an error frame, not a discard.
    if (text == "?")
        return rig_codec::errorFrame(consumed, QStringLiteral("command rejected"));
    // Anything shorter than a two-letter command is dropped, but still consumed, so the buffer
    // keeps moving.
    if (text.size() < 2)
        return discard;
    const QByteArray command = text.left(2);
    const QByteArray rest = text.mid(2);
    RigFrame frame = rig_codec::frameOf(RigFrameKind::state, consumed);
    if (command == "FA" || command == "FB") {
        // Exactly nine digits are required, e.g. "FA014250000;" gives 14250000 Hz and consumes 12
        // bytes; any other length or a non-digit discards the reply.
        const std::optional<qint64> hz = rest.size() == 9 ? rig_codec::parseDigits(rest) : std::nullopt;
        if (!hz)
            return discard;
        (command == "FA" ? frame.freq : frame.splitFreq) = *hz;
        return frame;
    }
    if (command == "MD") {
        // The mode character is the second one after "MD", e.g. "MD02;" gives rest "02" and mode
        // '2', which is USB. An unknown character still yields a state frame, just with no mode.
        if (rest.size() < 2)
            return discard;
        frame.mode = yaesu_codec::modeForCharacter(rest.at(1), m_model);
        return frame;
    }
    // The three commands share digit parsing: TX sets ptt when the value is above 0, while ST and
    // FT set split whenever it is non-zero, so "FT3" reads as split on.
    if (command == "TX" || command == "ST" || command == "FT") {
        const std::optional<qint64> value = rig_codec::parseDigits(rest);
        if (!value)
            return discard;
        if (command == "TX")
            frame.ptt = *value > 0;
        else
            frame.split = *value != 0;
        return frame;
    }
    // Other commands, such as the "AI" echo, are consumed and ignored.
    return discard;
}
