/*
 * Checks the spherical Web Mercator helpers, the MapCamera built on them and MapController's
 * limits against fixed expected numbers. project and unproject convert between latitude/longitude
 * and pixel positions at a zoom; at zoom 0 the world is 256 pixels wide. MapCamera uses these to
 * list the tiles in view, to give its visible bounds and to fit a camera to bounds. MapController
 * keeps a camera within its zoom limits and emits mapEvent for each move it accepts.
 */
#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/web_mercator.h"

#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Expected values computed once with python3 from the spherical Mercator formulas.
namespace {

struct ProjectCase {
    const char *name;
    double latitude, longitude, zoom;
    double x, y;
    int tileX, tileY; // at the tile zoom round(zoom)
};

// At zoom 0 the world is 256 pixels square, so the origin projects to its centre, 128, 128.
const ProjectCase projectCases[] = {
    {"origin at zoom 0", 0, 0, 0, 128.0, 128.0, 0, 0},
    {"London at zoom 5", 51.5, -0.1, 5, 4093.7244444444445, 2724.31960467964, 15, 10},
    {"Sydney at a fractional zoom", -33.9, 151.2, 3.5, 2664.604625680891, 1738.3551803091812, 14, 9},
    {"Bering Sea at zoom 10", 60, -170, 10, 7281.777777777777, 76126.5234537372, 28, 297},
};

// The tile uses the rounded zoom, not the camera's zoom. For example, Sydney at 3.5 projects to x
// 2664.6, which is 2664.6 × √2 ≈ 3768.3 pixels at zoom 4, and 3768.3 / 256 gives column 14. Its y
// of 1738.4 gives row 9 the same way.
TEST(WebMercator, ProjectsBothWaysAndFindsTheTile)
{
    for (const auto &c : projectCases) {
        SCOPED_TRACE(c.name);
        const QPointF p = web_mercator::project({c.latitude, c.longitude}, c.zoom);
        EXPECT_NEAR(p.x(), c.x, 1e-6);
        EXPECT_NEAR(p.y(), c.y, 1e-6);
        const LatLng back = web_mercator::unproject(p, c.zoom);
        EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, c.longitude, 1e-9);

        // A 2 by 2 viewport covers only a few pixels around the centre, so the first tile listed
        // is the one under the centre.
        MapCamera cam{{c.latitude, c.longitude}, c.zoom, QSizeF(2, 2)};
        const auto tiles = cam.tilesInView();
        ASSERT_FALSE(tiles.isEmpty());
        // The tile nearest the centre comes first.
        EXPECT_EQ(tiles.first(), (web_mercator::TileId{int(std::lround(c.zoom)), c.tileX, c.tileY}));
    }
}

TEST(WebMercator, LatitudeStopsAtTheSquareWorldAndLongitudeWraps)
{
    // Latitudes near the poles are cut to the square world: ±89.9 lands on the top or bottom edge
    // of the 256-pixel map rather than beyond it.
    EXPECT_NEAR(web_mercator::project({89.9, 0}, 0).y(), 0.0, 1e-9);
    EXPECT_NEAR(web_mercator::project({-89.9, 0}, 0).y(), 256.0, 1e-9);
    // Longitudes move by whole turns: 190 becomes -170 and -190 becomes 170, while 180 itself is
    // kept.
    EXPECT_DOUBLE_EQ(web_mercator::wrapLongitude(190), -170);
    EXPECT_DOUBLE_EQ(web_mercator::wrapLongitude(-190), 170);
    EXPECT_DOUBLE_EQ(web_mercator::wrapLongitude(180), 180);
    EXPECT_DOUBLE_EQ(web_mercator::wrapLongitude(540), -180);
}

// The reference result: project every point, then take Qt's bounding rectangle of the polygon they
// form.
QRectF boundsOfEveryPoint(const QList<LatLng> &points, double zoom)
{
    QPolygonF px;
    for (const LatLng &p : points)
        px.append(web_mercator::project(p, zoom));
    return px.boundingRect();
}

// projectedBounds must match this reference exactly, not just within a tolerance.
TEST(WebMercator, BoundsFromTheExtremesAreThoseOfEveryProjectedPoint)
{
    // i runs up to points inclusive, so the first position is repeated at the end and the ring is
    // closed.
    const auto ring = [](LatLng centre, double radius, int points) {
        QList<LatLng> out;
        for (int i = 0; i <= points; ++i)
            out.append({centre.latitude + radius * std::sin(i * 6.283185307179586 / points),
                        centre.longitude + radius * std::cos(i * 6.283185307179586 / points)});
        return out;
    };
    // A flat top whose latitudes differ in the last bits, where rounding in
    // the projection could rank them otherwise than their latitudes.
    QList<LatLng> flat;
    double lat = 47.3;
    // Each step moves lat up by one representable double. Odd points use lat and even points the
    // double just below it, so neighbouring points differ only in their last bits.
    for (int i = 0; i < 40; ++i, lat = std::nextafter(lat, 90.0))
        flat.append({i % 2 ? lat : std::nextafter(lat, 0.0), -3.0 + i * 0.1});
    // One point far below, so the bounds have height and the flat points form the top edge.
    flat.append({20.0, 0.0});
    const struct {
        const char *name;
        QList<LatLng> points;
    } cases[] = {
        {"none", {}},
        {"one point", {{12.5, -40.0}}},
        {"a footprint at mid-latitudes", ring({48.0, 11.0}, 20.0, 228)},
        {"a footprint over the pole, past the square world", ring({80.0, 0.0}, 24.0, 300)},
        {"a footprint across the date line", ring({-5.0, 175.0}, 15.0, 200)},
        {"latitudes a few bits apart", flat},
    };
    for (const auto &c : cases)
        for (double zoom : {0.0, 2.3, 7.0, 12.75})
            EXPECT_EQ(web_mercator::projectedBounds(c.points, zoom), boundsOfEveryPoint(c.points, zoom)) << c.name << " " << zoom;

    // A fixed seed keeps the random cases the same on every run. Longitudes reach ±200 so that
    // values outside the wrap range are included, and each set has 1 to 17 points.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latitude(-89.0, 89.0), longitude(-200.0, 200.0), zoom(0.0, 18.0);
    for (int i = 0; i < 300; ++i) {
        QList<LatLng> points;
        for (int j = 0; j < 1 + i % 17; ++j)
            points.append({latitude(random), longitude(random)});
        const double z = zoom(random);
        EXPECT_EQ(web_mercator::projectedBounds(points, z), boundsOfEveryPoint(points, z)) << i;
    }
}

TEST(MapCamera, VisibleBoundsFollowTheViewAndWrapAtTheDateLine)
{
    struct Case {
        const char *name;
        LatLng centre;
        double zoom;
        LatLngBounds expected;
    } cases[] = {
        {"central Europe", {48, 11}, 4, {27.3851407258303, -24.15625, 62.761619763636084, 46.15625}},
        {"over the date line", {0, 175}, 3, {-46.55886030311718, 104.6875, 46.55886030311718, 245.3125 - 360}},
    };
    // Worked example: at zoom 4 the world is 4096 pixels wide, so 800 pixels span 800 / 4096 × 360
    // = 70.3125 degrees, and west is 11 − 35.15625 = −24.15625. At zoom 3 the span doubles to
    // 140.625, so the view centred on 175 runs east to 245.3125. That wraps to −114.6875, which
    // leaves east below west.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LatLngBounds b = MapCamera{c.centre, c.zoom, QSizeF(800, 600)}.visibleBounds();
        EXPECT_NEAR(b.south, c.expected.south, 1e-9);
        EXPECT_NEAR(b.north, c.expected.north, 1e-9);
        EXPECT_NEAR(b.west, c.expected.west, 1e-9);
        EXPECT_NEAR(b.east, c.expected.east, 1e-9);
    }
    // At zoom 0.5 the world is about 362 pixels wide, narrower than the 1400-pixel view, so the
    // bounds cover the whole longitude range.
    const LatLngBounds world = MapCamera{{0, 0}, 0.5, QSizeF(1400, 900)}.visibleBounds();
    EXPECT_EQ(world.west, -180);
    EXPECT_EQ(world.east, 180);
}

TEST(MapCamera, FitShowsTheBoundsWithPaddingAcrossTheDateLineToo)
{
    struct Case {
        const char *name;
        LatLngBounds bounds;
        QSizeF viewport;
        double padding;
        double zoom, latitude, longitude;
    } cases[] = {
        {"Europe", {40, -10, 60, 30}, QSizeF(1000, 800), 20, 5.073268225392339, 51.0652289222883, 10.0},
        {"Pacific over the date line", {-50, 170, -30, -170}, QSizeF(600, 400), 10, 4.33733360766362, -40.74575661832303, 180.0},
    };
    // The Europe centre is at longitude 10, halfway between −10 and 30, but at latitude 51.07
    // rather than 50. Taking the middle of 40 and 60 in Mercator y and converting back gives that
    // value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const MapCamera cam = MapCamera::fit(c.bounds, c.viewport, c.padding, 0.5, 15);
        EXPECT_NEAR(cam.zoom, c.zoom, 1e-9);
        EXPECT_NEAR(cam.center.latitude, c.latitude, 1e-9);
        // Compared by magnitude because a centre on the date line may come back as 180 or −180.
        EXPECT_NEAR(std::abs(cam.center.longitude), std::abs(c.longitude), 1e-9);
    }
    // Bounds a ten-thousandth of a degree across would need a zoom past the maximum, so fit
    // returns the upper limit, 15.
    EXPECT_EQ(MapCamera::fit({10, 10, 10.0001, 10.0001}, QSizeF(400, 400), 0, 0.5, 15).zoom, 15);
}

TEST(MapController, KeepsTheCameraInItsLimitsAndRefusesNumbersThatAreNot)
{
    MapController c;
    c.setZoomLimits(0.5, 15);
    c.setViewportSize(QSizeF(400, 300));
    QList<MapEvent> events;
    QObject::connect(&c, &MapController::mapEvent, [&](const MapEvent &e) { events.append(e); });
    // Out-of-range input is clamped, not refused: zoom 20 becomes the limit 15, and longitude 190
    // wraps to −170.
    EXPECT_TRUE(c.move({10, 190}, 20));
    EXPECT_EQ(c.camera().zoom, 15);
    EXPECT_DOUBLE_EQ(c.camera().center.longitude, -170);
    // NaN or infinite numbers are refused with false and emit no event.
    EXPECT_FALSE(c.move({NAN, 0}, 3));
    EXPECT_FALSE(c.move({0, 0}, INFINITY));
    EXPECT_TRUE(c.move({0, 0}, 0.1));
    EXPECT_EQ(c.camera().zoom, 0.5);
    // Two events for the two accepted moves. The refused moves emit nothing, and the setup calls
    // ran before the connection was made.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].kind, MapEventKind::move);
    EXPECT_EQ(events[0].source, MapEventSource::mapController);
}

} // namespace
