// The view's input: mouse, wheel, keys, touchpad gestures and touchscreen
// touches, turned into taps, long presses and camera moves.
#include "widgets/slippy_map/slippy_map_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Turns mouse, wheel, key, touchpad-gesture and touchscreen input into taps, long presses and
// camera moves on the map controller. Mouse and single-finger touch share one pointer state
// machine (pointerPress, pointerMove, pointerRelease, pointerCancel) whose flags persist between
// events. A release that did not drag is not a tap at once: it starts m_tapTimer, and a press that
// comes before the timer runs out is taken as the second tap of a double-tap zoom or tap-drag
// zoom. Two fingers cancel that state and pinch around the place under their starting midpoint.
// Moves that span several events are bracketed by moveStart and moveEnd events; the wheel's end
// comes from m_wheelSettle.
void SlippyMapView::zoomAround(const QPointF &screen, double newZoom, MapEventSource source, MapEventKind kind)
{
    const MapCamera &cam = m_controller->camera();
    // Clamped first, so the anchor is projected at the zoom that is actually applied.
    const double z = std::clamp(newZoom, m_controller->minZoom(), m_controller->maxZoom());
    // Keep the point under the cursor where it is.
    const LatLng anchor = cam.toLatLng(screen);
    const QPointF anchorWorld = web_mercator::project(anchor, z);
    // The new centre is the anchor's world point minus the cursor's offset from the viewport
    // centre. With an 800x600 viewport and the cursor at (500,300), the offset is (100,0); an
    // anchor at world (2000,1000) gives centre (1900,1000), so the anchor stays at screen x 500.
    const QPointF centreWorld = anchorWorld - (screen - QPointF(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0));
    m_controller->move(web_mercator::unproject(centreWorld, z), z, source, kind);
}

void SlippyMapView::tapAt(const QPointF &screen)
{
    const MapCamera &cam = m_controller->camera();
    // The top marker under the point takes the tap.
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it) {
        // Markers without a tap handler are passed over, so they never hide one beneath them or
        // the map's own tap.
        if (!it->onTap)
            continue;
        const QPointF at = cam.toScreen(it->point);
        // The hit box is the marker's size centred on its screen point; markerBleedPx is not
        // added.
        const QRectF box(at.x() - it->size.width() / 2.0, at.y() - it->size.height() / 2.0, it->size.width(), it->size.height());
        if (box.contains(screen)) {
            it->onTap();
            return;
        }
    }
    // No marker took the tap, so the map's handler gets the geographic point.
    if (m_options && m_options->onTap)
        m_options->onTap(cam.toLatLng(screen));
}

void SlippyMapView::longPressAt(const QPointF &screen)
{
    if (m_options && m_options->onLongPress)
        m_options->onLongPress(m_controller->camera().toLatLng(screen));
}

void SlippyMapView::pointerPress(const QPointF &pos, bool secondTap)
{
    m_pressed = true;
    m_dragging = false;
    m_longPressed = false;
    m_tapDragZooming = false;
    m_secondTap = secondTap;
    m_pressPos = m_lastPos = pos;
    // A second tap stops the pending first tap, so it never fires as a single tap. It also starts
    // no long-press timer and records the zoom that the tap-drag is measured from.
    if (secondTap) {
        m_tapTimer.stop();
        m_tapDragStartZoom = m_controller->camera().zoom;
    } else {
        m_longPressTimer.start();
    }
}

void SlippyMapView::pointerMove(const QPointF &pos)
{
    // Once a long press has fired, further movement does nothing until the release.
    if (!m_pressed || m_longPressed)
        return;
    if (m_secondTap) {
        if (!m_tapDragZooming) {
            // Until the finger passes the drag distance, a second tap can still end as a plain
            // double tap.
            if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                return;
            if (!m_options || !m_options->allows(MapGesture::doubleTapDragZoom)) {
                // A second tap that wandered off is neither a zoom nor a drag.
                m_pressed = false;
                m_secondTap = false;
                return;
            }
            m_tapDragZooming = true;
            m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::doubleTapHold);
        }
        // Down zooms in, up zooms out, around the place that was tapped.
        zoomAround(m_pressPos, m_tapDragStartZoom + (pos.y() - m_pressPos.y()) / doubleTapDragPxPerZoom,
                   MapEventSource::doubleTapHold, MapEventKind::move);
        return;
    }
    if (!m_dragging) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        // With dragging off, the press stays undragged, so its release still counts as a tap.
        if (!m_options || !m_options->allows(MapGesture::drag))
            return;
        m_dragging = true;
        // A drag cancels both the long press and any pending tap, so neither fires afterwards.
        m_longPressTimer.stop();
        m_tapTimer.stop();
        m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::dragStart);
    }
    const MapCamera &cam = m_controller->camera();
    // The delta is taken from the last event, not the press. The centre moves against the pointer,
    // so the map follows it: 10 px right moves the centre 10 world px left.
    const QPointF delta = pos - m_lastPos;
    m_lastPos = pos;
    const QPointF centre = web_mercator::project(cam.center, cam.zoom) - delta;
    m_controller->move(web_mercator::unproject(centre, cam.zoom), cam.zoom, MapEventSource::onDrag);
}

void SlippyMapView::pointerRelease(const QPointF &pos)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    m_longPressTimer.stop();
    if (m_secondTap) {
        m_secondTap = false;
        if (m_tapDragZooming) {
            m_tapDragZooming = false;
            m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::doubleTapHold);
        } else if (m_options && m_options->allows(MapGesture::doubleTapZoom)) {
            m_controller->emitEvent(MapEventKind::doubleTapZoomStart, MapEventSource::doubleTap);
            // The zoom goes to the next whole level after rounding: 3.4 becomes 4 and 3.6 becomes
            // 5.
            zoomAround(m_pressPos, std::round(m_controller->camera().zoom) + 1.0, MapEventSource::doubleTap, MapEventKind::move);
            m_controller->emitEvent(MapEventKind::doubleTapZoomEnd, MapEventSource::doubleTap);
        }
        return;
    }
    if (m_dragging) {
        // No fling: the map stops where the drag ended.
        m_dragging = false;
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::dragEnd);
    } else if (!m_longPressed) {
        // The tap is held at the release point for one double-click interval, waiting for a
        // possible second press.
        m_pendingTap = pos;
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
}

void SlippyMapView::pointerCancel()
{
    m_longPressTimer.stop();
    m_tapTimer.stop();
    // moveEnd is sent only for gestures that had sent moveStart.
    if (m_pressed && m_dragging)
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::dragEnd);
    if (m_pressed && m_tapDragZooming)
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::doubleTapHold);
    m_pressed = m_dragging = m_secondTap = m_tapDragZooming = false;
}

void SlippyMapView::mousePressEvent(QMouseEvent *event)
{
    // A right click acts as an immediate long press, with no timer.
    if (event->button() == Qt::RightButton) {
        longPressAt(event->position());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pointerPress(event->position(), false);
    event->accept();
}

void SlippyMapView::mouseMoveEvent(QMouseEvent *event)
{
    pointerMove(event->position());
}

void SlippyMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pointerRelease(event->position());
    event->accept();
}

void SlippyMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only a click that is still waiting to be a tap makes this a double tap.
    pointerPress(event->position(), m_tapTimer.isActive());
    event->accept();
}

void SlippyMapView::touchEvent(QTouchEvent *event)
{
    // On a cancel, every finger is forgotten and any open drag, tap-drag or pinch is closed with
    // its moveEnd.
    if (event->type() == QEvent::TouchCancel) {
        m_touches.clear();
        pointerCancel();
        if (m_touchPinching)
            m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
        m_touchPinching = false;
        m_touchIgnoreUntilEnd = false;
        return;
    }
    // Fingers by id; a finger that stood still keeps the place it was last seen at.
    for (const QEventPoint &pt : event->points()) {
        if (pt.state() == QEventPoint::Released)
            m_touches.remove(pt.id());
        else if (pt.state() != QEventPoint::Stationary || !m_touches.contains(pt.id()))
            m_touches.insert(pt.id(), pt.position());
    }
    // TouchEnd means no finger is left, even if some release was never reported.
    if (event->type() == QEvent::TouchEnd)
        m_touches.clear();
    const QList<QPointF> down = m_touches.values();
    const bool pinchAllowed =
        m_options && (m_options->allows(MapGesture::pinchZoom) || m_options->allows(MapGesture::pinchMove));
    if (!m_touchPinching && down.size() >= 2 && pinchAllowed) {
        // A second finger turns whatever the first one began into a pinch.
        pointerCancel();
        const MapCamera &cam = m_controller->camera();
        m_touchPinching = true;
        // The floor of 1 px keeps pinchTo from dividing by zero when both fingers start on the
        // same spot.
        m_pinchStartDistance = std::max(1.0, QLineF(down[0], down[1]).length());
        m_pinchStartZoom = cam.zoom;
        m_pinchStartMid = (down[0] + down[1]) / 2.0;
        // The place under the starting midpoint stays under the fingers for the whole pinch.
        m_pinchAnchor = cam.toLatLng(m_pinchStartMid);
        m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::pinch);
    }
    if (m_touchPinching) {
        if (down.size() >= 2) {
            pinchTo(down[0], down[1]);
        } else {
            // The finger left behind does not start a drag of its own.
            m_touchPinching = false;
            // If the pinch ended with the last finger, nothing is left to ignore.
            m_touchIgnoreUntilEnd = event->type() != QEvent::TouchEnd;
            m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
        }
        return;
    }
    if (m_touchIgnoreUntilEnd) {
        if (event->type() == QEvent::TouchEnd)
            m_touchIgnoreUntilEnd = false;
        return;
    }
    if (event->points().isEmpty())
        return;
    // Only the first point drives the single-finger path.
    const QEventPoint &pt = event->points().constFirst();
    switch (pt.state()) {
    case QEventPoint::Pressed:
        pointerPress(pt.position(),
                     m_tapTimer.isActive() && QLineF(pt.position(), m_pendingTap).length() <= doubleTapSlopPx);
        break;
    case QEventPoint::Released:
        pointerRelease(pt.position());
        break;
    default:
        pointerMove(pt.position());
        break;
    }
}

void SlippyMapView::pinchTo(const QPointF &a, const QPointF &b)
{
    const MapCamera &cam = m_controller->camera();
    double zoom = cam.zoom;
    // Zoom follows the ratio of finger spread to the starting spread. Going from 100 px to 200 px
    // adds log2(2) = 1 level, and 50 px removes one.
    if (m_options->allows(MapGesture::pinchZoom))
        zoom = std::clamp(m_pinchStartZoom + std::log2(std::max(1.0, QLineF(a, b).length()) / m_pinchStartDistance),
                          m_controller->minZoom(), m_controller->maxZoom());
    // Only the spread of the fingers counts: turning them does not turn the map.
    const QPointF at = m_options->allows(MapGesture::pinchMove) ? (a + b) / 2.0 : m_pinchStartMid;
    const QPointF half(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0);
    // The anchor is re-projected at the new zoom and offset from the viewport centre, as
    // zoomAround does. Each call is computed from the pinch's start, not from the last call.
    const QPointF centreWorld = web_mercator::project(m_pinchAnchor, zoom) - (at - half);
    m_controller->move(web_mercator::unproject(centreWorld, zoom), zoom, MapEventSource::pinch);
}

void SlippyMapView::keyPressEvent(QKeyEvent *event)
{
    // Shortcuts of the window keep their modifiers; shift and the keypad are part of + and -.
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    QPointF pan;
    double zoomStep = 0.0;
    // With Ctrl, Alt or Meta held, the key is treated as 0 and falls through to the default case.
    switch (plainKey ? event->key() : 0) {
    case Qt::Key_Left: pan = QPointF(-keyPanPx, 0); break;
    case Qt::Key_Right: pan = QPointF(keyPanPx, 0); break;
    case Qt::Key_Up: pan = QPointF(0, -keyPanPx); break;
    case Qt::Key_Down: pan = QPointF(0, keyPanPx); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomStep = 1.0; break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: zoomStep = -1.0; break;
    default: break;
    }
    // Keys move a map only as far as the hand may.
    const bool canPan = m_options && m_options->allows(MapGesture::drag);
    const bool canZoom = m_options && (m_options->allows(MapGesture::scrollWheelZoom) || m_options->allows(MapGesture::doubleTapZoom)
                                       || m_options->allows(MapGesture::pinchZoom));
    // When nothing can move, the event goes to QWidget so it can travel on to the parent.
    if ((pan.isNull() || !canPan) && (zoomStep == 0.0 || !canZoom)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const MapCamera &cam = m_controller->camera();
    if (!pan.isNull()) {
        const QPointF centre = web_mercator::project(cam.center, cam.zoom) + pan;
        m_controller->move(web_mercator::unproject(centre, cam.zoom), cam.zoom, MapEventSource::keyboard);
    } else {
        zoomAround(QPointF(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0), cam.zoom + zoomStep,
                   MapEventSource::keyboard, MapEventKind::move);
    }
    // Each key press is a whole move, so it ends at once.
    m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::keyboard);
    event->accept();
}

void SlippyMapView::wheelEvent(QWheelEvent *event)
{
    if (!m_options || !m_options->allows(MapGesture::scrollWheelZoom))
        return;
    // angleDelta is in eighths of a degree, and 120 is one standard wheel notch. A delta of 240
    // zooms by 2 * wheelZoomPerNotch.
    const double notches = event->angleDelta().y() / 120.0;
    // Purely horizontal scrolling is left unaccepted.
    if (notches == 0)
        return;
    zoomAround(event->position(), m_controller->camera().zoom + notches * wheelZoomPerNotch, MapEventSource::scrollWheel,
               MapEventKind::scrollWheelZoom);
    // The zoom ends once the wheel rests, as a drag ends at the release.
    m_wheelSettle.start();
    event->accept();
}

bool SlippyMapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // All touch events are handled here and accepted before QWidget::event sees them.
        touchEvent(static_cast<QTouchEvent *>(event));
        event->accept();
        return true;
    default:
        break;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinching = true;
            m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::pinch);
            break;
        case Qt::ZoomNativeGesture:
            if (m_options && m_options->allows(MapGesture::pinchZoom))
                zoomAround(g->position(), m_controller->camera().zoom + std::log2(1.0 + g->value()), MapEventSource::pinch,
                           MapEventKind::move);
            break;
        case Qt::EndNativeGesture:
            // An end without a matching begin sends no moveEnd.
            if (m_pinching)
                m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
            m_pinching = false;
            break;
        default:
            // Rotation and swipes are not map gestures here.
            break;
        }
        event->accept();
        return true;
    }
    return QWidget::event(event);
}
