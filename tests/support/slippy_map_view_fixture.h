/*
 * Provides two fixtures for the map view's tests. The base fixture turns the event loop for a set
 * time or until a condition holds. The derived fixture builds a fresh SlippyMapView over a
 * temporary cache and records each tap, long press, map event and ready call into lists. It also
 * sends the view synthetic mouse, wheel and native gesture events, which tests then check against
 * those lists.
 */
#pragma once

// What the map view's tests share: the loop turned until a condition holds,
// and a view of 800 x 600 that allows every gesture and records what it tells.

#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/map_layers.h"
#include "platform/slippy_map/map_options.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

// Class members, so the tests of each part of the view see them without a
// name of their own that another test file of a unity batch could take.
class SlippyMapViewLoop : public ::testing::Test {
protected:
    template <typename Pred>
    static bool spinUntil(Pred done, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        // Each turn handles events for up to 10 ms. done() is asked once more after the loop, so a
        // success right at the deadline still counts.
        while (!done() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    static void spin(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // One yellow line along a parallel.
    static MapVectorLayer lineAt(double lat)
    {
        return MapVectorLayer{{}, {MapPolyline{{{lat, -30}, {lat, 30}}, QColor(255, 255, 0), 2.0, true}}, {}};
    }
};

// Views of their own, for what repaints and when.
class SlippyMapViewRepaints : public SlippyMapViewLoop {};

class SlippyMapViewTest : public SlippyMapViewLoop {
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
        // cache and controller are declared before view, so they are destroyed after it and
        // outlive it.
        view = std::make_unique<SlippyMapView>(&controller, nullptr, cache.path());
        view->setOptions(options);
        view->resize(800, 600);
        // The view is shown but kept off the screen, so it takes its 800 x 600 size and paints
        // without a window appearing.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        // Lets start-up work run, then clears the events it caused so each test sees only those
        // from its own input; ready keeps its count.
        spin(20);
        events.clear();
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
        // sendEvent delivers the event at once; the extra turn of the loop runs what the view
        // queued in reaction.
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
        // Unlike mouse() and wheel(), this does not turn the loop afterwards; the test has to spin
        // itself.
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, view->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(view.get(), &e);
    }
    void doubleClickAt(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        // Sends press, release and then the double-click event, with no second release.
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    }
    QList<MapEventKind> kinds() const
    {
        QList<MapEventKind> out;
        // Consecutive repeats collapse into one: kinds A, A, B, A give A, B, A.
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
