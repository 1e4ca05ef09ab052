/*
 * Tests Dcu1Codec for its two models. dcu1 sends whole degrees, while rt21 sends tenths and
 * reports 359.9 as its top azimuth rather than 360. Table rows pair an input with the exact frame
 * or parse outcome expected. Parse rows go through expectFrame from the shared support: the count
 * in each Expect is the number of bytes the outcome takes from the buffer, so ";123" gives 4.
 * Elevation is passed as 45 but never shows in a frame, since only azimuth is encoded.
 */
#include "rotor_control/codec/dcu1_codec.h"

#include "rotor_codec_test_support.h"

namespace {
namespace dcu1_codec_test {
using namespace rotor_codec_cases;

TEST(Dcu1Codec, SetFramesPerModel)
{
    struct Row {
        const char *why;
        Dcu1Model model;
        double az;
        const char *bytes;
    };
    // Rounding happens before the range check. For example, 122.5 rounds away from zero to 123,
    // while 359.6 would round to 360 and is out of range, so both models send 0. Negative bearings
    // also send 0.
    const Row rows[] = {
        {"whole degrees padded", Dcu1Model::dcu1, 5.2, "41 50 31 30 30 35 0d"},
        {"halves away from zero", Dcu1Model::dcu1, 122.5, "41 50 31 31 32 33 0d"},
        {"above 359.4999 is sent as 0", Dcu1Model::dcu1, 359.6, "41 50 31 30 30 30 0d"},
        {"below 0 is sent as 0", Dcu1Model::dcu1, -3, "41 50 31 30 30 30 0d"},
        {"tenths padded to five", Dcu1Model::rt21, 5.2, "41 50 31 30 30 35 2e 32 0d 3b"},
        {"tenths", Dcu1Model::rt21, 123.4, "41 50 31 31 32 33 2e 34 0d 3b"},
        {"rt21 above 359.4999 too", Dcu1Model::rt21, 359.6, "41 50 31 30 30 30 2e 30 0d 3b"},
    };
    for (const Row &r : rows) {
        Dcu1Codec codec(r.model);
        EXPECT_EQ(shown(*codec.encodeSetPosition(r.az, 45)), shown(hex(r.bytes))) << r.why;
    }
    Dcu1Codec codec(Dcu1Model::dcu1);
    EXPECT_EQ(codec.encodeOpen(), QList<QByteArray>{hex("3b")});
    EXPECT_EQ(codec.encodeGetPosition(), QList<QByteArray>{hex("41 49 31 3b")});
    EXPECT_EQ(codec.encodeStop(), hex("3b"));
    EXPECT_EQ(codec.caps(), (RotorCodecCaps{false, true, false, 0, 360, 0, 0, false}));
    EXPECT_EQ(Dcu1Codec(Dcu1Model::rt21).caps(), (RotorCodecCaps{false, true, false, 0, 359.9, 0, 0, false}));
    EXPECT_EQ(codec.protocol(), RotorProtocol::dcu1);
    EXPECT_EQ(Dcu1Codec(Dcu1Model::rt21).protocol(), RotorProtocol::rt21);
}

TEST(Dcu1Codec, RecognisesBearingsAfterASemicolon)
{
    struct Row {
        const char *why;
        Dcu1Model model;
        QByteArray buffer;
        Expect want;
    };
    // A bearing is read after a semicolon. dcu1 wants three digits or a following semicolon, and
    // rt21 wants five characters. Echoed text before the semicolon is discarded up to it, which is
    // 3 bytes for "AI1;359".
    const Row rows[] = {
        {"three digits", Dcu1Model::dcu1, ";123", {kPos, 4, 123, std::nullopt}},
        // Fewer digits wait for more; a controller that never sends them leaves the link stale.
        {"two digits may still be arriving", Dcu1Model::dcu1, ";12", {kNeedMore}},
        {"two digits then more", Dcu1Model::dcu1, ";12;", {kPos, 3, 12, std::nullopt}},
        {"a trailing semicolon waits", Dcu1Model::dcu1, ";", {kNeedMore}},
        {"rt21 needs five characters", Dcu1Model::rt21, ";123", {kNeedMore}},
        {"rt21 tenths", Dcu1Model::rt21, ";123.4", {kPos, 6, 123.4, std::nullopt}},
        {"echo before the reply", Dcu1Model::dcu1, "AI1;359", {kDiscard, 3}},
        {"the reply after the echo", Dcu1Model::dcu1, ";359", {kPos, 4, 359, std::nullopt}},
        {"no bearing yet", Dcu1Model::dcu1, ";AI1", {kNeedMore}},
        {"eight characters without a bearing", Dcu1Model::dcu1, ";AI1xxxx", {kDiscard, 1}},
        {"no semicolon at all", Dcu1Model::dcu1, "12345", {kDiscard, 5}},
        {"overlong digits go in pieces", Dcu1Model::dcu1, ";" + QByteArray(5000, '1'), {kDiscard, 64}},
        {"a long bearing still fits", Dcu1Model::rt21, ";   0123.45678;", {kPos, 14, 123.45678, std::nullopt}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        Dcu1Codec codec(r.model);
        expectFrame(codec, r.buffer, r.want);
    }
}

} // namespace dcu1_codec_test
} // namespace
