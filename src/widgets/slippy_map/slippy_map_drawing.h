#pragma once

#include "platform/slippy_map/web_mercator.h"
#include "platform/slippy_map/map_layers.h"

#include <QList>
#include <QRect>
#include <QRegion>

class QPainter;

// How the map's vector layers are drawn and where a change between two of
// their contents shows: one painter for the frame and the layer pictures
// drawn off the UI thread, so both look alike.
namespace slippy_map_drawing {

// Pixels a marker may paint past its box (halos, shadows, rounding).
constexpr int markerBleedPx = 16;

// area grown by what a marker, halo or border may paint past its box: what
// reaches into area is what lies in this.
inline QRectF withBleed(const QRectF &area)
{
    return area.adjusted(-markerBleedPx, -markerBleedPx, markerBleedPx, markerBleedPx);
}

// Areas, lines and markers of one layer, every world copy that reaches into area.
void drawVectorLayer(QPainter &p, const MapCamera &cam, const QRectF &area, const QList<MapPolygon> &polygons,
                     const QList<MapPolyline> &polylines, const QList<MapMarker> &markers);

// Whether a and b paint the same pixels under cam.
bool layersAlike(const MapCamera &cam, const MapVectorLayer &a, const MapVectorLayer &b);

// Where the change from before to after shows in bounds; all of bounds when that is not known.
QRegion changedArea(const MapCamera &cam, const QRect &bounds, const QList<MapMarker> &before, const QList<MapMarker> &after);
QRegion changedArea(const MapCamera &cam, const QRect &bounds, const MapVectorLayer &before, const MapVectorLayer &after);

} // namespace slippy_map_drawing
