/*
 * Tests Gs232Codec: ASCII commands ending in a carriage return, caps that are the same for every
 * dialect, and reply parsing that can settle an auto dialect on A or B. Each parse row records the
 * dialect the codec holds afterwards. The last test shows that reset returns the codec to the
 * dialect it was built with, not to the one it settled on.
 */
#include "rotor_control/codec/gs232_codec.h"

#include "rotor_codec_test_support.h"

namespace {
namespace gs232_codec_test {
using namespace rotor_codec_cases;

// Shared by the set-position rows: an azimuth and elevation pair and the single frame expected for
// them.
struct SetRow {
    const char *why;
    double az;
    double el;
    const char *bytes;
};

TEST(Gs232Codec, CommandsAreAsciiEndingInCarriageReturn)
{
    Gs232Codec codec(Gs232Dialect::b);
    EXPECT_EQ(codec.encodeOpen(), QList<QByteArray>{hex("0d")});
    EXPECT_EQ(codec.encodeGetPosition(), QList<QByteArray>{hex("43 32 0d")});
    EXPECT_EQ(codec.encodeStop(), hex("53 0d"));
    // This codec builds no separate set frames; setting goes through encodeSetPosition as one
    // frame.
    EXPECT_FALSE(codec.encodeSetFrames(1, 2).has_value());
    EXPECT_TRUE(codec.ready());

    // Both angles are rounded half away from zero to whole degrees, clamped to 0..999 and padded
    // to three digits. For example, 4.6 becomes 005, -2 becomes 000 and 1234 becomes 999.
    const SetRow rows[] = {
        {"rounds to whole degrees", 123.4, 45.5, "57 31 32 33 20 30 34 36 0d"},
        {"pads to three digits, up at 4.6", 4.6, 0, "57 30 30 35 20 30 30 30 0d"},
        {"negative becomes zero", -2, -0.4, "57 30 30 30 20 30 30 30 0d"},
        {"above 999 becomes 999", 1234, 180, "57 39 39 39 20 31 38 30 0d"},
        {"halves away from zero", 0.5, 179.5, "57 30 30 31 20 31 38 30 0d"},
    };
    for (const SetRow &r : rows)
        EXPECT_EQ(codec.encodeSetPosition(r.az, r.el), hex(r.bytes)) << r.why;
}

TEST(Gs232Codec, CapsAndProtocolFollowTheDialect)
{
    const std::pair<Gs232Dialect, RotorProtocol> rows[] = {
        {Gs232Dialect::auto_, RotorProtocol::gs232Auto},
        {Gs232Dialect::a, RotorProtocol::gs232a},
        {Gs232Dialect::b, RotorProtocol::gs232b},
    };
    for (const auto &[dialect, protocol] : rows) {
        Gs232Codec codec(dialect);
        EXPECT_EQ(codec.protocol(), protocol);
        EXPECT_EQ(codec.caps(), (RotorCodecCaps{true, true, false, 0, 360, 0, 180, false}));
    }
    // The printed form names the auto dialect without the trailing underscore of its enumerator.
    EXPECT_EQ(gs232_codec::printed(Gs232Dialect::auto_), QStringLiteral("Gs232Dialect.auto"));
}

TEST(Gs232Codec, RecognisesRepliesByDialect)
{
    struct Row {
        const char *why;
        Gs232Dialect dialect;
        QByteArray buffer;
        Expect want;
        Gs232Dialect after;
    };
    // A dialect set to auto takes the dialect of the first reply it recognises. A codec fixed to A
    // or B, or one already settled, discards the other dialect's replies whole.
    const Row rows[] = {
        {"A reply settles auto on A", Gs232Dialect::auto_, "+0123+0045\r", {kPos, 11, 123, 45}, Gs232Dialect::a},
        {"A reply with signs", Gs232Dialect::a, "-0005-0010\r", {kPos, 11, -5, -10}, Gs232Dialect::a},
        {"B reply settles auto on B", Gs232Dialect::auto_, "AZ=123  EL=045\r\n", {kPos, 15, 123, 45}, Gs232Dialect::b},
        {"B reply ignores case", Gs232Dialect::auto_, "az=7 el=8\r", {kPos, 10, 7, 8}, Gs232Dialect::b},
        {"B azimuth only", Gs232Dialect::b, "AZ=200\r", {kPos, 7, 200, std::nullopt}, Gs232Dialect::b},
        {"B elevation only", Gs232Dialect::b, "EL=12\n", {kPos, 6, std::nullopt, 12}, Gs232Dialect::b},
        {"A reply while settled on B", Gs232Dialect::b, "+0123+0045\r", {kDiscard, 11}, Gs232Dialect::b},
        {"B reply while settled on A", Gs232Dialect::a, "AZ=123 EL=045\r", {kDiscard, 14}, Gs232Dialect::a},
        {"the prompt ?> is no error", Gs232Dialect::auto_, "?>\r", {kDiscard, 3}, Gs232Dialect::auto_},
        {"? > is an error", Gs232Dialect::auto_, "? >\r", {kError, 4}, Gs232Dialect::auto_},
        {"a lone ? is an error", Gs232Dialect::b, "?\r", {kError, 2}, Gs232Dialect::b},
        {"empty line of a CR LF", Gs232Dialect::auto_, "\n", {kDiscard, 1}, Gs232Dialect::auto_},
        {"junk line", Gs232Dialect::auto_, "hello\r", {kDiscard, 6}, Gs232Dialect::auto_},
        {"half a reply", Gs232Dialect::auto_, "+0123+00", {kNeedMore}, Gs232Dialect::auto_},
        {"two replies: the first", Gs232Dialect::auto_, "+0001+0002\r+0003+0004\r", {kPos, 11, 1, 2}, Gs232Dialect::a},
        {"overlong digits report nothing", Gs232Dialect::b, "AZ=" + QByteArray(5000, '9') + "\r", {kDiscard, 5004},
         Gs232Dialect::b},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        Gs232Codec codec(r.dialect);
        expectFrame(codec, r.buffer, r.want);
        EXPECT_EQ(codec.currentDialect(), r.after);
    }
}

TEST(Gs232Codec, TheErrorTextAndResetToTheConfiguredDialect)
{
    Gs232Codec codec(Gs232Dialect::auto_);
    // The error message quotes the rejected line without its carriage return.
    EXPECT_EQ(codec.tryParse("? >\r")->message, QStringLiteral("the controller rejected the command (\"? >\")"));
    // Settling on B here makes the A reply that follows be discarded, until reset restores auto.
    codec.tryParse("AZ=1 EL=2\r");
    EXPECT_EQ(codec.currentDialect(), Gs232Dialect::b);
    expectFrame(codec, "+0123+0045\r", {kDiscard, 11});
    codec.reset();
    EXPECT_EQ(codec.currentDialect(), Gs232Dialect::auto_);
    expectFrame(codec, "+0123+0045\r", {kPos, 11, 123, 45});
}

} // namespace gs232_codec_test
} // namespace
