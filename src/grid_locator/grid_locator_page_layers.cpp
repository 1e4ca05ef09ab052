#include "grid_locator/grid_locator_page_layers.h"

#include "globaldata.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_tracking.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace grid_locator_layers {

namespace {

// A soft halo of the given colour around a circle, and a drop shadow under it.
void paintGlowAndShadow(QPainter &p, const QRectF &circle, QColor glow, double blur)
{
    p.setPen(Qt::NoPen);
    QColor shadow(0, 0, 0, 50);
    p.setBrush(shadow);
    p.drawEllipse(circle.translated(0, 2));
    const int rings = 4;
    for (int i = rings; i >= 1; --i) {
        QColor c = glow;
        c.setAlphaF(float(glow.alphaF() * 0.25));
        p.setBrush(c);
        const double grow = blur / 2.0 * i / rings;
        p.drawEllipse(circle.adjusted(-grow, -grow, grow, grow));
    }
}

MapMarker satelliteMarker(GridLocatorPageState &s, const QString &name, const SatellitePosition &pos)
{
    const double zoom = s.currentZoom;
    const auto metrics = map_tracking::markerMetricsForZoom(zoom);
    const bool selected = s.selectedSatelliteName == name;
    const QColor colour = map_tracking::getSatelliteColor(name);
    const QString shortName = map_tracking::getShortSatelliteName(name);
    QStringList details;
    if (zoom >= 4) {
        if (std::isfinite(pos.altitudeKm()))
            details << QString::number(pos.altitudeKm(), 'f', 0) + QStringLiteral("km");
        if (std::isfinite(pos.speedKmS()))
            details << QString::number(pos.speedKmS(), 'f', 1) + QStringLiteral("km/s");
    }
    MapMarker m;
    m.point = pos.position();
    m.size = map_tracking::satelliteMarkerBox(zoom);
    m.paint = [metrics, selected, colour, shortName, details](QPainter &p, const QRectF &box) {
        const double sz = metrics.badge;
        const QRectF circle(box.center().x() - sz / 2.0, box.top(), sz, sz);
        const QColor yellow = QColor::fromRgba(map_tracking::selectedYellow);
        QColor glow = selected ? yellow : colour;
        glow.setAlphaF(selected ? 0.8f : 0.6f);
        paintGlowAndShadow(p, circle, glow, selected ? 16 : 12);
        p.setPen(QPen(selected ? yellow : QColor(Qt::white), selected ? 3 : 2));
        p.setBrush(colour);
        p.drawEllipse(circle);
        p.setFont(material_icons::font(std::max(1, int(std::lround(0.65 * sz)))));
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, QString(QChar(material_icons::satellite)));

        QFont bold;
        bold.setBold(true);
        bold.setPixelSize(int(metrics.font));
        QFont small;
        small.setPixelSize(std::max(1, int(metrics.font - 2)));
        const QFontMetricsF fb(bold);
        const QFontMetricsF fs(small);
        double width = fb.horizontalAdvance(shortName);
        for (const QString &d : details)
            width = std::max(width, fs.horizontalAdvance(d));
        width = std::min(120.0, width + 8);
        const double height = fb.height() + details.size() * fs.height() + 4;
        const QRectF label(box.center().x() - width / 2.0, circle.bottom() + 3, width, height);
        QColor fill = selected ? yellow : colour;
        fill.setAlphaF(0.9f);
        p.setBrush(fill);
        p.setPen(QPen(selected ? QColor(0xFF, 0x98, 0x00) : QColor(Qt::white), selected ? 2 : 1));
        p.drawRoundedRect(label, 4, 4);
        p.setFont(bold);
        p.setPen(selected ? QColor(Qt::black) : QColor(Qt::white));
        QRectF line(label.left(), label.top() + 2, label.width(), fb.height());
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, fb.elidedText(shortName, Qt::ElideRight, width - 4));
        p.setFont(small);
        QColor dim = selected ? QColor(0, 0, 0) : QColor(Qt::white);
        dim.setAlphaF(selected ? 0.87f : 0.7f);
        p.setPen(dim);
        line.translate(0, fb.height());
        line.setHeight(fs.height());
        for (const QString &d : details) {
            p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, d);
            line.translate(0, fs.height());
        }
    };
    QPointer<GridLocatorPageState> self(&s);
    m.onTap = [self, name] {
        if (self)
            self->selectSatellite(name);
    };
    return m;
}

} // namespace

MapMarker badgeMarker(const LatLng &at, QRgb fill, const QString &label)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(25, 35);
    m.paint = [fill, label](QPainter &p, const QRectF &box) {
        const QRectF circle(box.center().x() - 10, box.center().y() - 10, 20, 20);
        QColor f = QColor::fromRgba(fill);
        f.setAlphaF(0.7f);
        QColor border(Qt::white);
        border.setAlphaF(0.5f);
        p.setPen(QPen(border, 2));
        p.setBrush(f);
        p.drawEllipse(circle);
        QFont font = p.font();
        font.setBold(true);
        font.setPointSizeF(6);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, label);
    };
    return m;
}

MapMarker pinMarker(const LatLng &at)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(20, 20);
    m.paint = [](QPainter &p, const QRectF &box) {
        QColor f(0xFF, 0x98, 0x00);
        f.setAlphaF(0.7f);
        QColor border(Qt::white);
        border.setAlphaF(0.5f);
        p.setPen(QPen(border, 1));
        p.setBrush(f);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(box.center().x() - 3, box.center().y() - 3, 6, 6));
    };
    return m;
}

QList<MapMarker> buildSatelliteMarkers(GridLocatorPageState &s)
{
    QList<MapMarker> out;
    if (!s.isTracking)
        return out;
    out.reserve(s.satellitePositions.size());
    for (const auto &[name, pos] : s.satellitePositions)
        out.append(satelliteMarker(s, name, pos));
    return out;
}

MapLayers buildMapLayers(GridLocatorPageState &s)
{
    MapLayers layers;
    auto add = [&layers](MapLayerId id, MapVectorLayer layer) {
        layers.stackIds.append(id);
        layers.stack.append(std::move(layer));
    };
    // 3–7: the grid, grid hunting and the pin's line (grid and hunting fill theirs when they come).
    add(MapLayerId::gridLines, {});
    add(MapLayerId::coverageCircles, {});
    add(MapLayerId::workedGridRectangles, {});
    add(MapLayerId::workedGridLines, {});
    add(MapLayerId::distanceLine, MapVectorLayer{{}, s.distanceLinePolylines});

    // 8: the selected satellite's ground track.
    MapVectorLayer track;
    if (s.groundTrack && s.showGroundTrack && s.selectedSatelliteName)
        track.polylines = map_tracking::buildGroundTrackPolylines(*s.groundTrack, map_tracking::getSatelliteColor(*s.selectedSatelliteName));
    add(MapLayerId::groundTrack, track);

    // 9: the direction arrow.
    add(MapLayerId::directionArrow, MapVectorLayer{{}, s.directionArrow});

    // 10: footprints, thinned to about a point per two pixels for drawing.
    MapVectorLayer prints;
    const double zoom = s.mapController->camera().viewport.isEmpty() ? s.currentZoom : s.mapController->camera().zoom;
    for (const auto &[name, pos] : s.satellitePositions) {
        const auto it = s.footprints.constFind(name);
        if (it == s.footprints.cend())
            continue;
        for (const MapPolygon &poly : *it) {
            MapPolygon drawn = poly;
            drawn.points = map_tracking::decimateRing(poly.points, pos.footprintRadiusDeg(), zoom);
            prints.polygons.append(std::move(drawn));
        }
    }
    add(MapLayerId::footprints, prints);

    // 11–17: APRS and worked-grid layers, filled by those features.
    add(MapLayerId::aprsTrails, {});
    add(MapLayerId::heardByBearingLines, {});
    add(MapLayerId::heardByOriginLines, {});

    // 18: grid labels, satellites, QTH, pin, then "You" on top.
    layers.markers.append(buildSatelliteMarkers(s));
    if (s.savedQth)
        layers.markers.append(badgeMarker(*s.savedQth, 0xFFF44336, QStringLiteral("QTH")));
    if (s.pinLocation)
        layers.markers.append(pinMarker(*s.pinLocation));
    if (const auto you = grid_locator_page::trackingObserver(s.deviceLocation, std::nullopt))
        layers.markers.append(badgeMarker(*you, 0xFF3665F4, QStringLiteral("You")));
    return layers;
}

} // namespace grid_locator_layers
