#include "grid_locator/maidenhead_grid.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <gtest/gtest.h>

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
    const GridOverlay g = generate(LatLngBounds{-60, -180, 60, 180}, 2.5);
    QList<double> meridians, parallels;
    for (const MapPolyline &line : g.lines) {
        ASSERT_EQ(line.points.size(), 2);
        EXPECT_EQ(line.width, 2.5);
        EXPECT_EQ(line.color.rgb(), QColor::fromRgba(0xFFF44336).rgb());
        if (line.points[0].longitude == line.points[1].longitude) {
            meridians << line.points[0].longitude;
            EXPECT_EQ(line.points[0].latitude, -60);
            EXPECT_EQ(line.points[1].latitude, 60);
        } else {
            parallels << line.points[0].latitude;
        }
    }
    EXPECT_EQ(meridians, (QList<double>{-180, -120, -60, 0, 60, 120, 180}));
    EXPECT_EQ(parallels, (QList<double>{-60, -30, 0, 30, 60}));
    ASSERT_FALSE(g.labels.isEmpty());
    for (const GridLabel &l : g.labels) {
        EXPECT_EQ(l.text.size(), 2);
        EXPECT_EQ(l.text, CoordinateUtils::latLngToMaidenhead(l.centre, 2));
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
    const GridOverlay plain = generate(view, 6);
    QStringList texts;
    for (const GridLabel &l : plain.labels)
        texts << l.text;
    ASSERT_TRUE(texts.contains(QStringLiteral("JO22")));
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

TEST(MaidenheadGrid, ABoundThatIsNotANumberGivesNoGrid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const LatLngBounds &b : {LatLngBounds{nan, 0, 10, 10}, LatLngBounds{0, 0, inf, 10}, LatLngBounds{0, -inf, 10, 10}}) {
        const GridOverlay g = generate(b, 5);
        EXPECT_TRUE(g.lines.isEmpty());
        EXPECT_TRUE(g.labels.isEmpty());
    }
}

} // namespace
