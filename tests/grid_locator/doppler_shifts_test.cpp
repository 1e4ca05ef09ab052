/*
 * Checks DopplerShiftPair's two entry points: shiftKHzOrNull turns a carrier in MHz and a range
 * rate in km/s into a shift in kHz, or nullopt when the input is unusable or the shift passes 15
 * kHz. forTick parses a downlink text (first argument) and an uplink text (second) into the two
 * legs of a pair with a fresh flag.
 */
#include "grid_locator/doppler_shifts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace doppler_shifts_test {

TEST(DopplerShiftPair, ShiftSignFollowsApproachAndRecession)
{
    // Approaching (range shrinking) raises the received frequency.
    const auto approaching = DopplerShiftPair::shiftKHzOrNull(145.8, -7.0);
    ASSERT_TRUE(approaching);
    // 145.8 MHz is 145 800 kHz, and 145 800 × 7 / 299 792.458 ≈ 3.4044 kHz; the result is positive
    // because the range rate is negative.
    EXPECT_NEAR(*approaching, 3.404, 5e-4);
    EXPECT_NEAR(*approaching, 145.8e3 * 7.0 / 299792.458, 1e-12);
    const auto receding = DopplerShiftPair::shiftKHzOrNull(145.8, 7.0);
    ASSERT_TRUE(receding);
    EXPECT_DOUBLE_EQ(*receding, -*approaching);
}

TEST(DopplerShiftPair, ShiftLimitAndUnusableInputs)
{
    // The limit is 15 kHz either way: at 1000 MHz that is about 4.4969 km/s.
    const auto justInside = DopplerShiftPair::shiftKHzOrNull(1000.0, -4.4966);
    ASSERT_TRUE(justInside);
    // 1 000 000 kHz × 4.4966 / 299 792.458 ≈ 14.999 kHz sits just under the limit, while 4.4972
    // km/s gives about 15.001 kHz and is refused.
    EXPECT_NEAR(*justInside, 14.999, 1e-3);
    EXPECT_TRUE(DopplerShiftPair::shiftKHzOrNull(1000.0, 4.4966));
    EXPECT_EQ(DopplerShiftPair::shiftKHzOrNull(1000.0, -4.4972), std::nullopt);
    EXPECT_EQ(DopplerShiftPair::shiftKHzOrNull(1000.0, 4.4972), std::nullopt);
    // At 2400 MHz even 5 km/s gives about 40 kHz, far past the limit in either direction.
    EXPECT_EQ(DopplerShiftPair::shiftKHzOrNull(2400.0, 5.0), std::nullopt);
    EXPECT_EQ(DopplerShiftPair::shiftKHzOrNull(2400.0, -5.0), std::nullopt);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero, negative, NaN or infinite frequency, and a NaN or infinite range rate, each give
    // nullopt.
    for (auto [f, v] : {std::pair{0.0, 1.0}, {-145.8, 1.0}, {nan, 1.0}, {inf, 1.0}, {145.8, nan}, {145.8, inf}})
        EXPECT_EQ(DopplerShiftPair::shiftKHzOrNull(f, v), std::nullopt) << f << " " << v;
    // A satellite at constant range has no shift, and not a negative zero.
    const auto still = DopplerShiftPair::shiftKHzOrNull(145.8, 0.0);
    ASSERT_TRUE(still);
    EXPECT_FALSE(std::signbit(*still));
}

TEST(DopplerShiftPair, BothLegsMissing)
{
    const auto pair = DopplerShiftPair::forTick(QStringLiteral("N/A"), QStringLiteral("N/A"), -7.0);
    EXPECT_EQ(pair.uplinkKHz, std::nullopt);
    EXPECT_EQ(pair.downlinkKHz, std::nullopt);
    // With neither text parsed there is nothing to show, so the pair is not fresh.
    EXPECT_FALSE(pair.fresh);
}

TEST(DopplerShiftPair, DownlinkOnly)
{
    const auto pair = DopplerShiftPair::forTick(QStringLiteral("145.800"), QStringLiteral("N/A"), -7.0);
    ASSERT_TRUE(pair.downlinkKHz);
    EXPECT_NEAR(*pair.downlinkKHz, 3.404, 5e-4);
    EXPECT_EQ(pair.uplinkKHz, std::nullopt);
    EXPECT_TRUE(pair.fresh);
}

TEST(DopplerShiftPair, BothLegsShiftInTheSameDirection)
{
    // Uplink and downlink both read as seen at the ground: receding lowers both.
    const auto pair = DopplerShiftPair::forTick(QStringLiteral("435.000"), QStringLiteral(" 145.900 "), 5.0);
    ASSERT_TRUE(pair.downlinkKHz && pair.uplinkKHz);
    EXPECT_NEAR(*pair.downlinkKHz, -435.0 * 5.0 / 299792.458 * 1000.0, 1e-12);
    EXPECT_NEAR(*pair.uplinkKHz, -145.9 * 5.0 / 299792.458 * 1000.0, 1e-12);
    EXPECT_TRUE(pair.fresh);
}

TEST(DopplerShiftPair, LegBeyondLimitIsZeroAndNotFresh)
{
    const auto pair = DopplerShiftPair::forTick(QStringLiteral("2400.250"), QStringLiteral("145.900"), 5.0);
    ASSERT_TRUE(pair.downlinkKHz && pair.uplinkKHz);
    // The 2400.250 MHz leg is past the 15 kHz limit, so forTick reports it as 0.0 rather than
    // nullopt. That alone clears fresh, while the uplink still gets its negative shift.
    EXPECT_EQ(*pair.downlinkKHz, 0.0);
    EXPECT_LT(*pair.uplinkKHz, 0.0);
    EXPECT_FALSE(pair.fresh);
}

TEST(DopplerShiftPair, TextsThatAreNotAPositiveNumberMeanNoLeg)
{
    // An empty string, a lowercase or space-led N/A, letters, zero, a negative number and a comma
    // decimal all leave the downlink empty.
    for (const QString &text : {QString(), QStringLiteral("n/a"), QStringLiteral(" N/A"), QStringLiteral("abc"),
                                QStringLiteral("0"), QStringLiteral("-145.8"), QStringLiteral("145,800")}) {
        const auto pair = DopplerShiftPair::forTick(text, QStringLiteral("N/A"), -7.0);
        EXPECT_EQ(pair.downlinkKHz, std::nullopt) << text.toStdString();
        EXPECT_FALSE(pair.fresh) << text.toStdString();
    }
}

} // namespace doppler_shifts_test

} // namespace
