#include "support/slippy_map_view_fixture.h"

#include <QImage>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Pixels whose colour differs by more than tolerance in a channel between two
// renders; by default, by more than a rounding step.
int differingPixels(const QImage &a, const QImage &b, int tolerance = 4)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}

// Each image softened by a 5x5 box: what a picture scaled as a stand-in
// blurs (edges, thin lines) no longer counts, but anything out of place does.
int differingPixelsSoftened(const QImage &a, const QImage &b)
{
    const auto soften = [](const QImage &in) {
        const QImage src = in.convertToFormat(QImage::Format_ARGB32);
        QImage out(src.size(), QImage::Format_ARGB32);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                int r = 0, g = 0, bl = 0, n = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height())
                            continue;
                        const QRgb p = src.pixel(sx, sy);
                        r += qRed(p), g += qGreen(p), bl += qBlue(p), ++n;
                    }
                out.setPixel(x, y, qRgb(r / n, g / n, bl / n));
            }
        return out;
    };
    return differingPixels(soften(a), soften(b), 24);
}

struct CachedLayerStep {
    const char *name;
    double viewLon;
    double zoom;
    bool waitForPicture; // false: rendered at once, before a new picture can come
    bool standIn = false; // the last picture, scaled, stands in for this zoom's
};

TEST_F(SlippyMapViewTest, ACachedLayerLooksAsWhenDrawnInTheFrameAcrossTheDateLineAfterDragsAndZooms)
{
    // Overlapping see-through areas with borders, one over the date line, and a line.
    QList<MapPolygon> areas;
    const QColor fills[] = {QColor(255, 0, 0, 90), QColor(0, 200, 0, 90), QColor(0, 0, 255, 90)};
    const double centres[] = {175.0, -165.0, 160.0};
    for (int k = 0; k < 3; ++k) {
        MapPolygon area;
        for (int i = 0; i < 360; ++i) {
            const double t = i * M_PI / 180.0;
            area.points << LatLng{20 * std::sin(t), centres[k] + 25 * std::cos(t)};
        }
        area.fill = fills[k];
        area.border = fills[k].darker();
        area.borderWidth = 1.5;
        areas << area;
    }
    MapPolyline line{{{-30, 150}, {30, -150}}, QColor(255, 255, 0), 2.0, true};
    const MapVectorLayer layer{areas, {line}, {}};
    auto render = [&] {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        return image;
    };
    // Steps in order: a drag or zoom starts from the picture of the step
    // before. At zoom 3 a degree is 2048/360 pixels: these drags move whole pixels.
    const CachedLayerStep steps[] = {
        {"first picture, over the line", 180, 3, true},
        {"dragged 64 px, the last picture moved along", 168.75, 3, false},
        {"dragged 128 px back across the line", -168.75, 3, false},
        {"its own picture once drawn", -168.75, 3, true},
        {"a jump past the picture's margin: the picture and, past it, the frame itself", -78.75, 3, false},
        {"zoomed in: the last picture stands in until this zoom's comes", -168.75, 4, false, true},
        {"zoomed in: its own picture once drawn", -168.75, 4, true},
        {"zoomed out past two steps: drawn in the frame until the picture comes", 0, 1.5, false},
        {"zoomed out to repeated worlds", 0, 0.5, true},
    };
    QList<QImage> expected;
    view->setLayerStack({layer});
    for (const CachedLayerStep &step : steps) {
        controller.move({0, step.viewLon}, step.zoom);
        expected << render();
    }
    MapVectorLayer fewer = layer;
    fewer.polygons.removeFirst();
    view->setLayerStack({fewer});
    const QImage fewerExpected = render();
    controller.move({0, steps[0].viewLon}, steps[0].zoom);
    view->setLayerStack({layer}, {0});
    for (int i = 0; i < int(std::size(steps)); ++i) {
        SCOPED_TRACE(steps[i].name);
        controller.move({0, steps[i].viewLon}, steps[i].zoom);
        if (steps[i].waitForPicture)
            ASSERT_TRUE(spinUntil([&] { return !view->layerPicturesPending(); }));
        const QImage shown = render();
        if (steps[i].standIn) {
            // Only a frame that the new zoom's picture reached in none of its
            // bands is the stand-in alone; a fast worker may beat the frame.
            if (view->layerPicturesPending())
                EXPECT_GT(differingPixels(expected[i], shown), 0) << "a scaled picture is softer than a drawn one";
            EXPECT_LT(differingPixelsSoftened(expected[i], shown), shown.width() * shown.height() / 200);
        } else {
            EXPECT_EQ(differingPixels(expected[i], shown), 0);
        }
    }
    // New contents replace the last picture once theirs is drawn.
    view->setLayerStack({fewer}, {0});
    ASSERT_TRUE(spinUntil([&] { return !view->layerPicturesPending(); }));
    EXPECT_EQ(differingPixels(fewerExpected, render()), 0);

    // A picture of the map at twice the screen's pixel ratio is drawn as
    // sharp as the frame draws it, not from the screen's picture scaled up.
    const auto renderAt2 = [&] {
        QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        view->render(&image);
        return image;
    };
    const QImage sharp = renderAt2();
    view->setLayerStack({fewer});
    EXPECT_EQ(differingPixels(renderAt2(), sharp), 0);
}

TEST_F(SlippyMapViewRepaints, AnEmptyLayerHasNoPictureAndANewPictureIsDrawnOverTheOneBeforeTheLast)
{
    QTemporaryDir cache;
    MapController controller;
    auto options = std::make_shared<MapOptions>();
    options->initialZoom = 3;
    SlippyMapView view(&controller, nullptr, cache.path());
    view.setOptions(options);
    view.resize(800, 600);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    const auto drawn = [&](QList<MapVectorLayer> stack) {
        view.setLayerStack(std::move(stack), {0, 1});
        return spinUntil([&] { return !view.layerPicturesPending(); });
    };
    ASSERT_TRUE(drawn({MapVectorLayer{}, lineAt(0)}));
    EXPECT_TRUE(view.layerPicture(0).isNull());
    ASSERT_FALSE(view.layerPicture(1).isNull());
    const uchar *first = view.layerPicture(1).constBits();
    ASSERT_TRUE(drawn({MapVectorLayer{}, lineAt(5)}));
    const uchar *second = view.layerPicture(1).constBits();
    EXPECT_NE(second, first);
    // Two pictures take turns: no block is allocated for a third.
    ASSERT_TRUE(drawn({MapVectorLayer{}, lineAt(10)}));
    EXPECT_EQ(view.layerPicture(1).constBits(), first);
    ASSERT_TRUE(drawn({MapVectorLayer{}, lineAt(15)}));
    EXPECT_EQ(view.layerPicture(1).constBits(), second);
    // Emptied, a layer lets its picture go.
    ASSERT_TRUE(drawn({MapVectorLayer{}, MapVectorLayer{}}));
    EXPECT_TRUE(view.layerPicture(1).isNull());
}


// A see-through disc on whole pixels that counts how often it is drawn.
MapMarker countedDisc(LatLng at, QColor colour, std::shared_ptr<std::atomic<int>> draws)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(60, 60);
    m.look = QStringLiteral("disc %1").arg(colour.name(QColor::HexArgb));
    m.pixelSnap = QPointF(0, 0);
    m.paint = [colour, draws](QPainter &p, const QRectF &box) {
        ++*draws;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour.darker(), 1.5));
        p.setBrush(colour);
        p.drawEllipse(QRectF(std::round(box.x()), std::round(box.y()), box.width(), box.height()).adjusted(2, 2, -2, -2));
    };
    return m;
}

TEST_F(SlippyMapViewRepaints, APictureDrawnOverTheSpareAtTheSameCameraRedrawsOnlyWhatMovedAndLooksAsAFreshOne)
{
    QTemporaryDir cache;
    MapController controller;
    auto options = std::make_shared<MapOptions>();
    options->initialZoom = 3;
    const auto makeView = [&](MapController &c) {
        auto view = std::make_unique<SlippyMapView>(&c, nullptr, cache.path());
        view->setOptions(options);
        view->resize(800, 600);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        return view;
    };
    auto view = makeView(controller);
    std::vector<std::shared_ptr<std::atomic<int>>> draws;
    const QColor colours[] = {QColor(255, 0, 0, 90), QColor(0, 160, 0, 90), QColor(0, 0, 255, 90), QColor(200, 0, 200, 90)};
    for (int i = 0; i < 4; ++i)
        draws.push_back(std::make_shared<std::atomic<int>>(0));
    // Discs 0 and 1 overlap; disc 3 sits far off.
    const auto layer = [&](double lon0, double lat2) {
        MapVectorLayer out;
        out.sprites = {countedDisc({0, lon0}, colours[0], draws[0]), countedDisc({2, 4}, colours[1], draws[1]),
                       countedDisc({lat2, -40}, colours[2], draws[2]), countedDisc({-20, 50}, colours[3], draws[3])};
        out.polygons = {MapPolygon{{{30, 30}, {30, 60}, {45, 45}}, QColor(255, 200, 0, 120), QColor(0, 0, 0), 1.0}};
        return out;
    };
    struct Step {
        const char *name;
        double lon0, lat2;
        QList<int> redrawn; // the discs drawn again over the spare
    };
    const Step steps[] = {
        {"first, drawn whole", 0, 10, {0, 1, 2, 3}},
        {"nothing moved", 0, 10, {}},
        {"disc 0 moved: it and the disc it overlaps", 3, 10, {0, 1}},
        {"disc 2 moved", 3, 14, {2}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // A picture of other contents comes between, so this step's picture
        // is drawn over the last step's (the spare).
        view->setLayerStack({layer(step.lon0, step.lat2 + 5)}, {0});
        ASSERT_TRUE(spinUntil([&] { return !view->layerPicturesPending(); }));
        for (auto &d : draws)
            *d = 0;
        view->setLayerStack({layer(step.lon0, step.lat2)}, {0});
        ASSERT_TRUE(spinUntil([&] { return !view->layerPicturesPending(); }));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(*draws[i] > 0, step.redrawn.contains(i)) << "disc " << i;
        MapController freshController;
        auto fresh = makeView(freshController);
        fresh->setLayerStack({layer(step.lon0, step.lat2)}, {0});
        ASSERT_TRUE(spinUntil([&] { return !fresh->layerPicturesPending(); }));
        const QImage a = view->layerPicture(0), b = fresh->layerPicture(0);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
    }
}

} // namespace
