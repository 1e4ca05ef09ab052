/*
 * Tests M2Rc2800Codec for its current and early generations. Each axis gets its own set frame, and
 * position is asked with one question per axis. The early generation wraps each frame in extra
 * bytes but reports the same caps. Parse rows read one axis per line and treat ERROR lines, in any
 * case, as errors.
 */
#include "rotor_control/codec/rc2800_codec.h"

#include "rotor_codec_test_support.h"

namespace {
namespace rc2800_codec_test {
using namespace rotor_codec_cases;

TEST(M2Rc2800Codec, OneAxisPerFrameInBothGenerations)
{
    M2Rc2800Codec current(Rc2800Generation::current);
    M2Rc2800Codec early(Rc2800Generation::early);
    // Angles round half away from zero to whole degrees per axis: 123.4 becomes 123 and 45.5
    // becomes 46.
    EXPECT_EQ(current.encodeSetFrames(123.4, 45.5),
              (QList<QByteArray>{hex("41 31 32 33 0d"), hex("45 34 36 0d")}));
    EXPECT_EQ(early.encodeSetFrames(123.4, 45.5),
              (QList<QByteArray>{hex("41 0d 31 32 33 0d 0d"), hex("45 0d 34 36 0d 0d")}));
    // encodeSetPosition is the current generation's two set frames joined into one byte array.
    EXPECT_EQ(current.encodeSetPosition(123.4, 45.5), hex("41 31 32 33 0d 45 34 36 0d"));
    EXPECT_EQ(current.encodeSetAz(-2.5), hex("41 2d 33 0d")); // halves away from zero, signed
    EXPECT_EQ(current.encodeSetEl(0.4), hex("45 30 0d"));
    EXPECT_EQ(current.encodeGetPosition(), (QList<QByteArray>{hex("41 0d"), hex("45 0d")}));
    EXPECT_EQ(current.encodeStop(), hex("41 0d 53 0d 45 0d 53 0d"));
    EXPECT_TRUE(current.encodeOpen().isEmpty());
    // The codec asks for 200 ms between the set frames it sends.
    EXPECT_EQ(current.setInterFrameGapMs(), 200);
    EXPECT_EQ(current.protocol(), RotorProtocol::rc2800);
    EXPECT_EQ(early.protocol(), RotorProtocol::rc2800Early);
    EXPECT_EQ(early.caps(), (RotorCodecCaps{true, true, false, 0, 360, 0, 180, false}));
}

TEST(M2Rc2800Codec, RecognisesAxisReadingsAndErrors)
{
    struct Row {
        const char *why;
        QByteArray buffer;
        Expect want;
    };
    // The axis letter must be upper case, but the word ERROR is matched in any case.
    const Row rows[] = {
        {"azimuth", "A123.5\r", {kPos, 7, 123.5, std::nullopt}},
        {"elevation with a blank", "E 45\r\n", {kPos, 5, std::nullopt, 45}},
        {"the LF after it", "\n", {kDiscard, 1}},
        {"error with a number", "ERROR 3\r", {kError, 8}},
        {"error in lower case", "error3\r", {kError, 7}},
        {"lower-case letter", "a123\r", {kDiscard, 5}},
        {"no end yet", "A12", {kNeedMore}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        M2Rc2800Codec codec(Rc2800Generation::current);
        expectFrame(codec, r.buffer, r.want);
    }
    M2Rc2800Codec codec(Rc2800Generation::current);
    EXPECT_EQ(codec.tryParse("ERROR 3\r")->message, QStringLiteral("the RC2800 answered ERROR 3"));
}

} // namespace rc2800_codec_test
} // namespace
