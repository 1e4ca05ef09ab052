/*
 * Checks that AlincoCodec writes the right text lines for each dialect and reads each answer by
 * the query echo that comes before it. Encoding rows go through the shared encode helper and
 * compare the lines for one operation. Parsing rows feed several buffers in turn to one codec,
 * because a parsed echo sets the pending query that decides how the next answer line is read.
 * Further tests cover each dialect's caps, mapping profile ids to dialects, reset, the limit on
 * lines without an end, and random input.
 */
#include "rig_control/codec/alinco_codec.h"

#include "support/codec_cases.h"

#include <gtest/gtest.h>

namespace {

namespace alinco_codec_test {

using namespace codec_cases;

constexpr auto kSr8 = AlincoDialect::dxsr8;
constexpr auto kDx77 = AlincoDialect::dx77;

// One row: the dialect and operation, the frequency or mode token the operation takes, and the
// expected lines. An empty list means nothing is written.
struct EncodeCase {
    const char *name;
    AlincoDialect dialect;
    Op op;
    qint64 hz;
    const char *mode;
    std::vector<const char *> expected;
};

// For frequencies, dxsr8 writes 8 digits with leading zeros and refuses 100 000 and 30 000 001 Hz.
// dx77 rounds to 10 Hz, so ...004 goes down and ...005 goes up; it writes at least 6 digits and
// refuses 400 000 Hz and a 145.8 MHz downlink. Mode tokens are trimmed and read regardless of
// letter case, PKTUSB and PKTLSB are sent as USB and LSB, and RTTY has no line.
const EncodeCase kEncodeCases[] = {
    {"no opening", kSr8, Op::open, 0, "", {}},
    {"DX-SR8 reads frequency then mode", kSr8, Op::readState, 0, "", {"AL~RR_RXF\r\n", "AL~RR_RFM\r\n"}},
    {"DX-77 reads frequencies and mode, then split", kDx77, Op::readState, 0, "", {"AL3H\r", "AL3I\r"}},
    {"DX-SR8 frequency padded to 8 digits", kSr8, Op::setFreq, 7'074'000, "", {"AL~RW_RXF07074000\r\n"}},
    {"DX-SR8 lowest frequency", kSr8, Op::setFreq, 135'000, "", {"AL~RW_RXF00135000\r\n"}},
    {"DX-SR8 below its range", kSr8, Op::setFreq, 100'000, "", {}},
    {"DX-SR8 above its range", kSr8, Op::setFreq, 30'000'001, "", {}},
    {"DX-77 rounds 4 Hz down", kDx77, Op::setFreq, 14'250'004, "", {"AL0B14250000\r"}},
    {"DX-77 rounds 5 Hz up", kDx77, Op::setFreq, 14'250'005, "", {"AL0B14250010\r"}},
    {"DX-77 pads to 6 digits", kDx77, Op::setFreq, 500'000, "", {"AL0B500000\r"}},
    {"DX-77 below its range", kDx77, Op::setFreq, 400'000, "", {}},
    {"a satellite downlink has no frame", kDx77, Op::setFreq, 145'800'000, "", {}},
    {"DX-77 split frequency", kDx77, Op::setSplitFreq, 21'200'000, "", {"AL0A21200000\r"}},
    {"DX-SR8 has no split frequency", kSr8, Op::setSplitFreq, 21'200'000, "", {}},
    {"DX-77 split on", kDx77, Op::setSplit, 0, "", {"AL2F1\r"}},
    {"DX-SR8 has no split", kSr8, Op::setSplit, 0, "", {}},
    {"DX-SR8 USB", kSr8, Op::setMode, 0, "USB", {"AL~RW_RFM00\r\n"}},
    {"DX-SR8 LSB", kSr8, Op::setMode, 0, "LSB", {"AL~RW_RFM01\r\n"}},
    {"DX-SR8 CW", kSr8, Op::setMode, 0, "CW", {"AL~RW_RFM02\r\n"}},
    {"DX-SR8 CWR", kSr8, Op::setMode, 0, "CWR", {"AL~RW_RFM03\r\n"}},
    {"DX-SR8 AM", kSr8, Op::setMode, 0, "AM", {"AL~RW_RFM04\r\n"}},
    {"DX-SR8 FM", kSr8, Op::setMode, 0, "FM", {"AL~RW_RFM05\r\n"}},
    {"DX-77 USB", kDx77, Op::setMode, 0, "USB", {"AL2G1\r"}},
    {"DX-77 LSB", kDx77, Op::setMode, 0, "LSB", {"AL2G0\r"}},
    {"DX-77 CW", kDx77, Op::setMode, 0, "CW", {"AL2G3\r"}},
    {"DX-77 CWR", kDx77, Op::setMode, 0, "CWR", {"AL2G2\r"}},
    {"DX-77 AM", kDx77, Op::setMode, 0, "AM", {"AL2G4\r"}},
    {"DX-77 FM", kDx77, Op::setMode, 0, "FM", {"AL2G5\r"}},
    {"DX-77 PKTUSB as USB", kDx77, Op::setMode, 0, "PKTUSB", {"AL2G1\r"}},
    {"DX-SR8 PKTLSB as LSB", kSr8, Op::setMode, 0, " pktlsb ", {"AL~RW_RFM01\r\n"}},
    {"no RTTY", kSr8, Op::setMode, 0, "RTTY", {}},
};

class AlincoEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(AlincoEncode, WritesTheDialectsLines)
{
    const EncodeCase &c = GetParam();
    AlincoCodec codec(c.dialect);
    // Rows hold C strings so the table can be a constant array; they are turned into QByteArray
    // here for the comparison.
    QList<QByteArray> expected;
    for (const char *e : c.expected)
        expected << QByteArray(e);
    EXPECT_EQ(encode(codec, c.op, c.hz, c.mode), expected);
}

// Each row's name becomes its test name through caseName.
INSTANTIATE_TEST_SUITE_P(Rows, AlincoEncode, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return caseName(info.param.name); });

TEST(AlincoCodec, OnlyTheDx77SplitsAndBothAreSlow)
{
    // Both dialects report slowCommands, but only dx77 has split and a split frequency, matching
    // the empty split rows for dxsr8 above.
    EXPECT_EQ(AlincoCodec(kDx77).caps(), (RigCodecCaps{.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = true}));
    EXPECT_EQ(AlincoCodec(kSr8).caps(), (RigCodecCaps{.supportsSplit = false, .supportsSplitFreq = false, .slowCommands = true}));
    EXPECT_EQ(alinco_codec::dialectForProfileId(QStringLiteral("ALINCO_DX77")), kDx77);
    // The dxsr9 id maps to the dxsr8 dialect.
    EXPECT_EQ(alinco_codec::dialectForProfileId(QStringLiteral("alinco_dxsr9")), kSr8);
}

// One buffer given to tryParse, and what it should give back.
struct Step {
    const char *bytes;
    Expect expect;
};

// Steps run in order on one codec, so a pending query left by an echo carries into the next step.
struct ParseCase {
    const char *name;
    AlincoDialect dialect;
    std::vector<Step> steps;
};

// A DX-77 "3H" answer: mode at 2–3, VFO A at 6–15, VFO B at 16–25.
#define ANSWER_3H(mode, a, b) "00" mode "00" a b "\r\n"

// Consumed counts include the line end: the echo "AL~RR_RXF\r\n" is 11 bytes, and a 3H answer is
// 26 characters plus "\r\n", so 28. A dxsr8 mode answer "5" is read as "05", which is FM. An
// answer with no echo before it, or a second answer to one echo, is discarded. An OK line keeps
// the pending query, while a set command's echo clears it. A bare "\n" also ends a line, and an
// error carries the line that could not be read.
const ParseCase kParseCases[] = {
    {"DX-SR8 frequency read after its echo", kSr8,
     {{"AL~RR_RXF\r\n", {kDiscard, 11}}, {"14250000\r\n", {kState, 10, 14'250'000}}}},
    {"an unreadable frequency answer", kSr8,
     {{"AL~RR_RXF\r\n", {kDiscard, 11}}, {"ERR\r\n", {kError, 5, {}, {}, {}, {}, {}, text("Alinco: ERR")}}}},
    {"a one-digit mode answer is padded", kSr8,
     {{"AL~RR_RFM\r\n", {kDiscard, 11}}, {"5\r\n", {kState, 3, {}, text("FM")}}}},
    {"a mode answer the table lacks", kSr8, {{"AL~RR_RFM\r\n", {kDiscard, 11}}, {"09\r\n", {kState, 4}}}},
    {"an answer before any echo is dropped", kSr8, {{"14250000\r\n", {kDiscard, 10}}}},
    {"the pending query is used once", kSr8,
     {{"AL~RR_RXF\r\n", {kDiscard, 11}}, {"14250000\r\n", {kState, 10, 14'250'000}}, {"14250000\r\n", {kDiscard, 10}}}},
    {"OK keeps the pending query", kSr8,
     {{"AL~RR_RXF\r\n", {kDiscard, 11}}, {"OK\r\n", {kDiscard, 4}}, {"7074000\n", {kState, 8, 7'074'000}}}},
    {"the echo of a set command clears the pending query", kSr8,
     {{"AL~RR_RXF\r\n", {kDiscard, 11}}, {"AL~RW_RXF07074000\r\n", {kDiscard, 19}}, {"7074000\r\n", {kDiscard, 9}}}},
    {"empty lines", kSr8, {{"\r\n", {kDiscard, 2}}, {"\n", {kDiscard, 1}}}},
    {"no line end waits", kSr8, {{"AL~RR_R", {}}}},
    {"DX-77 frequencies and mode", kDx77,
     {{"AL3H\r\n", {kDiscard, 6}},
      {ANSWER_3H("01", "0014250000", "0021200000"), {kState, 28, 14'250'000, text("USB"), {}, {}, 21'200'000}}}},
    {"DX-77 two-digit CWR", kDx77,
     {{"AL3H\r\n", {kDiscard, 6}}, {ANSWER_3H("02", "0007030000", "0007030000"), {kState, 28, 7'030'000, text("CWR"), {}, {}, 7'030'000}}}},
    {"a short 3H answer", kDx77,
     {{"AL3H\r\n", {kDiscard, 6}}, {"000100001425\r\n", {kError, 14, {}, {}, {}, {}, {}, text("Alinco: 000100001425")}}}},
    {"DX-77 split on", kDx77, {{"AL3I\r\n", {kDiscard, 6}}, {"ON\r\n", {kState, 4, {}, {}, {}, true}}}},
    {"DX-77 split off", kDx77, {{"AL3I\r\n", {kDiscard, 6}}, {"OF\r\n", {kState, 4, {}, {}, {}, false}}}},
    {"DX-77 split answer unreadable", kDx77,
     {{"AL3I\r\n", {kDiscard, 6}}, {"MAYBE\r\n", {kError, 7, {}, {}, {}, {}, {}, text("Alinco: MAYBE")}}}},
    {"the other dialect's echo sets nothing", kDx77, {{"AL~RR_RXF\r\n", {kDiscard, 11}}, {"14250000\r\n", {kDiscard, 10}}}},
};

class AlincoParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AlincoParse, ReadsAnswersByTheEchoBeforeThem)
{
    const ParseCase &c = GetParam();
    AlincoCodec codec(c.dialect);
    int index = 0;
    for (const Step &step : c.steps) {
        // The step index in the trace shows which buffer of a row went wrong.
        SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(index++));
        // Frames are compared as text through the shared helpers, so a mismatch prints every
        // field.
        EXPECT_EQ(actualText(codec.tryParse(QByteArray(step.bytes))), expectedText(step.expect));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AlincoParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return caseName(info.param.name); });

TEST(AlincoCodec, ResetForgetsThePendingQueryAndLongRunsAreDropped)
{
    AlincoCodec codec(kSr8);
    // The echo sets a pending frequency query, which reset must forget; the answer that follows is
    // then discarded like one with no echo.
    codec.tryParse("AL~RR_RXF\r\n");
    codec.reset();
    EXPECT_EQ(actualText(codec.tryParse("14250000\r\n")), expectedText({kDiscard, 10}));
    // 128 bytes with no line end are kept waiting for more; at 129 the whole run is discarded at
    // once.
    EXPECT_FALSE(codec.tryParse(QByteArray(128, 'A')).has_value());
    EXPECT_EQ(actualText(codec.tryParse(QByteArray(129, 'A'))), expectedText({kDiscard, 129}));
}

TEST(AlincoCodec, RandomBuffersAreConsumedSafely)
{
    // The alphabet holds the characters of both dialects' lines, so random buffers often form
    // echoes and answers. The fixed seed makes each run repeat the same buffers.
    const QByteArray alphabet("AL~RR_XFMW3HIOKNE0123456789 \r\n\n");
    for (AlincoDialect d : {kSr8, kDx77}) {
        AlincoCodec codec(d);
        feedRandomBuffers(codec, alphabet, 20261219);
    }
}

} // namespace alinco_codec_test

} // namespace
