#pragma once

#include "platform/slippy_map/map_options.h"
#include "platform/slippy_map/web_mercator.h"

#include <QObject>

// Moves the map and reports its camera. The view feeds it its size and gestures;
// the page moves it from code. Zoom stays within the limits, latitude within
// Mercator's world, longitude within -180..180.
class MapController : public QObject {
    Q_OBJECT
public:
    explicit MapController(QObject *parent = nullptr);

    const MapCamera &camera() const { return m_camera; }
    LatLngBounds visibleBounds() const { return m_camera.visibleBounds(); }
    bool isReady() const { return m_ready; }

    void setZoomLimits(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }

    // Moves the camera; answers whether it changed.
    bool move(const LatLng &center, double zoom, MapEventSource source = MapEventSource::mapController,
              MapEventKind kind = MapEventKind::move);
    // Shows bounds with padding pixels around them.
    void fitCamera(const LatLngBounds &bounds, double padding);
    // Reports an event of the current camera (gesture starts and ends).
    void emitEvent(MapEventKind kind, MapEventSource source);

    // Used by the view.
    void setViewportSize(const QSizeF &size);
    void setReady(bool ready);

Q_SIGNALS:
    void cameraChanged();
    void mapEvent(const MapEvent &event);

private:
    MapCamera m_camera;
    double m_minZoom = 0.0;
    double m_maxZoom = 19.0;
    bool m_ready = false;
};
