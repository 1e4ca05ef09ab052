/*
 * Checks CivCodec, built from a connection profile. It covers the binary frames the codec writes
 * for each model row, how the profile's address text overrides the row's address, and how tryParse
 * reads the front of a receive buffer. Encoding rows compare frames as upper-case hex text.
 * Parsing rows feed buffers in turn to one codec, because a parsed mode or data flag is remembered
 * and changes how later answers are named. The last tests pin down reset and the BCD number format
 * the frames use for frequencies.
 */
#include "rig_control/codec/civ_codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

namespace civ_codec_test {

// Turns spaced hex such as "FE FE 94 E0 03 FD" into bytes; the spaces are removed first so that
// fromHex sees only pairs.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A row's reason as a test name: letters and digits, words joined by '_'.
std::string caseName(const char *name)
{
    // googletest accepts only letters, digits and underscores in parameter names, so every other
    // character becomes '_'.
    std::string out;
    for (const char *c = name; *c; ++c)
        out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

// Gives spaced upper-case hex, the same form the rows use, so a failed comparison shows the frames
// readably.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Only the transport kind, profile id and optional address are set; the model row comes from the
// profile id.
CivCodec codecFor(const char *profileId, std::optional<QString> civAddress = std::nullopt)
{
    RigConnectionProfile profile;
    profile.transportKind = QStringLiteral("serial_tcp");
    profile.profileId = QString::fromLatin1(profileId);
    profile.civAddress = std::move(civAddress);
    return CivCodec::forProfile(profile);
}

// ---- what is sent ----------------------------------------------------------

enum class Op { readState, setFreq, setSplitFreq, setMode, setSplit };

// readState gives a list with one frame per entry. A set operation gives at most one byte array,
// which may hold several frames written together.
struct EncodeCase {
    const char *name;
    const char *profileId;
    Op op;
    qint64 hz;
    const char *mode;
    // One entry per frame list item; a byte frame is one entry. Empty: absent.
    std::vector<const char *> expected;
};

// Each frame starts FE FE and ends FD, and its third byte is the row's address, 00 for the generic
// row. The reads differ by data mode. cmd26 rows read 26 00 for mode and data flag, cmd1a06 rows
// read 1A 06 before the plain mode read 04, and rows without data modes read only 04.
const EncodeCase kEncodeCases[] = {
    {"cmd26 radio reads frequency, split, then mode with data flag", "icom_ic705", Op::readState, 0, "",
     {"FE FE A4 E0 03 FD", "FE FE A4 E0 0F FD", "FE FE A4 E0 26 00 FD"}},
    {"cmd1a06 radio reads the data flag before the mode", "icom_ic7100", Op::readState, 0, "",
     {"FE FE 88 E0 03 FD", "FE FE 88 E0 0F FD", "FE FE 88 E0 1A 06 FD", "FE FE 88 E0 04 FD"}},
    {"radio without data modes reads the plain mode", "icom_ic7000", Op::readState, 0, "",
     {"FE FE 70 E0 03 FD", "FE FE 70 E0 0F FD", "FE FE 70 E0 04 FD"}},
    {"unknown radio uses address 00 and the 1A 06 reads", "generic_icom_civ", Op::readState, 0, "",
     {"FE FE 00 E0 03 FD", "FE FE 00 E0 0F FD", "FE FE 00 E0 1A 06 FD", "FE FE 00 E0 04 FD"}},
    {"HF frequency in five BCD bytes, low pair first", "icom_ic7300", Op::setFreq, 14'250'000, "",
     {"FE FE 94 E0 05 00 00 25 14 00 FD"}},
    {"VHF frequency", "icom_ic9700", Op::setFreq, 145'800'000, "", {"FE FE A2 E0 05 00 00 80 45 01 FD"}},
    {"10 GHz on a six-byte radio takes six bytes", "icom_ic905", Op::setFreq, 10'368'100'000, "",
     {"FE FE AC E0 05 00 00 10 68 03 01 FD"}},
    {"below 10 GHz a six-byte radio still takes five", "icom_ic905", Op::setFreq, 1'296'000'000, "",
     {"FE FE AC E0 05 00 00 00 96 12 FD"}},
    {"10 GHz on a five-byte radio keeps the five low pairs", "icom_ic9700", Op::setFreq, 10'368'100'000, "",
     {"FE FE A2 E0 05 00 00 10 68 03 FD"}},
    {"a negative frequency encodes as zeros", "icom_ic7300", Op::setFreq, -5, "", {"FE FE 94 E0 05 00 00 00 00 00 FD"}},
    {"split frequency through command 25 on the unselected VFO", "icom_ic705", Op::setSplitFreq, 435'000'000, "",
     {"FE FE A4 E0 25 01 00 00 00 35 04 FD"}},
    {"split frequency on a six-byte radio", "icom_ic905", Op::setSplitFreq, 10'368'100'000, "",
     {"FE FE AC E0 25 01 00 00 10 68 03 01 FD"}},
    {"split frequency without 25 selects B, tunes, returns to A in one write", "icom_ic7100", Op::setSplitFreq,
     145'900'000, "", {"FE FE 88 E0 07 01 FD FE FE 88 E0 05 00 00 90 45 01 FD FE FE 88 E0 07 00 FD"}},
    {"cmd26 data mode with data filter", "icom_ic705", Op::setMode, 0, "PKTUSB", {"FE FE A4 E0 26 00 01 01 01 FD"}},
    {"cmd26 plain mode with filter 2", "icom_ic705", Op::setMode, 0, "FM", {"FE FE A4 E0 26 00 05 00 02 FD"}},
    {"token trimmed and upper-cased", "icom_ic9700", Op::setMode, 0, " pktfm ", {"FE FE A2 E0 26 00 05 01 01 FD"}},
    {"cmd1a06 data mode: mode then data flag in one write", "icom_ic7100", Op::setMode, 0, "PKTUSB",
     {"FE FE 88 E0 06 01 01 FD FE FE 88 E0 1A 06 01 01 FD"}},
    {"cmd1a06 plain mode clears the data flag", "icom_ic7600", Op::setMode, 0, "USB",
     {"FE FE 7A E0 06 01 FD FE FE 7A E0 1A 06 00 00 FD"}},
    {"no data modes: the data flag is dropped", "xiegu_g90", Op::setMode, 0, "PKTLSB", {"FE FE A4 E0 06 00 FD"}},
    {"DV mode byte", "icom_ic718", Op::setMode, 0, "DV", {"FE FE 5E E0 06 17 FD"}},
    {"a token without a mode byte sends nothing", "icom_ic705", Op::setMode, 0, "DIGU", {}},
    {"split on", "icom_ic7300", Op::setSplit, 0, "", {"FE FE 94 E0 0F 01 FD"}},
};

class CivEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(CivEncode, WritesTheFramesOfTheModelRow)
{
    const EncodeCase &c = GetParam();
    CivCodec codec = codecFor(c.profileId);
    QStringList actual;
    std::optional<QByteArray> one;
    switch (c.op) {
    case Op::readState:
        for (const QByteArray &f : codec.encodeReadState())
            actual << hexOf(f);
        break;
    // Frequencies are BCD, low pair first: 14 250 000 Hz is the ten digits 0014250000, sent as 00
    // 00 25 14 00. A six-byte row adds a sixth pair only from 10 GHz up. A five-byte row keeps the
    // five low pairs of 10 368 100 000, dropping the leading 01. A negative frequency gives zeros.
    case Op::setFreq:
        one = codec.encodeSetFreqHz(c.hz);
        break;
    // Split frequency uses command 25 with selector 01 when the row has it. Otherwise one write
    // selects B with 07 01, tunes it with 05 and returns with 07 00.
    case Op::setSplitFreq:
        one = codec.encodeSetSplitFreqHz(c.hz);
        break;
    // cmd26 rows send 26 00 followed by mode, data flag and filter: PKTUSB gives 01 01 01 and FM
    // gives 05 00 02. cmd1a06 rows send 06, then 1A 06 with the flag, which a plain mode clears to
    // 00 00. Rows without data modes drop the flag, and a token with no mode byte, such as DIGU,
    // gives nothing.
    case Op::setMode:
        one = codec.encodeSetMode(QString::fromLatin1(c.mode));
        break;
    case Op::setSplit:
        one = codec.encodeSetSplit(true);
        break;
    }
    // An absent result adds no entry, which is how the empty rows are matched.
    if (one)
        actual << hexOf(*one);
    QStringList expected;
    for (const char *e : c.expected)
        expected << hexOf(hex(e));
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CivEncode, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return caseName(info.param.name); });

TEST(CivCodec, TheProfileAddressOverridesTheRowOnlyWhenItIsAByte)
{
    struct Row {
        std::optional<QString> text;
        quint8 expected;
    };
    // Hex with or without 0x, in either letter case and with surrounding spaces, is accepted. A
    // value above FF, non-hex text, an empty string, a sign, or no address at all keeps the row's
    // 0x94.
    const Row rows[] = {
        {QStringLiteral("0x70"), 0x70}, {QStringLiteral("70"), 0x70}, {QStringLiteral(" 70 "), 0x70},
        {QStringLiteral("0X7a"), 0x7A}, {QStringLiteral("1FF"), 0x94}, {QStringLiteral("zz"), 0x94},
        {QStringLiteral(""), 0x94},     {QStringLiteral("-1"), 0x94},  {QStringLiteral("+70"), 0x94},
        {std::nullopt, 0x94},
    };
    for (const Row &row : rows) {
        CivCodec codec = codecFor("icom_ic7300", row.text);
        EXPECT_EQ(codec.address(), row.expected) << row.text.value_or(QStringLiteral("(absent)")).toStdString();
        // The expected frame is the split-on frame with its third byte replaced by the expected
        // address, so the address is also checked where frames use it.
        EXPECT_EQ(hexOf(*codec.encodeSetSplit(true)), hexOf(hex("FE FE 00 E0 0F 01 FD").replace(2, 1, QByteArray(1, char(row.expected)))));
    }
    EXPECT_EQ(codecFor("generic_icom_civ", QStringLiteral("94")).address(), 0x94);
    // The generic row takes an address from the profile like any other row; its data mode is
    // cmd1a06.
    EXPECT_EQ(codecFor("generic_icom_civ").model().dataMode, CivDataMode::cmd1a06);
}

TEST(CivCodec, CapsAreSplitAndSplitFrequencyAndNotSlow)
{
    const RigCodecCaps caps = codecFor("icom_ic705").caps();
    EXPECT_TRUE(caps.supportsSplit);
    EXPECT_TRUE(caps.supportsSplitFreq);
    EXPECT_FALSE(caps.slowCommands);
    // This codec needs no frames to open a connection.
    EXPECT_TRUE(codecFor("icom_ic705").encodeOpen().isEmpty());
}

// ---- what is received ------------------------------------------------------

struct Expect {
    // An absent kind means tryParse must return no frame at all, the answer that asks for more
    // bytes.
    std::optional<RigFrameKind> kind; // absent: tryParse answers absent
    qsizetype consumed = 0;
    std::optional<qint64> freq = std::nullopt;
    std::optional<QString> mode = std::nullopt;
    std::optional<bool> ptt = std::nullopt;
    std::optional<bool> split = std::nullopt;
    std::optional<qint64> splitFreq = std::nullopt;
    std::optional<QString> message = std::nullopt;
};

struct Step {
    const char *bytes;
    Expect expect;
};

struct ParseCase {
    const char *name;
    const char *profileId;
    std::vector<Step> steps; // fed one after another to the same codec
};

// Short names keep each row on one line.
constexpr auto kState = RigFrameKind::state;
constexpr auto kAck = RigFrameKind::ack;
constexpr auto kDiscard = RigFrameKind::discard;
constexpr auto kError = RigFrameKind::error;
// The message carried by an FA answer.
const QString kNg = QStringLiteral("Icom rig rejected the command (NG)");
QString text(const char *t) { return QString::fromLatin1(t); }

// Sent frames echo back with the radio's address third and E0 fourth, and the codec discards them.
// Answers come with E0 third and the radio's address fourth; only these, or broadcasts to 00, are
// read. Frames for another radio, or between other stations, are discarded whole. An unknown mode
// byte still gives a state, just without a mode.
const ParseCase kParseCases[] = {
    {"echo of a sent read is discarded, the answer read", "icom_ic7300",
     {{"FE FE 94 E0 03 FD", {kDiscard, 6}}, {"FE FE E0 94 03 00 00 25 14 00 FD", {kState, 11, 14'250'000}}}},
    {"three preamble bytes drop the first alone", "icom_ic7300",
     {{"FE FE FE E0 94 FB FD", {kDiscard, 1}}, {"FE FE E0 94 FB FD", {kAck, 6}}}},
    {"junk before a preamble is discarded up to it", "icom_ic7300", {{"00 12 FE FE E0 94 FB FD", {kDiscard, 2}}}},
    {"junk without any preamble is discarded whole", "icom_ic7300", {{"00 12 34", {kDiscard, 3}}}},
    {"a lone FE not followed by FE", "icom_ic7300", {{"FE 00 FE FE", {kDiscard, 1}}}},
    {"incomplete buffers wait", "icom_ic7300",
     {{"", {}}, {"FE", {}}, {"FE FE", {}}, {"FE FE E0 94 03 00 00", {}}}},
    {"a frame cut by a new preamble is dropped up to it", "icom_ic7300",
     {{"FE FE E0 94 03 00 FE FE E0 94 FB FD", {kDiscard, 6}}}},
    {"a frame without a command byte", "icom_ic7300", {{"FE FE E0 94 FD", {kDiscard, 5}}}},
    {"another radio on the bus", "icom_ic7300", {{"FE FE E0 A2 03 00 00 25 14 00 FD", {kDiscard, 11}}}},
    {"traffic between other stations", "icom_ic7300", {{"FE FE 88 94 03 00 00 25 14 00 FD", {kDiscard, 11}}}},
    {"broadcast frequency report", "icom_ic7300", {{"FE FE 00 94 00 00 00 25 14 00 FD", {kState, 11, 14'250'000}}}},
    {"six-byte frequency answer", "icom_ic905", {{"FE FE E0 AC 03 00 00 10 68 03 01 FD", {kState, 12, 10'368'100'000}}}},
    {"a frequency of four bytes", "icom_ic7300", {{"FE FE E0 94 03 00 25 14 00 FD", {kDiscard, 10}}}},
    {"NG", "icom_ic7300", {{"FE FE E0 94 FA FD", {kError, 6, {}, {}, {}, {}, {}, kNg}}}},
    {"acks", "icom_ic7300",
     {{"FE FE E0 94 FB FD", {kAck, 6}}, {"FE FE E0 94 07 00 FD", {kAck, 7}}, {"FE FE E0 94 19 00 94 FD", {kAck, 8}}}},
    {"split answers", "icom_ic7300",
     {{"FE FE E0 94 0F 01 FD", {kState, 7, {}, {}, {}, true}},
      {"FE FE E0 94 0F 00 FD", {kState, 7, {}, {}, {}, false}},
      {"FE FE E0 94 0F FD", {kDiscard, 6}}}},
    {"26 carries mode and data flag", "icom_ic705",
     {{"FE FE E0 A4 26 00 01 01 01 FD", {kState, 10, {}, text("PKTUSB")}},
      {"FE FE E0 A4 26 00 05 00 02 FD", {kState, 10, {}, text("FM")}},
      {"FE FE E0 A4 26 00 01 FD", {kDiscard, 8}}}},
    {"on a cmd26 radio 01 and 04 never carry the data flag", "icom_ic705",
     {{"FE FE E0 A4 26 00 01 01 01 FD", {kState, 10, {}, text("PKTUSB")}},
      {"FE FE E0 A4 04 01 02 FD", {kState, 8, {}, text("USB")}},
      {"FE FE E0 A4 01 00 FD", {kState, 7, {}, text("LSB")}}}},
    {"1A 06 before any mode is an ack; the next mode carries it", "icom_ic7100",
     {{"FE FE E0 88 1A 06 01 01 FD", {kAck, 9}}, {"FE FE E0 88 04 01 01 FD", {kState, 8, {}, text("PKTUSB")}}}},
    {"1A 06 after a mode gives the mode with the flag", "icom_ic7600",
     {{"FE FE E0 7A 04 05 01 FD", {kState, 8, {}, text("FM")}},
      {"FE FE E0 7A 1A 06 01 01 FD", {kState, 9, {}, text("PKTFM")}},
      {"FE FE E0 7A 1A 06 00 00 FD", {kState, 9, {}, text("FM")}}}},
    {"data flag does not rename CW", "icom_ic7600",
     {{"FE FE E0 7A 1A 06 01 01 FD", {kAck, 9}}, {"FE FE E0 7A 04 03 FD", {kState, 7, {}, text("CW")}}}},
    {"other 1A answers", "icom_ic7600",
     {{"FE FE E0 7A 1A 05 00 FD", {kAck, 8}}, {"FE FE E0 7A 1A FD", {kAck, 6}}, {"FE FE E0 7A 1A 06 FD", {kDiscard, 7}}}},
    {"1C answers", "icom_ic7300",
     {{"FE FE E0 94 1C 00 01 FD", {kState, 8, {}, {}, true}},
      {"FE FE E0 94 1C 00 00 FD", {kState, 8, {}, {}, false}},
      {"FE FE E0 94 1C 00 FD", {kDiscard, 7}},
      {"FE FE E0 94 1C FD", {kDiscard, 6}},
      {"FE FE E0 94 1C 03 00 00 90 45 01 FD", {kState, 12, {}, {}, {}, {}, 145'900'000}},
      {"FE FE E0 94 1C 03 00 90 45 01 FD", {kDiscard, 11}},
      {"FE FE E0 94 1C 01 00 FD", {kAck, 8}}}},
    {"25 answers by selector", "icom_ic705",
     {{"FE FE E0 A4 25 00 00 00 80 45 01 FD", {kState, 12, 145'800'000}},
      {"FE FE E0 A4 25 01 00 00 00 35 04 FD", {kState, 12, {}, {}, {}, {}, 435'000'000}},
      {"FE FE E0 A4 25 01 00 00 35 04 FD", {kDiscard, 11}},
      {"FE FE E0 A4 25 01 00 00 00 00 35 04 00 FD", {kDiscard, 14}}}},
    {"an unknown mode byte gives a state without a mode", "icom_ic7300", {{"FE FE E0 94 04 55 FD", {kState, 7}}}},
    {"an unknown command", "icom_ic7300", {{"FE FE E0 94 14 0A 00 FD", {kDiscard, 8}}}},
    {"the default row accepts every radio address", "generic_icom_civ",
     {{"FE FE E0 5E 03 00 00 25 14 00 FD", {kState, 11, 14'250'000}},
      {"FE FE E0 A4 03 00 00 25 14 00 FD", {kState, 11, 14'250'000}}}},
};

// The rows show these framing rules. Junk is dropped up to the next FE FE, and a third FE drops
// only the first byte. A frame cut off by a new preamble is dropped up to that preamble. A buffer
// with no FD yet returns nothing, so the caller can wait for more bytes.
class CivParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CivParse, RecognisesTheFrontOfTheBuffer)
{
    const ParseCase &c = GetParam();
    CivCodec codec = codecFor(c.profileId);
    int index = 0;
    // 0F gives split, 1C 00 gives PTT and 1C 03 a split frequency, while 1C 01 is only an ack. 25
    // gives the main frequency for selector 00 and the split frequency for 01. A payload of the
    // wrong length is discarded.
    for (const Step &step : c.steps) {
        SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(index++));
        // Answers to 1A 06 are remembered. If one arrives before any mode it gives only an ack,
        // and the next mode read carries the flag, so 04 01 01 becomes PKTUSB. After a mode it
        // returns that mode with or without PKT, and CW keeps its name even with the flag set. On
        // a cmd26 row, 04 and 01 answers never carry a flag.
        const std::optional<RigFrame> frame = codec.tryParse(hex(step.bytes));
        if (!step.expect.kind) {
            EXPECT_FALSE(frame.has_value());
            continue;
        }
        ASSERT_TRUE(frame.has_value());
        // Built field by field from the row, so an optional left absent in the row must also be
        // absent in the frame.
        RigFrame expected;
        expected.kind = *step.expect.kind;
        expected.consumed = step.expect.consumed;
        expected.freq = step.expect.freq;
        expected.mode = step.expect.mode;
        expected.ptt = step.expect.ptt;
        expected.split = step.expect.split;
        expected.splitFreq = step.expect.splitFreq;
        expected.message = step.expect.message;
        // Compared through toString so that a mismatch prints every field of both frames.
        EXPECT_EQ(frame->toString(), expected.toString());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CivParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return caseName(info.param.name); });

TEST(CivCodec, ResetForgetsTheRememberedModeAndDataFlag)
{
    // The first read remembers mode USB, and the flag then makes it PKTUSB. After reset no mode is
    // known, so the flag's answer is only an ack, and after a second reset the mode read gives
    // plain USB.
    CivCodec codec = codecFor("icom_ic7100");
    ASSERT_EQ(codec.tryParse(hex("FE FE E0 88 04 01 01 FD"))->mode, QStringLiteral("USB"));
    ASSERT_EQ(codec.tryParse(hex("FE FE E0 88 1A 06 01 01 FD"))->mode, QStringLiteral("PKTUSB"));
    codec.reset();
    EXPECT_EQ(codec.tryParse(hex("FE FE E0 88 1A 06 00 00 FD"))->kind, RigFrameKind::ack);
    codec.reset();
    EXPECT_EQ(codec.tryParse(hex("FE FE E0 88 04 01 01 FD"))->mode, QStringLiteral("USB"));
}

TEST(CivCodec, BcdRoundTripsAndDecodesWithoutCheckingNibbles)
{
    // Ten digits fill five bytes exactly. With eleven digits only the low ten are kept: 12 345 678
    // 901 keeps 2345678901, sent low pair first as 01 89 67 45 23.
    EXPECT_EQ(hexOf(civ_codec::encodeBcd(9'999'999'999, 5)), QStringLiteral("99 99 99 99 99"));
    EXPECT_EQ(hexOf(civ_codec::encodeBcd(12'345'678'901, 5)), QStringLiteral("01 89 67 45 23"));
    EXPECT_EQ(civ_codec::decodeBcd(hex("00 00 25 14 00")), 14'250'000);
    // A nibble of 15 still counts as 15.
    EXPECT_EQ(civ_codec::decodeBcd(hex("0F")), 15);
    // F0 counts 15 tens and 0 units, giving 150.
    EXPECT_EQ(civ_codec::decodeBcd(hex("F0")), 150);
}

} // namespace civ_codec_test

} // namespace
