/*
 * Tests EasycommCodec across its three revisions: how set lines are built, which questions and
 * caps each revision has, and how reply lines are read. Revisions two and three behave alike in
 * everything checked here. Revision one adds fixed radio fields to set lines and has no position
 * question. Parse rows all use revision two.
 */
#include "rotor_control/codec/easycomm_codec.h"

#include "rotor_codec_test_support.h"

namespace {
namespace easycomm_codec_test {
using namespace rotor_codec_cases;

TEST(EasycommCodec, SetLinesPerRevision)
{
    struct Row {
        const char *why;
        EasycommRevision revision;
        double az;
        double el;
        const char *bytes;
    };
    // Angles get one decimal, rounded half away from zero with the sign kept: 0.25 becomes 0.3,
    // 10.25 becomes 10.3, and -5.25 becomes -5.3.
    const Row rows[] = {
        {"one decimal", EasycommRevision::two, 123.4, 45, "41 5a 31 32 33 2e 34 20 45 4c 34 35 2e 30 0a"},
        {"rounds half away from zero", EasycommRevision::three, 0.25, 10.25, "41 5a 30 2e 33 20 45 4c 31 30 2e 33 0a"},
        {"negative keeps its sign", EasycommRevision::two, -5.25, 0, "41 5a 2d 35 2e 33 20 45 4c 30 2e 30 0a"},
        {"revision one adds fixed radio fields", EasycommRevision::one, 123.4, 45,
         "41 5a 31 32 33 2e 34 20 45 4c 34 35 2e 30 20 55 50 30 30 30 20 58 58 58 20 44 4e 30 30 30 20 58 58 58 0a"},
    };
    for (const Row &r : rows) {
        EasycommCodec codec(r.revision);
        EXPECT_EQ(shown(*codec.encodeSetPosition(r.az, r.el)), shown(hex(r.bytes))) << r.why;
    }
}

TEST(EasycommCodec, QuestionsStopAndCaps)
{
    EasycommCodec one(EasycommRevision::one);
    EasycommCodec two(EasycommRevision::two);
    EasycommCodec three(EasycommRevision::three);
    EXPECT_TRUE(one.encodeGetPosition().isEmpty());
    // Position is asked for as two separate questions, one per axis.
    EXPECT_EQ(two.encodeGetPosition(), (QList<QByteArray>{hex("41 5a 0a"), hex("45 4c 0a")}));
    EXPECT_EQ(three.encodeGetPosition(), two.encodeGetPosition());
    EXPECT_EQ(two.encodeStop(), hex("53 41 20 53 45 20 0a"));
    EXPECT_TRUE(one.encodeOpen().isEmpty());
    // Revision one differs from two only in the second and third caps flags; the angle ranges are
    // the same.
    EXPECT_EQ(one.caps(), (RotorCodecCaps{true, false, false, 0, 360, 0, 180, false}));
    EXPECT_EQ(two.caps(), (RotorCodecCaps{true, true, true, 0, 360, 0, 180, false}));
    EXPECT_EQ(three.caps(), two.caps());
    EXPECT_EQ(one.protocol(), RotorProtocol::easycomm1);
    EXPECT_EQ(two.protocol(), RotorProtocol::easycomm2);
    EXPECT_EQ(three.protocol(), RotorProtocol::easycomm3);
}

TEST(EasycommCodec, RecognisesAnglesAnywhereInALine)
{
    struct Row {
        const char *why;
        QByteArray buffer;
        Expect want;
    };
    // Each line is consumed up to its first line ending, and either axis may be missing. "EL
    // 30\r\n" takes 6 bytes and leaves the LF, which the next call discards on its own.
    const Row rows[] = {
        {"both angles", "AZ123.4 EL45.0\n", {kPos, 15, 123.4, 45.0}},
        {"elevation alone, CR first", "EL 30\r\n", {kPos, 6, std::nullopt, 30}},
        {"the LF after it", "\n", {kDiscard, 1}},
        {"lower case", "az12\n", {kPos, 5, 12, std::nullopt}},
        {"signed", "AZ-3.5 EL+2\n", {kPos, 12, -3.5, 2}},
        {"no angle", "OK\n", {kDiscard, 3}},
        {"half a line", "AZ12", {kNeedMore}},
        {"two lines: the first", "AZ1\nEL2\n", {kPos, 4, 1, std::nullopt}},
        {"overlong digits", "AZ" + QByteArray(4000, '7') + "\n", {kDiscard, 4003}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        EasycommCodec codec(EasycommRevision::two);
        expectFrame(codec, r.buffer, r.want);
    }
}

} // namespace easycomm_codec_test
} // namespace
