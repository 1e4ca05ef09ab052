#pragma once

#include "platform/slippy_map/lat_lng.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QRectF;

// The vector layers a map draws over its tiles. Plain values: the page builds
// them, the view draws them in the order given (later on top).
struct MapPolyline {
    QList<LatLng> points;
    QColor color;
    double width = 1.0;
    bool roundCaps = false;
    bool operator==(const MapPolyline &) const = default;
};

// A closed area. Longitudes may run past +-180 (an unwrapped footprint): the
// map repeats its world sideways, so the copy shifted by 360 shows the far side.
struct MapPolygon {
    QList<LatLng> points;
    QColor fill;
    QColor border;
    double borderWidth = 0.0;
    bool operator==(const MapPolygon &) const = default;
};

// A box of `size` pixels centred on `point`, painted by `paint`. Markers are hit
// tested from the top one down; `onTap` (when set) takes the tap.
struct MapMarker {
    LatLng point;
    QSizeF size;
    std::function<void(QPainter &, const QRectF &)> paint;
    std::function<void()> onTap;
    // What paint draws, so a view can tell an unchanged marker from a moved or
    // changed one without drawing it: markers of the same non-empty look and
    // size paint the same pixels where their boxes lie alike. Empty: unknown,
    // every new marker counts as changed.
    QString look;
    // Set for a picture that paint puts on whole pixels, its corner at
    // round(box corner + pixelSnap): boxes that round alike lie alike.
    // Unset: only the same point lies alike.
    std::optional<QPointF> pixelSnap;
};

// One layer of an ordered stack: its areas, its lines, then pictures drawn
// like markers but taking no taps (areas pre-rendered to pixels, for one).
// Stacks let lines and areas interleave (an area layer over a line layer).
struct MapVectorLayer {
    QList<MapPolygon> polygons;
    QList<MapPolyline> polylines;
    QList<MapMarker> sprites;
};
