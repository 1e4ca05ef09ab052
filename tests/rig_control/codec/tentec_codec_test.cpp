/*
 * Tests TenTecCodec across six dialects in two families: ASCII radios that send replies and
 * frequencies as text ending in CR, and binary radios whose frequency replies are fixed-length
 * byte frames. Table rows, written as hex, fix the exact frames each operation writes and the
 * frequency ranges each dialect accepts. They also fix the frame tryParse finds at the front of a
 * reply buffer, including how it resyncs or waits on partial input. Plain tests cover the slow
 * flag, choosing a dialect from a profile id, the binary mode write that reuses the last mode
 * reply, and random input.
 */
#include "rig_control/codec/tentec_codec.h"

#include "support/codec_cases.h"

#include <gtest/gtest.h>

namespace {

namespace tentec_codec_test {

using namespace codec_cases;

// Short aliases for the six dialects, used by the rows and by the loops that cover every dialect.
constexpr auto kOrion = TenTecDialect::orion;
constexpr auto kEagle = TenTecDialect::eagle;
constexpr auto kArg6 = TenTecDialect::argonaut6;
constexpr auto kOmni = TenTecDialect::omni7;
constexpr auto kJupiter = TenTecDialect::jupiter;
constexpr auto kArg5 = TenTecDialect::argonaut5;

struct EncodeCase {
    const char *name;
    TenTecDialect dialect;
    Op op;
    // Read only by the frequency rows; a dialect writes nothing for a value outside its ranges.
    qint64 hz;
    const char *mode;
    std::vector<const char *> expected; // hex
};

// The rows fix the range edges: Orion accepts 30,000,000 but not 99,999 or 50,100,000, and Eagle
// accepts 50,100,000 but not 54,000,001. Argonaut VI starts at 1,795,000, Omni VII takes 100 Hz
// and 6 m but not 40,000,000, and Argonaut V rejects 499,999. In binary frames the four bytes
// after the command are the frequency in big-endian order, so 14,250,000 is 0x00D97010 and
// 50,100,000 is 0x02FC7720.
const EncodeCase kEncodeCases[] = {
    {"ASCII radios need no opening", kOrion, Op::open, 0, "", {}},
    {"binary radios need no opening", kOmni, Op::open, 0, "", {}},
    {"ASCII read: VFO A, main mode, VFO assignment", kEagle, Op::readState, 0, "",
     {"3F 41 46 0D", "3F 52 4D 4D 0D", "3F 4B 56 0D"}},
    {"Omni VII read ends with the split query N", kOmni, Op::readState, 0, "", {"3F 41 0D", "3F 4D 0D", "3F 4E 0D"}},
    {"Jupiter read ends with O", kJupiter, Op::readState, 0, "", {"3F 41 0D", "3F 4D 0D", "3F 4F 0D"}},
    {"Argonaut V read ends with O", kArg5, Op::readState, 0, "", {"3F 41 0D", "3F 4D 0D", "3F 4F 0D"}},
    {"Orion frequency in decimal text", kOrion, Op::setFreq, 14'250'000, "", {"2A 41 46 31 34 32 35 30 30 30 30 0D"}},
    {"Orion top of range", kOrion, Op::setFreq, 30'000'000, "", {"2A 41 46 33 30 30 30 30 30 30 30 0D"}},
    {"Orion has no 6 m", kOrion, Op::setFreq, 50'100'000, "", {}},
    {"Orion below its range", kOrion, Op::setFreq, 99'999, "", {}},
    {"Eagle has 6 m", kEagle, Op::setFreq, 50'100'000, "", {"2A 41 46 35 30 31 30 30 30 30 30 0D"}},
    {"Eagle above 6 m", kEagle, Op::setFreq, 54'000'001, "", {}},
    {"Argonaut VI bottom of range", kArg6, Op::setFreq, 1'795'000, "", {"2A 41 46 31 37 39 35 30 30 30 0D"}},
    {"Argonaut VI below 160 m", kArg6, Op::setFreq, 1'794'999, "", {}},
    {"a satellite downlink has no frame", kOrion, Op::setFreq, 145'800'000, "", {}},
    {"Orion split frequency on B", kOrion, Op::setSplitFreq, 21'200'000, "", {"2A 42 46 32 31 32 30 30 30 30 30 0D"}},
    {"Omni VII frequency as 32-bit big-endian", kOmni, Op::setFreq, 14'250'000, "", {"2A 41 00 D9 70 10 0D"}},
    {"Omni VII lowest frequency", kOmni, Op::setFreq, 100, "", {"2A 41 00 00 00 64 0D"}},
    {"Omni VII 6 m", kOmni, Op::setFreq, 50'100'000, "", {"2A 41 02 FC 77 20 0D"}},
    {"Omni VII between its ranges", kOmni, Op::setFreq, 40'000'000, "", {}},
    {"Jupiter has no 6 m", kJupiter, Op::setFreq, 50'100'000, "", {}},
    {"Argonaut V split frequency", kArg5, Op::setSplitFreq, 14'250'000, "", {"2A 42 00 D9 70 10 0D"}},
    {"Argonaut V below its range", kArg5, Op::setSplitFreq, 499'999, "", {}},
    {"ASCII split: receive on A, transmit on B", kArg6, Op::setSplit, 0, "", {"2A 4B 56 41 41 42 0D"}},
    {"Omni VII split", kOmni, Op::setSplit, 0, "", {"2A 4E 01 0D"}},
    {"Jupiter split as text", kJupiter, Op::setSplit, 0, "", {"2A 4F 31 0D"}},
    {"Argonaut V split", kArg5, Op::setSplit, 0, "", {"2A 4F 01 0D"}},
    {"Orion USB", kOrion, Op::setMode, 0, "USB", {"2A 52 4D 4D 30 0D"}},
    {"Orion PKTLSB as LSB", kOrion, Op::setMode, 0, "PKTLSB", {"2A 52 4D 4D 31 0D"}},
    {"Orion CWR", kOrion, Op::setMode, 0, "CWR", {"2A 52 4D 4D 33 0D"}},
    {"Orion FM", kOrion, Op::setMode, 0, "FM", {"2A 52 4D 4D 35 0D"}},
    {"Orion RTTY", kOrion, Op::setMode, 0, "RTTY", {"2A 52 4D 4D 36 0D"}},
    {"Eagle CWR as CW", kEagle, Op::setMode, 0, "CWR", {"2A 52 4D 4D 32 0D"}},
    {"Eagle has no RTTY", kEagle, Op::setMode, 0, "RTTY", {}},
    {"Argonaut VI has no FM", kArg6, Op::setMode, 0, "FM", {}},
    {"Argonaut VI CWR as CW", kArg6, Op::setMode, 0, "CWR", {"2A 52 4D 4D 32 0D"}},
    {"Argonaut VI AM", kArg6, Op::setMode, 0, "AM", {"2A 52 4D 4D 34 0D"}},
    {"Omni VII CWR before any M reply repeats the code", kOmni, Op::setMode, 0, "CWR", {"2A 4D 35 35 0D"}},
    {"Jupiter has no CWR", kJupiter, Op::setMode, 0, "CWR", {}},
    {"Jupiter PKTUSB as USB", kJupiter, Op::setMode, 0, "PKTUSB", {"2A 4D 31 31 0D"}},
    {"Argonaut V AM", kArg5, Op::setMode, 0, "AM", {"2A 4D 30 30 0D"}},
    {"binary radios have no RTTY", kOmni, Op::setMode, 0, "RTTY", {}},
    {"an unknown token", kOrion, Op::setMode, 0, "DV", {}},
};

class TenTecEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(TenTecEncode, WritesTheDialectsFrames)
{
    const EncodeCase &c = GetParam();
    TenTecCodec codec(c.dialect);
    QStringList actual;
    // Frames are compared as hex text so a failure prints readable bytes. The mode rows show that
    // a missing mode is either mapped to a near one, such as CWR as CW on Eagle and Argonaut VI or
    // PKTUSB as USB on Jupiter, or given no frame.
    for (const QByteArray &f : encode(codec, c.op, c.hz, c.mode))
        actual << hexOf(f);
    QStringList expected;
    // Expected rows go through hex and then hexOf, so both lists share one format.
    for (const char *e : c.expected)
        expected << hexOf(hex(e));
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, TenTecEncode, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return caseName(info.param.name); });

TEST(TenTecCodec, SlowOnlyOnTheEagleAndBothArgonauts)
{
    // Only Eagle and the two Argonauts report slow commands; all six dialects support split and
    // split frequency.
    const std::pair<TenTecDialect, bool> rows[] = {{kOrion, false}, {kEagle, true}, {kArg6, true},
                                                   {kOmni, false},  {kJupiter, false}, {kArg5, true}};
    for (const auto &[dialect, slow] : rows) {
        TenTecCodec codec(dialect);
        // The dialect name in the message shows which entry failed inside the loop.
        EXPECT_EQ(codec.caps(), (RigCodecCaps{.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = slow}))
            << rig_codec::name(dialect).toStdString();
    }
}

TEST(TenTecCodec, TheDialectComesFromTheProfileId)
{
    // Matching ignores case, both Orion ids give the same dialect, and an id naming no known radio
    // falls back to Orion.
    const std::pair<const char *, TenTecDialect> rows[] = {
        {"tentec_orion_565", kOrion},    {"tentec_orion2_566", kOrion}, {"tentec_eagle_599", kEagle},
        {"TENTEC_ARGONAUT6_539", kArg6}, {"tentec_omni7_588", kOmni},   {"tentec_jupiter_538", kJupiter},
        {"tentec_argonaut5_516", kArg5}, {"tentec_something", kOrion},
    };
    for (const auto &[id, dialect] : rows)
        EXPECT_EQ(tentec_codec::dialectForProfileId(QString::fromLatin1(id)), dialect) << id;
}

// The binary mode command keeps the sub receiver's mode from the last M reply.
TEST(TenTecCodec, TheBinaryModeWriteKeepsTheSubReceiver)
{
    TenTecCodec codec(kOmni);
    // With no M reply yet, the code for CWR fills both code positions.
    EXPECT_EQ(hexOf(*codec.encodeSetMode(QStringLiteral("CWR"))), hexOf(hex("2A 4D 35 35 0D")));
    // An M reply reporting USB on the main receiver stores its second code for later writes.
    EXPECT_EQ(actualText(codec.tryParse(hex("4D 31 34 0D"))), expectedText({kState, 4, {}, text("USB")}));
    // Later writes change only the first code and keep the stored second one.
    EXPECT_EQ(hexOf(*codec.encodeSetMode(QStringLiteral("USB"))), hexOf(hex("2A 4D 31 34 0D")));
    EXPECT_EQ(hexOf(*codec.encodeSetMode(QStringLiteral("LSB"))), hexOf(hex("2A 4D 32 34 0D")));
    codec.reset();
    // Reset forgets the stored code, so FM again fills both positions with its own code.
    EXPECT_EQ(hexOf(*codec.encodeSetMode(QStringLiteral("FM"))), hexOf(hex("2A 4D 34 34 0D")));
}

struct ParseCase {
    const char *name;
    TenTecDialect dialect;
    const char *bytes; // hex
    Expect expect;
};

// ASCII replies run to a CR; line feeds and spaces are dropped but still counted as consumed,
// which gives 14 bytes for the padded VFO A row, and echoes of commands are discarded. Binary
// frequency replies need a CR at position 5, and the bytes are read by position, so 41 00 0D 0D 0D
// 0D gives 0x000D0D0D = 855,309. Any other byte there drops only the first byte so the parser can
// resync. Argonaut V replies carry two more bytes after the CR, and the parser waits for them.
const ParseCase kParseCases[] = {
    // ASCII family
    {"Orion VFO A frequency", kOrion, "40 41 46 31 34 32 35 30 30 30 30 0D", {kState, 12, 14'250'000}},
    {"VFO B frequency", kEagle, "40 42 46 37 30 37 34 30 30 30 0D", {kState, 11, {}, {}, {}, {}, 7'074'000}},
    {"line feeds and spaces are dropped", kOrion, "0A 40 41 46 31 34 32 35 30 30 30 30 20 0D", {kState, 14, 14'250'000}},
    {"a frequency that is not a number", kOrion, "40 41 46 31 34 78 0D", {kDiscard, 7}},
    {"main receiver mode", kOrion, "40 52 4D 4D 30 0D", {kState, 6, {}, text("USB")}},
    {"main receiver mode RTTY", kArg6, "40 52 4D 4D 36 0D", {kState, 6, {}, text("RTTY")}},
    {"an unknown mode code", kOrion, "40 52 4D 4D 39 0D", {kState, 6}},
    {"a mode reply without its code", kOrion, "40 52 4D 4D 0D", {kDiscard, 5}},
    {"VFO assignment with split", kOrion, "40 4B 56 41 41 42 0D", {kState, 7, {}, {}, {}, true}},
    {"VFO assignment without split", kOrion, "40 4B 56 41 41 41 0D", {kState, 7, {}, {}, {}, false}},
    {"a short VFO assignment", kOrion, "40 4B 56 41 41 0D", {kDiscard, 6}},
    {"ASCII refusal", kOrion, "5A 21 3F 41 46 0D", {kError, 6, {}, {}, {}, {}, {}, text("Ten-Tec refused Z!?AF")}},
    {"Z! without a question mark", kOrion, "5A 21 41 0D", {kDiscard, 4}},
    {"the echo of a command", kOrion, "2A 41 46 31 34 32 35 30 30 30 30 0D", {kDiscard, 12}},
    {"no CR yet", kOrion, "40 41 46 31 34", {}},
    // Binary family
    {"Omni VII frequency", kOmni, "41 00 D9 70 10 0D", {kState, 6, 14'250'000}},
    {"Omni VII split frequency", kOmni, "42 00 D9 70 10 0D", {kState, 6, {}, {}, {}, {}, 14'250'000}},
    {"a frequency whose bytes hold a CR", kOmni, "41 00 0D 0D 0D 0D", {kState, 6, 855'309}},
    {"no CR at position 5 loses the first byte", kOmni, "41 00 D9 70 10 20", {kDiscard, 1}},
    {"a short frequency reply waits", kOmni, "41 00 D9 70 10", {}},
    {"Argonaut V frequency with its two trailing bytes", kArg5, "41 00 D9 70 10 0D 00 00", {kState, 8, 14'250'000}},
    {"Argonaut V waits for the trailing bytes", kArg5, "41 00 D9 70 10 0D 00", {}},
    {"mode reply", kOmni, "4D 31 34 0D", {kState, 4, {}, text("USB")}},
    {"Omni VII reads CWR", kOmni, "4D 35 31 0D", {kState, 4, {}, text("CWR")}},
    {"Jupiter has no CWR code", kJupiter, "4D 35 31 0D", {kState, 4}},
    {"Argonaut V mode reply", kArg5, "4D 30 30 0D 00 00", {kState, 6, {}, text("AM")}},
    {"split flag 01", kOmni, "4E 01 0D", {kState, 3, {}, {}, {}, true}},
    {"split flag as text", kJupiter, "4F 31 0D", {kState, 3, {}, {}, {}, true}},
    {"split off", kJupiter, "4F 00 0D", {kState, 3, {}, {}, {}, false}},
    {"Argonaut V split", kArg5, "4F 01 0D 00 00", {kState, 5, {}, {}, {}, true}},
    {"split reply without CR", kOmni, "4E 01 20", {kDiscard, 1}},
    {"acknowledgement", kOmni, "47 0D", {kDiscard, 2}},
    {"acknowledgement without CR", kOmni, "47 41", {kDiscard, 1}},
    {"acknowledgement waits for its second byte", kOmni, "47", {}},
    {"binary refusal", kOmni, "5A 3F 0D", {kError, 3, {}, {}, {}, {}, {}, text("Ten-Tec refused a query")}},
    {"Z without a question mark", kOmni, "5A 41 0D", {kDiscard, 3}},
    {"Z and CR alone", kOmni, "5A 0D", {kDiscard, 2}},
    {"Z without CR waits a little", kOmni, "5A 3F 41 42", {}},
    {"Z without CR past four bytes loses the Z", kOmni, "5A 3F 41 42 43", {kDiscard, 1}},
    {"an unknown reply up to its CR", kOmni, "58 59 0D 41", {kDiscard, 3}},
    {"an unknown run waits up to 64 bytes", kOmni, "58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58", {}},
    {"an unknown run past 64 bytes is dropped", kOmni, "58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58 58", {kDiscard, 65}},
};

class TenTecParse : public testing::TestWithParam<ParseCase> {};

TEST_P(TenTecParse, RecognisesTheFrontOfTheBuffer)
{
    const ParseCase &c = GetParam();
    TenTecCodec codec(c.dialect);
    // A refusal starting with Z waits while four bytes or fewer lack a CR and loses the Z at five.
    // An unknown run with no CR waits up to 64 bytes and is dropped whole at 65.
    EXPECT_EQ(actualText(codec.tryParse(hex(c.bytes))), expectedText(c.expect));
}

INSTANTIATE_TEST_SUITE_P(Rows, TenTecParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return caseName(info.param.name); });

TEST(TenTecCodec, AsciiRunsWithoutCrWaitUpTo256Bytes)
{
    TenTecCodec codec(kOrion);
    // ASCII input without a CR is held up to 256 bytes, a larger bound than the binary family's
    // 64; at 257 bytes all of it is discarded at once.
    EXPECT_FALSE(codec.tryParse(QByteArray(256, '@')).has_value());
    EXPECT_EQ(actualText(codec.tryParse(QByteArray(257, '@'))), expectedText({kDiscard, 257}));
}

TEST(TenTecCodec, RandomBuffersAreConsumedSafely)
{
    // Command letters, digits and whitespace, plus bytes that appear in the binary frequency and
    // flag rows, so random buffers exercise the parsers of both families.
    const QByteArray alphabet = QByteArray("@AFBRMKVZ!?*GNO0123456 \r\n") + hex("00 01 D9 70 10 0D");
    for (TenTecDialect d : {kOrion, kEagle, kArg6, kOmni, kJupiter, kArg5}) {
        TenTecCodec codec(d);
        feedRandomBuffers(codec, alphabet, 20261218);
    }
}

} // namespace tentec_codec_test

} // namespace
