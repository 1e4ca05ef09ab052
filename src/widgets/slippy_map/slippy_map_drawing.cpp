/*
 * Paints the vector layer of a slippy map (polygons, polylines and markers) and works out which
 * screen pixels must be repainted when a layer changes. The world repeats horizontally every
 * worldSize(zoom) pixels. Shapes are projected once into the main copy and then drawn at each
 * world offset that reaches the area, while markers are tried only at the copy either side.
 * layersAlike says whether two layers paint the same pixels. changedArea turns two layers into a
 * repaint region, padding each shape by markerBleedPx and falling back to the whole bounds where
 * the result cannot be narrowed.
 */
#include "widgets/slippy_map/slippy_map_drawing.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace slippy_map_drawing {

namespace {

// Horizontal offsets of the world copies that reach into [left, right] on screen.
QList<double> worldOffsetsIn(const MapCamera &cam, double left, double right)
{
    const double world = web_mercator::worldSize(cam.zoom);
    // Screen x of longitude -180 in the main copy.
    const double x0 = cam.toScreen({0, 0}).x() - world / 2.0;
    QList<double> out;
    // One extra copy on the left catches a shape that starts in the copy before left but reaches
    // into it. Example: world 512, x0 0, left 0, right 800 gives kMin -1, kMax 2, offsets -512, 0,
    // 512, 1024.
    const int kMin = int(std::floor((left - x0) / world)) - 1;
    const int kMax = int(std::ceil((right - x0) / world));
    for (int k = kMin; k <= kMax; ++k)
        out.append(k * world);
    return out;
}

// Whether a and b paint the same pixels under cam.
bool markersAlike(const MapCamera &cam, const MapMarker &a, const MapMarker &b)
{
    // An empty look never matches, not even itself, so unnamed markers always count as changed; so
    // do differing size or snap settings.
    if (a.look.isEmpty() || a.look != b.look || a.size != b.size || a.pixelSnap != b.pixelSnap)
        return false;
    if (a.point == b.point)
        return true;
    // Without snapping, any change of point counts as a change.
    if (!a.pixelSnap)
        return false;
    // Each world copy's corner rounds on its own: the world is not a whole number of pixels wide.
    const double world = web_mercator::worldSize(cam.zoom);
    const QPointF atA = cam.toScreen(a.point);
    const QPointF atB = cam.toScreen(b.point);
    const QPointF half(a.size.width() / 2.0, a.size.height() / 2.0);
    // The same three copies drawVectorLayer tries; the markers are alike only if the snapped
    // top-left corner rounds to the same pixel in every copy.
    for (double dx : {-world, 0.0, world}) {
        const QPointF cornerA = atA + QPointF(dx, 0) - half + *a.pixelSnap;
        const QPointF cornerB = atB + QPointF(dx, 0) - half + *b.pixelSnap;
        if (std::round(cornerA.x()) != std::round(cornerB.x()) || std::round(cornerA.y()) != std::round(cornerB.y()))
            return false;
    }
    return true;
}

// The pixels of bounds (screen coordinates under cam) that marker paints, halo included.
QRegion markerArea(const MapCamera &cam, const QRect &bounds, const MapMarker &marker)
{
    const double world = web_mercator::worldSize(cam.zoom);
    const QPointF at = cam.toScreen(marker.point);
    QRegion out;
    for (double dx : {-world, 0.0, world}) {
        const QRectF box(at.x() + dx - marker.size.width() / 2.0, at.y() - marker.size.height() / 2.0, marker.size.width(),
                         marker.size.height());
        // toAlignedRect rounds outward to whole pixels, then markerBleedPx widens the box for the
        // halo before clipping to bounds.
        const QRect px = box.toAlignedRect().adjusted(-markerBleedPx, -markerBleedPx, markerBleedPx, markerBleedPx) & bounds;
        if (!px.isEmpty())
            out += px;
    }
    return out;
}

// The pixels of bounds that a line or area through points reaches, pad around it.
QRegion shapeArea(const MapCamera &cam, const QRect &bounds, const QList<LatLng> &points, double pad)
{
    if (points.isEmpty())
        return {};
    const QPointF c = web_mercator::project(cam.center, cam.zoom);
    const QPointF half(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0);
    // As drawVectorLayer places it: the main copy of the world, longitudes not wrapped.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const LatLng &pt : points) {
        const QPointF at = web_mercator::project(pt, cam.zoom) - c + half;
        left = std::min(left, at.x());
        right = std::max(right, at.x());
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    }
    const QRectF box = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-pad, -pad, pad, pad);
    QRegion out;
    // QRect::right() is inclusive, so one is added to reach the exclusive right edge that
    // worldOffsetsIn expects.
    for (double dx : worldOffsetsIn(cam, bounds.left(), bounds.right() + 1)) {
        const QRect px = box.translated(dx, 0).toAlignedRect() & bounds;
        if (!px.isEmpty())
            out += px;
    }
    return out;
}

// Adds where the items of two lists differ. Where the lists keep their
// length, only the items that changed count.
template <typename Item, typename AreaOf>
void addChangedItems(QRegion &out, const QList<Item> &before, const QList<Item> &after, AreaOf areaOf)
{
    // With equal lengths, items are compared index by index. Otherwise every index counts.
    // Example: 3 before and 2 after adds before[0..2] and after[0..1].
    const bool pairs = before.size() == after.size();
    for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
        if (pairs && before[i] == after[i])
            continue;
        if (i < before.size())
            out += areaOf(before[i]);
        if (i < after.size())
            out += areaOf(after[i]);
    }
}

} // namespace

void drawVectorLayer(QPainter &p, const MapCamera &cam, const QRectF &area, const QList<MapPolygon> &polygons,
                     const QList<MapPolyline> &polylines, const QList<MapMarker> &markers)
{
    const QList<double> offsets = worldOffsetsIn(cam, area.left(), area.right());
    const double world = web_mercator::worldSize(cam.zoom);
    const QPointF c = web_mercator::project(cam.center, cam.zoom);
    const QPointF half(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0);
    // Screen points in the main copy of the world, longitudes not wrapped.
    auto toScreen = [&](const QList<LatLng> &points) {
        QPolygonF out;
        out.reserve(points.size());
        for (const LatLng &pt : points)
            out.append(web_mercator::project(pt, cam.zoom) - c + half);
        return out;
    };
    p.setRenderHint(QPainter::Antialiasing, true);

    for (const MapPolygon &poly : polygons) {
        const QPolygonF base = toScreen(poly.points);
        const QRectF box = base.boundingRect();
        // A border width of zero or less draws the fill only.
        QPen pen = poly.borderWidth > 0 ? QPen(poly.border, poly.borderWidth) : QPen(Qt::NoPen);
        p.setPen(pen);
        p.setBrush(poly.fill);
        // A copy is drawn only when its bounding box, moved by that offset, meets the area.
        for (double dx : offsets) {
            if (box.translated(dx, 0).intersects(area))
                p.drawPolygon(base.translated(dx, 0));
        }
    }
    p.setBrush(Qt::NoBrush);
    for (const MapPolyline &line : polylines) {
        // A line needs two points; shorter ones are skipped here and give an empty region in
        // changedArea.
        if (line.points.size() < 2)
            continue;
        const QPolygonF base = toScreen(line.points);
        // Padding by the pen width keeps thick strokes near the edge from being skipped.
        const QRectF box = base.boundingRect().adjusted(-line.width, -line.width, line.width, line.width);
        QPen pen(line.color, line.width);
        // Round caps come with round joins, flat caps with miter joins.
        pen.setCapStyle(line.roundCaps ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(line.roundCaps ? Qt::RoundJoin : Qt::MiterJoin);
        p.setPen(pen);
        for (double dx : offsets) {
            if (box.translated(dx, 0).intersects(area))
                p.drawPolyline(base.translated(dx, 0));
        }
    }
    for (const MapMarker &m : markers) {
        if (!m.paint)
            continue;
        const QPointF at = cam.toScreen(m.point);
        // Markers use the three nearest copies rather than offsets, matching markerArea and
        // markersAlike.
        for (double dx : {-world, 0.0, world}) {
            const QRectF box(at.x() + dx - m.size.width() / 2.0, at.y() - m.size.height() / 2.0, m.size.width(), m.size.height());
            if (!box.intersects(area))
                continue;
            // save and restore keep pen, brush or transform changes made by one marker's paint
            // from reaching the next.
            p.save();
            m.paint(p, box);
            p.restore();
        }
    }
}

bool layersAlike(const MapCamera &cam, const MapVectorLayer &a, const MapVectorLayer &b)
{
    // Shapes are compared with ==, while markers go pairwise through markersAlike, so snapped
    // markers moved within their rounded pixel still count as alike.
    if (a.polygons != b.polygons || a.polylines != b.polylines || a.sprites.size() != b.sprites.size())
        return false;
    for (qsizetype i = 0; i < a.sprites.size(); ++i)
        if (!markersAlike(cam, a.sprites[i], b.sprites[i]))
            return false;
    return true;
}

QRegion changedArea(const MapCamera &cam, const QRect &bounds, const QList<MapMarker> &before, const QList<MapMarker> &after)
{
    // When markers are added or removed, indices no longer pair up, so everything is repainted.
    if (before.size() != after.size())
        return bounds;
    QRegion out;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (markersAlike(cam, before[i], after[i]))
            continue;
        // What an unnamed picture paints is not known: all of it is drawn again.
        if (before[i].look.isEmpty() || after[i].look.isEmpty())
            return bounds;
        // Both the old and the new area are added, so the old pixels are cleared and the new ones
        // drawn.
        out += markerArea(cam, bounds, before[i]);
        out += markerArea(cam, bounds, after[i]);
    }
    return out;
}

QRegion changedArea(const MapCamera &cam, const QRect &bounds, const MapVectorLayer &before, const MapVectorLayer &after)
{
    // Markers come first; their region may already be the whole bounds, in which case the shapes
    // add nothing new.
    QRegion out = changedArea(cam, bounds, before.sprites, after.sprites);
    addChangedItems(out, before.polylines, after.polylines, [&](const MapPolyline &line) {
        // Polylines are padded by width plus halo; polygons below by border width plus halo.
        return line.points.size() < 2 ? QRegion() : shapeArea(cam, bounds, line.points, line.width + markerBleedPx);
    });
    addChangedItems(out, before.polygons, after.polygons, [&](const MapPolygon &area) {
        return shapeArea(cam, bounds, area.points, area.borderWidth + markerBleedPx);
    });
    return out;
}

} // namespace slippy_map_drawing
