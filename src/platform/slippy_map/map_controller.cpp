/*
 * Holds the map camera, clamps its zoom to the limits and its center to valid coordinates, and
 * emits cameraChanged only when something in the camera changed; moves also emit a mapEvent.
 */
#include "platform/slippy_map/map_controller.h"

#include <algorithm>
#include <cmath>

MapController::MapController(QObject *parent) : QObject(parent) {}

void MapController::setZoomLimits(double minZoom, double maxZoom)
{
    m_minZoom = minZoom;
    // max is raised to min when given lower, as std::clamp needs min <= max; e.g. limits 5 and 3
    // become 5 and 5.
    m_maxZoom = std::max(minZoom, maxZoom);
    m_camera.zoom = std::clamp(m_camera.zoom, m_minZoom, m_maxZoom);
}

bool MapController::move(const LatLng &center, double zoom, MapEventSource source, MapEventKind kind)
{
    // A camera that is not a number is never taken.
    if (!std::isfinite(center.latitude) || !std::isfinite(center.longitude) || !std::isfinite(zoom))
        return false;
    const LatLng c{web_mercator::clampLatitude(center.latitude), web_mercator::wrapLongitude(center.longitude)};
    const double z = std::clamp(zoom, m_minZoom, m_maxZoom);
    // An unchanged camera emits nothing; returning false lets callers tell.
    if (c == m_camera.center && z == m_camera.zoom)
        return false;
    m_camera.center = c;
    m_camera.zoom = z;
    Q_EMIT cameraChanged();
    emitEvent(kind, source);
    return true;
}

void MapController::fitCamera(const LatLngBounds &bounds, double padding)
{
    const MapCamera fitted = MapCamera::fit(bounds, m_camera.viewport, padding, m_minZoom, m_maxZoom);
    move(fitted.center, fitted.zoom, MapEventSource::mapController, MapEventKind::fitCamera);
}

void MapController::emitEvent(MapEventKind kind, MapEventSource source)
{
    Q_EMIT mapEvent(MapEvent{kind, source, m_camera.center, m_camera.zoom});
}

void MapController::setViewportSize(const QSizeF &size)
{
    // Resizing signals cameraChanged but no mapEvent, since the camera did not move.
    if (m_camera.viewport == size)
        return;
    m_camera.viewport = size;
    Q_EMIT cameraChanged();
}

void MapController::setReady(bool ready)
{
    m_ready = ready;
}

#include "moc_map_controller.cpp"
