/*
 * Checks the orbit helpers against tables of inputs and expected outputs. It covers three things:
 * replacing an implausible reported altitude according to the orbit class, the highest latitude a
 * ground track reaches for an inclination, and the speed and footprint radius of a circular orbit
 * at geostationary and ISS heights.
 */
#include "grid_locator/orbit_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Non-finite altitudes (NaN and both infinities) are expected to fall back to the typical value
// like any other out-of-range report.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct AltitudeCase {
    bool geostationary;
    double reported;
    double expected;
};

TEST(OrbitMathTest, ImplausibleAltitudesBecomeTypicalOnes)
{
    // Each class has its own band, open below and closed above. 2000.0 lies on the shared border:
    // it is kept for a low orbit but replaced for a geostationary one.
    const AltitudeCase cases[] = {
        // Low orbits: 0 < h <= 2000 stays.
        {false, 420.5, 420.5},
        {false, 2000.0, 2000.0},
        {false, 0.0, 408.0},
        {false, -12.0, 408.0},
        {false, 2000.5, 408.0},
        {false, 2500.0, 408.0},
        {false, 35786.0, 408.0},
        {false, kNaN, 408.0},
        {false, kInf, 408.0},
        // Geostationary: 2000 < h <= 36500 stays.
        {true, 35786.1, 35786.1},
        {true, 36500.0, 36500.0},
        {true, 2000.1, 2000.1},
        {true, 2000.0, 35786.0},
        {true, 36500.5, 35786.0},
        {true, 400000.0, 35786.0},
        {true, 0.0, 35786.0},
        {true, kNaN, 35786.0},
        {true, -kInf, 35786.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(orbit_math::saneSatelliteAltitudeKm(c.geostationary, c.reported), c.expected)
            << "geostationary " << c.geostationary << ", reported " << c.reported;
}

TEST(OrbitMathTest, HighestLatitudeOfAGroundTrack)
{
    // The expected latitudes fold the inclination onto 0..90. For example, 98 gives 180 - 98 = 82,
    // -150 gives 30, 270 gives 90, and 370 gives 10. A negative or retrograde inclination reaches
    // the same latitude as its mirror.
    const std::pair<double, double> cases[] = {
        {51.6, 51.6}, {98.0, 82.0}, {-150.0, 30.0}, {0.0, 0.0},     {90.0, 90.0},
        {180.0, 0.0}, {-51.6, 51.6}, {270.0, 90.0}, {370.0, 10.0}, {97.4, 82.6},
    };
    for (const auto &[inclination, expected] : cases)
        EXPECT_NEAR(orbit_math::maxGroundTrackLatitude(inclination), expected, 1e-9) << "inclination " << inclination;
}

TEST(OrbitMathTest, SpeedAndFootprintOfACircularOrbit)
{
    // The geostationary values the map shows for QO-100.
    EXPECT_NEAR(orbit_math::circularOrbitSpeedKmS(35786.062999999995), 3.07491924390643, 1e-12);
    EXPECT_NEAR(orbit_math::footprintRadiusDeg(35786.062999999995), 81.3, 0.05);
    // ISS height: the horizon circle is about 20 degrees of arc.
    EXPECT_NEAR(orbit_math::circularOrbitSpeedKmS(408.0), 7.668, 0.001);
    EXPECT_NEAR(orbit_math::footprintRadiusDeg(408.0), 19.98, 0.01);
    // At zero altitude the horizon circle shrinks to the sub-satellite point.
    EXPECT_DOUBLE_EQ(orbit_math::footprintRadiusDeg(0.0), 0.0);
}

} // namespace
