/*
 * Turns stations into map markers. looks works out each station's size from the zoom, its opacity
 * from age or selection, and its icon; build wraps each look in a MapMarker whose paint closure
 * draws that look and whose tap closure carries the station at the same index. paint picks the
 * outline by packet kind, and paintPicture draws the dot, or the disc with its glyph.
 */
#include "aprs/aprs_marker_builder.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace AprsMarkerBuilder {

namespace {

QColor withAlpha(QColor c, double opacity)
{
    // Clamping keeps products of opacity such as 0.85 * a inside the range setAlphaF takes.
    c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return c;
}

// The dot or the icon disc of diameter v centred at c.
void paintPicture(QPainter &p, const QPointF &c, double v, const AprsMarkerLook &look)
{
    const double a = look.opacity;
    const QRectF circle(c.x() - v / 2, c.y() - v / 2, v, v);
    std::optional<QPainterPath> glyph;
    if (look.icon)
        glyph = AprsSymbols::glyphPath(look.icon->codePoint, 0.62 * v);
    // Without an icon, or when no glyph path is made for it, a plain dot is drawn instead.
    if (!glyph) {
        p.setBrush(withAlpha(purple, 0.85 * a));
        p.setPen(QPen(look.selected ? QColor(Qt::white) : withAlpha(Qt::white, 0.6 * a), look.selected ? 2.0 : 1.0));
        p.drawEllipse(circle);
        return;
    }
    p.setBrush(withAlpha(Qt::white, 0.92 * a));
    p.setPen(QPen(look.selected ? purple : withAlpha(purple, 0.85 * a), look.selected ? 2.5 : 1.8));
    p.drawEllipse(circle);
    const double g = 0.62 * v;
    QPainterPath path = *glyph;
    // The glyph box is 0.62 of the disc; shifting by c − g/2 centres a g-wide box whose corner
    // starts at the path origin.
    path.translate(c.x() - g / 2, c.y() - g / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(purple, a));
    p.drawPath(path);
}

} // namespace

// Size steps by zoom: 9.5 gives 18, 2 gives 12, anything below 2 gives 10.
double baseSize(double zoom)
{
    if (zoom >= 10)
        return 20;
    if (zoom >= 8)
        return 18;
    if (zoom >= 6)
        return 16;
    if (zoom >= 4)
        return 14;
    if (zoom >= 2)
        return 12;
    return 10;
}

QList<AprsMarkerLook> looks(const QDateTime &nowUtc, const std::optional<AprsStation> &selected,
                            const QList<AprsStation> &stations, double zoom)
{
    const double s = baseSize(zoom);
    QList<AprsMarkerLook> out;
    out.reserve(stations.size());
    for (const AprsStation &station : stations) {
        AprsMarkerLook look;
        look.callsign = station.callsign;
        look.point = LatLng{station.lat, station.lon};
        look.selected = selected && selected->callsign == station.callsign;
        // The selected station is drawn smaller, set apart by full opacity and a heavier outline.
        look.size = look.selected ? std::clamp(std::floor(0.7 * s), 7.0, 999.0) : s;
        // 12 px of margin around the picture leave room for the outline and the turned object
        // shape.
        look.box = look.size + 12;
        look.opacity = look.selected ? 1.0 : station.opacityForAge(nowUtc);
        look.kind = station.kind;
        look.icon = AprsSymbols::iconFor(station.symbol);
        out.append(look);
    }
    return out;
}

void paint(QPainter &p, const QRectF &box, const AprsMarkerLook &look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double v = look.size;
    switch (look.kind) {
    case AprsPacketKind::position:
        paintPicture(p, c, v, look);
        break;
    case AprsPacketKind::object:
        // Turning about the box centre keeps the disc in place and draws the glyph at 45°.
        p.translate(c);
        p.rotate(45.0);
        p.translate(-c);
        paintPicture(p, c, v, look);
        break;
    case AprsPacketKind::item: {
        const double a = look.opacity;
        p.setBrush(withAlpha(Qt::white, 0.92 * a));
        p.setPen(QPen(look.selected ? purple : withAlpha(purple, 0.85 * a), look.selected ? 2.5 : 1.8));
        p.drawRoundedRect(QRectF(c.x() - v / 2, c.y() - v / 2, v, v), 3, 3);
        // Items get a rounded square with the picture at 70% inside it.
        paintPicture(p, c, 0.7 * v, look);
        break;
    }
    }
    // restore undoes the rotation and the pen and brush before the next marker is drawn.
    p.restore();
}

QList<MapMarker> build(const QDateTime &nowUtc, const std::function<void(const AprsStation &)> &onTap,
                       const std::optional<AprsStation> &selected, const QList<AprsStation> &stations, double zoom)
{
    const QList<AprsMarkerLook> all = looks(nowUtc, selected, stations, zoom);
    QList<MapMarker> out;
    out.reserve(all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        const AprsMarkerLook &look = all[i];
        MapMarker m;
        m.point = look.point;
        m.size = QSizeF(look.box, look.box);
        // look is captured by value because all is local and gone once build returns.
        m.paint = [look](QPainter &p, const QRectF &r) { paint(p, r, look); };
        if (onTap)
            m.onTap = [onTap, station = stations[i]] { onTap(station); };
        out.append(std::move(m));
    }
    return out;
}

} // namespace AprsMarkerBuilder
