#pragma once

#include "platform/slippy_map/lat_lng.h"

#include <QHashFunctions>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Spherical Mercator (EPSG:3857) with 256-pixel XYZ tiles: world pixels grow
// east and south from the north-west corner of the world at each zoom.
namespace web_mercator {

constexpr double tileSize = 256.0;
// Mercator's square world ends here.
constexpr double maxLatitude = 85.05112877980659;

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileId &) const = default;
};

inline size_t qHash(const TileId &t, size_t seed = 0) noexcept
{
    return ::qHashMulti(seed, t.z, t.x, t.y);
}

// Width and height of the world in pixels at a (fractional) zoom.
double worldSize(double zoom);
// World pixel of a position; longitudes beyond +-180 continue past the edges.
QPointF project(const LatLng &position, double zoom);
// The bounding rectangle of the world pixels of these positions, exactly as
// projecting each and taking QPolygonF::boundingRect gives it, but projecting
// only the few at the extremes; all zero for none.
QRectF projectedBounds(const QList<LatLng> &positions, double zoom);
// Position of a world pixel; the longitude is not wrapped.
LatLng unproject(const QPointF &pixel, double zoom);
// Into -180 (included) ... 180 (excluded); 180 itself stays 180.
double wrapLongitude(double longitude);
double clampLatitude(double latitude);

} // namespace web_mercator

// What the map shows: a centre, a fractional zoom and the size of the view.
struct MapCamera {
    LatLng center;
    double zoom = 3.0;
    QSizeF viewport;

    // Screen point of a position in the world copy nearest the centre.
    QPointF toScreen(const LatLng &position) const;
    // Position under a screen point, longitude wrapped into +-180.
    LatLng toLatLng(const QPointF &screen) const;
    // The visible area; latitudes stop at the Mercator limit, longitudes are
    // wrapped (west above east when the view spans the date line), the whole
    // range when the view is wider than the world.
    LatLngBounds visibleBounds() const;
    // The integer zoom whose tiles are drawn at this camera.
    int tileZoom(int maxNativeZoom = 19) const;
    // Tiles covering the view plus `ring` tiles around it, nearest the centre first.
    // Columns are wrapped into the world; rows outside it are left out.
    QList<web_mercator::TileId> tilesInView(int ring = 0, int maxNativeZoom = 19) const;

    // The camera that shows bounds inside the view less padding on every side,
    // zoom kept within the limits. Bounds with west above east span the date line.
    static MapCamera fit(const LatLngBounds &bounds, const QSizeF &viewport, double padding, double minZoom, double maxZoom);
};
