#include "widgets/slippy_map/slippy_map_view.h"

#include "platform/slippy_map/tile_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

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
                      | unsigned(MapGesture::doubleTapZoom) | unsigned(MapGesture::scrollWheelZoom);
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

TEST_F(SlippyMapViewTest, AFootprintOverTheDateLineShowsItsFarSide)
{
    controller.move({0, -175}, 4);
    MapPolygon footprint;
    // Unwrapped longitudes 170..200: its east part lies at -180..-160.
    footprint.points = {{-10, 170}, {10, 170}, {10, 200}, {-10, 200}};
    footprint.fill = QColor(255, 0, 0);
    view->setPolygons({footprint});
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&image);
    const QPointF farSide = controller.camera().toScreen({0, -170});
    const QPointF nearSide = controller.camera().toScreen({0, 175});
    const QPointF outside = controller.camera().toScreen({0, -150});
    EXPECT_EQ(image.pixelColor(farSide.toPoint()), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(nearSide.toPoint()), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(outside.toPoint()), QColor(255, 0, 0));
}

} // namespace
