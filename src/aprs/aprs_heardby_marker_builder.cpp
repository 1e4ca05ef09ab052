/*
 * Turns the stations that heard a beacon into map markers and great-circle lines. looks derives
 * each entry's disc size from the zoom and the selection; buildMarkers wraps each look in a marker
 * whose paint and tap callbacks capture their own copies of the look and the entry.
 * buildBearingLines draws a great circle of greatCirclePoints points from an origin to every
 * entry, split wherever it crosses the antimeridian so that no segment streaks across the whole
 * map.
 */
#include "aprs/aprs_heardby_marker_builder.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace AprsHeardByMarkerBuilder {

double baseSize(double zoom)
{
    // Zoom bands map to disc diameters: zoom 9 gives 24, zoom 1.5 gives 12, and anything from 10
    // up gives 28.
    if (zoom >= 10)
        return 28;
    if (zoom >= 8)
        return 24;
    if (zoom >= 6)
        return 20;
    if (zoom >= 4)
        return 16;
    if (zoom >= 2)
        return 14;
    return 12;
}

QList<HeardByMarkerLook> looks(const QList<HeardByEntry> &entries, const std::optional<QString> &selectedCallsign,
                               double zoom)
{
    const double s = baseSize(zoom);
    QList<HeardByMarkerLook> out;
    out.reserve(entries.size());
    for (const HeardByEntry &e : entries) {
        HeardByMarkerLook look;
        look.callsign = e.callsign;
        look.point = LatLng{e.location.lat, e.location.lon};
        // Selection is an exact callsign match; with no selection no marker is selected.
        look.selected = selectedCallsign && *selectedCallsign == e.callsign;
        // A selected disc grows by 4, and the box adds 8 of margin: at zoom 9 a selected disc is
        // 28 inside a 36 box.
        look.size = look.selected ? s + 4 : s;
        look.box = look.size + 8;
        out.append(look);
    }
    return out;
}

void paint(QPainter &p, const QRectF &box, const HeardByMarkerLook &look)
{
    // save and restore keep the brush, pen and hint changes from leaking into the map's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = markerColor;
    fill.setAlphaF(look.selected ? 1.0 : 0.85);
    QColor outline(Qt::white);
    outline.setAlphaF(look.selected ? 1.0 : 0.6);
    p.setBrush(fill);
    p.setPen(QPen(outline, look.selected ? 2.0 : 1.0));
    const double v = look.size;
    // The disc is centred in the box whatever the box's size, so the margin lies evenly around it.
    p.drawEllipse(QRectF(box.center().x() - v / 2, box.center().y() - v / 2, v, v));
    p.restore();
}

QList<MapMarker> buildMarkers(const QList<HeardByEntry> &entries, const std::function<void(const HeardByEntry &)> &onTap,
                              const std::optional<QString> &selectedCallsign, double zoom)
{
    const QList<HeardByMarkerLook> all = looks(entries, selectedCallsign, zoom);
    QList<MapMarker> out;
    out.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const HeardByMarkerLook &look = all[i];
        MapMarker m;
        m.point = look.point;
        m.size = QSizeF(look.box, look.box);
        // Each closure holds its own copy of the look, so the markers do not depend on the list
        // built above.
        m.paint = [look](QPainter &p, const QRectF &r) { paint(p, r, look); };
        if (onTap)
            m.onTap = [onTap, entry = entries[i]] { onTap(entry); };
        out.append(std::move(m));
    }
    return out;
}

QList<MapPolyline> buildBearingLines(const QList<HeardByEntry> &entries, const std::optional<LatLng> &origin)
{
    // Without an origin there are no lines.
    if (!origin)
        return {};
    return buildLinesFromOrigin(*origin, entries);
}

QList<MapPolyline> buildLinesFromOrigin(const LatLng &origin, const QList<HeardByEntry> &entries)
{
    QColor c = lineColor;
    c.setAlphaF(0.7);
    QList<MapPolyline> out;
    for (const HeardByEntry &e : entries) {
        for (const QList<LatLng> &segment : greatCircleSegments(origin, LatLng{e.location.lat, e.location.lon})) {
            // Segments of a single point, which a split can leave, are dropped because they cannot
            // draw a line.
            if (segment.size() >= 2)
                out.append(MapPolyline{segment, c, 2.0, true});
        }
    }
    return out;
}

QList<QList<LatLng>> greatCircleSegments(const LatLng &from, const LatLng &to)
{
    constexpr double rad = M_PI / 180.0;
    const double p1 = from.latitude * rad, l1 = from.longitude * rad;
    const double p2 = to.latitude * rad, l2 = to.longitude * rad;
    // The central angle from the cross and dot products of the two unit
    // vectors: the same angle as the arc cosine of the dot product, but exact
    // near zero, where rounding would leave a point and itself 1e-8 apart.
    const double x1 = std::cos(p1) * std::cos(l1), y1 = std::cos(p1) * std::sin(l1), z1 = std::sin(p1);
    const double x2 = std::cos(p2) * std::cos(l2), y2 = std::cos(p2) * std::sin(l2), z2 = std::sin(p2);
    const double cx = y1 * z2 - z1 * y2, cy = z1 * x2 - x1 * z2, cz = x1 * y2 - y1 * x2;
    // atan2 of the cross product's length and the dot product gives the angle in 0..π; the dot is
    // clamped to -1..1 so rounding cannot push it out of range.
    const double d = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), std::clamp(x1 * x2 + y1 * y2 + z1 * z2, -1.0, 1.0));
    // Coincident points give one two-point segment instead of dividing by sin(0) below.
    if (std::abs(d) < 1e-9)
        return {{from, to}};
    QList<LatLng> points;
    points.reserve(greatCirclePoints);
    const double sd = std::sin(d);
    for (int i = 0; i < greatCirclePoints; ++i) {
        // f runs from 0 to 1 inclusive in 36 equal steps, so the first and last points are the two
        // endpoints themselves.
        const double f = double(i) / (greatCirclePoints - 1);
        // Spherical linear interpolation weights: blending the two unit vectors by a and b keeps
        // every point on the great circle through them.
        const double a = std::sin((1 - f) * d) / sd;
        const double b = std::sin(f * d) / sd;
        const double x = a * std::cos(p1) * std::cos(l1) + b * std::cos(p2) * std::cos(l2);
        const double y = a * std::cos(p1) * std::sin(l1) + b * std::cos(p2) * std::sin(l2);
        const double z = a * std::sin(p1) + b * std::sin(p2);
        // Back to degrees; atan2(y, x) puts the longitude in -180..180, which is what lets the
        // split detect a wrap.
        points.append(LatLng{std::atan2(z, std::sqrt(x * x + y * y)) / rad, std::atan2(y, x) / rad});
    }
    return splitAtAntimeridian(points);
}

QList<QList<LatLng>> splitAtAntimeridian(const QList<LatLng> &points)
{
    // Fewer than two points come back unchanged as a single segment.
    if (points.size() < 2)
        return {points};
    QList<QList<LatLng>> segments;
    QList<LatLng> current{points.first()};
    for (qsizetype i = 1; i < points.size(); ++i) {
        // A jump of more than 180 degrees between neighbours means the path wrapped: 179 followed
        // by -179 is a 358 jump, so a new segment starts at -179.
        if (std::abs(points[i].longitude - points[i - 1].longitude) > 180.0) {
            segments.append(current);
            current.clear();
        }
        current.append(points[i]);
    }
    segments.append(current);
    return segments;
}

} // namespace AprsHeardByMarkerBuilder
