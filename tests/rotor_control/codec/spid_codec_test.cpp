/*
 * Tests the SPID codec family across its three models. They cover fixed query and stop frames,
 * per-model capabilities and protocol ids, and learning resolutions from a position reply before a
 * set command can be encoded. They also cover rounding and limiting of set values, and framing
 * that discards bad input one byte at a time. rot2Prog and md01 start not ready and learn from the
 * first reply, while rot1Prog is ready from the start and stays ready after reset.
 */
#include "rotor_control/codec/spid_codec.h"

#include "rotor_codec_test_support.h"

namespace {
namespace spid_codec_test {
using namespace rotor_codec_cases;

// A twelve-byte reply shared by the resolution and framing tests.
const QByteArray rot2Reply = hex("57 03 08 03 05 02 03 09 00 00 02 20"); // 23.5 / 30.0, resolution 2

TEST(SpidCodec, QueryAndStopFramesAreThirteenRawBytes)
{
    SpidCodec codec(SpidModel::rot2Prog);
    EXPECT_EQ(codec.encodeGetPosition(), QList<QByteArray>{hex("57 00 00 00 00 00 00 00 00 00 00 1f 20")});
    EXPECT_EQ(codec.encodeStop(), hex("57 00 00 00 00 00 00 00 00 00 00 0f 20"));
    // The codec sends nothing on open, offers no multi-frame set and needs no gap between frames.
    EXPECT_TRUE(codec.encodeOpen().isEmpty());
    EXPECT_FALSE(codec.encodeSetFrames(1, 1).has_value());
    EXPECT_EQ(codec.setInterFrameGapMs(), 0);
}

TEST(SpidCodec, CapsPerModel)
{
    // md01 differs from rot2Prog only in the last capability field, and rot1Prog has a zero
    // elevation range.
    EXPECT_EQ(SpidCodec(SpidModel::rot1Prog).caps(), (RotorCodecCaps{false, true, false, -180, 540, 0, 0, false}));
    EXPECT_EQ(SpidCodec(SpidModel::rot2Prog).caps(), (RotorCodecCaps{true, true, false, -180, 540, -20, 210, true}));
    EXPECT_EQ(SpidCodec(SpidModel::md01).caps(), (RotorCodecCaps{true, true, false, -180, 540, -20, 210, false}));
    EXPECT_EQ(SpidCodec(SpidModel::rot1Prog).protocol(), RotorProtocol::spidRot1Prog);
    EXPECT_EQ(SpidCodec(SpidModel::rot2Prog).protocol(), RotorProtocol::spidRot2Prog);
    EXPECT_EQ(SpidCodec(SpidModel::md01).protocol(), RotorProtocol::spidMd01);
}

TEST(SpidCodec, Rot2ProgLearnsItsResolutionsBeforeItCanSet)
{
    for (SpidModel model : {SpidModel::rot2Prog, SpidModel::md01}) {
        SpidCodec codec(model);
        EXPECT_FALSE(codec.ready());
        // Before any reply has been parsed, no set frame can be encoded.
        EXPECT_FALSE(codec.encodeSetPosition(10, 10).has_value());
        expectFrame(codec, rot2Reply, {kPos, 12, 23.5, 30.0});
        EXPECT_EQ(codec.azResolution(), 2);
        EXPECT_EQ(codec.elResolution(), 2);
        ASSERT_TRUE(codec.ready());
        EXPECT_EQ(shown(*codec.encodeSetPosition(23.5, 30.0)), shown(hex("57 30 37 36 37 02 30 37 38 30 02 2f 20")));

        // A reply with zero resolutions keeps what was learned…
        codec.tryParse(hex("57 03 08 03 05 00 03 09 00 00 00 20"));
        EXPECT_EQ(codec.azResolution(), 2);
        // …and reset forgets it.
        codec.reset();
        EXPECT_FALSE(codec.ready());
        // After reset, a reply carrying zero resolutions does not make the codec ready, so zero is
        // never learned.
        codec.tryParse(hex("57 03 08 03 05 00 03 09 00 00 00 20"));
        EXPECT_FALSE(codec.ready());
    }
}

TEST(SpidCodec, SetValuesAreRoundedAndLimited)
{
    SpidCodec codec(SpidModel::md01);
    // Elevation stays 0 in every row, so only the azimuth digits change between rows.
    codec.tryParse(hex("57 03 08 03 05 0a 03 09 00 00 01 20")); // az resolution 10, el 1
    const std::pair<double, const char *> rows[] = {
        {-400, "57 30 30 30 30 0a 30 33 36 30 01 2f 20"},  // below 0 becomes 0000
        {700, "57 39 39 39 39 0a 30 33 36 30 01 2f 20"},   // 10 × 1060 caps at 9999
        {0.25, "57 33 36 30 33 0a 30 33 36 30 01 2f 20"},  // 3602.5 rounds away from zero
    };
    for (const auto &[az, bytes] : rows)
        EXPECT_EQ(shown(*codec.encodeSetPosition(az, 0)), shown(hex(bytes))) << az;
}

TEST(SpidCodec, Rot1ProgIsAzimuthOnlyWithAFixedResolution)
{
    SpidCodec codec(SpidModel::rot1Prog);
    // rot1Prog needs no reply to become ready.
    ASSERT_TRUE(codec.ready());
    // Its reply is five bytes long and yields azimuth only.
    expectFrame(codec, hex("57 03 08 03 20"), {kPos, 5, 23, std::nullopt});
    EXPECT_EQ(shown(*codec.encodeSetPosition(23.4, 77)), shown(hex("57 30 33 38 33 01 30 33 36 30 01 2f 20")));
    codec.reset();
    // reset leaves rot1Prog ready because its resolution is fixed.
    EXPECT_TRUE(codec.ready());
}

TEST(SpidCodec, FramingDropsOneByteAtATime)
{
    struct Row {
        const char *why;
        QByteArray buffer;
        Expect want;
    };
    // A wrong first or last byte discards exactly one byte, so parsing can resynchronise on a
    // later start byte. Two back-to-back replies yield only the first, consuming 12 bytes.
    const Row rows[] = {
        {"a lone start byte", hex("57"), {kNeedMore}},
        {"half a reply", rot2Reply.left(11), {kNeedMore}},
        {"wrong first byte", hex("00 57 03 08 03 05 02 03 09 00 00 02 20"), {kDiscard, 1}},
        {"wrong last byte", hex("57 03 08 03 05 02 03 09 00 00 02 21"), {kDiscard, 1}},
        {"two replies: the first", rot2Reply + rot2Reply, {kPos, 12, 23.5, 30.0}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        // A fresh codec per row keeps learned resolutions from carrying over between rows.
        SpidCodec codec(SpidModel::rot2Prog);
        expectFrame(codec, r.buffer, r.want);
    }
}

} // namespace spid_codec_test
} // namespace
