/*
 * Checks the coordinate helpers: a table-driven suite decodes Maidenhead locators of every length,
 * and single tests cover free-text parsing into a pair or a locator, sphere distances over the
 * date line, coverage rings checked against GeographicLib, satellite footprints and longitude
 * smoothing for tracks. Each test stands alone, and the parameterized body runs once per table
 * row.
 */
#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <GeographicLib/Geodesic.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LocatorCase {
    const char *text;
    bool valid;
    double latitude;
    double longitude;
};

// Lets gtest name each parameterized run by its locator text instead of dumping the struct's
// bytes.
void PrintTo(const LocatorCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class MaidenheadToLatLng : public ::testing::TestWithParam<LocatorCase> {};

// Even lengths decode to the cell centre. For jn58, J and N give the field corner (0, 40), squares
// 5 and 8 add 10 and 8 degrees, and the half-square centre adds 1 and 0.5, giving (48.5, 11). Odd
// lengths give the corner of the longest even prefix.
TEST_P(MaidenheadToLatLng, ReadsLeniently)
{
    const LocatorCase &c = GetParam();
    const auto pos = CoordinateUtils::maidenheadToLatLng(QString::fromUtf8(c.text));
    ASSERT_EQ(pos.has_value(), c.valid);
    if (c.valid) {
        EXPECT_NEAR(pos->latitude, c.latitude, 5e-7);
        EXPECT_NEAR(pos->longitude, c.longitude, 5e-7);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MaidenheadToLatLng, ::testing::Values(
    LocatorCase{"AA", true, -85, -170},
    LocatorCase{"jn58", true, 48.5, 11},
    LocatorCase{"JN58td", true, 48.1458333, 11.625},
    LocatorCase{"JN58td12", true, 48.1354167, 11.5958333},
    LocatorCase{"JN5", true, 40, 0},                       // corner, no centre offset
    LocatorCase{"JN58td12ab", true, 48.1333333, 11.5916667}, // first 8, corner
    LocatorCase{"JN58t", true, 48, 10},
    LocatorCase{"SA", false, 0, 0},                        // longitude 190
    LocatorCase{"J", false, 0, 0},
    LocatorCase{"", false, 0, 0}));

// Whitespace around either form is trimmed. Latitude beyond 90, longitude beyond 180, NaN, a third
// number and empty or blank text all fail.
TEST(CoordinateUtils, ParseGridOrCoordinatesPrefersAPairInRange)
{
    const auto pair = CoordinateUtils::parseGridOrCoordinates(QStringLiteral(" 40.7128 , -74.0060 "));
    ASSERT_TRUE(pair);
    EXPECT_DOUBLE_EQ(pair->latitude, 40.7128);
    EXPECT_DOUBLE_EQ(pair->longitude, -74.006);

    const auto grid = CoordinateUtils::parseGridOrCoordinates(QStringLiteral("  jn58 "));
    ASSERT_TRUE(grid);
    EXPECT_EQ(*grid, (LatLng{48.5, 11}));

    for (const char *bad : {"91,0", "0,181", "nan,0", "1,2,3", "", "   "})
        EXPECT_FALSE(CoordinateUtils::parseGridOrCoordinates(QString::fromUtf8(bad))) << bad;
}

// On the 6371 km sphere one degree of arc is 6371 × π / 180 ≈ 111.19 km. The result must be the
// 1-degree hop over 180 rather than the 359-degree way round, in either order.
TEST(CoordinateUtils, DistanceTakesTheShortWayAcrossTheDateLine)
{
    EXPECT_NEAR(CoordinateUtils::calculateDistanceWithDateLine({0, 179.5}, {0, -179.5}), 111.19, 0.005);
    EXPECT_NEAR(CoordinateUtils::calculateDistanceWithDateLine({0, -179.5}, {0, 179.5}), 111.19, 0.005);
    EXPECT_DOUBLE_EQ(CoordinateUtils::calculateDistanceWithDateLine({48.5, 11}, {48.5, 11}), 0.0);
    // Antipodes: half the circumference, never NaN.
    EXPECT_NEAR(CoordinateUtils::calculateDistanceWithDateLine({10, 20}, {-10, -160}), M_PI * 6371.0, 1e-3);
}

TEST(CoordinateUtils, GeodesicBoundaryIsAClosedRingAtTheRadius)
{
    // A coverage circle around the north pole: the ring sweeps a whole turn of
    // unwrapped longitude, so its ends meet on the same meridian 360 degrees apart.
    const LatLng centre{52.0, 179.0};
    // The centre at 52°N is 38° of arc, about 4225 km, from the pole, which is inside 6000 km, so
    // the pole lies within the ring.
    const double r = 6000000.0;
    const auto ring = CoordinateUtils::generateGeodesicBoundary(centre, r);
    ASSERT_EQ(ring.size(), 4321);
    EXPECT_NEAR(ring.first().latitude, ring.last().latitude, 1e-9);
    EXPECT_NEAR(ring.first().longitude - ring.last().longitude, 360.0, 1e-9);

    // Checked against an independent geodesic on the same sphere.
    const GeographicLib::Geodesic sphere(CoordinateUtils::sphereRadiusM, 0.0);
    bool wentPastDateLine = false;
    // Every 60th point from 0 through 4320 is sampled, so the closing point is measured too.
    for (int i = 0; i < ring.size(); i += 60) {
        double s12 = 0;
        sphere.Inverse(centre.latitude, centre.longitude, ring[i].latitude, ring[i].longitude, s12);
        EXPECT_NEAR(s12, r, 0.01) << i;
        wentPastDateLine |= ring[i].longitude > 180.0;
    }
    EXPECT_TRUE(wentPastDateLine); // longitudes stay unwrapped
}

TEST(CoordinateUtils, FootprintOfTheIssHasTheHorizonRadius)
{
    // The tolerance on the 2223 km horizon radius at 408 km altitude is 1 km. As an angle on a
    // 6378.137 km radius that is about 0.3485 rad or 19.97°, hence the northward first point above
    // 19.9°N.
    EXPECT_NEAR(CoordinateUtils::footprintRadiusM(408) / 1000.0, 2223, 1);
    const auto footprint = CoordinateUtils::generateSatelliteFootprint({0, 0}, 408);
    ASSERT_EQ(footprint.size(), 4321);
    EXPECT_NEAR(footprint.first().latitude, footprint.last().latitude, 1e-9);
    EXPECT_NEAR(footprint.first().longitude, footprint.last().longitude, 1e-9);
    EXPECT_GT(footprint.first().latitude, 19.9); // bearing 0 is north
    // The expected value scales 2223 km by 6371 / 6378.137 because the footprint angle and this
    // distance function use those two radii.
    EXPECT_NEAR(CoordinateUtils::calculateDistanceWithDateLine({0, 0}, footprint[1080]), 2223 * 6371.0 / 6378.137, 1);

    // An altitude below the surface gives a point, not NaN.
    for (double h : {-5.0, std::numeric_limits<double>::quiet_NaN()}) {
        const auto point = CoordinateUtils::generateSatelliteFootprint({10, 20}, h);
        ASSERT_EQ(point.size(), 4321);
        EXPECT_NEAR(point[100].latitude, 10, 1e-9);
        EXPECT_NEAR(point[100].longitude, 20, 1e-9);
    }
}

// From the table, x is clamped to ±180. A NaN or infinite x returns previous, or 0 if previous is
// absent or NaN. A step of more than 300 degrees keeps previous: 179.9 to −179.9 is a 359.8 jump
// and stays 179.9, while 200 after 10 clamps to 180, a 170 step.
TEST(CoordinateUtils, NormalizeLongitudeKeepsTheTrackContinuous)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> previous;
        double x;
        double expected;
    };
    const std::vector<Case> cases = {
        {179.9, -179.9, 179.9},
        {10, 200, 180},
        {std::nullopt, nan, 0},
        {42, nan, 42},
        {42, inf, 42},
        {nan, nan, 0},
        {std::nullopt, -250, -180},
        {nan, 12.5, 12.5},
        {-170, 130, 130},   // exactly 300 apart is not a jump
        {-170, 130.1, -170},
        {100, 110, 110},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CoordinateUtils::normalizeLongitude(c.previous, c.x), c.expected)
            << c.previous.value_or(-999) << " " << c.x;
}

} // namespace
