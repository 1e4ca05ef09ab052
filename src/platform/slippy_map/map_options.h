#pragma once

#include "platform/slippy_map/lat_lng.h"

#include <QByteArray>
#include <QRgb>
#include <QString>

#include <functional>

// What happened to the camera. Gestures report a start, moves and an end;
// camera moves asked for in code report `move` with the controller as source.
// A double tap held and dragged up or down reports `doubleTapHold`; each key
// that moves the map reports a move and an end from `keyboard`.
enum class MapEventKind { moveStart, move, moveEnd, doubleTapZoomStart, doubleTapZoomEnd, scrollWheelZoom, fitCamera };
enum class MapEventSource { dragStart, onDrag, dragEnd, doubleTap, scrollWheel, pinch, mapController, doubleTapHold, keyboard };

struct MapEvent {
    MapEventKind kind = MapEventKind::move;
    MapEventSource source = MapEventSource::mapController;
    LatLng center;
    double zoom = 0.0;
};

enum class MapGesture : unsigned {
    drag = 1u << 0,
    pinchMove = 1u << 1,
    pinchZoom = 1u << 2,
    doubleTapZoom = 1u << 3,
    doubleTapDragZoom = 1u << 4,
    scrollWheelZoom = 1u << 5,
    rotate = 1u << 6,
    fling = 1u << 7,
};

// The raster tile layer: an XYZ template with {z}, {x} and {y}, and the
// headers every request carries.
struct TileLayerOptions {
    QString urlTemplate;
    QByteArray userAgent;
    int tileSize = 256;
    int minZoom = 0;
    int maxZoom = 19;
    int maxNativeZoom = 19;
    int fadeInMs = 100;
    int keepBuffer = 2;
    int panBuffer = 1;
    bool evictErrorTiles = false;
};

// One set of options for the map view; the view takes a new first camera only
// from a new options object.
struct MapOptions {
    LatLng initialCenter;
    double initialZoom = 3.0;
    double initialRotation = 0.0;
    double minZoom = 0.5;
    double maxZoom = 15.0;
    QRgb background = 0xFF2196F3;
    unsigned gestures = 0;
    bool keepAlive = false;

    std::function<void(const LatLng &)> onTap;
    std::function<void(const LatLng &)> onLongPress;
    std::function<void(const MapEvent &)> onMapEvent;
    std::function<void()> onMapReady;

    bool allows(MapGesture g) const { return gestures & unsigned(g); }
};
