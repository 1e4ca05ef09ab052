/*
 * Tests the worked-grid geometry built on Maidenhead locators. It covers the edges of a
 * four-character square, its pixel and name sizes on a Mercator map at a zoom, which square owns a
 * point, the rectangles drawn for worked squares, and the dot markers ZaroZeroduzManager builds.
 * Sizes are compared with precomputed values, and the dot's colour is checked by painting it into
 * an image.
 */
#include "grid_locator/worked_grid_square.h"

#include "grid_locator/zaro_zeroduz_manager.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace worked_grid_square;

TEST(WorkedGridSquare, EdgesComeFromTheFieldAndSquareInAnyCase)
{
    struct Case {
        const char *text;
        std::optional<SquareEdges> edges;
    };
    // JO22: field J (9) gives -180 + 9*20 = 0, and square 2 adds 2*2, so longitude 4..6. Field O
    // (14) gives -90 + 140 = 50, and square 2 adds 2, so latitude 52..53. Sub-square letters and
    // case do not change the edges. Malformed text gives nullopt.
    const Case cases[] = {
        {"JO22", SquareEdges{4, 6, 52, 53}},
        {"jo22cd", SquareEdges{4, 6, 52, 53}},
        {"AA00", SquareEdges{-180, -178, -90, -89}},
        {"RR99", SquareEdges{178, 180, 89, 90}},
        {"IO91wm", SquareEdges{-2, 0, 51, 52}},
        {"SA00", std::nullopt},  // field letters stop at R
        {"JO2", std::nullopt},   // too short
        {"12AB", std::nullopt},  // digits first
        {"JOA2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workedGridSquare(QString::fromLatin1(c.text)), c.edges) << c.text;
}

TEST(WorkedGridSquare, PixelAndNameSizesFollowTheZoom)
{
    // Mercator sizes of JO22 (52 to 53 degrees north) worked out once in python3.
    struct Case {
        double zoom;
        double width;
        double height;
        std::optional<double> nameSize;
    };
    // Width doubles with each zoom level. The name size is a third of the width: 45.51/3 = 15.17,
    // and 91.02/3 = 30.34 is capped at 22. At zoom 3, 11.38/3 = 3.79 yields no name.
    const Case cases[] = {
        {3, 11.377777777777778, 9.345543466420567, std::nullopt}, // 3.79: too small for a name
        {5, 45.51111111111111, 37.38217386568227, 15.170370370370371},
        {6, 91.02222222222223, 74.76434773136454, 22.0}, // 30.34, capped
    };
    for (const Case &c : cases) {
        const auto px = workedGridSquarePixels(QStringLiteral("JO22"), c.zoom);
        ASSERT_TRUE(px.has_value());
        EXPECT_NEAR(px->width(), c.width, 1e-9) << c.zoom;
        EXPECT_NEAR(px->height(), c.height, 1e-9) << c.zoom;
        const auto size = workedGridNameSize(QStringLiteral("JO22"), c.zoom);
        ASSERT_EQ(size.has_value(), c.nameSize.has_value()) << c.zoom;
        if (size)
            EXPECT_NEAR(*size, *c.nameSize, 1e-9) << c.zoom;
    }
    EXPECT_FALSE(workedGridSquarePixels(QStringLiteral("12AB"), 5));
    EXPECT_FALSE(workedGridNameMarker(QStringLiteral("JO22"), 3));
    const auto marker = workedGridNameMarker(QStringLiteral("jo22"), 5);
    ASSERT_TRUE(marker);
    // The lower-case key is accepted, and the centre of 52..53 by 4..6 is (52.5, 5.0).
    EXPECT_EQ(marker->point, (LatLng{52.5, 5.0})) << "the name sits at the square's true centre";
    // The marker's width is 3.6 times the name size at that zoom.
    EXPECT_NEAR(marker->size.width(), 3.6 * 15.170370370370371, 1e-9);
    EXPECT_FALSE(marker->onTap) << "taps go through the name to the map";
}

TEST(WorkedGridSquare, ASquareOwnsItsSouthAndWestEdges)
{
    const QStringList squares{QStringLiteral("JO22"), QStringLiteral("JO23"), QStringLiteral("JO32")};
    struct Case {
        LatLng point;
        std::optional<QString> square;
    };
    // A point on a shared border belongs to the square lying north or east of it, because a square
    // owns only its south and west edges. A point just south of JO22 matches no listed square.
    const Case cases[] = {
        {{53.0, 5.0}, QStringLiteral("JO23")},   // shared edge JO22/JO23: the northern one
        {{52.5, 6.0}, QStringLiteral("JO32")},   // shared edge JO22/JO32: the eastern one
        {{52.0, 4.0}, QStringLiteral("JO22")},   // its own south-west corner
        {{52.999, 5.999}, QStringLiteral("JO22")},
        {{51.999, 5.0}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(workedGridAt(c.point, squares), c.square) << c.point.latitude << "," << c.point.longitude;
}

TEST(WorkedGridSquare, RectanglesSkipKeysWithoutGeometryAndMarkTheSelectedOne)
{
    // AA0A has no geometry and is dropped, leaving two polygons. The selected IO91 is the second
    // one.
    const QList<MapPolygon> polys =
        workedGridRectangles({QStringLiteral("JO22"), QStringLiteral("AA0A"), QStringLiteral("IO91")}, QStringLiteral("IO91"));
    ASSERT_EQ(polys.size(), 2);
    EXPECT_EQ(polys[0].points, (QList<LatLng>{{52, 4}, {53, 4}, {53, 6}, {52, 6}}));
    // The unselected rectangle keeps a 1.5 border. The selected one gets a near-opaque white
    // border of 2.5.
    EXPECT_EQ(polys[0].fill.rgba(), 0x4D4CAF50u);
    EXPECT_EQ(polys[0].border.rgba(), 0x804CAF50u);
    EXPECT_EQ(polys[0].borderWidth, 1.5);
    EXPECT_EQ(polys[1].border.rgba(), qRgba(255, 255, 255, 230));
    EXPECT_EQ(polys[1].borderWidth, 2.5);
}

TEST(WorkedGridSquare, DotsGrowWithTheZoomAndTheSelectedOneByMore)
{
    struct Case {
        double zoom;
        double diameter;
    };
    // The diameter is 7.48 below zoom 4. From zoom 4 it is 9.52 plus 1.36 per level, reaching
    // 17.68 at 10 and holding there.
    for (const Case &c : {Case{0.5, 7.48}, Case{3.99, 7.48}, Case{4, 9.52}, Case{6, 12.24}, Case{8, 14.96}, Case{10, 17.68}, Case{15, 17.68}})
        EXPECT_DOUBLE_EQ(ZaroZeroduzManager::dotDiameter(c.zoom), c.diameter) << c.zoom;

    ZaroZeroduzManager &m = ZaroZeroduzManager::instance();
    // The manager is a process-wide instance. It is reset before and after use so this test's
    // switches and squares do not reach other tests.
    m.resetForTests();
    m.gridHuntingEnabled = m.placeWorkedGrids = true;
    m.workedSquares = {QStringLiteral("JO22"), QStringLiteral("12AB"), QStringLiteral("AA0A")};
    QString tapped;
    const QList<MapMarker> dots =
        m.buildWorkedGridMarkers([&](const QString &sq, const LatLng &) { tapped = sq; }, QStringLiteral("JO22"), 6);
    // 12AB has no centre; AA0A is lenient and gets one near the south-west corner of the world.
    ASSERT_EQ(dots.size(), 2);
    // The selected square's dot is expected 6 larger than the others, on top of the 4 every dot
    // adds to its diameter.
    EXPECT_DOUBLE_EQ(dots[0].size.width(), 12.24 + 6 + 4);
    EXPECT_DOUBLE_EQ(dots[1].size.width(), 12.24 + 4);
    EXPECT_NEAR(dots[1].point.latitude, -72.48, 0.01);
    EXPECT_NEAR(dots[1].point.longitude, -178.96, 0.01);
    // Tapping a dot hands its square key to the callback.
    dots[1].onTap();
    EXPECT_EQ(tapped, QStringLiteral("AA0A"));

    // The dot is red where it is drawn.
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    // Paints the dot centred at (20, 20) on a white 40x40 image. The centre pixel must come out
    // strongly red.
    dots[1].paint(p, QRectF(QPointF(20 - dots[1].size.width() / 2, 20 - dots[1].size.height() / 2), dots[1].size));
    p.end();
    const QColor centre = img.pixelColor(20, 20);
    EXPECT_GT(centre.red(), 230);
    EXPECT_LT(centre.green(), 110);
    m.resetForTests();
}

} // namespace
