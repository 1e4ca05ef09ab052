/*
 * Checks the helpers behind the desk tracking readouts: radialVelocityKmS turns two timed range
 * samples into a range rate in km/s, and formatCountdown renders a signed duration as text.
 */
#include "desk/desk_tracking_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace desk_tracking_math_test {

using desk_tracking_math::radialVelocityKmS;

TEST(DeskTrackingMath, RangeRateNeedsAPreviousSample)
{
    // A rate needs both the earlier time and the earlier range; missing either gives no value.
    EXPECT_EQ(radialVelocityKmS(std::nullopt, 101, std::nullopt, 1000.0), std::nullopt);
    EXPECT_EQ(radialVelocityKmS(100, 101, std::nullopt, 1000.0), std::nullopt);
    EXPECT_EQ(radialVelocityKmS(std::nullopt, 101, 990.0, 1000.0), std::nullopt);
}

TEST(DeskTrackingMath, RangeRateWindowAndLimit)
{
    struct Case {
        std::int64_t t0, t1;
        double r0, r1;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The rate is (r1 − r0) / (t1 − t0): 50 km over 10 s gives 5.0, and 10 km over 1 s gives 10.0.
    // The samples must be in order and 1 to 10 s apart, the magnitude may not exceed 10 km/s
    // either way, and an infinite range yields no value.
    const Case cases[] = {
        {100, 100, 1000.0, 1005.0, std::nullopt}, // same second
        {101, 100, 1000.0, 1005.0, std::nullopt}, // going back in time
        {100, 111, 1000.0, 1005.0, std::nullopt}, // 11 s apart
        {100, 110, 1000.0, 1050.0, 5.0},          // 10 s apart still counts
        {100, 101, 1000.0, 1010.0, 10.0},         // exactly the limit
        {100, 101, 1000.0, 989.0, std::nullopt},  // 11 km/s approaching
        {100, 101, 1000.0, 1010.5, std::nullopt}, // 10.5 km/s
        {100, 101, 1000.0, 993.0, -7.0},          // approaching is negative
        {100, 102, 1000.0, inf, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto v = radialVelocityKmS(c.t0, c.t1, c.r0, c.r1);
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.t0 << " " << c.t1 << " " << c.r1;
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.expected);
        }
    }
}

TEST(DeskTrackingMath, CountdownFormats)
{
    using namespace std::chrono;
    // Under an hour the form is mm:ss, and from an hour on it is h:mm:ss with unpadded hours. A
    // negative duration shows its magnitude, truncated toward zero, so −60500 ms is 01:00. The
    // most negative count still formats without overflowing.
    const std::pair<milliseconds, const char *> cases[] = {
        {seconds(3599), "59:59"},
        {seconds(3600), "1:00:00"},
        {seconds(-75), "01:15"},
        {milliseconds(0), "00:00"},
        {milliseconds(59'999), "00:59"},   // truncated, not rounded
        {milliseconds(-999), "00:00"},     // toward zero
        {milliseconds(-60'500), "01:00"},
        {seconds(36'000 + 61), "10:01:01"},
        {hours(100), "100:00:00"},
        {milliseconds(std::numeric_limits<std::int64_t>::min()), "2562047788015:12:55"},
    };
    for (const auto &[d, text] : cases)
        EXPECT_EQ(desk_tracking_math::formatCountdown(d), QString::fromLatin1(text)) << d.count();
}

} // namespace desk_tracking_math_test

} // namespace
