/*
 * Checks KenwoodCodec in its four protocol dialects against tables of expected traffic: for each
 * operation, the exact list of writes it produces, and for each received buffer, the frame it
 * recognises at the front. Encode rows build a fresh codec per row. Each parse row feeds its steps
 * in order to one codec, so the mode and data flag remembered from earlier replies shape later
 * frames. Plain tests cover the capability flags and check that reset clears the remembered state.
 * A last test feeds random buffers to every dialect.
 */
#include "rig_control/codec/kenwood_codec.h"

#include "support/codec_cases.h"

#include <gtest/gtest.h>

namespace {

namespace kenwood_codec_test {

using namespace codec_cases;

// Short aliases keep each table row on one line; these four are the dialects the caps and random
// tests loop over.
constexpr auto kClassic = RigCodecProtocol::kenwoodClassic;
constexpr auto kTs890 = RigCodecProtocol::kenwoodTs890;
constexpr auto kElecraft = RigCodecProtocol::elecraft;
constexpr auto kQrp = RigCodecProtocol::qrpLabs;

// An information reply: frequency at 2–12, transmit flag at 28, mode digit at
// 29, split flag at 32; the fields between are step, offsets and memory.
#define IF_REPLY(freq, tx, mode, split) "IF" freq "000000000000000" tx mode "00" split "0000;"

// ---- what is sent ----------------------------------------------------------

struct EncodeCase {
    const char *name;
    RigCodecProtocol protocol;
    Op op;
    // Read only by the frequency rows; other rows pass 0, and the negative row checks that -1
    // produces no write at all.
    qint64 hz;
    // Used by the setMode rows; the token is trimmed and upper-cased before lookup, as the "
    // pktusb " row shows.
    const char *mode;
    // One entry per separate write, compared as a list so that count and order both matter:
    // classic split is a single write of "FR0;FT1;", not two, and an empty list means nothing is
    // sent.
    std::vector<const char *> expected;
};

// Frequencies are zero-padded to 11 digits after FA or FB, so 145,800,000 Hz becomes 00145800000,
// while a 12-digit value is written whole. The mode rows show how the dialects differ. Classic
// pairs MD with a DA data flag and leaves DA out for CW and RTTY. TS-890 sends one OM0 code ending
// in a digit or letter. Elecraft puts RTTY and packet modes on MD6/MD9 and tells them apart by DT.
// QRP Labs sends packet modes as the plain sideband.
const EncodeCase kEncodeCases[] = {
    {"classic opens by switching auto information off", kClassic, Op::open, 0, "", {"AI0;"}},
    {"TS-890 opens the same way", kTs890, Op::open, 0, "", {"AI0;"}},
    {"Elecraft opens in K3 extended mode", kElecraft, Op::open, 0, "", {"K31;"}},
    {"QRP Labs sends no opening", kQrp, Op::open, 0, "", {}},
    {"classic reads IF then the data flag", kClassic, Op::readState, 0, "", {"IF;", "DA;"}},
    {"TS-890 reads IF then the OM mode", kTs890, Op::readState, 0, "", {"IF;", "OM0;"}},
    {"Elecraft reads IF only", kElecraft, Op::readState, 0, "", {"IF;"}},
    {"QRP Labs reads IF only", kQrp, Op::readState, 0, "", {"IF;"}},
    {"VHF frequency padded to 11 digits", kClassic, Op::setFreq, 145'800'000, "", {"FA00145800000;"}},
    {"10 GHz fills all 11 digits", kTs890, Op::setFreq, 10'368'100'000, "", {"FA10368100000;"}},
    {"longer numbers are not cut", kElecraft, Op::setFreq, 123'456'789'012, "", {"FA123456789012;"}},
    {"zero Hz", kQrp, Op::setFreq, 0, "", {"FA00000000000;"}},
    {"a negative frequency writes nothing", kClassic, Op::setFreq, -1, "", {}},
    {"split frequency on VFO B", kElecraft, Op::setSplitFreq, 435'000'000, "", {"FB00435000000;"}},
    {"classic split: receive A, transmit B in one write", kClassic, Op::setSplit, 0, "", {"FR0;FT1;"}},
    {"TS-890 split", kTs890, Op::setSplit, 0, "", {"FR0;FT1;"}},
    {"Elecraft split", kElecraft, Op::setSplit, 0, "", {"FT1;"}},
    {"QRP Labs split", kQrp, Op::setSplit, 0, "", {"SP1;"}},
    {"classic USB clears the data flag", kClassic, Op::setMode, 0, "USB", {"MD2;DA0;"}},
    {"classic LSB", kClassic, Op::setMode, 0, "LSB", {"MD1;DA0;"}},
    {"classic CW", kClassic, Op::setMode, 0, "CW", {"MD3;"}},
    {"classic CWR", kClassic, Op::setMode, 0, "CWR", {"MD7;"}},
    {"classic FM", kClassic, Op::setMode, 0, "FM", {"MD4;DA0;"}},
    {"classic AM", kClassic, Op::setMode, 0, "AM", {"MD5;DA0;"}},
    {"classic RTTY", kClassic, Op::setMode, 0, "RTTY", {"MD6;"}},
    {"classic RTTYR", kClassic, Op::setMode, 0, "RTTYR", {"MD9;"}},
    {"classic PKTUSB sets the data flag", kClassic, Op::setMode, 0, "PKTUSB", {"MD2;DA1;"}},
    {"classic PKTLSB", kClassic, Op::setMode, 0, "PKTLSB", {"MD1;DA1;"}},
    {"classic PKTFM", kClassic, Op::setMode, 0, "PKTFM", {"MD4;DA1;"}},
    {"TS-890 USB", kTs890, Op::setMode, 0, "USB", {"OM02;"}},
    {"TS-890 LSB", kTs890, Op::setMode, 0, "LSB", {"OM01;"}},
    {"TS-890 CW", kTs890, Op::setMode, 0, "CW", {"OM03;"}},
    {"TS-890 CWR", kTs890, Op::setMode, 0, "CWR", {"OM07;"}},
    {"TS-890 FM", kTs890, Op::setMode, 0, "FM", {"OM04;"}},
    {"TS-890 AM", kTs890, Op::setMode, 0, "AM", {"OM05;"}},
    {"TS-890 RTTY", kTs890, Op::setMode, 0, "RTTY", {"OM06;"}},
    {"TS-890 RTTYR", kTs890, Op::setMode, 0, "RTTYR", {"OM09;"}},
    {"TS-890 PKTUSB", kTs890, Op::setMode, 0, "PKTUSB", {"OM0D;"}},
    {"TS-890 PKTLSB", kTs890, Op::setMode, 0, "PKTLSB", {"OM0C;"}},
    {"TS-890 PKTFM", kTs890, Op::setMode, 0, "PKTFM", {"OM0E;"}},
    {"Elecraft USB", kElecraft, Op::setMode, 0, "USB", {"MD2;"}},
    {"Elecraft FM", kElecraft, Op::setMode, 0, "FM", {"MD4;"}},
    {"Elecraft RTTY sets the FSK data submode", kElecraft, Op::setMode, 0, "RTTY", {"MD6;DT2;"}},
    {"Elecraft RTTYR", kElecraft, Op::setMode, 0, "RTTYR", {"MD9;DT2;"}},
    {"Elecraft PKTUSB is DATA with the DATA A submode", kElecraft, Op::setMode, 0, "PKTUSB", {"MD6;DT0;"}},
    {"Elecraft PKTLSB", kElecraft, Op::setMode, 0, "PKTLSB", {"MD9;DT0;"}},
    {"Elecraft PKTFM is plain FM", kElecraft, Op::setMode, 0, "PKTFM", {"MD4;"}},
    {"QRP Labs PKTUSB is plain USB", kQrp, Op::setMode, 0, "PKTUSB", {"MD2;"}},
    {"QRP Labs PKTLSB", kQrp, Op::setMode, 0, "PKTLSB", {"MD1;"}},
    {"QRP Labs RTTY", kQrp, Op::setMode, 0, "RTTY", {"MD6;"}},
    {"the token is trimmed and upper-cased", kClassic, Op::setMode, 0, " pktusb ", {"MD2;DA1;"}},
    {"a token the family lacks writes nothing", kTs890, Op::setMode, 0, "DV", {}},
    {"C4FM writes nothing", kElecraft, Op::setMode, 0, "C4FM", {}},
};

// Parameterised over kEncodeCases; the fixture adds nothing of its own.
class KenwoodEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(KenwoodEncode, WritesTheDialectsText)
{
    const EncodeCase &c = GetParam();
    // A new codec for each row, so state left by one row cannot change another row's output.
    KenwoodCodec codec(c.protocol);
    QList<QByteArray> expected;
    // Turns the row's C strings into QByteArrays so they compare directly with the list encode
    // returns.
    for (const char *e : c.expected)
        expected << QByteArray(e);
    EXPECT_EQ(encode(codec, c.op, c.hz, c.mode), expected);
}

// Each generated test is named from its row's description through caseName, so a failure points
// straight at the row.
INSTANTIATE_TEST_SUITE_P(Rows, KenwoodEncode, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase> &info) { return caseName(info.param.name); });

TEST(KenwoodCodec, EveryDialectHasSplitAndSplitFrequencyAndIsNotSlow)
{
    // All four dialects must report the same caps, and protocol() must give back the dialect
    // passed to the constructor.
    for (RigCodecProtocol p : {kClassic, kTs890, kElecraft, kQrp}) {
        KenwoodCodec codec(p);
        EXPECT_EQ(codec.protocol(), p);
        // Whole structs are compared, so the test fails if any one flag differs.
        EXPECT_EQ(codec.caps(), (RigCodecCaps{.supportsSplit = true, .supportsSplitFreq = true, .slowCommands = false}));
    }
}

// ---- what is received ------------------------------------------------------

struct Step {
    // Handed to tryParse on its own; earlier steps' bytes are not passed again with it.
    const char *bytes;
    // An empty expectation means tryParse returns no frame, as in the rows whose names say the
    // codec waits.
    Expect expect;
};

struct ParseCase {
    const char *name;
    RigCodecProtocol protocol;
    std::vector<Step> steps; // fed in order to one codec
};

// IF_REPLY yields 38 characters including the ';', and each full IF frame consumes exactly that.
// The parser needs the characters up to the split flag at index 32, so a 33-character body plus
// ';' (34 consumed) is read, while one a character shorter is discarded whole (33). Multi-step
// rows depend on state: after IF reports USB, DA1 gives PKTUSB, then MD4 reads PKTFM because the
// flag stays set. CW stays CW whether the flag is on or off, and DA0 clears the flag, so MD1 is
// plain LSB.
const ParseCase kParseCases[] = {
    {"no end mark yet waits", kClassic, {{"", {}}, {"FA0001425", {}}, {IF_REPLY("00014250000", "0", "2", "0"), {kState, 38, 14'250'000, text("USB"), false, false}}}},
    {"a full IF reply", kTs890,
     {{IF_REPLY("00145800000", "0", "4", "0"), {kState, 38, 145'800'000, text("FM"), false, false}}}},
    {"IF with the transmit flag", kTs890,
     {{IF_REPLY("00145800000", "1", "2", "0"), {kState, 38, 145'800'000, text("USB"), true, false}}}},
    {"IF with the split flag", kQrp,
     {{IF_REPLY("00014074000", "0", "2", "1"), {kState, 38, 14'074'000, text("USB"), false, true}}}},
    {"IF of exactly 33 characters is read", kQrp,
     {{"IF0001407400000000000000000002001;", {kState, 34, 14'074'000, text("USB"), false, true}}}},
    {"IF of 32 characters is discarded", kQrp, {{"IF000140740000000000000000000200;", {kDiscard, 33}}}},
    {"IF without a number in the frequency", kQrp,
     {{"IF0001407x00000000000000000002001;", {kDiscard, 34}}}},
    {"IF with an unknown mode digit has no mode", kTs890,
     {{IF_REPLY("00014074000", "0", "8", "0"), {kState, 38, 14'074'000, {}, false, false}}}},
    {"Elecraft reads IF mode 6 as PKTUSB", kElecraft,
     {{IF_REPLY("00014074000", "0", "6", "0"), {kState, 38, 14'074'000, text("PKTUSB"), false, false}},
      {IF_REPLY("00007074000", "0", "9", "0"), {kState, 38, 7'074'000, text("PKTLSB"), false, false}}}},
    {"other dialects read mode 6 as RTTY", kQrp,
     {{IF_REPLY("00014074000", "0", "6", "0"), {kState, 38, 14'074'000, text("RTTY"), false, false}},
      {IF_REPLY("00014074000", "0", "9", "0"), {kState, 38, 14'074'000, text("RTTYR"), false, false}}}},
    {"classic IF then DA1 gives PKTUSB", kClassic,
     {{IF_REPLY("00145800000", "0", "2", "0"), {kState, 38, 145'800'000, text("USB"), false, false}},
      {"DA1;", {kState, 4, {}, text("PKTUSB")}},
      {"MD4;", {kState, 4, {}, text("PKTFM")}},
      {"MD3;", {kState, 4, {}, text("CW")}},
      {"DA0;", {kState, 4, {}, text("CW")}},
      {"MD1;", {kState, 4, {}, text("LSB")}}}},
    {"classic DA without a remembered mode carries no mode", kClassic, {{"DA1;", {kState, 4}}}},
    {"DA on a dialect without the data command carries no mode", kQrp,
     {{"MD2;", {kState, 4, {}, text("USB")}}, {"DA1;", {kState, 4}}, {"MD2;", {kState, 4, {}, text("USB")}}}},
    {"FA and FB", kClassic,
     {{"FA00014250000;", {kState, 14, 14'250'000}}, {"FB00435000000;", {kState, 14, {}, {}, {}, {}, 435'000'000}}}},
    {"FA without a number", kClassic, {{"FAxyz;", {kDiscard, 6}}, {"FA-0001;", {kDiscard, 8}}}},
    {"echoes of reads carry nothing", kClassic,
     {{"IF;", {kDiscard, 3}}, {"DA;", {kDiscard, 3}}, {"FA;", {kDiscard, 3}}, {"MD;", {kDiscard, 3}}}},
    {"the echo of OM0 is discarded", kTs890, {{"OM0;", {kDiscard, 4}}}},
    {"the echo of a set command reads as the radio reporting it", kClassic,
     {{"FA00145800000;", {kState, 14, 145'800'000}}, {"MD2;DA0;", {kState, 4, {}, text("USB")}}}},
    {"OM characters in either case", kTs890,
     {{"OM0d;", {kState, 5, {}, text("PKTUSB")}},
      {"OM0C;", {kState, 5, {}, text("PKTLSB")}},
      {"OM0B;", {kState, 5, {}, text("PKTLSB")}},
      {"OM0E;", {kState, 5, {}, text("PKTFM")}},
      {"OM0F;", {kState, 5, {}, text("AM")}},
      {"OM0Z;", {kState, 5}}}},
    {"MD digits by the base table", kTs890,
     {{"MD1;", {kState, 4, {}, text("LSB")}}, {"MD5;", {kState, 4, {}, text("AM")}}, {"MD7;", {kState, 4, {}, text("CWR")}}}},
    {"transmit and split reports", kElecraft,
     {{"TQ1;", {kState, 4, {}, {}, true}},
      {"TQ0;", {kState, 4, {}, {}, false}},
      {"SP1;", {kState, 4, {}, {}, {}, true}},
      {"SP0;", {kState, 4, {}, {}, {}, false}},
      {"TX;", {kState, 3, {}, {}, true}},
      {"RX;", {kState, 3, {}, {}, false}},
      {"TQ;", {kDiscard, 3}}}},
    {"refusals", kClassic,
     {{"?;", {kError, 2, {}, {}, {}, {}, {}, text("command not recognised")}},
      {"E;", {kError, 2, {}, {}, {}, {}, {}, text("communication error")}},
      {"O;", {kError, 2, {}, {}, {}, {}, {}, text("rig busy")}}}},
    {"junk and replies the codec does not use", kElecraft,
     {{";", {kDiscard, 1}},
      {"X;", {kDiscard, 2}},
      {"AI0;", {kDiscard, 4}},
      {"ID019;", {kDiscard, 6}},
      {"PS1;", {kDiscard, 4}},
      {"K31;", {kDiscard, 4}},
      {"\x01\xff junk;FA00014250000;", {kDiscard, 8}}}},
};

// Parameterised over kParseCases; one row may hold several steps.
class KenwoodParse : public testing::TestWithParam<ParseCase> {};

TEST_P(KenwoodParse, RecognisesTheFrontOfTheBuffer)
{
    const ParseCase &c = GetParam();
    // One codec per row, shared by all of its steps, so the remembered mode and data flag carry
    // from step to step.
    KenwoodCodec codec(c.protocol);
    int index = 0;
    for (const Step &step : c.steps) {
        // Labels a failure with the row name and step index, since a row can fail at any of its
        // steps.
        SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(index++));
        // Only the front frame is checked. In the junk row the discard takes 8 bytes, through the
        // first ';', and the FA reply behind it is not parsed. Likewise "MD2;DA0;" consumes only
        // the 4 bytes of MD2.
        EXPECT_EQ(actualText(codec.tryParse(QByteArray(step.bytes))), expectedText(step.expect));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KenwoodParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase> &info) { return caseName(info.param.name); });

TEST(KenwoodCodec, ResetForgetsTheRememberedModeAndTheDataFlag)
{
    KenwoodCodec codec(kClassic);
    // ASSERT rather than EXPECT, because the optional is dereferenced and must hold a frame before
    // the next line relies on the state.
    ASSERT_EQ(codec.tryParse(IF_REPLY("00145800000", "0", "2", "0"))->mode, QStringLiteral("USB"));
    // DA1 after a USB report gives PKTUSB, which sets up the mode and flag that reset has to
    // clear.
    ASSERT_EQ(codec.tryParse("DA1;")->mode, QStringLiteral("PKTUSB"));
    // With the remembered USB gone, DA1 alone has no mode to qualify and yields a state frame with
    // no mode.
    codec.reset();
    const std::optional<RigFrame> da = codec.tryParse("DA1;");
    ASSERT_TRUE(da);
    EXPECT_EQ(da->kind, RigFrameKind::state);
    EXPECT_EQ(da->mode, std::nullopt);
    codec.reset();
    // The flag went with the reset: a new IF reply is plain USB.
    EXPECT_EQ(codec.tryParse(IF_REPLY("00145800000", "0", "2", "0"))->mode, QStringLiteral("USB"));
}

TEST(KenwoodCodec, RandomBuffersAreConsumedSafely)
{
    // Command letters, digits, the ';' terminator, refusal characters and whitespace, so the
    // random buffers often form whole or partial replies rather than pure noise.
    const QByteArray alphabet("IFADMOTQSPRXKB0123456789;?EO \r\n");
    for (RigCodecProtocol p : {kClassic, kTs890, kElecraft, kQrp}) {
        KenwoodCodec codec(p);
        // Every dialect gets the same alphabet and the same fixed seed.
        feedRandomBuffers(codec, alphabet, 20261215);
    }
}

} // namespace kenwood_codec_test

} // namespace
