/*
 * Checks map geometry against fixed expected values. It covers distance and initial bearing for
 * pairs over the date line, to a pole and with identical ends, and great circles sampled and cut
 * at ±180. It also covers encoding positions into locators at each precision and back through cell
 * centres, the zoom-to-precision steps, and coordinate parsing under a German default locale.
 */
#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Expected values computed once with python3 from the haversine, bearing and locator formulas.
namespace {

// Bearings must land in [0, 360), and identical ends give 0 km and bearing 0. The signed longitude
// difference takes the short way: 170 to −170 is +20, not −340.
TEST(MapGeometry, DistanceAndBearingTakeTheShortWayOverTheDateLine)
{
    struct Case {
        const char *name;
        LatLng from, to;
        double km, bearing;
    } cases[] = {
        {"quarter of the equator", {0, 0}, {0, 90}, 10007.543398010286, 90.0},
        {"across the date line eastwards", {0, 170}, {0, -170}, 2223.8985328911745, 90.0},
        {"Munich to New York", {48.1354, 11.5958}, {40.7128, -74.006}, 6489.542634889129, 297.4160737840658},
        {"to the north pole", {0, 0}, {90, 0}, 10007.543398010286, 0.0},
        {"Sydney to London", {-33.87, 151.21}, {51.5, -0.1}, 16992.800206383894, 319.13770934624836},
        {"identical ends", {10, 10}, {10, 10}, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CoordinateUtils::calculateDistanceWithDateLine(c.from, c.to), c.km, 1e-6);
        const double b = CoordinateUtils::calculateBearingWithDateLine(c.from, c.to);
        EXPECT_NEAR(b, c.bearing, 1e-9);
        EXPECT_GE(b, 0.0);
        EXPECT_LT(b, 360.0);
    }
    EXPECT_DOUBLE_EQ(CoordinateUtils::calculateShortestLongitudeDifference(170, -170), 20);
    EXPECT_DOUBLE_EQ(CoordinateUtils::calculateShortestLongitudeDifference(-170, 170), -20);
    EXPECT_DOUBLE_EQ(CoordinateUtils::calculateShortestLongitudeDifference(10, 30), 20);
}

// A crossing arc is sampled into 51 points, the same count as the uncut arc below. They are split
// 26 and 25 with no point added on 180, so the first piece ends near 179.76 and the second resumes
// near −179.84.
TEST(MapGeometry, GreatCirclesAreCutAtTheDateLineWithoutPointsOnIt)
{
    const auto segments = CoordinateUtils::greatCircleSegments({10, 170}, {20, -170});
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].size(), 26);
    EXPECT_EQ(segments[1].size(), 25);
    EXPECT_NEAR(segments[0].last().longitude, 179.76, 0.01);
    EXPECT_NEAR(segments[1].first().longitude, -179.84, 0.01);
    EXPECT_NEAR(segments[0].first().latitude, 10, 1e-9);
    EXPECT_NEAR(segments[0].first().longitude, 170, 1e-9);
    EXPECT_NEAR(segments[1].last().latitude, 20, 1e-9);

    // Equal ends give one two-point piece rather than an empty list.
    const auto same = CoordinateUtils::greatCircleSegments({5, 5}, {5, 5});
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same[0], (QList<LatLng>{{5, 5}, {5, 5}}));

    const auto oneLine = CoordinateUtils::greatCircleSegments({0, 0}, {0, 90});
    ASSERT_EQ(oneLine.size(), 1);
    EXPECT_EQ(oneLine[0].size(), 51);

    // A lone point after a crossing stays its own piece (callers drop it).
    const auto pieces = CoordinateUtils::splitAtAntimeridian({{0, 170}, {0, 175}, {0, -178}, {0, 179}});
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[1].size(), 1);
    EXPECT_TRUE(CoordinateUtils::splitAtAntimeridian({}).isEmpty());
}

// Odd precisions round up, so 7 gives eight characters and 1 gives two. For JN58td, 11.5958 + 180
// = 191.5958 gives field 9 (J), 11.5958 / 2 gives square 5, and 1.5958 × 12 ≈ 19.15 gives t.
// Latitude 138.1354 gives 13 (N), then 8, then 0.1354 × 24 ≈ 3.25 for d.
TEST(MapGeometry, PositionsBecomeLocatorsAtEveryPrecision)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        LatLng at;
        int precision;
        const char *locator;
    } cases[] = {
        {{48.1354, 11.5958}, 8, "JN58td12"},
        {{48.1354, 11.5958}, 7, "JN58td12"},
        {{48.1354, 11.5958}, 6, "JN58td"},
        {{48.1354, 11.5958}, 3, "JN58"},
        {{48.1354, 11.5958}, 1, "JN"},
        {{-33.8688, 151.2093}, 8, "QF56od51"},
        {{40.7128, -74.006}, 8, "FN20xr91"},
        {{0, 0}, 8, "JJ00aa00"},
        {{-90, -180}, 8, "AA00aa00"},
        {{90, 180}, 8, "RR00aa00"}, // field clamped, remainders from the unclamped index
        {{-89.999, 179.999}, 8, "RA90xa90"},
        {{90.5, 0}, 8, "INVALID"},
        {{0, -180.01}, 4, "INVALID"},
        {{nan, 0}, 8, "INVALID"},
        {{0, std::numeric_limits<double>::infinity()}, 2, "INVALID"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locator);
        EXPECT_EQ(CoordinateUtils::latLngToMaidenhead(c.at, c.precision), QString::fromLatin1(c.locator));
    }
}

// Each decoded cell centre must encode back to the same locator at its own length, including the
// corner cells AA00aa00 and RR99xx99.
TEST(MapGeometry, LocatorsRoundTripThroughTheCentreOfTheirCell)
{
    for (const char *loc : {"JN58", "JN58td", "JN58td12", "QF56od51", "AA00aa00", "RR99xx99", "FN20"}) {
        SCOPED_TRACE(loc);
        const auto centre = CoordinateUtils::maidenheadToLatLng(QString::fromLatin1(loc));
        ASSERT_TRUE(centre.has_value());
        EXPECT_EQ(CoordinateUtils::latLngToMaidenhead(*centre, int(qstrlen(loc))), QString::fromLatin1(loc));
    }
}

// Zoom 12 gives eight characters, 8.5 to 11.9 give six, 4.5 gives four and 4.4 gives two. Only the
// steps at 12 and 4.5 are checked from both sides.
TEST(MapGeometry, CentreLocatorPrecisionFollowsTheZoom)
{
    EXPECT_EQ(CoordinateUtils::centreLocatorPrecision(12), 8);
    EXPECT_EQ(CoordinateUtils::centreLocatorPrecision(11.9), 6);
    EXPECT_EQ(CoordinateUtils::centreLocatorPrecision(8.5), 6);
    EXPECT_EQ(CoordinateUtils::centreLocatorPrecision(4.5), 4);
    EXPECT_EQ(CoordinateUtils::centreLocatorPrecision(4.4), 2);
}

TEST(MapGeometry, TypedCoordinatesReadTheSameInAnyLocale)
{
    // The prior default is put back before any ASSERT, which returns early and would leave German
    // as the default for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto p = CoordinateUtils::parseGridOrCoordinates(QStringLiteral(" 40.7128, -74.0060 "));
    // With comma decimals the text splits into four pieces. "91,0" reads as latitude 91 and
    // longitude 0, which is out of range.
    const auto german = CoordinateUtils::parseGridOrCoordinates(QStringLiteral("40,7128, -74,0060"));
    const auto outOfRange = CoordinateUtils::parseGridOrCoordinates(QStringLiteral("91,0"));
    QLocale::setDefault(before);
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->latitude, 40.7128);
    EXPECT_DOUBLE_EQ(p->longitude, -74.006);
    EXPECT_FALSE(german.has_value()) << "four pieces are neither coordinates nor a locator";
    EXPECT_FALSE(outOfRange.has_value());
}

} // namespace
