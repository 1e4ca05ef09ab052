/*
 * Unit tests for the free functions of map_tracking, each called directly, most through tables of
 * cases. They cover hashing a name into a palette colour and shortening names, range and elevation
 * from an observer to a satellite, the stability filter, the centre and level of the first zoom,
 * marker sizes and boxes, the directional arrow, ground tracks cut at the date line, footprint
 * styles and ring thinning, and the check that decides whether a footprint ring is built again.
 */
#include "grid_locator/map_tracking.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "platform/slippy_map/web_mercator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace map_tracking_test_detail {

using namespace map_tracking;

TEST(MapTrackingTest, ColoursComeFromAFixedHashOfTheName)
{
    // FNV-1a values worked out by hand (python3) once and kept.
    EXPECT_EQ(nameHash(QStringLiteral("ISS")), 0xcbe3d4b2u);
    // A name outside ASCII must be hashed over its UTF-8 bytes.
    EXPECT_EQ(nameHash(QString::fromUtf8("Ø-1 (ŁÓDŹ)")), 0xb80439d5u) << "hashed as UTF-8";
    // The emoji is a surrogate pair in QString and four bytes in UTF-8.
    EXPECT_EQ(nameHash(QString::fromUtf8("SAT-😀")), 0x300e143fu) << "a character outside the BMP";
    // The colour is the palette entry that the name's hash selects.
    EXPECT_EQ(getSatelliteColor(QStringLiteral("ISS")).rgba(), satellitePalette[10]);
    EXPECT_EQ(getSatelliteColor(QStringLiteral("SO-50")).rgba(), satellitePalette[7]);
    EXPECT_EQ(getSatelliteColor(QStringLiteral("TO-108 (CAS-6)")).rgba(), satellitePalette[0]);
}

TEST(MapTrackingTest, ShortNamesAreTheTextInTheFirstParentheses)
{
    // A name without parentheses comes back whole.
    EXPECT_EQ(getShortSatelliteName(QStringLiteral("ISS")), QStringLiteral("ISS"));
    EXPECT_EQ(getShortSatelliteName(QStringLiteral("TO-108 (CAS-6)")), QStringLiteral("CAS-6"));
    EXPECT_EQ(getShortSatelliteName(QStringLiteral("A (B) (C)")), QStringLiteral("B"));
    // A ")" before the "(" forms no pair, so the name comes back unchanged.
    EXPECT_EQ(getShortSatelliteName(QStringLiteral("odd ) (")), QStringLiteral("odd ) ("));
}

TEST(MapTrackingTest, LookDataMatchesAnIndependentComputation)
{
    // Range and elevation from python3's math over the same spherical model.
    struct Case {
        const char *name;
        LatLng observer, satellite;
        double altitude, height, range, elevation;
    };
    const Case cases[] = {
        {"London to a pass over France", {51.5, -0.125}, {48.0, 5.0}, 420, 0.1, 694.129191, 34.777451},
        {"Sydney to a satellite across the date line", {-33.9, 151.2}, {-20.0, -170.0}, 800, 0.05, 4363.676839, -8.489741},
        {"overhead", {51.5, -0.125}, {51.5, -0.125}, 420, 0, 420.0, 90.0},
        {"an observer height out of range counts as zero", {51.5, -0.125}, {51.5, -0.125}, 420, 25, 420.0, 90.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(calculateAccurateISSDistance(c.observer, c.satellite, false, c.altitude, c.height), c.range, 1e-5);
        const auto e = calculateProfessionalElevation(c.observer, c.satellite, false, c.altitude, c.height);
        ASSERT_TRUE(e);
        EXPECT_NEAR(*e, c.elevation, 1e-5);
    }
    // An altitude that cannot be right is replaced before the geometry.
    EXPECT_NEAR(calculateAccurateISSDistance({0, 0}, {0, 0}, false, 99999, 0), 408.0, 1e-9);
    // A NaN observer gives no elevation at all.
    EXPECT_FALSE(calculateProfessionalElevation({NAN, 0}, {0, 0}, false, 420, 0));
}

TEST(MapTrackingTest, TheStabilityFilterCutsJumpsAndLeansOnTheMean)
{
    QList<double> history;
    double last = 0.0;
    // The first value passes through unchanged and starts the history.
    EXPECT_DOUBLE_EQ(applyStabilityFilter(10.0, history, last), 10.0);
    // 70 is a jump of 60 from 10: cut to 10 + 12.
    EXPECT_DOUBLE_EQ(applyStabilityFilter(70.0, history, last), 22.0);
    EXPECT_DOUBLE_EQ(history.last(), 22.0);
    // From the third value: 0.9 x + 0.1 mean.
    const double third = applyStabilityFilter(25.0, history, last);
    EXPECT_DOUBLE_EQ(third, 0.9 * 25.0 + 0.1 * (10.0 + 22.0 + 25.0) / 3.0);
    EXPECT_DOUBLE_EQ(last, third);
    // A NaN input returns the last value and is left out of the history.
    EXPECT_DOUBLE_EQ(applyStabilityFilter(NAN, history, last), third);
    for (int i = 0; i < 5; ++i)
        applyStabilityFilter(30.0, history, last);
    // Eight values have been added (10, 22, 25 and five of 30), and the history keeps only the
    // latest five.
    EXPECT_EQ(history.size(), 5);
}

TEST(MapTrackingTest, TheFirstZoomCentresOnTheShortWayAcrossTheDateLine)
{
    // 170 and -170 are 20 degrees apart across the line, so the midpoint lies on ±180 and not at
    // 0; the latitude is the plain mean, 15.
    const LatLng c = initialZoomCentre({10.0, 170.0}, {20.0, -170.0});
    EXPECT_DOUBLE_EQ(c.latitude, 15.0);
    EXPECT_NEAR(std::abs(c.longitude), 180.0, 1e-9);
    const LatLng plain = initialZoomCentre({0.0, 10.0}, {0.0, 30.0});
    EXPECT_DOUBLE_EQ(plain.longitude, 20.0);

    // The wider the span in km, the lower the zoom, in half steps from 1.5 at 20000 km to 8 at
    // 200.
    const std::pair<double, double> table[] = {{20000, 1.5}, {15000, 2.0}, {12001, 2.0}, {9000, 2.5}, {7000, 3.0},
                                               {5000, 3.5},  {3500, 4.0},  {2500, 4.5},  {1600, 5.0}, {1200, 5.5},
                                               {900, 6.0},   {700, 6.5},   {500, 7.0},   {300, 7.5},  {200, 8.0}};
    for (const auto &[span, zoom] : table)
        EXPECT_DOUBLE_EQ(initialZoomForSpanKm(span), zoom) << span;
}

TEST(MapTrackingTest, MarkerSizesFollowTheZoom)
{
    const struct {
        double zoom, badge, font;
    } table[] = {{12, 32, 12}, {10, 32, 12}, {9.9, 28, 11}, {8, 28, 11}, {6, 24, 10}, {4, 20, 9}, {2, 16, 8}, {1.5, 12, 7}};
    for (const auto &r : table) {
        EXPECT_EQ(markerMetricsForZoom(r.zoom).badge, r.badge) << r.zoom;
        EXPECT_EQ(markerMetricsForZoom(r.zoom).font, r.font) << r.zoom;
    }
    EXPECT_EQ(satelliteMarkerBox(6), QSizeF(84, 59));
}

// At zoom 6 the badge is 24 px and its box 84 x 59: the label starts 27 px down.
TEST(MapTrackingTest, TheMarkerBoxGrowsEvenlyToHoldItsLabelAndGlow)
{
    const struct {
        const char *name;
        QSizeF label;
        double glow;
        QSizeF box;
    } table[] = {
        {"a label that fits keeps the box", {40, 28}, 0, {84, 59}},
        {"a label 4 px too tall grows both ends by 4", {40, 34}, 0, {84, 67}},
        {"a label wider than the box widens both sides", {100, 28}, 0, {104, 59}},
        {"the glow above the badge grows both ends", {40, 28}, 7, {84, 73}},
        {"the larger of label and glow wins", {40, 34}, 2, {84, 67}},
    };
    for (const auto &r : table)
        EXPECT_EQ(satelliteMarkerBox(6, r.label, r.glow), r.box) << r.name;
}

TEST(MapTrackingTest, TheArrowPointsAQuarterOfTheWayWithAHeadInTheElevationColour)
{
    // The thresholds are above 10, exactly 10 and 0, so 10 itself takes the middle colour.
    EXPECT_EQ(arrowColour(10.5), 0xFF43A047u);
    EXPECT_EQ(arrowColour(10.0), 0xFFFB8C00u);
    EXPECT_EQ(arrowColour(0.0), 0xFFE53935u);

    // From (0, 0) to (40, 0) the shaft covers a quarter of the way, ending at latitude 10.
    const auto arrow = buildDirectionalArrow(LatLng{0, 0}, LatLng{40, 0}, 20);
    ASSERT_EQ(arrow.size(), 3);
    EXPECT_EQ(arrow[0].points.first(), (LatLng{0, 0}));
    EXPECT_EQ(arrow[0].points.last(), (LatLng{10, 0}));
    EXPECT_EQ(arrow[0].width, 4.0);
    EXPECT_EQ(arrow[0].color.rgba(), 0xFF43A047u);
    // Head 0.15 × 10 back from the tip, half of that to each side.
    EXPECT_NEAR(arrow[1].points.last().latitude, 8.5, 1e-12);
    EXPECT_NEAR(std::abs(arrow[1].points.last().longitude), 0.75, 1e-12);

    // Across the date line the shaft goes the short way (drawn on the observer's side).
    const auto across = buildDirectionalArrow(LatLng{0, 170}, LatLng{0, -170}, 5);
    ASSERT_EQ(across.size(), 3);
    EXPECT_NEAR(across[0].points.last().longitude, 175.0, 1e-9);

    // An absent observer, two equal points or a NaN coordinate each give no arrow.
    EXPECT_TRUE(buildDirectionalArrow(std::nullopt, LatLng{1, 1}, 0).isEmpty());
    EXPECT_TRUE(buildDirectionalArrow(LatLng{1, 1}, LatLng{1, 1}, 0).isEmpty());
    EXPECT_TRUE(buildDirectionalArrow(LatLng{1, 1}, LatLng{NAN, 1}, 0).isEmpty());
}

TEST(MapTrackingTest, AGroundTrackIsCutAtTheDateLineAndLonePointsAreDropped)
{
    // The track holds the same six points as the list that is split below.
    GroundTrack track;
    for (const LatLng &p : {LatLng{0, 170}, LatLng{1, 175}, LatLng{2, 179}, LatLng{3, -178}, LatLng{4, -174}, LatLng{5, 179.5}})
        track.points.append(GroundTrackPoint{p});
    const auto pieces = splitTrackAtDateLine({LatLng{0, 170}, LatLng{1, 175}, LatLng{2, 179}, LatLng{3, -178}, LatLng{4, -174},
                                              LatLng{5, 179.5}});
    // Each jump across the line, 179 to -178 and then -174 to 179.5, starts a new piece, giving
    // pieces of 3, 2 and 1 points.
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), 3);
    EXPECT_EQ(pieces[2].size(), 1);
    const auto lines = buildGroundTrackPolylines(track, QColor(Qt::red));
    ASSERT_EQ(lines.size(), 2) << "the one-point piece is dropped";
    EXPECT_EQ(lines[0].width, 2.5);
    EXPECT_TRUE(lines[0].roundCaps);
    EXPECT_NEAR(lines[0].color.alphaF(), 0.7, 0.01);
}

TEST(MapTrackingTest, FootprintsAreTranslucentBorderOnlyWhenGeostationaryAndThinnedForDrawing)
{
    // A footprint that is not geostationary gets a translucent fill and a half-transparent border.
    const MapPolygon leo = footprintPolygon({}, QColor(Qt::blue), false, 2.0);
    EXPECT_NEAR(leo.fill.alphaF(), 0.15, 0.01);
    EXPECT_NEAR(leo.border.alphaF(), 0.5, 0.01);
    EXPECT_EQ(leo.borderWidth, 0.1);
    const MapPolygon geo = footprintPolygon({}, QColor(Qt::blue), true, 5.0);
    EXPECT_EQ(geo.fill.alpha(), 0);
    EXPECT_EQ(geo.borderWidth, 0.5);
    EXPECT_EQ(footprintBorderWidth(3.0), 0.3);

    QList<LatLng> ring;
    // 4321 points around a circle of radius 20 degrees, the last falling almost onto the first.
    for (int i = 0; i < 4321; ++i)
        ring.append(LatLng{std::sin(i / 4320.0 * 6.283) * 20, std::cos(i / 4320.0 * 6.283) * 20});
    // With 2.0 as the last argument fewer than 600 points remain, the first and last still among
    // them; with 12.0 every point is kept.
    const auto far = decimateRing(ring, 20.0, 2.0);
    EXPECT_LT(far.size(), 600);
    EXPECT_EQ(far.first(), ring.first());
    EXPECT_EQ(far.last(), ring.last());
    EXPECT_EQ(decimateRing(ring, 20.0, 12.0).size(), ring.size()) << "close in every point is kept";
    // Evenly spaced from the first point, and the last closes the ring once,
    // whether or not the stride lands on it.
    for (const qsizetype size : {4321, 4320, 4300}) {
        const QList<LatLng> part = ring.first(size);
        const QList<LatLng> thinned = decimateRing(part, 20.0, 2.0);
        ASSERT_GT(thinned.size(), 2) << size;
        // The stride is recovered as the index of the second kept point.
        const qsizetype stride = part.indexOf(thinned[1]);
        ASSERT_GT(stride, 1) << size;
        for (qsizetype i = 0; i * stride < part.size(); ++i)
            EXPECT_EQ(thinned[i], part[i * stride]) << size << " " << i;
        EXPECT_EQ(thinned.count(part.last()), 1) << size;
        EXPECT_EQ(thinned.last(), part.last()) << size;
        // The count is every stride-th point plus one closing point when the last index is not on
        // the stride; with a stride of 8 and 4321 points, 4320 % 8 is 0, so the total is 541.
        EXPECT_EQ(thinned.size(), (size + stride - 1) / stride + ((size - 1) % stride ? 1 : 0)) << size;
    }
}

TEST(MapTrackingTest, ARingIsBuiltAgainOnlyWhenItWouldMoveOnScreen)
{
    struct Case {
        LatLng from, to;
        double fromKm, toKm, zoom;
        bool fits;
    };
    const Case cases[] = {
        {{10, 20}, {10, 20}, 420, 420, 18, true},            // not moved
        {{10, 20}, {10.02, 20.02}, 420, 420, 1.5, true},     // a tick's move on the world map
        {{10, 20}, {10.02, 20.02}, 420, 420, 6, false},      // the same move close up
        {{60, 20}, {60.05, 20}, 800, 800, 1.5, false},       // north, where the map stretches
        {{10, 20}, {10, 20}, 420, 470, 1.5, false},          // climbed
        {{0, 179.99}, {0, -179.99}, 420, 420, 1.5, true},    // over the date line
        {{0, 20}, {0, 30}, 420, 420, 0, false},              // a jump
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ringStillFits(c.from, c.fromKm, c.to, c.toKm, c.zoom), c.fits)
            << c.from.latitude << "," << c.from.longitude << " -> " << c.to.latitude << "," << c.to.longitude;
        if (!c.fits)
            continue;
        // Kept rings lie within half a pixel of the ones built anew, point by point.
        const QList<LatLng> before = CoordinateUtils::generateSatelliteFootprint(c.from, c.fromKm);
        const QList<LatLng> after = CoordinateUtils::generateSatelliteFootprint(c.to, c.toKm);
        ASSERT_EQ(before.size(), after.size());
        const double world = web_mercator::worldSize(c.zoom);
        double worst = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const QPointF d = web_mercator::project(before[i], c.zoom) - web_mercator::project(after[i], c.zoom);
            // The x difference is reduced by whole world widths, so copies on either side of the
            // date line count as the same place.
            worst = std::max({worst, std::abs(d.y()), std::abs(d.x() - std::round(d.x() / world) * world)});
        }
        EXPECT_LT(worst, 0.5) << c.to.latitude << "," << c.to.longitude;
    }
}

} // namespace map_tracking_test_detail

} // namespace
