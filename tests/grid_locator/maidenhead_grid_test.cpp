/*
 * Checks maidenhead_grid's gridLevel and generate. gridLevel maps a zoom to a precision, cell
 * size, line width and label budget. generate turns LatLngBounds at a zoom into two-point
 * polylines for meridians and parallels, plus cell labels thinned by a stride. The tests cover
 * exact line placement, label budgets and checkerboards, the optional predicate that removes
 * four-character labels, views across the date line measured in screen pixels through MapCamera
 * and web_mercator, and bounds that are not finite.
 */
#include "grid_locator/maidenhead_grid.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "platform/slippy_map/web_mercator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace maidenhead_grid;

TEST(MaidenheadGrid, TheZoomPicksTheLevel)
{
    struct Case {
        double zoom;
        int precision;
        double latStep;
        double lonStep;
        double lineWidth;
        int budget;
    };
    // Each band includes its lower zoom: 11 and up give precision 8 at 1/240 by 1/120, 8 up to 11
    // give 6, 5 up to 8 give 4, 3 up to 5 give 2 at 10 by 20, 2 up to 3 give 30 by 60, and below 2
    // gives 60 by 120.
    const Case cases[] = {
        {15, 8, 1.0 / 240, 1.0 / 120, 0.8, 30}, {11, 8, 1.0 / 240, 1.0 / 120, 0.8, 30}, {10.99, 6, 1.0 / 24, 1.0 / 12, 1.0, 45},
        {8, 6, 1.0 / 24, 1.0 / 12, 1.0, 45},    {7.99, 4, 1, 2, 1.5, 64},              {5, 4, 1, 2, 1.5, 64},
        {4.99, 2, 10, 20, 2.0, 36},              {3, 2, 10, 20, 2.0, 36},               {2.5, 2, 30, 60, 2.5, 25},
        {2, 2, 30, 60, 2.5, 25},                 {1.99, 2, 60, 120, 3.0, 16},           {0.5, 2, 60, 120, 3.0, 16},
    };
    for (const Case &c : cases) {
        const GridLevel l = gridLevel(c.zoom);
        EXPECT_EQ(l.precision, c.precision) << c.zoom;
        EXPECT_DOUBLE_EQ(l.latStep, c.latStep) << c.zoom;
        EXPECT_DOUBLE_EQ(l.lonStep, c.lonStep) << c.zoom;
        EXPECT_DOUBLE_EQ(l.lineWidth, c.lineWidth) << c.zoom;
        EXPECT_EQ(l.labelBudget, c.budget) << c.zoom;
    }
}

TEST(MaidenheadGrid, AtZoomTwoAndAHalfCellsAreThirtyBySixtyDegreesAndNamedByTheirField)
{
    // At zoom 2.5 the cells are 30 by 60 degrees, so this view holds four rows and six columns.
    const GridOverlay g = generate(LatLngBounds{-60, -180, 60, 180}, 2.5);
    QList<double> meridians, parallels;
    for (const MapPolyline &line : g.lines) {
        ASSERT_EQ(line.points.size(), 2);
        EXPECT_EQ(line.width, 2.5);
        // Every line at this level has width 2.5 and one fixed colour.
        EXPECT_EQ(line.color.rgb(), QColor::fromRgba(0xFFF44336).rgb());
        // Two equal longitudes make a meridian; every other line is taken as a parallel.
        if (line.points[0].longitude == line.points[1].longitude) {
            meridians << line.points[0].longitude;
            EXPECT_EQ(line.points[0].latitude, -60);
            EXPECT_EQ(line.points[1].latitude, 60);
        } else {
            parallels << line.points[0].latitude;
        }
    }
    // Seven meridians, both -180 and 180 included, each running from -60 to 60.
    EXPECT_EQ(meridians, (QList<double>{-180, -120, -60, 0, 60, 120, 180}));
    EXPECT_EQ(parallels, (QList<double>{-60, -30, 0, 30, 60}));
    ASSERT_FALSE(g.labels.isEmpty());
    for (const GridLabel &l : g.labels) {
        EXPECT_EQ(l.text.size(), 2);
        EXPECT_EQ(l.text, CoordinateUtils::latLngToMaidenhead(l.centre, 2));
        // Centres sit half a cell from the -90 and -180 origin: 15 degrees into a 30-degree row
        // and 30 into a 60-degree column.
        EXPECT_EQ(std::fmod(l.centre.latitude + 90.0, 30.0), 15.0);
        EXPECT_EQ(std::fmod(l.centre.longitude + 180.0, 60.0), 30.0);
    }
    EXPECT_EQ(g.labels.front().text, QStringLiteral("BE")) << "the cell from (-60, -180) has its centre at (-45, -150)";
}

TEST(MaidenheadGrid, LinesArePlacedByCountNotBySummingSteps)
{
    // At 1/120 degree, adding the step again and again falls short of the last line.
    struct Case {
        LatLngBounds bounds;
        int meridians;
        double last;
    };
    const Case cases[] = {
        {{48.0, 7.0, 48.2, 7.5}, 61, 7.5},
        {{48.0, -0.3, 48.2, 0.7}, 121, std::ceil(0.7 * 120) / 120},
    };
    for (const Case &c : cases) {
        // Zoom 12 falls in the finest band, with a longitude step of 1/120.
        const GridOverlay g = generate(c.bounds, 12);
        QList<double> xs;
        for (const MapPolyline &line : g.lines)
            if (line.points[0].longitude == line.points[1].longitude)
                xs << line.points[0].longitude;
        ASSERT_EQ(xs.size(), c.meridians) << c.bounds.west;
        EXPECT_NEAR(xs.back(), c.last, 1e-12);
        for (int i = 1; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i] - xs[i - 1], 1.0 / 120, 1e-9);
    }
}

TEST(MaidenheadGrid, LabelsKeepToTheirBudgetAndThinOut)
{
    // Views far larger than the budget: never more labels than it allows.
    struct Case {
        double zoom;
        LatLngBounds bounds;
    };
    const Case wide[] = {
        {12, {48.0, 7.0, 48.5, 8.0}}, {9, {48, 7, 50, 12}}, {5, {20, -40, 60, 40}}, {3.5, {-80, -180, 80, 180}},
        {2.2, {-85, -180, 85, 180}},  {1, {-85, -180, 85, 180}},
    };
    for (const Case &c : wide) {
        const GridOverlay g = generate(c.bounds, c.zoom);
        // Each view holds more cells than its budget, yet the labels stay within it and never drop
        // to none.
        EXPECT_LE(g.labels.size(), gridLevel(c.zoom).labelBudget) << c.zoom;
        EXPECT_FALSE(g.labels.isEmpty()) << c.zoom;
    }

    // 12 columns by 10 rows at zoom 5: 120 cells, stride 2, a checkerboard of 60.
    const GridOverlay board = generate(LatLngBounds{40, 0, 50, 24}, 5);
    EXPECT_EQ(board.stride, 2);
    EXPECT_EQ(board.labels.size(), 60);
    for (const GridLabel &l : board.labels)
        EXPECT_EQ((l.row + l.column) % 2, 0) << l.text.toStdString();

    // A stride of 3 or more keeps the cells on multiples of it in both directions.
    const GridOverlay sparse = generate(LatLngBounds{20, -40, 60, 40}, 5);
    EXPECT_EQ(sparse.stride, 10);
    for (const GridLabel &l : sparse.labels)
        EXPECT_TRUE(l.row % 10 == 0 && l.column % 10 == 0) << l.text.toStdString();
}

TEST(MaidenheadGrid, AWorkedSquaresNameTakesTheFourCharacterLabelsPlace)
{
    const LatLngBounds view{51, 2, 54, 8};
    // Zoom 6 has four-character labels on 1 by 2 cells.
    const GridOverlay plain = generate(view, 6);
    QStringList texts;
    for (const GridLabel &l : plain.labels)
        texts << l.text;
    ASSERT_TRUE(texts.contains(QStringLiteral("JO22")));
    // The predicate holds only for the centre (52.5, 5), so exactly one label goes.
    const GridOverlay named = generate(view, 6, [](const LatLng &c) { return c.latitude > 52 && c.latitude < 53 && c.longitude > 4 && c.longitude < 6; });
    QStringList after;
    for (const GridLabel &l : named.labels)
        after << l.text;
    EXPECT_FALSE(after.contains(QStringLiteral("JO22")));
    EXPECT_EQ(after.size(), texts.size() - 1);
    // Only 4-character labels give way.
    const GridOverlay fine = generate(LatLngBounds{52.3, 4.8, 52.5, 5.2}, 9, [](const LatLng &) { return true; });
    EXPECT_FALSE(fine.labels.isEmpty());
}

// Screen x of every copy of a longitude that the camera shows.
QList<double> screenCopies(const MapCamera &cam, double longitude)
{
    // The width of one whole world in pixels at the camera's zoom.
    const double world = web_mercator::worldSize(cam.zoom);
    const double at = cam.toScreen(LatLng{0, longitude}).x();
    QList<double> out;
    // Keeps every copy, within three worlds each way, that falls inside the viewport.
    for (int k = -3; k <= 3; ++k)
        if (at + k * world >= 0 && at + k * world <= cam.viewport.width())
            out << at + k * world;
    return out;
}

bool isMeridian(const MapPolyline &line)
{
    return line.points[0].longitude == line.points[1].longitude;
}

// Views of a 1366 x 768 window: away from the date line, across it on either
// side, and wider than the world. Each has lines all across and labels at
// both ends, on both sides of the date line where it crosses it.
TEST(MaidenheadGrid, EveryViewHasItsGridAllAcrossAlsoOverTheDateLine)
{
    struct Case {
        const char *name;
        double longitude;
        double zoom;
        bool crosses;
    };
    const Case cases[] = {
        {"10 E at zoom 2.7", 10, 2.7, false},
        {"70 E at zoom 2.7", 70, 2.7, true},
        {"100 W at zoom 2.7", -100, 2.7, true},
        {"175 W at zoom 3.7", -175, 3.7, true},
        {"20 E at zoom 1.5, wider than the world", 20, 1.5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MapCamera cam{LatLng{10, c.longitude}, c.zoom, QSizeF(1366, 768)};
        const LatLngBounds bounds = cam.visibleBounds();
        // A view across the date line has a west bound greater than its east bound.
        ASSERT_EQ(bounds.west > bounds.east, c.crosses);
        const GridLevel level = gridLevel(c.zoom);
        const GridOverlay g = generate(bounds, c.zoom);
        // One cell's width in pixels: its share of 360 degrees times the width of the world.
        const double stepPx = level.lonStep / 360.0 * web_mercator::worldSize(c.zoom);

        // Meridians one step apart from edge to edge.
        QList<double> xs{0.0, cam.viewport.width()};
        for (const MapPolyline &line : g.lines) {
            for (const LatLng &p : line.points) {
                EXPECT_GE(p.longitude, -180.0);
                EXPECT_LE(p.longitude, 180.0);
            }
            if (isMeridian(line))
                xs << screenCopies(cam, line.points[0].longitude);
        }
        std::sort(xs.begin(), xs.end());
        for (int i = 1; i < xs.size(); ++i)
            EXPECT_LE(xs[i] - xs[i - 1], stepPx + 0.5) << "a gap in the meridians at x " << xs[i - 1];

        // Each parallel reaches from edge to edge: every point of its row lies on one of its pieces.
        QHash<double, QList<std::pair<double, double>>> pieces;
        for (const MapPolyline &line : g.lines)
            if (!isMeridian(line))
                pieces[line.points[0].latitude] << std::pair{line.points[0].longitude, line.points[1].longitude};
        ASSERT_FALSE(pieces.isEmpty());
        for (auto it = pieces.cbegin(); it != pieces.cend(); ++it)
            for (double x = 0; x <= cam.viewport.width(); x += 5) {
                const double lon = cam.toLatLng(QPointF(x, 0)).longitude;
                EXPECT_TRUE(std::any_of(it.value().cbegin(), it.value().cend(),
                                        [lon](const auto &p) { return lon >= p.first - 1e-6 && lon <= p.second + 1e-6; }))
                    << "parallel " << it.key() << " misses x " << x;
            }

        // Labels name their field and stand near both edges of the view.
        ASSERT_FALSE(g.labels.isEmpty());
        double left = cam.viewport.width(), right = 0;
        bool east = false, west = false;
        for (const GridLabel &l : g.labels) {
            EXPECT_EQ(l.text, CoordinateUtils::latLngToMaidenhead(l.centre, 2));
            // A remainder of zero puts the centre exactly half a step off a multiple of lonStep.
            EXPECT_EQ(std::remainder(l.centre.longitude - level.lonStep / 2, level.lonStep), 0.0) << "a cell's centre";
            for (double x : screenCopies(cam, l.centre.longitude)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
            east = east || l.centre.longitude > 90;
            west = west || l.centre.longitude < -90;
        }
        // The label copies must reach within two cells of each edge of the view.
        EXPECT_LT(left, 2 * stepPx);
        EXPECT_GT(right, cam.viewport.width() - 2 * stepPx);
        if (c.crosses)
            EXPECT_TRUE(east && west) << "labels on both sides of the date line";
    }
}

// One step east, the view across the date line shows the grid of the view
// that does not cross it, moved by one cell; and bounds past +-180 (a view
// worked out from its centre alone) are the same view as wrapped ones.
TEST(MaidenheadGrid, AViewAcrossTheDateLineIsTheSameGridMovedAlong)
{
    const MapCamera plain{LatLng{10, 10}, 2.7, QSizeF(1366, 768)};
    MapCamera across = plain;
    // At zoom 2.7 a cell is 60 degrees wide, so moving the centre from 10 to 70 moves the view by
    // exactly one cell.
    across.center.longitude = 70;
    const GridOverlay a = generate(plain.visibleBounds(), 2.7);
    const GridOverlay b = generate(across.visibleBounds(), 2.7);
    // Shifts a longitude one cell east, wrapping past 180.
    auto moved = [](double lon) { return lon + 60 > 180 ? lon + 60 - 360 : lon + 60; };
    QList<double> ma, mb;
    for (const MapPolyline &l : a.lines)
        if (isMeridian(l))
            ma << moved(l.points[0].longitude);
    for (const MapPolyline &l : b.lines)
        if (isMeridian(l))
            mb << l.points[0].longitude;
    std::sort(ma.begin(), ma.end());
    std::sort(mb.begin(), mb.end());
    // The view off the date line has it at both ends, -180 and 180: moved, they meet.
    ma.erase(std::unique(ma.begin(), ma.end(), [](double x, double y) { return std::abs(x - y) < 1e-9; }), ma.end());
    ASSERT_EQ(ma.size(), mb.size());
    for (int i = 0; i < ma.size(); ++i)
        EXPECT_NEAR(ma[i], mb[i], 1e-9);
    ASSERT_EQ(a.labels.size(), b.labels.size());
    for (int i = 0; i < a.labels.size(); ++i) {
        EXPECT_NEAR(moved(a.labels[i].centre.longitude), b.labels[i].centre.longitude, 1e-9);
        EXPECT_EQ(a.labels[i].centre.latitude, b.labels[i].centre.latitude);
    }

    // West 110 above east 46 marks a view across the date line.
    const LatLngBounds wrapped{-40, 110, 40, 46};
    // -250 is 110 - 360 and 406 is 46 + 360; both must give exactly the lines and labels of the
    // wrapped bounds.
    for (const LatLngBounds &past : {LatLngBounds{-40, -250, 40, 46}, LatLngBounds{-40, 110, 40, 406}}) {
        const GridOverlay p = generate(past, 2.7), w = generate(wrapped, 2.7);
        EXPECT_EQ(p.lines, w.lines) << past.west;
        ASSERT_EQ(p.labels.size(), w.labels.size());
        for (int i = 0; i < p.labels.size(); ++i)
            EXPECT_EQ(p.labels[i].text, w.labels[i].text);
    }
}

TEST(MaidenheadGrid, ABoundThatIsNotANumberGivesNoGrid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN or an infinite value in any one bound leaves the overlay with no lines and no labels.
    for (const LatLngBounds &b : {LatLngBounds{nan, 0, 10, 10}, LatLngBounds{0, 0, inf, 10}, LatLngBounds{0, -inf, 10, 10}}) {
        const GridOverlay g = generate(b, 5);
        EXPECT_TRUE(g.lines.isEmpty());
        EXPECT_TRUE(g.labels.isEmpty());
    }
}

} // namespace
