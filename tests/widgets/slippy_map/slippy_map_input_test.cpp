/*
 * Drives a SlippyMapView through the fixture with synthetic mouse, wheel, native-gesture, touch
 * and key input. It checks the camera each gesture leaves behind, the MapEvent kinds and sources
 * reported, and the taps and long presses recorded. Several tests wait past the double-click
 * interval before checking, so that the checks see whatever the view reports once no second click
 * can follow. The key test builds its own window instead of using the fixture, so that focus can
 * move between the map and a line edit.
 */
#include "support/slippy_map_view_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

TEST_F(SlippyMapViewTest, ADragPansWithStartMovesAndEndAndNoFling)
{
    // Ten moves of 10 pixels each drag the map 100 pixels left while the left button is held.
    mouse(QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton);
    for (int x = 390; x >= 300; x -= 10)
        mouse(QEvent::MouseMove, {double(x), 300}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    EXPECT_EQ(events.last().source, MapEventSource::dragEnd);
    // 100 pixels at zoom 3 (2048 pixels round the world).
    EXPECT_NEAR(controller.camera().center.longitude, 100.0 / 2048.0 * 360.0, 1e-9);
    const LatLng after = controller.camera().center;
    // The view is left idle after the release; an unchanged centre shows there was no fling, and
    // the empty lists show the release was neither a tap nor a long press.
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(controller.camera().center, after);
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_TRUE(longPresses.isEmpty());
}

TEST_F(SlippyMapViewTest, TheWheelZoomsAroundTheCursorWithinTheLimitsAndEndsWhenItRests)
{
    const LatLng under = controller.camera().toLatLng({600, 200});
    // One notch of 120 raises the zoom by half a step, from 3 to 3.5, and the place under the
    // cursor stays under it.
    wheel({600, 200}, 120);
    EXPECT_DOUBLE_EQ(controller.camera().zoom, 3.5);
    EXPECT_EQ(events.last().kind, MapEventKind::scrollWheelZoom);
    const LatLng still = controller.camera().toLatLng({600, 200});
    EXPECT_NEAR(still.latitude, under.latitude, 1e-9);
    EXPECT_NEAR(still.longitude, under.longitude, 1e-9);
    // The wheel zoom ends with moveEnd only after the wheel has rested for wheelSettleMs.
    spin(SlippyMapView::wheelSettleMs + 150);
    EXPECT_EQ(events.last().kind, MapEventKind::moveEnd);
    EXPECT_EQ(events.last().source, MapEventSource::scrollWheel);

    // Forty half steps up from 3.5 would reach 23.5 and are held at 15. Sixty half steps down from
    // 15 would pass below zero and are held at 0.5.
    for (int i = 0; i < 40; ++i)
        wheel({400, 300}, 120);
    EXPECT_EQ(controller.camera().zoom, 15);
    for (int i = 0; i < 60; ++i)
        wheel({400, 300}, -120);
    EXPECT_EQ(controller.camera().zoom, 0.5);
}

TEST_F(SlippyMapViewTest, ADoubleClickZoomsInOneStepWithoutATap)
{
    // Press, release, double-click event and release is the sequence Qt delivers for a double
    // click. It zooms in one whole step, to 4, and reports no tap.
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
    // Held still past longPressMs, the press becomes a long press at its own position.
    spin(SlippyMapView::longPressMs + 150);
    mouse(QEvent::MouseButtonRelease, {500, 250}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    ASSERT_EQ(longPresses.size(), 1);
    EXPECT_NEAR(longPresses[0].longitude, at.longitude, 1e-9);
    EXPECT_TRUE(taps.isEmpty()) << "the release after a long press is no tap";

    // A right click counts as a long press straight away, with no wait.
    mouse(QEvent::MouseButtonPress, {200, 100}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(longPresses.size(), 2);
    EXPECT_NEAR(longPresses[1].latitude, controller.camera().toLatLng({200, 100}).latitude, 1e-9);

    mouse(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_NEAR(taps[0].longitude, controller.camera().toLatLng({300, 300}).longitude, 1e-9);
    // events is never cleared in this test, so this shows that none of the three gestures sent a
    // camera event.
    EXPECT_TRUE(events.isEmpty()) << "taps and long presses do not move the camera";
}

TEST_F(SlippyMapViewTest, TheTopMarkerUnderATapTakesIt)
{
    QStringList hit;
    // Each marker is a 30 by 30 box that paints nothing and records its name when tapped.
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
    // Of the two markers at the same point, only "above", the later one in the list, takes the
    // tap. Neither "below" nor the map's own tap handler receives it.
    EXPECT_EQ(hit, QStringList{QStringLiteral("above")});
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(SlippyMapViewTest, APinchZoomsAndEndsAsAMoveButDoesNotRotate)
{
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 1.0); // twice the scale: one zoom step
    gesture(Qt::RotateNativeGesture, 45);
    gesture(Qt::EndNativeGesture, 0);
    // The rotate step leaves the zoom at 4 and adds no events of its own.
    EXPECT_NEAR(controller.camera().zoom, 4, 1e-9);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    EXPECT_EQ(events.last().source, MapEventSource::pinch);
}

QPointingDevice *touchscreen()
{
    // The device is created on the first call and kept for the rest of the run, so every touch
    // test uses the same one.
    static QPointingDevice *device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

TEST_F(SlippyMapViewTest, ADoubleClickHeldAndDraggedZoomsAroundThePlaceTappedDownInUpOut)
{
    // The moves below carry the left button as held after doubleClickAt and end with its release.
    const LatLng under = controller.camera().toLatLng({500, 200});
    doubleClickAt({500, 200});
    for (int y = 210; y <= 300; y += 10)
        mouse(QEvent::MouseMove, {500.0, double(y)}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 300}, Qt::LeftButton, Qt::NoButton);
    // Dragging 100 pixels down zooms in by 100 / doubleTapDragPxPerZoom, while the point first
    // pressed stays fixed on screen.
    EXPECT_NEAR(controller.camera().zoom, 3 + 100 / SlippyMapView::doubleTapDragPxPerZoom, 1e-9);
    const LatLng still = controller.camera().toLatLng({500, 200});
    EXPECT_NEAR(still.latitude, under.latitude, 1e-9);
    EXPECT_NEAR(still.longitude, under.longitude, 1e-9);
    EXPECT_EQ(kinds(), (QList<MapEventKind>{MapEventKind::moveStart, MapEventKind::move, MapEventKind::moveEnd}));
    for (const MapEvent &e : events)
        EXPECT_EQ(e.source, MapEventSource::doubleTapHold);

    events.clear();
    // This drag goes 150 pixels up and zooms out.
    doubleClickAt({500, 200});
    for (int y = 190; y >= 50; y -= 10)
        mouse(QEvent::MouseMove, {500.0, double(y)}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 50}, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(controller.camera().zoom, 4 - 150 / SlippyMapView::doubleTapDragPxPerZoom, 1e-9);
    // Far enough down it stops at the limit.
    doubleClickAt({500, 200});
    // A single move of 1800 pixels down would overshoot, so the zoom holds at 15.
    mouse(QEvent::MouseMove, {500, 2000}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 2000}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(controller.camera().zoom, 15);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(taps.isEmpty());

    // Without the gesture the held drag does nothing at all.
    auto still2 = std::make_shared<MapOptions>(*options);
    // The copy keeps the fixture's options and clears only the doubleTapDragZoom bit.
    still2->gestures &= ~unsigned(MapGesture::doubleTapDragZoom);
    view->setOptions(still2);
    events.clear();
    doubleClickAt({500, 200});
    mouse(QEvent::MouseMove, {500, 300}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {500, 300}, Qt::LeftButton, Qt::NoButton);
    spin(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(controller.camera().zoom, 3);
    // Neither camera events nor taps follow.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(SlippyMapViewTest, TwoFingersOnATouchscreenZoomByTheirSpreadAndPanByTheirMidpointButNeverRotate)
{
    QPointingDevice *screen = touchscreen();
    const LatLng underMid = controller.camera().toLatLng({400, 300});
    // Finger 0 is reported stationary while finger 1 presses, so both fingers are down for the
    // moves that follow.
    QTest::touchEvent(view.get(), screen).press(0, {300, 300});
    QTest::touchEvent(view.get(), screen).stationary(0).press(1, {500, 300});
    // Twice the spread: one zoom step, the place between the fingers stays put.
    QTest::touchEvent(view.get(), screen).move(0, {250, 300}).move(1, {550, 300});
    // The spread has grown from 200 to 400 pixels over two moves, and the midpoint stays at 400.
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
    // Finger 1 lifts while finger 0 stays, and the later 200-pixel move of finger 0 must not pan
    // the map.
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
    // The same 100-pixel leftward drag as the mouse test, made with one finger, gives the same
    // pan.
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
    // taps still holds only the single tap from before.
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
    // Each case gives the pixel offset of the centre at zoom 3 and the change in zoom. Ctrl+plus
    // and a plain letter must do nothing.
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
    // Only drag and wheel zoom are switched on, yet the keys still pan and zoom.
    options->gestures = unsigned(MapGesture::drag) | unsigned(MapGesture::scrollWheelZoom);
    options->onMapEvent = [&](const MapEvent &e) { events << e; };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    // The view takes the controller, the window as parent, and the temporary directory's path.
    auto *map = new SlippyMapView(&controller, &window, cache.path());
    layout->addWidget(edit);
    layout->addWidget(map, 1);
    map->setOptions(options);
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    // Key clicks go to the focus widget of the active window, so the window has to be active
    // before any key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from {10, 20} at zoom 3 and measures the pan in projected pixels at
        // zoom 3, so the result compares directly with keyPanPx.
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
            // A key that moves the map reports exactly two events, the second a moveEnd from the
            // keyboard.
            ASSERT_EQ(events.size(), 2);
            EXPECT_EQ(events[1].kind, MapEventKind::moveEnd);
            EXPECT_EQ(events[1].source, MapEventSource::keyboard);
        }
    }
    // The zoom keys stop at the limits.
    map->setFocus();
    // From zoom 3, twenty steps up would reach 23 and stop at 15. Twenty minus presses from 15
    // stop at 0.5.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window.windowHandle(), Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(controller.camera().zoom, 15);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(window.windowHandle(), Qt::Key_Minus);
    EXPECT_EQ(controller.camera().zoom, 0.5);
}

} // namespace
