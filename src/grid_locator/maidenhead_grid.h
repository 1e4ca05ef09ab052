#pragma once

#include "platform/slippy_map/lat_lng.h"
#include "platform/slippy_map/map_layers.h"

#include <QList>
#include <QRgb>
#include <QString>

#include <functional>

// The Maidenhead grid over a view: lines at the cell boundaries and locator
// labels at the cell centres, at a precision that follows the zoom. A pure
// function of the bounds and the zoom.
namespace maidenhead_grid {

struct GridLevel {
    int precision = 2;
    double latStep = 60.0;
    double lonStep = 120.0;
    double lineWidth = 3.0;
    QRgb lineColour = 0xFFF44336;
    double lineOpacity = 0.6;
    double labelSize = 18.0;
    QRgb labelColour = 0xFFD32F2F;
    int labelBudget = 16;
    double thinning = 1.0;
};

// The first row of the level table the zoom reaches.
GridLevel gridLevel(double zoom);

struct GridLabel {
    LatLng centre;
    QString text;
    int row = 0;
    int column = 0;
};

struct GridOverlay {
    QList<MapPolyline> lines;
    QList<GridLabel> labels;
    int stride = 1;
};

// True when a 4-character label at centre is to be left out because a worked
// square's own name stands there.
using NameCovers = std::function<bool(const LatLng &centre)>;

// Lines and labels for the view; nothing when a bound is not finite. A view
// across the date line (west above east, or a bound past +-180) gets them on
// both sides of it, every longitude within -180..180.
GridOverlay generate(const LatLngBounds &bounds, double zoom, const NameCovers &coveredByName = {});

// The label's marker: 80 x 20 centred on the cell, bold text on a faint white box.
MapMarker labelMarker(const GridLabel &label, const GridLevel &level);

} // namespace maidenhead_grid
