#include "widgets/slippy_map/slippy_map_view.h"

#include "platform/slippy_map/tile_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QPaintEvent>
#include <QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cmath>

namespace {

template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class SlippyMapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto o = std::make_shared<MapOptions>();
        o->initialCenter = {0, 0};
        o->initialZoom = 3;
        o->minZoom = 0.5;
        o->maxZoom = 15;
        o->gestures = unsigned(MapGesture::drag) | unsigned(MapGesture::pinchZoom) | unsigned(MapGesture::pinchMove)
                      | unsigned(MapGesture::doubleTapZoom) | unsigned(MapGesture::doubleTapDragZoom)
                      | unsigned(MapGesture::scrollWheelZoom);
        o->onTap = [this](const LatLng &p) { taps << p; };
        o->onLongPress = [this](const LatLng &p) { longPresses << p; };
        o->onMapEvent = [this](const MapEvent &e) { events << e; };
        o->onMapReady = [this] { ++ready; };
        options = o;
        view = std::make_unique<SlippyMapView>(&controller, nullptr, cache.path());
        view->setOptions(options);
        view->resize(800, 600);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        spin(20);
        events.clear();
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
        QCoreApplication::processEvents();
    }
    void wheel(QPointF at, int delta)
    {
        QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
        QCoreApplication::processEvents();
    }
    void gesture(Qt::NativeGestureType type, double value, QPointF at = QPointF(400, 300))
    {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, view->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(view.get(), &e);
    }
    void doubleClickAt(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    }
    QList<MapEventKind> kinds() const
    {
        QList<MapEventKind> out;
        for (const auto &e : events)
            if (out.isEmpty() || out.last() != e.kind)
                out << e.kind;
        return out;
    }

    QTemporaryDir cache;
    MapController controller;
    std::shared_ptr<MapOptions> options;
    std::unique_ptr<SlippyMapView> view;
    QList<LatLng> taps;
    QList<LatLng> longPresses;
    QList<MapEvent> events;
    int ready = 0;
};

TEST_F(SlippyMapViewTest, TellsOnceThatItIsReadyWithTheFirstCameraOfItsOptions)
{
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(controller.isReady());
    EXPECT_EQ(controller.camera().zoom, 3);
    EXPECT_EQ(controller.camera().viewport, QSizeF(800, 600));
    // The same options object again leaves a moved camera alone.
    controller.move({10, 10}, 5);
    view->setOptions(options);
    EXPECT_EQ(controller.camera().zoom, 5);
}

TEST_F(SlippyMapViewTest, ADragPansWithStartMovesAndEndAndNoFling)
{
    mouse(QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton);
    for (int x = 390; x >= 300; x -= 10)
        mouse(QEvent::MouseMove, {double(x), 300}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    EXPECT_EQ(events.last().source, MapEventSource::dragEnd);
    // 100 pixels at zoom 3 (2048 pixels round the world).
    EXPECT_NEAR(controller.camera().center.longitude, 100.0 / 2048.0 * 360.0, 1e-9);
    const LatLng after = controller.camera().center;
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(controller.camera().center, after);
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_TRUE(longPresses.isEmpty());
}

TEST_F(SlippyMapViewTest, TheWheelZoomsAroundTheCursorWithinTheLimitsAndEndsWhenItRests)
{
    const LatLng under = controller.camera().toLatLng({600, 200});
    wheel({600, 200}, 120);
    EXPECT_DOUBLE_EQ(controller.camera().zoom, 3.5);
    EXPECT_EQ(events.last().kind, MapEventKind::scrollWheelZoom);
    const LatLng still = controller.camera().toLatLng({600, 200});
    EXPECT_NEAR(still.latitude, under.latitude, 1e-9);
    EXPECT_NEAR(still.longitude, under.longitude, 1e-9);
    spin(SlippyMapView::wheelSettleMs + 150);
    EXPECT_EQ(events.last().kind, MapEventKind::moveEnd);
    EXPECT_EQ(events.last().source, MapEventSource::scrollWheel);

    for (int i = 0; i < 40; ++i)
        wheel({400, 300}, 120);
    EXPECT_EQ(controller.camera().zoom, 15);
    for (int i = 0; i < 60; ++i)
        wheel({400, 300}, -120);
    EXPECT_EQ(controller.camera().zoom, 0.5);
}

TEST_F(SlippyMapViewTest, ADoubleClickZoomsInOneStepWithoutATap)
{
    mouse(QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {400, 300}, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, {400, 300}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {400, 300}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(controller.camera().zoom, 4);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::doubleTapZoomStart, MapEventKind::move, MapEventKind::doubleTapZoomEnd}));
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(SlippyMapViewTest, HoldingStillOrARightClickIsALongPressAndAClickIsATap)
{
    const LatLng at = controller.camera().toLatLng({500, 250});
    mouse(QEvent::MouseButtonPress, {500, 250}, Qt::LeftButton, Qt::LeftButton);
    spin(SlippyMapView::longPressMs + 150);
    mouse(QEvent::MouseButtonRelease, {500, 250}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    ASSERT_EQ(longPresses.size(), 1);
    EXPECT_NEAR(longPresses[0].longitude, at.longitude, 1e-9);
    EXPECT_TRUE(taps.isEmpty()) << "the release after a long press is no tap";

    mouse(QEvent::MouseButtonPress, {200, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(longPresses.size(), 2);
    EXPECT_NEAR(longPresses[1].latitude, controller.camera().toLatLng({200, 100}).latitude, 1e-9);

    mouse(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_NEAR(taps[0].longitude, controller.camera().toLatLng({300, 300}).longitude, 1e-9);
    EXPECT_TRUE(events.isEmpty()) << "taps and long presses do not move the camera";
}

TEST_F(SlippyMapViewTest, TheTopMarkerUnderATapTakesIt)
{
    QStringList hit;
    auto marker = [&](const char *name, LatLng at) {
        MapMarker m;
        m.point = at;
        m.size = QSizeF(30, 30);
        m.paint = [](QPainter &, const QRectF &) {};
        m.onTap = [&hit, name] { hit << QString::fromLatin1(name); };
        return m;
    };
    view->setMarkers({marker("below", {0, 0}), marker("above", {0, 0}), marker("elsewhere", {20, 20})});
    mouse(QEvent::MouseButtonPress, {405, 305}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {405, 305}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(hit, QStringList{QStringLiteral("above")});
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(SlippyMapViewTest, APinchZoomsAndEndsAsAMoveButDoesNotRotate)
{
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 1.0); // twice the scale: one zoom step
    gesture(Qt::RotateNativeGesture, 45);
    gesture(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(controller.camera().zoom, 4, 1e-9);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    EXPECT_EQ(events.last().source, MapEventSource::pinch);
}

QPointingDevice *touchscreen()
{
    static QPointingDevice *device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

TEST_F(SlippyMapViewTest, ADoubleClickHeldAndDraggedZoomsAroundThePlaceTappedDownInUpOut)
{
    const LatLng under = controller.camera().toLatLng({500, 200});
    doubleClickAt({500, 200});
    for (int y = 210; y <= 300; y += 10)
        mouse(QEvent::MouseMove, {500.0, double(y)}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 300}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(controller.camera().zoom, 3 + 100 / SlippyMapView::doubleTapDragPxPerZoom, 1e-9);
    const LatLng still = controller.camera().toLatLng({500, 200});
    EXPECT_NEAR(still.latitude, under.latitude, 1e-9);
    EXPECT_NEAR(still.longitude, under.longitude, 1e-9);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    for (const MapEvent &e : events)
        EXPECT_EQ(e.source, MapEventSource::doubleTapHold);

    events.clear();
    doubleClickAt({500, 200});
    for (int y = 190; y >= 50; y -= 10)
        mouse(QEvent::MouseMove, {500.0, double(y)}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(controller.camera().zoom, 4 - 150 / SlippyMapView::doubleTapDragPxPerZoom, 1e-9);
    // Far enough down it stops at the limit.
    doubleClickAt({500, 200});
    mouse(QEvent::MouseMove, {500, 2000}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 2000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(controller.camera().zoom, 15);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(taps.isEmpty());

    // Without the gesture the held drag does nothing at all.
    auto still2 = std::make_shared<MapOptions>(*options);
    still2->gestures &= ~unsigned(MapGesture::doubleTapDragZoom);
    view->setOptions(still2);
    events.clear();
    doubleClickAt({500, 200});
    mouse(QEvent::MouseMove, {500, 300}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 300}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(controller.camera().zoom, 3);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(SlippyMapViewTest, TwoFingersOnATouchscreenZoomByTheirSpreadAndPanByTheirMidpointButNeverRotate)
{
    QPointingDevice *screen = touchscreen();
    const LatLng underMid = controller.camera().toLatLng({400, 300});
    QTest::touchEvent(view.get(), screen).press(0, {300, 300});
    QTest::touchEvent(view.get(), screen).stationary(0).press(1, {500, 300});
    // Twice the spread: one zoom step, the place between the fingers stays put.
    QTest::touchEvent(view.get(), screen).move(0, {250, 300}).move(1, {550, 300});
    QTest::touchEvent(view.get(), screen).move(0, {200, 300}).move(1, {600, 300});
    EXPECT_NEAR(controller.camera().zoom, 4, 1e-9);
    LatLng atMid = controller.camera().toLatLng({400, 300});
    EXPECT_NEAR(atMid.longitude, underMid.longitude, 1e-9);
    EXPECT_NEAR(atMid.latitude, underMid.latitude, 1e-9);
    // Turning the fingers a quarter round at the same spread leaves the zoom.
    QTest::touchEvent(view.get(), screen).move(0, {400, 100}).move(1, {400, 500});
    EXPECT_NEAR(controller.camera().zoom, 4, 1e-9);
    // Both fingers 100 pixels right: the map follows them.
    QTest::touchEvent(view.get(), screen).move(0, {500, 100}).move(1, {500, 500});
    atMid = controller.camera().toLatLng({500, 300});
    EXPECT_NEAR(atMid.longitude, underMid.longitude, 1e-9);
    // The finger left on the glass after the other lifts does not drag.
    const LatLng centre = controller.camera().center;
    QTest::touchEvent(view.get(), screen).release(1, {500, 500}).stationary(0);
    QTest::touchEvent(view.get(), screen).move(0, {300, 100});
    QTest::touchEvent(view.get(), screen).release(0, {300, 100});
    EXPECT_EQ(controller.camera().center, centre);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    for (const MapEvent &e : events)
        EXPECT_EQ(e.source, MapEventSource::pinch);

    // Spreading far past the limit stops at 15, pinching together at 0.5.
    controller.move({0, 0}, 14.5);
    QTest::touchEvent(view.get(), screen).press(0, {390, 300}).press(1, {410, 300});
    QTest::touchEvent(view.get(), screen).move(0, {0, 300}).move(1, {800, 300});
    QTest::touchEvent(view.get(), screen).release(0, {0, 300}).release(1, {800, 300});
    EXPECT_EQ(controller.camera().zoom, 15);
    controller.move({0, 0}, 1);
    QTest::touchEvent(view.get(), screen).press(0, {0, 300}).press(1, {800, 300});
    QTest::touchEvent(view.get(), screen).move(0, {399, 300}).move(1, {401, 300});
    QTest::touchEvent(view.get(), screen).release(0, {399, 300}).release(1, {401, 300});
    EXPECT_EQ(controller.camera().zoom, 0.5);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_TRUE(longPresses.isEmpty());
}

TEST_F(SlippyMapViewTest, OneFingerOnATouchscreenDragsTapsAndDoubleTaps)
{
    QPointingDevice *screen = touchscreen();
    QTest::touchEvent(view.get(), screen).press(0, {400, 300});
    for (int x = 390; x >= 300; x -= 10)
        QTest::touchEvent(view.get(), screen).move(0, {x, 300});
    QTest::touchEvent(view.get(), screen).release(0, {300, 300});
    EXPECT_NEAR(controller.camera().center.longitude, 100.0 / 2048.0 * 360.0, 1e-9);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));

    events.clear();
    const LatLng at = controller.camera().toLatLng({200, 150});
    QTest::touchEvent(view.get(), screen).press(0, {200, 150});
    QTest::touchEvent(view.get(), screen).release(0, {200, 150});
    spin(QApplication::doubleClickInterval() + 100);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_NEAR(taps[0].longitude, at.longitude, 1e-9);

    // Two taps close together zoom in once and tap nothing.
    QTest::touchEvent(view.get(), screen).press(0, {200, 150});
    QTest::touchEvent(view.get(), screen).release(0, {200, 150});
    QTest::touchEvent(view.get(), screen).press(0, {210, 155});
    QTest::touchEvent(view.get(), screen).release(0, {210, 155});
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(controller.camera().zoom, 4);
    EXPECT_EQ(taps.size(), 1);
    EXPECT_TRUE(std::any_of(events.cbegin(), events.cend(), [](const MapEvent &e) {
        return e.kind == MapEventKind::doubleTapZoomEnd && e.source == MapEventSource::doubleTap;
    }));
}

struct KeyCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QPointF panPx; // how far the centre moves, in pixels of the view
    double zoomStep;
};

TEST(SlippyMapViewKeys, ArrowsPanAndPlusMinusZoomOnlyWhileTheMapHasTheFocus)
{
    const KeyCase cases[] = {
        {"right", Qt::Key_Right, Qt::NoModifier, {SlippyMapView::keyPanPx, 0}, 0},
        {"left", Qt::Key_Left, Qt::NoModifier, {-SlippyMapView::keyPanPx, 0}, 0},
        {"up", Qt::Key_Up, Qt::NoModifier, {0, -SlippyMapView::keyPanPx}, 0},
        {"down", Qt::Key_Down, Qt::NoModifier, {0, SlippyMapView::keyPanPx}, 0},
        {"plus with shift", Qt::Key_Plus, Qt::ShiftModifier, {}, 1},
        {"equals, the unshifted plus", Qt::Key_Equal, Qt::NoModifier, {}, 1},
        {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, {}, 1},
        {"minus", Qt::Key_Minus, Qt::NoModifier, {}, -1},
        {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, {}, -1},
        {"control plus is a shortcut of the window", Qt::Key_Plus, Qt::ControlModifier, {}, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, {}, 0},
    };
    QTemporaryDir cache;
    MapController controller;
    QList<MapEvent> events;
    auto options = std::make_shared<MapOptions>();
    options->initialZoom = 3;
    options->gestures = unsigned(MapGesture::drag) | unsigned(MapGesture::scrollWheelZoom);
    options->onMapEvent = [&](const MapEvent &e) { events << e; };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *map = new SlippyMapView(&controller, &window, cache.path());
    layout->addWidget(edit);
    layout->addWidget(map, 1);
    map->setOptions(options);
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        controller.move({10, 20}, 3);
        const QPointF before = web_mercator::project(controller.camera().center, 3);
        // Keys typed into another field leave the map alone.
        edit->setFocus();
        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(controller.camera().center, (LatLng{10, 20}));
        EXPECT_EQ(controller.camera().zoom, 3);

        map->setFocus();
        events.clear();
        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        const QPointF moved = web_mercator::project(controller.camera().center, 3) - before;
        EXPECT_NEAR(moved.x(), c.panPx.x(), 1e-6);
        EXPECT_NEAR(moved.y(), c.panPx.y(), 1e-6);
        EXPECT_DOUBLE_EQ(controller.camera().zoom, 3 + c.zoomStep);
        if (c.panPx.isNull() && c.zoomStep == 0) {
            EXPECT_TRUE(events.isEmpty());
        } else {
            ASSERT_EQ(events.size(), 2);
            EXPECT_EQ(events[1].kind, MapEventKind::moveEnd);
            EXPECT_EQ(events[1].source, MapEventSource::keyboard);
        }
    }
    // The zoom keys stop at the limits.
    map->setFocus();
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window.windowHandle(), Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(controller.camera().zoom, 15);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window.windowHandle(), Qt::Key_Minus);
    EXPECT_EQ(controller.camera().zoom, 0.5);
}

QImage solidPng(const QString &path, QColor colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
    return image;
}

TEST_F(SlippyMapViewTest, ATileThatArrivesFadesInOverWhatStoodInForItWithinATenthOfASecond)
{
    qint64 now = 1000;
    view->setFadeClock([&now] { return now; });
    // Zoom 2 is green, zoom 3 red; the view asks for whole rows, so write them all.
    QTemporaryDir tiles;
    for (int z : {2, 3})
        for (int x = 0; x < (1 << z); ++x)
            for (int y = 0; y < (1 << z); ++y)
                solidPng(QStringLiteral("%1/%2/%3/%4.png").arg(tiles.path()).arg(z).arg(x).arg(y),
                         z == 2 ? QColor(0, 255, 0) : QColor(255, 0, 0));
    TileLayerOptions layer;
    layer.urlTemplate = QStringLiteral("file://%1/{z}/{x}/{y}.png").arg(tiles.path());
    layer.userAgent = "test";
    auto loaded = [&] {
        for (const auto &t : controller.camera().tilesInView(layer.panBuffer))
            if (!view->tileLoader()->tile(t))
                return false;
        return true;
    };
    auto centre = [&] {
        QCoreApplication::processEvents();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        return image.pixelColor(410, 310);
    };
    controller.move({0, 0}, 2);
    view->setTileLayer(layer);
    ASSERT_TRUE(spinUntil(loaded));
    EXPECT_TRUE(view->tilesFading());
    now += layer.fadeInMs;
    EXPECT_FALSE(view->tilesFading());
    EXPECT_EQ(centre(), QColor(0, 255, 0));

    controller.move({0, 0}, 3);
    ASSERT_TRUE(spinUntil(loaded));
    EXPECT_EQ(centre(), QColor(0, 255, 0)) << "the coarser tile stands in at first";
    now += layer.fadeInMs / 2;
    const QColor half = centre();
    EXPECT_NEAR(half.red(), 128, 3);
    EXPECT_NEAR(half.green(), 128, 3);
    EXPECT_TRUE(view->tilesFading());
    now += layer.fadeInMs / 2;
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    EXPECT_FALSE(view->tilesFading());

    // Tiles still in memory show at once when the view comes back to them.
    controller.move({0, 0}, 2);
    controller.move({0, 0}, 3);
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    EXPECT_FALSE(view->tilesFading());
}

struct DateLineCase {
    const char *name;
    double footprintLon; // centre of a footprint 30 degrees wide, longitudes unwrapped
    double viewLon;
    double zoom;
};

TEST_F(SlippyMapViewTest, AFootprintOverTheDateLineShowsOnBothSidesOfItAtEveryZoom)
{
    const DateLineCase cases[] = {
        {"east of the line seen from the west side", 175, -175, 3},
        {"east of the line, closer in", 175, -175, 4},
        {"seen from right on the line", 175, 180, 6},
        {"west of the line, unwrapped below -180, seen from the east side", -175, 175, 3},
        {"the whole world repeated side by side", 175, 0, 0.5},
        {"repeated, seen from the far side", -175, -120, 0.5},
    };
    const QColor red(255, 0, 0);
    for (const DateLineCase &c : cases) {
        SCOPED_TRACE(c.name);
        MapPolygon footprint;
        for (int i = 0; i < 72; ++i) {
            const double t = i * 5.0 * M_PI / 180.0;
            footprint.points << LatLng{10 * std::sin(t), c.footprintLon + 15 * std::cos(t)};
        }
        footprint.fill = red;
        view->setPolygons({footprint});
        controller.move({0, c.viewLon}, c.zoom);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        const MapCamera &cam = controller.camera();
        const double world = web_mercator::worldSize(cam.zoom);
        // Every copy of a longitude that lies in the view.
        auto copies = [&](double lon) {
            QList<QPoint> out;
            const QPointF at = cam.toScreen({0, lon});
            for (int k = -4; k <= 4; ++k) {
                const QPoint p = (at + QPointF(k * world, 0)).toPoint();
                if (image.rect().contains(p))
                    out << p;
            }
            return out;
        };
        int inside = 0;
        for (double lon : {178.0, -178.0}) {
            for (const QPoint &p : copies(lon)) {
                EXPECT_EQ(image.pixelColor(p), red) << lon << " at " << p.x();
                ++inside;
            }
        }
        EXPECT_GE(inside, 2) << "both sides of the line are in the view";
        for (double lon : {c.footprintLon + 25, c.footprintLon - 25})
            for (const QPoint &p : copies(web_mercator::wrapLongitude(lon)))
                EXPECT_NE(image.pixelColor(p), red) << lon << " at " << p.x();
    }
}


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

// Counts the view's paints and the parts they covered.
class PaintCount : public QObject {
public:
    int paints = 0;
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

MapMarker namedSquare(LatLng at, const QString &look)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(20, 20);
    m.look = look;
    m.paint = [](QPainter &p, const QRectF &box) { p.fillRect(box, Qt::red); };
    return m;
}

MapVectorLayer lineAt(double lat)
{
    return MapVectorLayer{{}, {MapPolyline{{{lat, -30}, {lat, 30}}, QColor(255, 255, 0), 2.0, true}}, {}};
}

TEST(SlippyMapViewRepaints, OnlyAChangeRepaintsAndOnlyWhereItShowsOnceItsPicturesAreIn)
{
    // Shown for real (not kept off screen), so repaints arrive as paint events.
    QTemporaryDir cache;
    MapController controller;
    auto options = std::make_shared<MapOptions>();
    options->initialCenter = {0, 0};
    options->initialZoom = 3;
    SlippyMapView view(&controller, nullptr, cache.path());
    view.setOptions(options);
    view.resize(800, 600);
    view.show();
    const auto markers = [](double lonA) {
        return QList<MapMarker>{namedSquare({10, lonA}, QStringLiteral("a")), namedSquare({-10, -10}, QStringLiteral("b"))};
    };
    view.setMarkers(markers(10));
    view.setLayerStack({MapVectorLayer{}, lineAt(0)}, {1});
    ASSERT_TRUE(spinUntil([&] { return !view.layerPicturesPending(); }));
    spin(50);
    PaintCount count;
    view.installEventFilter(&count);

    // A tick that moved nothing sends the same layers again.
    view.setMarkers(markers(10));
    view.setLayerStack({MapVectorLayer{}, lineAt(0)}, {1});
    view.setPolylines({});
    spin(50);
    EXPECT_EQ(count.paints, 0);
    // Less than a pixel is no move for a picture placed on whole pixels.
    QList<MapMarker> snapped = markers(10);
    snapped[0].pixelSnap = QPointF(0, 0);
    view.setMarkers(snapped);
    spin(50);
    count.paints = 0;
    snapped[0].point.longitude += 0.01; // 0.06 px at zoom 3
    view.setMarkers(snapped);
    spin(50);
    EXPECT_EQ(count.paints, 0);

    // One marker moved: one repaint, round its old and new places.
    const QPointF before = controller.camera().toScreen({10, 10});
    const QPointF after = controller.camera().toScreen({10, 12});
    view.setMarkers(markers(12));
    spin(50);
    EXPECT_EQ(count.paints, 1);
    const QRect around = QRectF(before, after).normalized().adjusted(-40, -40, 40, 40).toAlignedRect();
    EXPECT_TRUE(around.contains(count.painted.boundingRect())) << count.painted.boundingRect().x();

    // A moved marker and a layer drawn off the UI thread change together: one repaint, once the picture is in.
    count.paints = 0;
    view.setLayerStack({MapVectorLayer{}, lineAt(5)}, {1});
    view.setMarkers(markers(14));
    ASSERT_TRUE(spinUntil([&] { return !view.layerPicturesPending(); }));
    spin(50);
    EXPECT_EQ(count.paints, 1);
}

TEST(SlippyMapViewRepaints, AnEmptyLayerHasNoPictureAndANewPictureIsDrawnOverTheOneBeforeTheLast)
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

TEST(SlippyMapViewRepaints, APictureDrawnOverTheSpareAtTheSameCameraRedrawsOnlyWhatMovedAndLooksAsAFreshOne)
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
