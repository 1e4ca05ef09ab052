#pragma once

#include "platform/slippy_map/map_layers.h"

#include <QList>

class GridLocatorPageState;

// The map's layers, bottom to top. Tiles and their credit are drawn by the
// map and its overlay; the vector layers between go into one ordered stack;
// every marker goes on top, in the order of its layer.
namespace grid_locator_layers {

enum class MapLayerId {
    tiles = 1,
    attribution,
    gridLines,
    coverageCircles,
    workedGridRectangles,
    workedGridLines,
    distanceLine,
    groundTrack,
    directionArrow,
    footprints,
    aprsTrails,
    aprsMarkers,
    heardByBearingLines,
    heardByOriginLines,
    heardByMarkers,
    workedGridDots,
    workedGridNames,
    markers,
};

struct MapLayers {
    // Layers 3 to 17 that hold lines or areas, in order, with their ids.
    QList<MapLayerId> stackIds;
    QList<MapVectorLayer> stack;
    // Marker layers in order: grid labels, satellites, QTH, pin, "You".
    QList<MapMarker> markers;
};

MapLayers buildMapLayers(GridLocatorPageState &state);
QList<MapMarker> buildSatelliteMarkers(GridLocatorPageState &state);

// The home and "You" badges.
MapMarker badgeMarker(const LatLng &at, QRgb fill, const QString &label);
MapMarker pinMarker(const LatLng &at);

} // namespace grid_locator_layers
