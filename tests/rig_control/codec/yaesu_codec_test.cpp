/*
 * Table-driven tests for the text command codec. Each encode row builds a codec for one model,
 * runs one operation through the shared encode helper and compares the semicolon-terminated
 * commands returned; an empty list means the codec writes nothing. Each parse row hands one buffer
 * to tryParse and compares the outcome kind, the bytes consumed and the decoded fields as text
 * through the shared helpers. Further tests map profile ids to models, pin the capability flags
 * for six models, and pass random buffers drawn from a command-like alphabet to feedRandomBuffers.
 */
#include "rig_control/codec/yaesu_codec.h"

#include "support/codec_cases.h"

#include <gtest/gtest.h>

namespace {

namespace yaesu_codec_test {

using namespace codec_cases;

// Short aliases keep each case row on one line; these six models are also the set the caps test
// walks.
constexpr auto k991 = YaesuModel::ft991a;
constexpr auto kDx10 = YaesuModel::ftdx10;
constexpr auto kDx101d = YaesuModel::ftdx101d;
constexpr auto kDx101mp = YaesuModel::ftdx101mp;
constexpr auto k710 = YaesuModel::ft710;
constexpr auto kX1 = YaesuModel::ftx1;

// Rows leave hz at 0 and mode empty when the operation does not use them; expected lists the
// commands in the order they are sent.
struct EncodeCase {
    const char *name;
    YaesuModel model;
    Op op;
    qint64 hz;
    const char *mode;
    std::vector<const char *> expected;
};

// Frequencies are zero-padded to nine digits, so 14'250'000 becomes FA014250000, and anything from
// 1'000'000'000 up or below zero produces no command. Mode tokens are trimmed and
// case-insensitive, and the hyphenated spellings map to the same digit. The letter E means C4FM on
// k991 and PSK on kDx10, so the same token can be valid on one model and refused on another.
const EncodeCase kEncodeCases[] = {
    {"opens by switching auto information off", kDx10, Op::open, 0, "", {"AI0;"}},
    {"FT-991A reads split with FT", k991, Op::readState, 0, "", {"FA;", "MD0;", "FT;"}},
    {"FTDX101D reads split with ST", kDx101d, Op::readState, 0, "", {"FA;", "MD0;", "ST;"}},
    {"FTX-1 reads split with ST", kX1, Op::readState, 0, "", {"FA;", "MD0;", "ST;"}},
    {"FT-991A split transmits on VFO B", k991, Op::setSplit, 0, "", {"FT3;"}},
    {"FTDX101MP split", kDx101mp, Op::setSplit, 0, "", {"ST1;"}},
    {"FT-710 split", k710, Op::setSplit, 0, "", {"ST1;"}},
    {"HF frequency padded to 9 digits", kDx10, Op::setFreq, 14'250'000, "", {"FA014250000;"}},
    {"UHF frequency", k991, Op::setFreq, 435'000'000, "", {"FA435000000;"}},
    {"the top of the range", k991, Op::setFreq, 999'999'999, "", {"FA999999999;"}},
    {"23 cm cannot be written", k991, Op::setFreq, 1'296'100'000, "", {}},
    {"a negative frequency cannot be written", kDx10, Op::setFreq, -1, "", {}},
    {"split frequency", k991, Op::setSplitFreq, 145'850'000, "", {"FB145850000;"}},
    {"split frequency out of range", k991, Op::setSplitFreq, 1'000'000'000, "", {}},
    {"LSB", kDx10, Op::setMode, 0, "LSB", {"MD01;"}},
    {"USB", kDx10, Op::setMode, 0, "USB", {"MD02;"}},
    {"CW", kDx10, Op::setMode, 0, "CW", {"MD03;"}},
    {"FM", k991, Op::setMode, 0, "FM", {"MD04;"}},
    {"AM", kDx10, Op::setMode, 0, "AM", {"MD05;"}},
    {"RTTY", kDx10, Op::setMode, 0, "RTTY", {"MD06;"}},
    {"CWR", kDx10, Op::setMode, 0, "CWR", {"MD07;"}},
    {"CW-R spelling", kDx10, Op::setMode, 0, "cw-r", {"MD07;"}},
    {"PKTLSB", kDx10, Op::setMode, 0, "PKTLSB", {"MD08;"}},
    {"RTTYR", kDx10, Op::setMode, 0, "RTTYR", {"MD09;"}},
    {"RTTY-R spelling", kDx10, Op::setMode, 0, " RTTY-R", {"MD09;"}},
    {"PKTFM", k991, Op::setMode, 0, "PKTFM", {"MD0A;"}},
    {"PKTUSB", k991, Op::setMode, 0, "PKTUSB", {"MD0C;"}},
    {"C4FM on the FT-991A", k991, Op::setMode, 0, "C4FM", {"MD0E;"}},
    {"C4FM on the FTX-1", kX1, Op::setMode, 0, "C4FM", {"MD0H;"}},
    {"no C4FM on the FTDX10", kDx10, Op::setMode, 0, "C4FM", {}},
    {"PSK on the FTDX10", kDx10, Op::setMode, 0, "PSK", {"MD0E;"}},
    {"no PSK on the FT-991A", k991, Op::setMode, 0, "PSK", {}},
    {"an unknown token", k991, Op::setMode, 0, "DV", {}},
};

// Empty fixture: all input comes from the parameter row.
class YaesuEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(YaesuEncode, WritesTheModelsText)
{
    const EncodeCase &c = GetParam();
    // A codec is built per row for that row's model, because the mode letters depend on the model.
    YaesuCodec codec(c.model);
    QList<QByteArray> expected;
    // Converting the C strings makes both sides QByteArray lists, so a row with no commands
    // expects an empty list.
    for (const char *e : c.expected)
        expected << QByteArray(e);
    EXPECT_EQ(encode(codec, c.op, c.hz, c.mode), expected);
}

// caseName turns each row's sentence into the test name; gtest rejects duplicate generated names,
// so rows must stay distinct after that conversion.
INSTANTIATE_TEST_SUITE_P(Rows, YaesuEncode, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return caseName(info.param.name); });

TEST(YaesuCodec, TheModelComesFromTheProfileId)
{
    // Case, surrounding spaces, a yaesu_ prefix and hyphens do not affect the match. The last
    // three ids, including the empty one, have no model of their own and fall back to kDx10.
    const std::pair<const char *, YaesuModel> rows[] = {
        {"yaesu_ft991a", k991},   {"YAESU_FT-991A", k991},     {" ft-991a ", k991},       {"ft991a", k991},
        {"yaesu_ftdx10", kDx10},  {"ftdx10", kDx10},           {"yaesu_ftdx101d", kDx101d}, {"ftdx101d", kDx101d},
        {"yaesu_ftdx101mp", kDx101mp}, {"ftdx101mp", kDx101mp}, {"yaesu_ft710", k710},     {"ft710", k710},
        {"yaesu_ftx1", kX1},      {"yaesu_ftx-1", kX1},        {"ftx1", kX1},
        {"yaesu_ft891", kDx10},   {"generic_yaesu_newcat", kDx10}, {"", kDx10},
    };
    // Streaming the id names the failing row, since one test covers every row.
    for (const auto &[id, model] : rows)
        EXPECT_EQ(yaesu_codec::modelForProfileId(QString::fromLatin1(id)), model) << id;
}

TEST(YaesuCodec, EveryModelHasSplitAndSplitFrequencyAndIsNotSlow)
{
    for (YaesuModel m : {k991, kDx10, kDx101d, kDx101mp, k710, kX1}) {
        YaesuCodec codec(m);
        // The braced literal is parenthesised because braces do not shield its commas from the
        // macro's argument splitting.
        EXPECT_EQ(codec.caps(), (RigCodecCaps{.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false}));
    }
}

// bytes is a C string, so a row cannot contain a zero byte. expect holds the outcome kind, the
// bytes consumed and the decoded fields in their positional order.
struct ParseCase {
    const char *name;
    YaesuModel model;
    const char *bytes;
    Expect expect;
};

// A frequency reply must have exactly nine digits. A wrong length, a letter, or the bare read echo
// is discarded whole up to its semicolon; for example, FA14250000; consumes 11 bytes. With no
// semicolon nothing is consumed and the parser waits. An unknown mode letter, or a lowercase one,
// is still consumed as state but carries no mode. Leading junk is discarded together with the
// reply that follows it, 14 bytes here.
const ParseCase kParseCases[] = {
    {"no end mark waits", kDx10, "FA01425", {}},
    {"a 9-digit frequency", kDx10, "FA014250000;", {kState, 12, 14'250'000}},
    {"an 8-digit frequency is discarded", kDx10, "FA14250000;", {kDiscard, 11}},
    {"a 10-digit frequency is discarded", kDx10, "FA0014250000;", {kDiscard, 13}},
    {"letters in the frequency", kDx10, "FA01425000x;", {kDiscard, 12}},
    {"the echo of the read", kDx10, "FA;", {kDiscard, 3}},
    {"split frequency", kDx10, "FB145850000;", {kState, 12, {}, {}, {}, {}, 145'850'000}},
    {"mode after the receiver digit", kDx10, "MD02;", {kState, 5, {}, text("USB")}},
    {"mode B reads as FM", kDx10, "MD0B;", {kState, 5, {}, text("FM")}},
    {"mode D reads as AM", kDx10, "MD0D;", {kState, 5, {}, text("AM")}},
    {"mode F reads as PKTFM", kDx10, "MD0F;", {kState, 5, {}, text("PKTFM")}},
    {"E is C4FM on the FT-991A", k991, "MD0E;", {kState, 5, {}, text("C4FM")}},
    {"E is PSK on the FTDX10", kDx10, "MD0E;", {kState, 5, {}, text("PSK")}},
    {"H is C4FM on the FTX-1", kX1, "MD0H;", {kState, 5, {}, text("C4FM")}},
    {"I is C4FM on the FTX-1", kX1, "MD0I;", {kState, 5, {}, text("C4FM")}},
    {"H is no mode elsewhere", k991, "MD0H;", {kState, 5}},
    {"mode characters are case sensitive", kDx10, "MD0c;", {kState, 5}},
    {"the echo of the mode read", kDx10, "MD0;", {kDiscard, 4}},
    {"transmitting", kDx10, "TX1;", {kState, 4, {}, {}, true}},
    {"receiving", kDx10, "TX0;", {kState, 4, {}, {}, false}},
    {"ST split on", kDx10, "ST1;", {kState, 4, {}, {}, {}, true}},
    {"ST split off", kDx10, "ST0;", {kState, 4, {}, {}, {}, false}},
    {"FT transmit on B", k991, "FT3;", {kState, 4, {}, {}, {}, true}},
    {"FT transmit on A", k991, "FT0;", {kState, 4, {}, {}, {}, false}},
    {"the echo of the split read", k991, "FT;", {kDiscard, 3}},
    {"refusal", kDx10, "?;", {kError, 2, {}, {}, {}, {}, {}, text("command rejected")}},
    {"a lone end mark", kDx10, ";", {kDiscard, 1}},
    {"one other character", kDx10, "E;", {kDiscard, 2}},
    {"an unused reply", kDx10, "ID0761;", {kDiscard, 7}},
    {"junk before the reply is consumed with it", kDx10, "\xfe\x01" "FA014250000;", {kDiscard, 14}},
};

class YaesuParse : public testing::TestWithParam<ParseCase> {};

TEST_P(YaesuParse, RecognisesTheFrontOfTheBuffer)
{
    const ParseCase &c = GetParam();
    YaesuCodec codec(c.model);
    // tryParse sees one fresh buffer; both outcomes are rendered as text, so a mismatch prints
    // readably.
    EXPECT_EQ(actualText(codec.tryParse(QByteArray(c.bytes))), expectedText(c.expect));
}

INSTANTIATE_TEST_SUITE_P(Rows, YaesuParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return caseName(info.param.name); });

TEST(YaesuCodec, RandomBuffersAreConsumedSafely)
{
    // The alphabet mixes command letters, digits, mode letters, the end mark, the refusal mark and
    // whitespace, so random buffers often come close to valid replies.
    const QByteArray alphabet("FABMDSTX0123456789ACEHI;? \r\n");
    // These three models cover the three mode-letter tables seen in the rows: C4FM as E, PSK as E,
    // and C4FM as H or I.
    for (YaesuModel m : {k991, kDx10, kX1}) {
        YaesuCodec codec(m);
        feedRandomBuffers(codec, alphabet, 20261216);
    }
}

} // namespace yaesu_codec_test

} // namespace
