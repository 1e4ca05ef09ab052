/*
 * Builds the grid locator map's drawing stack from the page state: vector layers go into one
 * ordered list with a matching id list, and markers follow in paint order. When a MapSpriteCache
 * is passed, buildMapLayers asks it for thinned footprint rings, footprint pictures and satellite
 * badge pictures instead of drawing them afresh. Footprint pictures are queued as requests,
 * rasterised in a batch by renderPending on a worker thread, and only appear on a later build,
 * once the batch's results are stored. keepOnly then prunes per-satellite cache entries for
 * satellites that no longer have a footprint, and each cached marker carries a look string
 * describing its image.
 */
#include "grid_locator/grid_locator_page_layers.h"

#include "globaldata.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_tracking.h"
#include "platform/slippy_map/web_mercator.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace grid_locator_layers {

namespace {

// A soft halo of the given colour around a circle, and a drop shadow under it.
void paintGlowAndShadow(QPainter &p, const QRectF &circle, QColor glow, double blur)
{
    // The shadow goes first, 2 px lower, so the glow and the circle cover it. The rings are drawn
    // from largest to smallest, each at a quarter of the glow's alpha, so overlaps build up
    // towards the circle. For example, with blur 12 the rings grow the circle by 6, 4.5, 3 and 1.5
    // px, and a glow alpha of 0.6 gives 0.15 per ring.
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

// Projects each point to Web Mercator pixels at zoom, keeping their order. It runs inside the
// worker batch of renderPending, using only its arguments.
QPolygonF projected(const QList<LatLng> &points, double zoom)
{
    QPolygonF px;
    px.reserve(points.size());
    for (const LatLng &p : points)
        px.append(web_mercator::project(p, zoom));
    return px;
}

// Builds one satellite's badge: a coloured circle with an icon, and a rounded label with the short
// name plus optional altitude and speed lines. When the cache holds a badge built for an equal
// look, that badge is moved to the new position and returned. Otherwise the badge is painted,
// rasterised through picture, and kept for the next refresh.
MapMarker satelliteMarker(GridLocatorPageState &s, const QString &name, const SatellitePosition &pos, MapSpriteCache *sprites)
{
    const double zoom = s.currentZoom;
    const auto metrics = map_tracking::markerMetricsForZoom(zoom);
    const bool selected = s.selectedSatelliteName == name;
    QStringList details;
    // Detail lines exist only from zoom 4, and a non-finite altitude or speed is left out, so the
    // label has one to three lines. For example, 408.4 km and 7.66 km/s give "408km" and
    // "7.7km/s".
    if (zoom >= 4) {
        if (std::isfinite(pos.altitudeKm()))
            details << QString::number(pos.altitudeKm(), 'f', 0) + QStringLiteral("km");
        if (std::isfinite(pos.speedKmS()))
            details << QString::number(pos.speedKmS(), 'f', 1) + QStringLiteral("km/s");
    }
    // Most refreshes only move a badge: the one built before serves.
    const MapSpriteCache::SatelliteLook look{&s, selected, metrics.badge, details};
    if (sprites) {
        if (std::optional<MapMarker> kept = sprites->satelliteBadge(name, look, pos.position()))
            return std::move(*kept);
    }
    const QColor colour = map_tracking::getSatelliteColor(name);
    const QString shortName = map_tracking::getShortSatelliteName(name);
    QFont bold;
    bold.setBold(true);
    bold.setPixelSize(int(metrics.font));
    QFont small;
    // The detail font is 2 px smaller than the name font, but never below 1 px.
    small.setPixelSize(std::max(1, int(metrics.font - 2)));
    const QFontMetricsF fb(bold);
    const QFontMetricsF fs(small);
    double labelWidth = fb.horizontalAdvance(shortName);
    for (const QString &d : details)
        labelWidth = std::max(labelWidth, fs.horizontalAdvance(d));
    // The width is the widest line plus 8 px, capped at 120. The height is one bold line, one
    // small line per detail, and 4 px. For example, a 50 px name with a 60 px detail gives a width
    // of 68.
    const QSizeF label(std::min(120.0, labelWidth + 8), fb.height() + details.size() * fs.height() + 4);
    // A selected badge gets a wider halo. Half of the blur plus 1 px is the margin asked of the
    // box below, so the outer ring is not clipped.
    const double blur = selected ? 16 : 12;
    MapMarker m;
    m.point = pos.position();
    // The label's three lines from zoom 4 on are taller than the badge's box
    // leaves room for: the box grows to hold them rather than cut them.
    m.size = map_tracking::satelliteMarkerBox(zoom, label, blur / 2 + 1);
    // This is the box without the label's extra room. The paint centres it in whatever grown box
    // it receives, so the circle and label sit in the middle of the enlarged marker.
    const QSizeF badgeBox = map_tracking::satelliteMarkerBox(zoom);
    m.paint = [metrics, selected, colour, shortName, details, bold, small, label, blur, badgeBox](QPainter &p, const QRectF &grown) {
        const QRectF box(grown.center() - QPointF(badgeBox.width() / 2, badgeBox.height() / 2), badgeBox);
        const double sz = metrics.badge;
        // The circle is horizontally centred and touches the top of the badge box. The label is
        // placed 3 px under its bottom edge.
        const QRectF circle(box.center().x() - sz / 2.0, box.top(), sz, sz);
        const QColor yellow = QColor::fromRgba(map_tracking::selectedYellow);
        QColor glow = selected ? yellow : colour;
        glow.setAlphaF(selected ? 0.8f : 0.6f);
        paintGlowAndShadow(p, circle, glow, blur);
        p.setPen(QPen(selected ? yellow : QColor(Qt::white), selected ? 3 : 2));
        p.setBrush(colour);
        p.drawEllipse(circle);
        // The icon glyph is 65% of the circle's diameter, rounded and at least 1 px. For example,
        // a 24 px badge gives a 16 px glyph.
        p.setFont(material_icons::font(std::max(1, int(std::lround(0.65 * sz)))));
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, QString(QChar(material_icons::satellite)));

        const QFontMetricsF fb(bold);
        const QFontMetricsF fs(small);
        const QRectF labelBox(box.center().x() - label.width() / 2.0, circle.bottom() + 3, label.width(), label.height());
        QColor fill = selected ? yellow : colour;
        fill.setAlphaF(0.9f);
        p.setBrush(fill);
        p.setPen(QPen(selected ? QColor(0xFF, 0x98, 0x00) : QColor(Qt::white), selected ? 2 : 1));
        p.drawRoundedRect(labelBox, 4, 4);
        p.setFont(bold);
        p.setPen(selected ? QColor(Qt::black) : QColor(Qt::white));
        QRectF line(labelBox.left(), labelBox.top() + 2, labelBox.width(), fb.height());
        // The name is elided to the label width minus 4 px, because the 120 px cap can make the
        // label narrower than the name.
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, fb.elidedText(shortName, Qt::ElideRight, label.width() - 4));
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
    // The tap only selects when the page state still exists, since the marker can outlive it.
    QPointer<GridLocatorPageState> self(&s);
    m.onTap = [self, name] {
        if (self)
            self->selectSatellite(name);
    };
    if (sprites) {
        // The key joins the name, the selection flag, the badge size and each detail line with
        // "|". Any change in what the badge shows therefore rasterises a new picture, while an
        // unchanged badge reuses the stored image.
        MapMarker out = sprites->picture(QStringLiteral("%1|%2|%3|%4").arg(name, selected ? QStringLiteral("1") : QStringLiteral("0"),
                                                                           QString::number(metrics.badge), details.join(QLatin1Char('|'))),
                                         m);
        sprites->keepSatelliteBadge(name, look, out);
        return out;
    }
    return m;
}

} // namespace

// Draws a 20 px circle, 70% opaque, with a half-transparent white border, centred in a 25×35 box,
// with the label in 6 pt bold white. The look string is built from the fill and the label, so
// equal badges share one look.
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
    m.look = QStringLiteral("badge|%1|%2").arg(fill).arg(label);
    return m;
}

// Draws an orange disc inset 1 px in a 20×20 box, with a white 6 px dot at its centre. Its look is
// the constant "pin" because its appearance never varies.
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
    m.look = QStringLiteral("pin");
    return m;
}

// Returns a picture marker only when a stored picture has the same zoom, colours and border width.
// When the satellite has also moved a pixel or more in x or y, a new render is queued and the old
// picture is still returned. With no picture of that look, or when the footprint is too large, it
// returns nullopt, and buildMapLayers draws the polygon instead.
std::optional<MapMarker> MapSpriteCache::footprint(const QString &name, const MapPolygon &polygon, const LatLng &subPoint,
                                                   double zoom)
{
    // Fewer than three points is not an area to rasterise, so the caller draws it as a polygon.
    if (polygon.points.size() < 3)
        return std::nullopt;
    const QPointF subPx = web_mercator::project(subPoint, zoom);
    // A "too large" verdict is reused while the zoom and border width are equal and the sub-point
    // is within 1 px. Otherwise it is dropped and the size is measured again below.
    if (const auto big = m_tooLarge.constFind(name); big != m_tooLarge.cend()) {
        if (big->zoom == zoom && big->borderWidth == polygon.borderWidth && std::abs(big->subPointPx.x() - subPx.x()) < 1.0
            && std::abs(big->subPointPx.y() - subPx.y()) < 1.0)
            return std::nullopt;
        m_tooLarge.erase(big);
    }
    auto it = m_footprints.find(name);
    // For example, a sub-point that moved 0.6 px keeps current true, so nothing is queued. A move
    // of 1.2 px queues a render, but sameLook still lets the old picture be shown.
    const bool sameLook = it != m_footprints.end() && it->zoom == zoom && it->fill == polygon.fill.rgba()
                          && it->border == polygon.border.rgba() && it->borderWidth == polygon.borderWidth;
    const bool current = sameLook && std::abs(it->subPointPx.x() - subPx.x()) < 1.0
                         && std::abs(it->subPointPx.y() - subPx.y()) < 1.0;
    if (!current) {
        // This is the same pad renderPending uses, so the size checked here matches the image it
        // would allocate.
        const double pad = polygon.borderWidth + 2.0;
        const QRectF box = web_mercator::projectedBounds(polygon.points, zoom).adjusted(-pad, -pad, pad, pad);
        // A footprint larger than this on screen (round a pole, or seen close
        // up) costs more as a picture than as an area clipped to the view.
        if (box.width() > maxFootprintSpritePx || box.height() > maxFootprintSpritePx) {
            // Dropping the stored picture and any queued request leaves only the polygon form for
            // this satellite.
            m_footprints.remove(name);
            m_pending.remove(name);
            m_tooLarge.insert(name, TooLarge{zoom, subPx, polygon.borderWidth});
            return std::nullopt;
        }
        Request r;
        r.name = name;
        r.footprint.zoom = zoom;
        r.footprint.subPointPx = subPx;
        r.footprint.fill = polygon.fill.rgba();
        r.footprint.border = polygon.border.rgba();
        r.footprint.borderWidth = polygon.borderWidth;
        r.points = polygon.points;
        r.fill = polygon.fill;
        r.border = polygon.border;
        // Inserting replaces any earlier request under the same name, so a batch renders only the
        // latest position of each satellite.
        m_pending.insert(name, std::move(r));
        // Until then the last picture of the same look follows the satellite.
        if (!sameLook)
            return std::nullopt;
    }
    // The picture may be from an older position. Its offset is relative to its own sub-point, and
    // the marker sits at the new sub-point, so the image follows the satellite.
    const QImage image = it->image;
    const QPointF offset = it->offset;
    MapMarker m;
    m.point = subPoint;
    // Centred on the sub-point, wide enough to hold the picture wherever it lies.
    m.size = QSizeF(image.width() + 2 * std::abs(offset.x()), image.height() + 2 * std::abs(offset.y()));
    m.paint = [image, offset](QPainter &p, const QRectF &box) {
        const QPointF topLeft = box.center() + offset - QPointF(image.width() / 2.0, image.height() / 2.0);
        p.drawImage(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), image);
    };
    m.look = it->look;
    // This is the image's top-left corner inside the marker box, the same point the paint rounds
    // to whole pixels.
    m.pixelSnap = QPointF(m.size.width() / 2.0, m.size.height() / 2.0) + offset - QPointF(image.width() / 2.0, image.height() / 2.0);
    return m;
}

// Takes every pending request as one batch and clears the queue. While m_rendering is set, later
// calls return early and requests pile up for the next batch.
void MapSpriteCache::renderPending(std::function<void()> ready)
{
    if (m_rendering || m_pending.isEmpty())
        return;
    m_rendering = true;
    QList<Request> batch = m_pending.values();
    m_pending.clear();
    auto *watcher = new QFutureWatcher<QList<Request>>();
    // The finished handler captures this. The weak pointer expires when the cache's shared flag is
    // destroyed with it, and the handler then returns before touching any member.
    std::weak_ptr<bool> alive = m_alive;
    QObject::connect(watcher, &QFutureWatcher<QList<Request>>::finished, [this, watcher, alive, ready] {
        const QList<Request> done = watcher->result();
        // The watcher is released whether or not the cache still exists.
        watcher->deleteLater();
        if (alive.expired())
            return;
        // Each result overwrites the previous picture for that name. The ready callback then lets
        // the caller rebuild the layers and pick up the pictures.
        m_rendering = false;
        for (const Request &r : done)
            m_footprints.insert(r.name, r.footprint);
        if (ready)
            ready();
    });
    // The worker mutates only its own copy of the batch. The cache's hashes are touched only in
    // the finished handler.
    watcher->setFuture(QtConcurrent::run([batch]() mutable {
        for (Request &r : batch) {
            const QPolygonF px = projected(r.points, r.footprint.zoom);
            const double pad = r.footprint.borderWidth + 2.0;
            const QRectF box = px.boundingRect().adjusted(-pad, -pad, pad, pad);
            // The image is the padded projected bounds, rounded up. The offset runs from the
            // sub-point pixel to the box centre. For example, a box centre at (1030, 520) with the
            // sub-point at (1000, 500) gives an offset of (30, 20).
            r.footprint.image = QImage(int(std::ceil(box.width())), int(std::ceil(box.height())), QImage::Format_ARGB32_Premultiplied);
            r.footprint.offset = box.center() - r.footprint.subPointPx;
            r.footprint.image.fill(Qt::transparent);
            {
                QPainter p(&r.footprint.image);
                p.setRenderHint(QPainter::Antialiasing, true);
                // A border width of 0 draws no outline, only the fill.
                p.setPen(r.footprint.borderWidth > 0 ? QPen(r.border, r.footprint.borderWidth) : QPen(Qt::NoPen));
                p.setBrush(r.fill);
                // The polygon is shifted so that the padded box's top-left corner becomes the
                // image origin.
                p.drawPolygon(px.translated(-box.topLeft()));
            }
            // The key of the finished picture: drawing into it changed it.
            r.footprint.look = QStringLiteral("footprint|") + QString::number(r.footprint.image.cacheKey());
            // The source points are not needed once drawn, so they are dropped before the batch
            // goes back.
            r.points.clear();
        }
        return batch;
    }));
}

// Rasterises the marker once per key into a transparent image of its size, rounded up. It returns
// a copy of the marker whose paint blits that image at the box's rounded top-left, so repeated
// keys cost only a copy.
MapMarker MapSpriteCache::picture(const QString &key, const MapMarker &marker)
{
    auto it = m_pictures.constFind(key);
    if (it == m_pictures.cend()) {
        // Past 1000 entries the whole cache is emptied, and pictures are rebuilt as they are asked
        // for.
        if (m_pictures.size() > 1000)
            m_pictures.clear();
        QImage image(int(std::ceil(marker.size.width())), int(std::ceil(marker.size.height())), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        if (marker.paint)
            marker.paint(p, QRectF(QPointF(0, 0), marker.size));
        p.end();
        it = m_pictures.insert(key, image);
    }
    MapMarker out = marker;
    const QImage image = *it;
    out.paint = [image](QPainter &p, const QRectF &box) {
        p.drawImage(QPointF(std::round(box.left()), std::round(box.top())), image);
    };
    out.look = QStringLiteral("picture|") + key;
    out.pixelSnap = QPointF(0, 0);
    return out;
}

// Reuses the last thinning when the ring shares the same data pointer and size and the radius and
// zoom are exactly equal. A ring rebuilt with new data, or any zoom change, decimates again.
QList<LatLng> MapSpriteCache::thinnedRing(const QString &name, const QList<LatLng> &ring, double radiusDeg, double zoom)
{
    auto it = m_thinned.find(name);
    if (it != m_thinned.end() && it->ring.constData() == ring.constData() && it->ring.size() == ring.size()
        && it->radiusDeg == radiusDeg && it->zoom == zoom)
        return it->points;
    QList<LatLng> points = map_tracking::decimateRing(ring, radiusDeg, zoom);
    m_thinned.insert(name, Thinned{ring, radiusDeg, zoom, points});
    return points;
}

// Returns the kept badge moved to point, but only when every field of the look is equal.
std::optional<MapMarker> MapSpriteCache::satelliteBadge(const QString &name, const SatelliteLook &look,
                                                        const LatLng &point) const
{
    const auto it = m_badges.constFind(name);
    if (it == m_badges.cend() || !(it->look == look))
        return std::nullopt;
    MapMarker m = it->marker;
    m.point = point;
    return m;
}

void MapSpriteCache::keepSatelliteBadge(const QString &name, const SatelliteLook &look, const MapMarker &marker)
{
    // The same wholesale clear past 1000 entries as picture applies to badges.
    if (m_badges.size() > 1000)
        m_badges.clear();
    m_badges.insert(name, Badge{look, marker});
}

void MapSpriteCache::keepOnly(const QList<QString> &names)
{
    // Every per-satellite map drops entries whose name is not listed. m_pictures is keyed by look
    // rather than name and is left to its size cap.
    const auto gone = [&names](const auto &entry) { return !names.contains(entry.key()); };
    m_tooLarge.removeIf(gone);
    m_thinned.removeIf(gone);
    m_pending.removeIf(gone);
    m_footprints.removeIf(gone);
    m_badges.removeIf(gone);
}

// Returns no markers while tracking is off, and otherwise one marker per satellite position.
QList<MapMarker> buildSatelliteMarkers(GridLocatorPageState &s, MapSpriteCache *sprites)
{
    QList<MapMarker> out;
    if (!s.isTracking)
        return out;
    out.reserve(s.satellitePositions.size());
    for (const auto &[name, pos] : s.satellitePositions)
        out.append(satelliteMarker(s, name, pos, sprites));
    return out;
}

// Returns the stack indexes of the grid lines, ground track and footprints, in that order. Because
// buildMapLayers always adds every layer, these are always found.
QList<int> cachedLayers(const MapLayers &layers)
{
    QList<int> out;
    for (MapLayerId id : {MapLayerId::gridLines, MapLayerId::groundTrack, MapLayerId::footprints})
        if (const qsizetype i = layers.stackIds.indexOf(id); i >= 0)
            out.append(int(i));
    return out;
}

// add keeps stackIds[i] naming stack[i]. All eleven vector layers are added on every build, empty
// when hidden, so their indexes never shift.
MapLayers buildMapLayers(GridLocatorPageState &s, MapSpriteCache *sprites)
{
    MapLayers layers;
    auto add = [&layers](MapLayerId id, MapVectorLayer layer) {
        layers.stackIds.append(id);
        layers.stack.append(std::move(layer));
    };
    // 3–7: the grid, grid hunting (only with the grid shown) and the pin's line.
    const double zoom = s.mapController->camera().viewport.isEmpty() ? s.currentZoom : s.mapController->camera().zoom;
    const ZaroZeroduzManager &hunting = *s.zaroZeroduzManager;
    // A device at (0, 0) is a failed fix: no great circles start there.
    const std::optional<LatLng> origin = grid_locator_page::trackingObserver(s.deviceLocation, std::nullopt);
    add(MapLayerId::gridLines, MapVectorLayer{{}, s.showGrid ? s.gridLinePolylines : QList<MapPolyline>{}});
    add(MapLayerId::coverageCircles, MapVectorLayer{hunting.buildCoverageCircles(s.showGrid, zoom), {}});
    add(MapLayerId::workedGridRectangles,
        MapVectorLayer{s.showGrid ? hunting.buildWorkedGridRectangles(s.selectedWorkedGrid) : QList<MapPolygon>{}, {}});
    add(MapLayerId::workedGridLines,
        MapVectorLayer{{}, s.showGrid ? hunting.buildWorkedGridPolylines(origin, s.selectedWorkedGrid) : QList<MapPolyline>{}});
    add(MapLayerId::distanceLine, MapVectorLayer{{}, s.distanceLinePolylines});

    // 8: the selected satellite's ground track.
    MapVectorLayer track;
    // The track is drawn only when a track exists, it is switched on and a satellite is selected,
    // coloured like that satellite.
    if (s.groundTrack && s.showGroundTrack && s.selectedSatelliteName)
        track.polylines = map_tracking::buildGroundTrackPolylines(*s.groundTrack, map_tracking::getSatelliteColor(*s.selectedSatelliteName));
    add(MapLayerId::groundTrack, track);

    // 9: the direction arrow.
    add(MapLayerId::directionArrow, MapVectorLayer{{}, s.directionArrow});

    // 10: footprints, thinned to about a point per two pixels, as pictures
    // where they fit in one.
    MapVectorLayer prints;
    QList<QString> shown;
    // Footprints are walked through satellite positions, so a footprint without a current position
    // is not drawn. The names collected here decide what keepOnly retains.
    for (const auto &[name, pos] : s.satellitePositions) {
        const auto it = s.footprints.constFind(name);
        if (it == s.footprints.cend())
            continue;
        shown.append(name);
        for (const MapPolygon &poly : *it) {
            MapPolygon drawn = poly;
            // Each ring is thinned for the current zoom. A polygon goes into the sprite list when
            // the cache has a picture for it, and otherwise into the polygon list as its thinned
            // area.
            drawn.points = sprites ? sprites->thinnedRing(name, poly.points, pos.footprintRadiusDeg(), zoom)
                                   : map_tracking::decimateRing(poly.points, pos.footprintRadiusDeg(), zoom);
            std::optional<MapMarker> sprite;
            if (sprites)
                sprite = sprites->footprint(name, drawn, pos.position(), zoom);
            if (sprite)
                prints.sprites.append(std::move(*sprite));
            else
                prints.polygons.append(std::move(drawn));
        }
    }
    // Pruning runs after every shown footprint has been asked for, so requests queued in this
    // build survive.
    if (sprites)
        sprites->keepOnly(shown);
    add(MapLayerId::footprints, prints);

    // 11–15: the APRS session's trails and heard-by lines; its markers lie under all others.
    AprsMapLayers aprs = buildAprsLayers(s, zoom);
    add(MapLayerId::aprsTrails, MapVectorLayer{{}, std::move(aprs.trails)});
    add(MapLayerId::heardByBearingLines, MapVectorLayer{{}, std::move(aprs.bearingLines)});
    add(MapLayerId::heardByOriginLines, MapVectorLayer{{}, std::move(aprs.originLines)});
    // APRS markers are appended first, so every later marker paints over them.
    layers.markers.append(std::move(aprs.stationMarkers));
    layers.markers.append(std::move(aprs.heardByMarkers));

    // 16–17: worked-square dots (a tap selects the square) and names (taps go through).
    if (s.showGrid) {
        // Worked-square taps are ignored once the page state is gone.
        QPointer<GridLocatorPageState> self(&s);
        layers.markers.append(hunting.buildWorkedGridMarkers(
            [self](const QString &square, const LatLng &centre) {
                if (self)
                    self->selectWorkedGrid(square, centre);
            },
            s.selectedWorkedGrid, zoom));
        layers.markers.append(hunting.buildWorkedGridNames(zoom));
        // Grid labels are added only with the grid shown, after the worked-square names.
        layers.markers.append(s.gridLabelMarkers);
    }

    // 18: grid labels (above), satellites, QTH, pin, then "You" on top.
    layers.markers.append(buildSatelliteMarkers(s, sprites));
    // The QTH is a red badge, followed by the pin and then the blue "You" badge, so "You" paints
    // last and lies on top.
    if (s.savedQth)
        layers.markers.append(badgeMarker(*s.savedQth, 0xFFF44336, QStringLiteral("QTH")));
    if (s.pinLocation)
        layers.markers.append(pinMarker(*s.pinLocation));
    // There is no fallback to the QTH here: a (0, 0) device fix shows no "You" badge.
    if (const auto you = grid_locator_page::trackingObserver(s.deviceLocation, std::nullopt))
        layers.markers.append(badgeMarker(*you, 0xFF3665F4, QStringLiteral("You")));
    return layers;
}

} // namespace grid_locator_layers
