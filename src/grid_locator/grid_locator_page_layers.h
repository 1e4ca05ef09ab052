#pragma once

#include "platform/slippy_map/map_layers.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QStringList>

#include <functional>
#include <memory>

#include <optional>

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

// Pictures kept between repaints: translucent footprints and satellite
// badges cost far more to rasterise than to copy, and change only when a
// satellite moves a pixel or its label changes.
class MapSpriteCache {
public:
    static constexpr double maxFootprintSpritePx = 640.0;

    // The footprint as a picture centred on its satellite; absent when it is
    // too large to keep as one or not drawn yet (then it is drawn as an area).
    // A satellite that moved a pixel keeps its last picture until the new one
    // is drawn, off the UI thread, by renderPending.
    std::optional<MapMarker> footprint(const QString &name, const MapPolygon &polygon, const LatLng &subPoint, double zoom);
    // Draws the pictures asked for since the last call on a worker thread;
    // ready runs on this thread once they are in. One batch at a time.
    void renderPending(std::function<void()> ready);
    bool rendering() const { return m_rendering; }
    // Whether pictures were asked for since the last renderPending.
    bool hasPending() const { return !m_pending.isEmpty(); }
    // A marker drawn once into a picture under key.
    MapMarker picture(const QString &key, const MapMarker &marker);
    // The satellite's badge as last built for this look, moved to point;
    // absent when its look or page differs (then build it and keep()).
    struct SatelliteLook {
        const void *page = nullptr;
        bool selected = false;
        double badge = 0.0;
        QStringList details;
        bool operator==(const SatelliteLook &) const = default;
    };
    std::optional<MapMarker> satelliteBadge(const QString &name, const SatelliteLook &look, const LatLng &point) const;
    void keepSatelliteBadge(const QString &name, const SatelliteLook &look, const MapMarker &marker);
    // Forgets footprints of satellites no longer shown.
    void keepOnly(const QList<QString> &names);
    // map_tracking::decimateRing, kept while the ring, its radius and the zoom stay.
    QList<LatLng> thinnedRing(const QString &name, const QList<LatLng> &ring, double radiusDeg, double zoom);

private:
    struct Footprint {
        double zoom = 0.0;
        QPointF subPointPx;
        QRgb fill = 0;
        QRgb border = 0;
        double borderWidth = 0.0;
        QImage image;
        QPointF offset; // image centre from the sub-point, pixels
        QString look;   // the marker's look, made once with the picture
    };
    // Projected, sized and drawn on the worker: only the size check is made here.
    struct Request {
        QString name;
        Footprint footprint;
        QList<LatLng> points;
        QColor fill, border;
    };
    // A footprint found too large for a picture, at this zoom and sub-point:
    // it stays so until the satellite moves a pixel.
    struct TooLarge {
        double zoom = 0.0;
        QPointF subPointPx;
        double borderWidth = 0.0;
    };
    struct Thinned {
        QList<LatLng> ring; // shares the source's data, so its address stays its own
        double radiusDeg = 0.0;
        double zoom = 0.0;
        QList<LatLng> points;
    };
    QHash<QString, Footprint> m_footprints;
    QHash<QString, TooLarge> m_tooLarge;
    QHash<QString, Thinned> m_thinned;
    QHash<QString, Request> m_pending;
    QHash<QString, QImage> m_pictures;
    struct Badge {
        SatelliteLook look;
        MapMarker marker;
    };
    QHash<QString, Badge> m_badges;
    bool m_rendering = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~MapSpriteCache() { *m_alive = false; }
};

// The APRS session's layers, each empty while the session does not draw it.
struct AprsMapLayers {
    QList<MapPolyline> trails;
    QList<MapMarker> stationMarkers;
    QList<MapPolyline> bearingLines;
    QList<MapPolyline> originLines;
    QList<MapMarker> heardByMarkers;
};
AprsMapLayers buildAprsLayers(GridLocatorPageState &state, double zoom);

// sprites: when given, footprints and satellite badges are drawn from it.
MapLayers buildMapLayers(GridLocatorPageState &state, MapSpriteCache *sprites = nullptr);
QList<MapMarker> buildSatelliteMarkers(GridLocatorPageState &state, MapSpriteCache *sprites = nullptr);

// Indexes in layers.stack of the layers the map keeps as pictures drawn off
// the UI thread: the grid's many antialiased lines, the footprints, many
// large see-through areas, and the long wide ground track, which cost far
// more to draw than to copy. A picture of the map at another pixel ratio
// draws them itself, so nothing is scaled and blurred.
QList<int> cachedLayers(const MapLayers &layers);

// The home and "You" badges.
MapMarker badgeMarker(const LatLng &at, QRgb fill, const QString &label);
MapMarker pinMarker(const LatLng &at);

} // namespace grid_locator_layers
