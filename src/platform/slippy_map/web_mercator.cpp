/*
 * Converts between latitude/longitude and world pixels of the spherical Mercator projection, where
 * the world is 256·2^zoom pixels square. MapCamera builds screen mapping, visible bounds, tile
 * lists and fitted cameras on top of project and unproject. Longitudes past ±180 project beyond
 * the world edges, and camera methods wrap them back or pick the nearest world copy.
 */
#include "platform/slippy_map/web_mercator.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace web_mercator {

double worldSize(double zoom)
{
    // Each zoom step doubles the side: zoom 0 gives 256, zoom 1 gives 512.
    return tileSize * std::exp2(zoom);
}

QPointF project(const LatLng &position, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = clampLatitude(position.latitude) * std::numbers::pi / 180.0;
    const double x = (position.longitude + 180.0) / 360.0 * size;
    // Longitude 0 and latitude 0 at zoom 0 both land on pixel 128, the world's centre.
    const double y = (0.5 - std::log(std::tan(std::numbers::pi / 4.0 + lat / 2.0)) / (2.0 * std::numbers::pi)) * size;
    return {x, y};
}

QRectF projectedBounds(const QList<LatLng> &positions, double zoom)
{
    const auto allProjected = [&] {
        QPolygonF px;
        px.reserve(positions.size());
        for (const LatLng &p : positions)
            px.append(project(p, zoom));
        return px.boundingRect();
    };
    // No positions give an empty polygon, whose bounding rectangle is all zero.
    if (positions.isEmpty())
        return allProjected();
    double south = positions.first().latitude, north = south;
    double west = positions.first().longitude, east = west;
    for (const LatLng &p : positions) {
        // A non-finite coordinate would make the min/max shortcut differ from projecting each
        // point, so every point is projected instead.
        if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude))
            return allProjected();
        south = std::min(south, p.latitude);
        north = std::max(north, p.latitude);
        west = std::min(west, p.longitude);
        east = std::max(east, p.longitude);
    }
    // x grows with the longitude alone, in arithmetic that rounds monotonically;
    // y falls with the latitude alone, but through tan and log, which may round
    // a hair out of order: every latitude that close to an extreme is projected.
    constexpr double hairDeg = 1e-7;
    const double left = project(LatLng{0.0, west}, zoom).x();
    const double right = project(LatLng{0.0, east}, zoom).x();
    double top = project(LatLng{north, 0.0}, zoom).y();
    double bottom = project(LatLng{south, 0.0}, zoom).y();
    for (const LatLng &p : positions) {
        // Any latitude within a hair of the north or south extreme is projected too, so a rounding
        // step in tan or log cannot leave the rectangle short.
        if (p.latitude >= north - hairDeg || p.latitude <= south + hairDeg) {
            const double y = project(LatLng{p.latitude, 0.0}, zoom).y();
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return QRectF(left, top, right - left, bottom - top);
}

LatLng unproject(const QPointF &pixel, double zoom)
{
    const double size = worldSize(zoom);
    const double lon = pixel.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * pixel.y() / size);
    // Inverse of project's y: a pixel at y = size/2 gives n = 0 and latitude 0.
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {clampLatitude(lat), lon};
}

double wrapLongitude(double longitude)
{
    // Values already in range, and NaN or infinities, are returned as they are; this keeps 180
    // itself at 180.
    if (!std::isfinite(longitude) || (longitude >= -180.0 && longitude <= 180.0))
        return longitude;
    // 190 gives fmod(370, 360) = 10, so -170; -190 gives fmod(-10, 360) = -10, shifted to 350, so
    // 170.
    double w = std::fmod(longitude + 180.0, 360.0);
    if (w < 0)
        w += 360.0;
    return w - 180.0;
}

double clampLatitude(double latitude)
{
    return std::clamp(latitude, -maxLatitude, maxLatitude);
}

} // namespace web_mercator

using namespace web_mercator;

QPointF MapCamera::toScreen(const LatLng &position) const
{
    const double size = worldSize(zoom);
    const QPointF c = project(center, zoom);
    QPointF p = project(position, zoom);
    // The copy of the world nearest the centre.
    const double dx = p.x() - c.x();
    // At zoom 0 with centre longitude 170 (x ≈ 248.9) and position -170 (x ≈ 7.1), dx/size ≈ -0.94
    // rounds to -1, moving the point to x ≈ 263.1, about 14 px right of centre instead of far
    // left.
    p.rx() -= std::round(dx / size) * size;
    return p - c + QPointF(viewport.width() / 2.0, viewport.height() / 2.0);
}

LatLng MapCamera::toLatLng(const QPointF &screen) const
{
    const QPointF c = project(center, zoom);
    LatLng p = unproject(c + screen - QPointF(viewport.width() / 2.0, viewport.height() / 2.0), zoom);
    p.longitude = wrapLongitude(p.longitude);
    return p;
}

LatLngBounds MapCamera::visibleBounds() const
{
    const QPointF c = project(center, zoom);
    const double hw = viewport.width() / 2.0;
    const double hh = viewport.height() / 2.0;
    const LatLng nw = unproject(c + QPointF(-hw, -hh), zoom);
    const LatLng se = unproject(c + QPointF(hw, hh), zoom);
    LatLngBounds b;
    b.north = nw.latitude;
    b.south = se.latitude;
    // A view at least a world wide returns the full range, since wrapping both ends would give a
    // meaningless pair.
    if (se.longitude - nw.longitude >= 360.0) {
        b.west = -180.0;
        b.east = 180.0;
    } else {
        b.west = wrapLongitude(nw.longitude);
        b.east = wrapLongitude(se.longitude);
    }
    return b;
}

int MapCamera::tileZoom(int maxNativeZoom) const
{
    // Zoom 3.6 rounds to 4, then is capped at maxNativeZoom, so tiles are scaled up beyond the
    // source's deepest level.
    return std::clamp(int(std::lround(zoom)), 0, maxNativeZoom);
}

QList<TileId> MapCamera::tilesInView(int ring, int maxNativeZoom) const
{
    const int tz = tileZoom(maxNativeZoom);
    // Tiles of the integer zoom are drawn scaled: zoom 4.4 with tile zoom 4 scales by 2^0.4 ≈
    // 1.32, so about 338 pixels per tile.
    const double scale = std::exp2(zoom - tz);
    const double tilePx = tileSize * scale;
    const QPointF c = project(center, zoom);
    const double left = c.x() - viewport.width() / 2.0;
    const double top = c.y() - viewport.height() / 2.0;
    const int x0 = int(std::floor(left / tilePx)) - ring;
    // The tiny offset keeps an edge lying exactly on a tile border from adding a column: left 0
    // and width 256 with 256-pixel tiles give columns 0 to 0, not 0 to 1.
    const int x1 = int(std::floor((left + viewport.width() - 1e-9) / tilePx)) + ring;
    const int y0 = std::max(0, int(std::floor(top / tilePx)) - ring);
    const int tiles = 1 << tz;
    // Rows are clamped to the world, while columns are not, since they wrap below.
    const int y1 = std::min(tiles - 1, int(std::floor((top + viewport.height() - 1e-9) / tilePx)) + ring);
    // Subtracting half a tile makes the distance below run between tile centres and the camera
    // centre, in tile units.
    const double cx = c.x() / tilePx - 0.5;
    const double cy = c.y() / tilePx - 0.5;

    struct Candidate {
        TileId id;
        double distance;
    };
    QList<Candidate> found;
    QList<TileId> seen;
    // A narrow world (low zoom) shows the same column more than once: keep it once.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Columns wrap with a non-negative modulo: at tile zoom 0 column -1 maps to 0.
            const TileId id{tz, ((x % tiles) + tiles) % tiles, y};
            const double d = std::hypot(x - cx, y - cy);
            auto same = std::find_if(found.begin(), found.end(), [&](const Candidate &f) { return f.id == id; });
            if (same == found.end())
                found.append({id, d});
            else
                same->distance = std::min(same->distance, d);
        }
    }
    // Stable sort keeps row-then-column order among tiles at equal distance.
    std::stable_sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    QList<TileId> out;
    out.reserve(found.size());
    for (const auto &f : found)
        out.append(f.id);
    return out;
}

MapCamera MapCamera::fit(const LatLngBounds &bounds, const QSizeF &viewport, double padding, double minZoom, double maxZoom)
{
    double east = bounds.east;
    // West above east means the bounds cross the date line: west 170, east -170 becomes east 190,
    // a 20° span.
    if (east < bounds.west)
        east += 360.0;
    const QPointF nw = project({bounds.north, bounds.west}, 0);
    const QPointF se = project({bounds.south, east}, 0);
    const double w = std::max(se.x() - nw.x(), 1e-12);
    const double h = std::max(se.y() - nw.y(), 1e-12);
    const double availW = std::max(viewport.width() - 2.0 * padding, 1.0);
    const double availH = std::max(viewport.height() - 2.0 * padding, 1.0);
    // Zoom-0 pixels double per zoom step, so log2 of the fitting scale is the zoom: 64 px of
    // bounds into 512 px of view gives scale 8, zoom 3.
    const double zoom = std::clamp(std::log2(std::min(availW / w, availH / h)), minZoom, maxZoom);
    LatLng centre = unproject((nw + se) / 2.0, 0);
    // The midpoint may lie beyond 180 after the date-line shift, so it is wrapped back.
    centre.longitude = wrapLongitude(centre.longitude);
    return MapCamera{centre, zoom, viewport};
}
