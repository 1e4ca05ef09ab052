/*
 * Tests ProsistelCodec, where each instance drives one axis: every frame carries that axis's
 * letter between STX and CR. Set rows check whole-degree rounding, wrapping into 0..359 and
 * three-digit padding. Parse rows cover readings, acks, refusals, junk and partial frames. A
 * reading fills only the codec's own axis, whichever letter the frame carries.
 */
#include "rotor_control/codec/prosistel_codec.h"

#include "rotor_codec_test_support.h"

namespace {
namespace prosistel_codec_test {
using namespace rotor_codec_cases;

TEST(ProsistelCodec, FramesCarryTheAxisLetterBetweenStxAndCr)
{
    ProsistelCodec az(ProsistelAxis::azimuth);
    ProsistelCodec el(ProsistelAxis::elevation);
    EXPECT_EQ(az.encodeOpen(), QList<QByteArray>{hex("02 41 53 0d")});
    EXPECT_EQ(el.encodeOpen(), QList<QByteArray>{hex("02 45 53 0d")});
    EXPECT_EQ(az.encodeGetPosition(), QList<QByteArray>{hex("02 41 3f 0d")});
    EXPECT_EQ(az.encodeStop(), hex("02 41 47 39 39 39 0d"));

    struct Row {
        const char *why;
        ProsistelAxis axis;
        double az;
        double el;
        const char *bytes;
    };
    // Bearings wrap modulo 360 after rounding: -5 becomes 355, and 359.6 rounds to 360, which
    // wraps to 000. The elevation codec takes el and ignores az.
    const Row rows[] = {
        {"whole degrees", ProsistelAxis::azimuth, 123.4, 80, "02 41 47 31 32 33 0d"},
        {"359.6 wraps to 000", ProsistelAxis::azimuth, 359.6, 0, "02 41 47 30 30 30 0d"},
        {"negative wraps into 0-359", ProsistelAxis::azimuth, -5, 0, "02 41 47 33 35 35 0d"},
        {"padded to three digits", ProsistelAxis::azimuth, 7, 0, "02 41 47 30 30 37 0d"},
        {"elevation axis uses el", ProsistelAxis::elevation, 200, 45.5, "02 45 47 30 34 36 0d"},
    };
    for (const Row &r : rows) {
        ProsistelCodec codec(r.axis);
        EXPECT_EQ(shown(*codec.encodeSetPosition(r.az, r.el)), shown(hex(r.bytes))) << r.why;
    }
    // The elevation codec reports its 0 to 359 span in the fields that the azimuth codec leaves at
    // zero, and the reverse.
    EXPECT_EQ(az.caps(), (RotorCodecCaps{false, true, false, 0, 359, 0, 0, false}));
    EXPECT_EQ(el.caps(), (RotorCodecCaps{true, true, false, 0, 0, 0, 359, false}));
    EXPECT_EQ(az.protocol(), RotorProtocol::prosistelD);
}

TEST(ProsistelCodec, RecognisesReadingsAcksAndRefusals)
{
    struct Row {
        const char *why;
        ProsistelAxis axis;
        QByteArray buffer;
        Expect want;
    };
    // Bytes before STX are discarded first, 2 here, so the frame can be read on the next call.
    const Row rows[] = {
        {"junk before STX", ProsistelAxis::azimuth, hex("78 78 02 41 2c 3f 2c 32 35 34 0d"), {kDiscard, 2}},
        {"azimuth reading", ProsistelAxis::azimuth, hex("02 41 2c 3f 2c 32 35 34 0d"), {kPos, 9, 254, std::nullopt}},
        {"same reading on the elevation axis", ProsistelAxis::elevation, hex("02 41 2c 3f 2c 32 35 34 0d"),
         {kPos, 9, std::nullopt, 254}},
        {"reading with more fields", ProsistelAxis::azimuth, hex("02 41 2c 3f 2c 31 30 2e 35 2c 52 0d"),
         {kPos, 12, 10.5, std::nullopt}},
        {"ack", ProsistelAxis::azimuth, hex("02 41 3d 52 0d"), {kAck, 5}},
        {"refusal", ProsistelAxis::azimuth, hex("02 41 3d 45 0d"), {kError, 5}},
        {"=E wins over =R", ProsistelAxis::azimuth, hex("02 41 3d 52 3d 45 0d"), {kError, 7}},
        {"no CR yet", ProsistelAxis::azimuth, hex("02 41 2c 3f 2c 32"), {kNeedMore}},
        {"no STX at all", ProsistelAxis::azimuth, hex("41 42 0d 0a"), {kDiscard, 4}},
        {"empty body", ProsistelAxis::azimuth, hex("02 20 0d"), {kDiscard, 3}},
        {"reading that is no number", ProsistelAxis::azimuth, hex("02 41 2c 3f 2c 78 0d"), {kDiscard, 7}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        ProsistelCodec codec(r.axis);
        expectFrame(codec, r.buffer, r.want);
    }
    ProsistelCodec codec(ProsistelAxis::azimuth);
    EXPECT_EQ(codec.tryParse(hex("02 41 3d 45 0d"))->message,
              QStringLiteral("the Prosistel CBOX rejected the command (=E, format error)"));
}

} // namespace prosistel_codec_test
} // namespace
