/*
 * Tests for the binary five-byte command codec, comparing frames as hex text built by the shared
 * hex helpers. Replies carry no framing, so the codec keeps a bounded queue of expected reply
 * kinds: encode calls append to it, reset clears it, and tryParse reads the front of the buffer
 * according to the head of that queue. The step test drives encode calls, resets and parses in
 * sequence to check that interplay. The random test refills the queue each round before feeding
 * buffers.
 */
#include "rig_control/codec/yaesu_legacy_codec.h"

#include "support/codec_cases.h"

#include <gtest/gtest.h>

namespace {

namespace yaesu_legacy_codec_test {

using namespace codec_cases;

struct EncodeCase {
    const char *name;
    YaesuLegacyModel model;
    Op op;
    qint64 hz;
    const char *mode;
    std::vector<const char *> expected; // hex
};

constexpr auto k817 = YaesuLegacyModel::ft817;
constexpr auto k847 = YaesuLegacyModel::ft847;

// The frequency is four packed decimal bytes in tens of hertz, followed by the opcode byte. For
// example, 145'800'005 Hz rounds to 14'580'001 tens and gives 14 58 00 01. A negative value writes
// zero, and 1'296'100'000 becomes 129'610'000 tens, of which only the low eight digits 29 61 00 00
// fit. Mode frames put the mode code in the first byte, and all four digital tokens share 0A.
const EncodeCase kEncodeCases[] = {
    {"the FT-817 needs no opening", k817, Op::open, 0, "", {}},
    {"the FT-847 switches CAT on", k847, Op::open, 0, "", {"00 00 00 00 00"}},
    {"read frequency and mode", k817, Op::readState, 0, "", {"00 00 00 00 03"}},
    {"VHF frequency in tens of Hz, most significant first", k817, Op::setFreq, 145'800'000, "", {"14 58 00 00 01"}},
    {"4 Hz rounds down", k817, Op::setFreq, 145'800'004, "", {"14 58 00 00 01"}},
    {"5 Hz rounds up", k817, Op::setFreq, 145'800'005, "", {"14 58 00 01 01"}},
    {"HF frequency", k817, Op::setFreq, 14'250'000, "", {"01 42 50 00 01"}},
    {"a negative frequency writes zero", k817, Op::setFreq, -20, "", {"00 00 00 00 01"}},
    {"1 GHz and above keep the eight low digits", k817, Op::setFreq, 1'296'100'000, "", {"29 61 00 00 01"}},
    {"no split frequency command", k817, Op::setSplitFreq, 145'850'000, "", {}},
    {"split on", k817, Op::setSplit, 0, "", {"00 00 00 00 02"}},
    {"LSB", k817, Op::setMode, 0, "LSB", {"00 00 00 00 07"}},
    {"USB", k817, Op::setMode, 0, "USB", {"01 00 00 00 07"}},
    {"CW", k817, Op::setMode, 0, "CW", {"02 00 00 00 07"}},
    {"CWR", k817, Op::setMode, 0, "CWR", {"03 00 00 00 07"}},
    {"AM", k817, Op::setMode, 0, "AM", {"04 00 00 00 07"}},
    {"FM", k817, Op::setMode, 0, "FM", {"08 00 00 00 07"}},
    {"PKTUSB goes to the digital mode", k817, Op::setMode, 0, "PKTUSB", {"0A 00 00 00 07"}},
    {"PKTLSB goes to the digital mode", k817, Op::setMode, 0, "PKTLSB", {"0A 00 00 00 07"}},
    {"RTTY goes to the digital mode", k817, Op::setMode, 0, "rtty", {"0A 00 00 00 07"}},
    {"RTTYR goes to the digital mode", k817, Op::setMode, 0, "RTTYR", {"0A 00 00 00 07"}},
    {"PKTFM", k817, Op::setMode, 0, "PKTFM", {"0C 00 00 00 07"}},
    {"an unknown token", k817, Op::setMode, 0, "DV", {}},
};

class YaesuLegacyEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(YaesuLegacyEncode, WritesFiveByteCommands)
{
    const EncodeCase &c = GetParam();
    YaesuLegacyCodec codec(c.model);
    QStringList actual;
    // Both sides pass through hexOf, so a failure shows bytes as spaced hex; hex() parses a row's
    // spaced hex string into bytes.
    for (const QByteArray &f : encode(codec, c.op, c.hz, c.mode))
        actual << hexOf(f);
    QStringList expected;
    for (const char *e : c.expected)
        expected << hexOf(hex(e));
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, YaesuLegacyEncode, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return caseName(info.param.name); });

TEST(YaesuLegacyCodec, CapsAreSplitOnlyAndSlow)
{
    YaesuLegacyCodec codec(k817);
    // The braced literal is parenthesised so its commas do not split the macro's arguments.
    EXPECT_EQ(codec.caps(), (RigCodecCaps{.supportsSplit = true, .supportsSplitFreq = false, .slowCommands = true}));
}

TEST(YaesuLegacyCodec, TheModelComesFromTheProfileId)
{
    using yaesu_legacy_codec::modelForProfileId;
    // Matching ignores case. Ids without a model of their own, here yaesu_ft818 and ubitx, map to
    // ft817.
    EXPECT_EQ(modelForProfileId(QStringLiteral("yaesu_ft857d")), YaesuLegacyModel::ft857);
    EXPECT_EQ(modelForProfileId(QStringLiteral("YAESU_FT897")), YaesuLegacyModel::ft897);
    EXPECT_EQ(modelForProfileId(QStringLiteral("yaesu_ft847")), YaesuLegacyModel::ft847);
    EXPECT_EQ(modelForProfileId(QStringLiteral("yaesu_ft818")), YaesuLegacyModel::ft817);
    EXPECT_EQ(modelForProfileId(QStringLiteral("ubitx")), YaesuLegacyModel::ft817);
}

// Replies carry no framing: the queue of expectations says what they are.
TEST(YaesuLegacyCodec, RepliesAreReadByTheQueueOfExpectations)
{
    // One action, then one parse of a fresh buffer; the action fills or clears the queue before
    // that step's parse.
    struct Step {
        const char *action; // "read", "set", "mode?", "reset" or "" for a parse only
        const char *bytes;  // hex
        Expect expect;
    };
    struct Row {
        const char *name;
        std::vector<Step> steps;
    };
    // With an empty queue each byte is discarded alone. A read expects five bytes and a set
    // expects a one-byte acknowledgement. If that acknowledgement never arrives it stays queued,
    // so the next read answer's first byte is taken as the ack and the remaining four bytes wait
    // as an incomplete reply. A nibble above 9 discards all five bytes.
    const Row rows[] = {
        {"with nothing asked every byte is discarded singly",
         {{"", "14 58 00 00 01", {kDiscard, 1}}, {"", "58 00 00 01", {kDiscard, 1}}, {"", "", {}}}},
        {"a read is answered by frequency and mode",
         {{"read", "14 58 00 00 01", {kState, 5, 145'800'000, text("USB")}}}},
        {"a read waits for all five bytes", {{"read", "14 58 00 00", {}}, {"", "14 58 00 00 08", {kState, 5, 145'800'000, text("FM")}}}},
        {"mode 06 also reads as FM", {{"read", "01 42 50 00 06", {kState, 5, 14'250'000, text("FM")}}}},
        {"an unknown mode byte gives no mode", {{"read", "01 42 50 00 55", {kState, 5, 14'250'000}}}},
        {"a nibble above 9 discards the reply", {{"read", "1A 58 00 00 01", {kDiscard, 5}}, {"", "00", {kDiscard, 1}}}},
        {"an acknowledgement before a read answer",
         {{"set", "00", {kDiscard, 1}}, {"read", "14 58 00 00 01", {kState, 5, 145'800'000, text("USB")}}}},
        {"a set answered by nothing shifts the queue",
         {{"set", "", {}}, {"read", "14 58 00 00 01", {kDiscard, 1}}, {"", "58 00 00 01", {}}}},
        {"an unknown mode builds no frame and expects nothing",
         {{"mode?", "14 58 00 00 01", {kDiscard, 1}}}},
        {"reset empties the queue", {{"read", "", {}}, {"reset", "14 58 00 00 01", {kDiscard, 1}}}},
    };
    for (const Row &row : rows) {
        // A new codec per row, so every row starts with an empty queue.
        YaesuLegacyCodec codec(k817);
        int index = 0;
        for (const Step &step : row.steps) {
            SCOPED_TRACE(std::string(row.name) + " step " + std::to_string(index++));
            const std::string action = step.action;
            if (action == "read")
                codec.encodeReadState();
            else if (action == "set")
                codec.encodeSetFreqHz(145'800'000);
            else if (action == "mode?")
                EXPECT_FALSE(codec.encodeSetMode(QStringLiteral("DV")));
            else if (action == "reset")
                codec.reset();
            // Bytes a step leaves unconsumed are not carried into the next step, so each row
            // restates what remains.
            EXPECT_EQ(actualText(codec.tryParse(hex(step.bytes))), expectedText(step.expect));
        }
    }
}

TEST(YaesuLegacyCodec, TheQueueKeepsTheSixteenNewestExpectations)
{
    YaesuLegacyCodec codec(k817);
    codec.encodeReadState();
    for (int i = 0; i < 16; ++i)
        codec.encodeSetFreqHz(145'800'000 + i * 10);
    // Seventeen expectations were pushed, one read followed by sixteen sets; the size stops at
    // kMaxExpected.
    ASSERT_EQ(codec.expected().size(), YaesuLegacyCodec::kMaxExpected);
    // The read, oldest, was dropped: sixteen acknowledgements remain.
    for (ReplyKind kind : codec.expected())
        EXPECT_EQ(kind, ReplyKind::ack);
    // The split-frequency write builds nothing and expects nothing.
    codec.reset();
    EXPECT_FALSE(codec.encodeSetSplitFreqHz(145'850'000));
    EXPECT_TRUE(codec.expected().empty());
}

TEST(YaesuLegacyCodec, RandomBuffersAreConsumedSafely)
{
    YaesuLegacyCodec codec(k817);
    const QByteArray alphabet = hex("00 01 02 03 07 08 0A 0C 14 58 99 FF");
    // Expectations come and go as the client would build frames.
    for (int round = 0; round < 20; ++round) {
        // Each round queues a state and an ack, so random bytes are parsed under both kinds of
        // expectation.
        codec.encodeReadState();
        codec.encodeSetFreqHz(145'800'000);
        // The seed changes with every round so each round draws different buffers.
        feedRandomBuffers(codec, alphabet, 20261217 + round, 100);
    }
}

} // namespace yaesu_legacy_codec_test

} // namespace
