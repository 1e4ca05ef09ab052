#include "widgets/slippy_map/slippy_map_view.h"

#include "platform/slippy_map/tile_loader.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtConcurrent>

#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

using web_mercator::TileId;

namespace {

// Horizontal offsets of the world copies that reach into [left, right] on screen.
QList<double> worldOffsetsIn(const MapCamera &cam, double left, double right)
{
    const double world = web_mercator::worldSize(cam.zoom);
    // Screen x of longitude -180 in the main copy.
    const double x0 = cam.toScreen({0, 0}).x() - world / 2.0;
    QList<double> out;
    const int kMin = int(std::floor((left - x0) / world)) - 1;
    const int kMax = int(std::ceil((right - x0) / world));
    for (int k = kMin; k <= kMax; ++k)
        out.append(k * world);
    return out;
}

// Areas, lines and markers of one layer, every world copy that reaches into area.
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
        QPen pen = poly.borderWidth > 0 ? QPen(poly.border, poly.borderWidth) : QPen(Qt::NoPen);
        p.setPen(pen);
        p.setBrush(poly.fill);
        for (double dx : offsets) {
            if (box.translated(dx, 0).intersects(area))
                p.drawPolygon(base.translated(dx, 0));
        }
    }
    p.setBrush(Qt::NoBrush);
    for (const MapPolyline &line : polylines) {
        if (line.points.size() < 2)
            continue;
        const QPolygonF base = toScreen(line.points);
        const QRectF box = base.boundingRect().adjusted(-line.width, -line.width, line.width, line.width);
        QPen pen(line.color, line.width);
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
        for (double dx : {-world, 0.0, world}) {
            const QRectF box(at.x() + dx - m.size.width() / 2.0, at.y() - m.size.height() / 2.0, m.size.width(), m.size.height());
            if (!box.intersects(area))
                continue;
            p.save();
            m.paint(p, box);
            p.restore();
        }
    }
}

// Pixels a marker may paint past its box (halos, shadows, rounding).
constexpr int markerBleedPx = 16;

// Whether a and b paint the same pixels under cam.
bool markersAlike(const MapCamera &cam, const MapMarker &a, const MapMarker &b)
{
    if (a.look.isEmpty() || a.look != b.look || a.size != b.size || a.pixelSnap != b.pixelSnap)
        return false;
    if (a.point == b.point)
        return true;
    if (!a.pixelSnap)
        return false;
    // Each world copy's corner rounds on its own: the world is not a whole number of pixels wide.
    const double world = web_mercator::worldSize(cam.zoom);
    const QPointF atA = cam.toScreen(a.point);
    const QPointF atB = cam.toScreen(b.point);
    const QPointF half(a.size.width() / 2.0, a.size.height() / 2.0);
    for (double dx : {-world, 0.0, world}) {
        const QPointF cornerA = atA + QPointF(dx, 0) - half + *a.pixelSnap;
        const QPointF cornerB = atB + QPointF(dx, 0) - half + *b.pixelSnap;
        if (std::round(cornerA.x()) != std::round(cornerB.x()) || std::round(cornerA.y()) != std::round(cornerB.y()))
            return false;
    }
    return true;
}

bool layersAlike(const MapCamera &cam, const MapVectorLayer &a, const MapVectorLayer &b)
{
    if (a.polygons != b.polygons || a.polylines != b.polylines || a.sprites.size() != b.sprites.size())
        return false;
    for (qsizetype i = 0; i < a.sprites.size(); ++i)
        if (!markersAlike(cam, a.sprites[i], b.sprites[i]))
            return false;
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
        const QRect px = box.toAlignedRect().adjusted(-markerBleedPx, -markerBleedPx, markerBleedPx, markerBleedPx) & bounds;
        if (!px.isEmpty())
            out += px;
    }
    return out;
}

// Where the change from before to after shows in bounds; all of bounds when that is not known.
QRegion changedArea(const MapCamera &cam, const QRect &bounds, const QList<MapMarker> &before, const QList<MapMarker> &after)
{
    if (before.size() != after.size())
        return bounds;
    QRegion out;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (markersAlike(cam, before[i], after[i]))
            continue;
        // What an unnamed picture paints is not known: all of it is drawn again.
        if (before[i].look.isEmpty() || after[i].look.isEmpty())
            return bounds;
        out += markerArea(cam, bounds, before[i]);
        out += markerArea(cam, bounds, after[i]);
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

QRegion changedArea(const MapCamera &cam, const QRect &bounds, const MapVectorLayer &before, const MapVectorLayer &after)
{
    QRegion out = changedArea(cam, bounds, before.sprites, after.sprites);
    addChangedItems(out, before.polylines, after.polylines, [&](const MapPolyline &line) {
        return line.points.size() < 2 ? QRegion() : shapeArea(cam, bounds, line.points, line.width + markerBleedPx);
    });
    addChangedItems(out, before.polygons, after.polygons, [&](const MapPolygon &area) {
        return shapeArea(cam, bounds, area.points, area.borderWidth + markerBleedPx);
    });
    return out;
}

// Runs on a worker: the layer as the view shows it at cam, with a margin.
// reuse, when it has the size, is drawn over (the last picture but one);
// drawnOver, when given, is what reuse shows at this very camera, and then
// only the pixels where that differs from layer are drawn again.
QImage drawLayerPicture(const MapCamera &cam, const MapVectorLayer &layer, qreal dpr, QImage reuse,
                        const std::optional<MapVectorLayer> &drawnOver)
{
    const double margin = SlippyMapView::cachedLayerMarginPx;
    const QRectF area(-margin, -margin, cam.viewport.width() + 2 * margin, cam.viewport.height() + 2 * margin);
    const QSize size(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    QImage image = std::move(reuse);
    const bool fits = image.size() == size && image.format() == QImage::Format_ARGB32_Premultiplied;
    // At a whole pixel ratio a changed area's pixels are known exactly; at
    // another the picture is drawn whole.
    if (fits && drawnOver && image.devicePixelRatio() == dpr && dpr == std::floor(dpr)) {
        const QRegion changed = changedArea(cam, area.toAlignedRect(), *drawnOver, layer);
        if (changed.isEmpty())
            return image;
        const int scale = int(dpr);
        // Each of the region's rectangles (they never overlap) is cleared and
        // drawn again on its own, so every pixel in it is drawn as a fresh
        // picture would draw it.
        for (const QRect &r : changed) {
            const QRect px = QRect((r.x() + int(margin)) * scale, (r.y() + int(margin)) * scale, r.width() * scale,
                                   r.height() * scale)
                             & image.rect();
            for (int y = px.top(); y <= px.bottom(); ++y)
                std::memset(image.scanLine(y) + px.x() * 4, 0, size_t(px.width()) * 4);
        }
        QPainter p(&image);
        p.translate(margin, margin);
        for (const QRect &r : changed) {
            p.setClipRect(r);
            drawVectorLayer(p, cam, QRectF(r).adjusted(-markerBleedPx, -markerBleedPx, markerBleedPx, markerBleedPx),
                            layer.polygons, layer.polylines, layer.sprites);
        }
        return image;
    }
    if (!fits)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(margin, margin);
    drawVectorLayer(p, cam, area, layer.polygons, layer.polylines, layer.sprites);
    return image;
}

} // namespace

SlippyMapView::SlippyMapView(MapController *controller, QWidget *parent, const QString &tileCacheDir)
    : QWidget(parent), m_controller(controller), m_tiles(new TileLoader(tileCacheDir, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Touchscreens deliver touches rather than mouse events, so a second finger can pinch.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    m_fadeNow = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
    m_fadeFrame.setSingleShot(true);
    m_fadeFrame.setInterval(fadeFrameMs);
    connect(&m_fadeFrame, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(longPressMs);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        if (!m_pressed || m_dragging)
            return;
        m_longPressed = true;
        longPressAt(m_pressPos);
    });
    // A tap waits for the double-click time, so a double click zooms without tapping.
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { tapAt(m_pendingTap); });
    m_wheelSettle.setSingleShot(true);
    m_wheelSettle.setInterval(wheelSettleMs);
    connect(&m_wheelSettle, &QTimer::timeout, this,
            [this] { m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::scrollWheel); });
    connect(m_controller, &MapController::cameraChanged, this, &SlippyMapView::onCameraChanged);
    connect(m_controller, &MapController::mapEvent, this, [this](const MapEvent &e) {
        if (m_options && m_options->onMapEvent)
            m_options->onMapEvent(e);
    });
    connect(m_tiles, &TileLoader::tileLoaded, this, &SlippyMapView::onTileLoaded);
    connect(m_tiles, &TileLoader::tileFailed, this, qOverload<>(&QWidget::update));
}

SlippyMapView::~SlippyMapView() = default;

void SlippyMapView::setOptions(std::shared_ptr<const MapOptions> options)
{
    if (!options || options == m_options)
        return;
    m_options = std::move(options);
    m_controller->setZoomLimits(m_options->minZoom, m_options->maxZoom);
    m_controller->move(m_options->initialCenter, m_options->initialZoom);
    update();
}

void SlippyMapView::setTileLayer(const TileLayerOptions &layer)
{
    const TileLayerOptions &now = m_tiles->layer();
    if (layer.urlTemplate == now.urlTemplate && layer.userAgent == now.userAgent && layer.tileSize == now.tileSize
        && layer.minZoom == now.minZoom && layer.maxZoom == now.maxZoom && layer.maxNativeZoom == now.maxNativeZoom
        && layer.fadeInMs == now.fadeInMs && layer.keepBuffer == now.keepBuffer && layer.panBuffer == now.panBuffer
        && layer.evictErrorTiles == now.evictErrorTiles)
        return;
    if (layer.urlTemplate != now.urlTemplate)
        m_fadeStart.clear();
    m_tiles->setLayer(layer);
    requestTiles();
    update();
}

void SlippyMapView::setPolygons(QList<MapPolygon> polygons)
{
    if (polygons == m_polygons)
        return;
    m_polygons = std::move(polygons);
    markDirty(rect());
}

void SlippyMapView::setPolylines(QList<MapPolyline> polylines)
{
    if (polylines == m_polylines)
        return;
    m_polylines = std::move(polylines);
    markDirty(rect());
}

void SlippyMapView::setMarkers(QList<MapMarker> markers)
{
    const QRegion area = changedArea(m_controller->camera(), rect(), m_markers, markers);
    // Kept even when alike: their taps may reach new objects.
    m_markers = std::move(markers);
    markDirty(area);
}

bool SlippyMapView::isEmptyLayer(const MapVectorLayer &layer)
{
    return layer.polygons.isEmpty() && layer.polylines.isEmpty() && layer.sprites.isEmpty();
}

void SlippyMapView::markDirty(const QRegion &area)
{
    m_dirty += area;
    flushDirty();
}

void SlippyMapView::flushDirty()
{
    if (m_dirty.isEmpty() || layerPicturesRunning())
        return;
    update(m_dirty);
    m_dirty = QRegion();
}

bool SlippyMapView::layerPicturesRunning() const
{
    for (int i = 0; i < m_layerPictures.size(); ++i)
        if (isCached(i) && m_layerPictures[i].running)
            return true;
    return false;
}

void SlippyMapView::setFadeClock(std::function<qint64()> now)
{
    if (now)
        m_fadeNow = std::move(now);
}

bool SlippyMapView::tilesFading() const
{
    if (m_fadeStart.isEmpty())
        return false;
    const qint64 now = m_fadeNow();
    const int fadeMs = m_tiles->layer().fadeInMs;
    for (qint64 start : m_fadeStart)
        if (now >= start && now - start < fadeMs)
            return true;
    return false;
}

void SlippyMapView::onTileLoaded(const TileId &tile)
{
    // A tile nobody sees arrive has nothing to fade from.
    if (m_tiles->layer().fadeInMs > 0 && isVisible())
        m_fadeStart.insert(tile, m_fadeNow());
    update();
}

double SlippyMapView::fadeOpacity(const TileId &tile, qint64 now)
{
    const auto it = m_fadeStart.constFind(tile);
    if (it == m_fadeStart.constEnd())
        return 1.0;
    const qint64 elapsed = now - it.value();
    const int fadeMs = m_tiles->layer().fadeInMs;
    // A clock that went back ends the fade rather than freezing it.
    if (elapsed >= fadeMs || elapsed < 0) {
        m_fadeStart.erase(it);
        return 1.0;
    }
    return double(elapsed) / fadeMs;
}

void SlippyMapView::setLayerStack(QList<MapVectorLayer> layers, QList<int> cached)
{
    const bool sameShape = layers.size() == m_layerStack.size() && cached == m_cachedLayers;
    const MapCamera &cam = m_controller->camera();
    QRegion area;
    m_layerPictures.resize(layers.size());
    for (int i = 0; i < layers.size(); ++i) {
        if (sameShape && layersAlike(cam, m_layerStack[i], layers[i]))
            continue;
        // Only a layer that changed is drawn again.
        m_layerPictures[i].generation = ++m_lastGeneration;
        area += sameShape ? changedArea(cam, rect(), m_layerStack[i], layers[i]) : QRegion(rect());
    }
    m_layerStack = std::move(layers);
    m_cachedLayers = std::move(cached);
    for (int i = 0; i < m_layerStack.size(); ++i) {
        LayerPictureSlot &slot = m_layerPictures[i];
        if ((!isCached(i) || isEmptyLayer(m_layerStack[i])) && !slot.running) {
            // An empty or uncached layer keeps no picture.
            slot.shown = {};
            slot.spare = {};
        }
    }
    refreshLayerPictures();
    markDirty(area);
}

QImage SlippyMapView::layerPicture(int index) const
{
    if (index < 0 || index >= m_layerPictures.size())
        return {};
    return m_layerPictures[index].shown.image;
}

SlippyMapView::LayerPicture SlippyMapView::currentFrame() const
{
    const MapCamera &cam = m_controller->camera();
    LayerPicture f;
    f.zoom = cam.zoom;
    f.viewport = cam.viewport;
    f.dpr = devicePixelRatioF();
    f.centrePx = web_mercator::project(cam.center, cam.zoom);
    return f;
}

bool SlippyMapView::sameFrame(const LayerPicture &a, const LayerPicture &b)
{
    return a.zoom == b.zoom && a.viewport == b.viewport && a.dpr == b.dpr;
}

bool SlippyMapView::isCurrent(const LayerPicture &picture, quint64 generation, const LayerPicture &frame)
{
    if (picture.image.isNull() || picture.generation != generation || !sameFrame(picture, frame))
        return false;
    const QPointF d = picture.centrePx - frame.centrePx;
    const double world = web_mercator::worldSize(frame.zoom);
    return std::abs(d.x() - std::round(d.x() / world) * world) < 0.5 && std::abs(d.y()) < 0.5;
}

bool SlippyMapView::adoptFinished(LayerPictureSlot &slot)
{
    if (!slot.running || !slot.job.isFinished())
        return false;
    slot.running = false;
    QImage image = slot.job.result();
    // The job's own reference goes, so the spare is not shared when it is drawn over.
    slot.job = {};
    const bool samePlace = !slot.shown.image.isNull() && sameFrame(slot.shown, slot.drawing)
                           && slot.shown.centrePx == slot.drawing.centrePx;
    if (slot.shown.image.size() == image.size())
        slot.spare = std::move(slot.shown);
    else
        slot.spare = {};
    slot.shown = slot.drawing;
    slot.shown.image = std::move(image);
    // A picture of a new place (or one that replaces the layer drawn in the
    // frame itself) shows everywhere; one of new contents only where they
    // changed, which was marked when they came.
    if (!samePlace)
        m_dirty += rect();
    return true;
}

void SlippyMapView::refreshLayerPictures()
{
    const LayerPicture frame = currentFrame();
    if (frame.viewport.isEmpty())
        return;
    for (int i = 0; i < m_layerStack.size() && i < m_layerPictures.size(); ++i) {
        if (!isCached(i))
            continue;
        LayerPictureSlot &slot = m_layerPictures[i];
        adoptFinished(slot);
        if (isEmptyLayer(m_layerStack[i])) {
            if (!slot.running)
                slot.shown = {};
            slot.spare = {};
            continue;
        }
        // One picture at a time: the next starts when this one is in.
        if (slot.running || isCurrent(slot.shown, slot.generation, frame))
            continue;
        slot.drawing = frame;
        slot.drawing.generation = slot.generation;
        slot.drawing.contents = m_layerStack[i];
        slot.running = true;
        LayerPicture reuse = std::exchange(slot.spare, LayerPicture());
        // A spare of this very camera needs only what changed since it was drawn.
        std::optional<MapVectorLayer> drawnOver;
        if (!reuse.image.isNull() && sameFrame(reuse, frame) && reuse.centrePx == frame.centrePx)
            drawnOver = std::move(reuse.contents);
        slot.job = QtConcurrent::run([cam = m_controller->camera(), layer = m_layerStack[i], dpr = frame.dpr,
                                      image = std::move(reuse.image), drawnOver = std::move(drawnOver)]() mutable {
            return drawLayerPicture(cam, layer, dpr, std::move(image), drawnOver);
        });
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            refreshLayerPictures();
            flushDirty();
            if (!layerPicturesRunning())
                Q_EMIT layerPicturesDrawn();
        });
        watcher->setFuture(slot.job);
    }
}

bool SlippyMapView::layerPicturesPending() const
{
    const LayerPicture frame = currentFrame();
    for (int i = 0; i < m_layerStack.size() && i < m_layerPictures.size(); ++i) {
        if (!isCached(i) || isEmptyLayer(m_layerStack[i]))
            continue;
        const LayerPictureSlot &slot = m_layerPictures[i];
        if (slot.running || !isCurrent(slot.shown, slot.generation, frame))
            return true;
    }
    return false;
}

void SlippyMapView::paintCachedLayer(QPainter &p, int index, const QRectF &area)
{
    const MapVectorLayer &layer = m_layerStack[index];
    if (isEmptyLayer(layer))
        return;
    const LayerPicture frame = currentFrame();
    const LayerPicture &picture = m_layerPictures[index].shown;
    // What the last picture does not cover is drawn by this frame itself.
    QRegion rest(area.toAlignedRect() & rect());
    // A picture more than two zoom steps away would stand in too blurred or
    // too small; one of another pixel ratio than the painter's target (a map
    // picture rendered at twice the screen's, say) would be scaled and blur.
    const qreal targetDpr = p.deviceTransform().m11();
    if (!picture.image.isNull() && picture.dpr == frame.dpr && std::abs(targetDpr - frame.dpr) < 1e-6
        && std::abs(frame.zoom - picture.zoom) <= 2.0) {
        // The last picture, moved with the camera (and at another zoom scaled
        // with it, standing in until the next one is in); contents at most
        // one update old.
        const double scale = std::exp2(frame.zoom - picture.zoom);
        const double world = web_mercator::worldSize(frame.zoom);
        QPointF shift = picture.centrePx * scale - frame.centrePx;
        shift.rx() -= std::round(shift.x() / world) * world;
        const QPointF pictureHalf(picture.viewport.width() / 2.0 + cachedLayerMarginPx,
                                  picture.viewport.height() / 2.0 + cachedLayerMarginPx);
        const QPointF at = shift - pictureHalf * scale + QPointF(frame.viewport.width() / 2.0, frame.viewport.height() / 2.0);
        QRectF placed;
        if (picture.zoom == frame.zoom) {
            placed = QRectF(QPointF(std::round(at.x() * frame.dpr) / frame.dpr, std::round(at.y() * frame.dpr) / frame.dpr),
                            picture.image.deviceIndependentSize());
            p.drawImage(placed.topLeft(), picture.image);
        } else {
            placed = QRectF(at, picture.image.deviceIndependentSize() * scale);
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(placed, picture.image);
            p.restore();
            // A scaled picture's edge pixels are blends: they count as not covered.
            placed.adjust(1, 1, -1, -1);
        }
        // Whole pixels inside the picture.
        const QRect inside(QPoint(int(std::ceil(placed.left())), int(std::ceil(placed.top()))),
                           QPoint(int(std::floor(placed.right())) - 1, int(std::floor(placed.bottom())) - 1));
        if (inside.isValid())
            rest -= inside;
    }
    if (rest.isEmpty())
        return;
    p.save();
    p.setClipRegion(rest, Qt::IntersectClip);
    drawVectorLayer(p, m_controller->camera(), QRectF(rest.boundingRect()).adjusted(-markerBleedPx, -markerBleedPx, markerBleedPx, markerBleedPx),
                    layer.polygons, layer.polylines, layer.sprites);
    p.restore();
}

void SlippyMapView::paintLayerStack(QPainter &p, const QRectF &area)
{
    if (m_layerStack.isEmpty())
        return;
    // Once a band: a picture that comes in while a frame is drawn serves the
    // bands after it, in place of its stand-in or the frame's own drawing.
    refreshLayerPictures();
    const MapCamera &cam = m_controller->camera();
    for (int i = 0; i < m_layerStack.size(); ++i) {
        if (isCached(i) && i < m_layerPictures.size()) {
            paintCachedLayer(p, i, area);
            continue;
        }
        // Stacked layers are drawn by the same painter as the plain ones, so they look alike.
        const MapVectorLayer &layer = m_layerStack[i];
        if (!isEmptyLayer(layer))
            drawVectorLayer(p, cam, area, layer.polygons, layer.polylines, layer.sprites);
    }
}

void SlippyMapView::onCameraChanged()
{
    requestTiles();
    refreshLayerPictures();
    update();
}

void SlippyMapView::requestTiles()
{
    const MapCamera &cam = m_controller->camera();
    if (cam.viewport.isEmpty())
        return;
    m_tiles->setWanted(cam.tilesInView(m_tiles->layer().panBuffer, m_tiles->layer().maxNativeZoom));
}

void SlippyMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_controller->setViewportSize(QSizeF(size()));
    maybeReady();
}

void SlippyMapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->setViewportSize(QSizeF(size()));
    maybeReady();
}

void SlippyMapView::maybeReady()
{
    if (m_readyReported || size().isEmpty() || !isVisible())
        return;
    m_readyReported = true;
    m_controller->setReady(true);
    QPointer<SlippyMapView> self(this);
    // Told after the first layout, never from inside it.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_options && self->m_options->onMapReady)
            self->m_options->onMapReady();
    });
}

void SlippyMapView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QColor background = QColor::fromRgba(m_options ? m_options->background : 0xFF2196F3);
    // The raster engine hands an operation of more than about 96 lines to
    // worker threads and waits for them, and waking them costs more than the
    // lines do: the map is drawn in bands of fewer lines, each on this thread.
    const int bandRows = std::max(1, int(95 / std::max(qreal(1), p.deviceTransform().m11())));
    // Only what lies in the part to repaint is drawn, band by band.
    for (const QRect &part : event->region() & rect()) {
        for (int top = part.top(); top <= part.bottom(); top += bandRows) {
            const QRect area(part.left(), top, part.width(), std::min(bandRows, part.bottom() + 1 - top));
            p.setClipRect(area);
            paintTiles(p, area, background);
            // Whatever reaches into the area with its halo or border is drawn too.
            const QRectF reach = QRectF(area).adjusted(-markerBleedPx, -markerBleedPx, markerBleedPx, markerBleedPx);
            paintLayerStack(p, reach);
            paintLayers(p, reach);
        }
    }
    if (!m_fadeStart.isEmpty()) {
        // Fades of tiles that left the view end on time too.
        const qint64 now = m_fadeNow();
        const int fadeMs = m_tiles->layer().fadeInMs;
        m_fadeStart.removeIf([&](const auto &entry) { return now - entry.value() >= fadeMs || now < entry.value(); });
        if (!m_fadeStart.isEmpty() && !m_fadeFrame.isActive())
            m_fadeFrame.start();
    }
}

bool SlippyMapView::drawStandIn(QPainter &p, const QRect &target, const TileId &id) const
{
    // A coarser tile from memory, cut and scaled to this tile's square.
    for (int up = 1; up <= 4 && id.z - up >= 0; ++up) {
        const TileId parent{id.z - up, id.x >> up, id.y >> up};
        if (const QImage *img = m_tiles->tile(parent)) {
            const int part = web_mercator::tileSize / (1 << up);
            const QRect source((id.x - (parent.x << up)) * part, (id.y - (parent.y << up)) * part, part, part);
            p.drawImage(target, *img, source);
            return true;
        }
    }
    return false;
}

void SlippyMapView::paintTiles(QPainter &p, const QRect &area, const QColor &background)
{
    const MapCamera &cam = m_controller->camera();
    const int maxNative = m_tiles->layer().maxNativeZoom;
    const int tz = cam.tileZoom(maxNative);
    const int n = 1 << tz;
    const double tilePx = web_mercator::tileSize * std::exp2(cam.zoom - tz);
    const QPointF c = web_mercator::project(cam.center, cam.zoom);
    const double left = c.x() - cam.viewport.width() / 2.0;
    const double top = c.y() - cam.viewport.height() / 2.0;
    const int x0 = int(std::floor(left / tilePx));
    const int x1 = int(std::floor((left + cam.viewport.width()) / tilePx));
    const int y0 = std::max(0, int(std::floor(top / tilePx)));
    const int y1 = std::min(n - 1, int(std::floor((top + cam.viewport.height()) / tilePx)));
    const bool scaled = std::abs(tilePx - web_mercator::tileSize) > 0.01;
    const qint64 now = m_fadeStart.isEmpty() ? 0 : m_fadeNow();
    const auto targetOf = [&](int x, int y) {
        // Whole-pixel edges shared by neighbours leave no seams.
        const int l = int(std::floor(x * tilePx - left));
        const int r = int(std::floor((x + 1) * tilePx - left));
        const int t = int(std::floor(y * tilePx - top));
        const int b = int(std::floor((y + 1) * tilePx - top));
        return QRect(l, t, r - l, b - t);
    };
    // Each tile whose square reaches into the area, with that square.
    const auto forEachTile = [&](const auto &visit) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const QRect target = targetOf(x, y);
                if (target.intersects(area))
                    visit(target, TileId{tz, ((x % n) + n) % n, y});
            }
        }
    };
    // The background shows only where no opaque tile lies at full strength.
    QRegion bare(area);
    forEachTile([&](const QRect &target, const TileId &id) {
        const QImage *img = m_tiles->tile(id);
        if (img && !img->hasAlphaChannel() && (m_fadeStart.isEmpty() || !m_fadeStart.contains(id)))
            bare -= target;
    });
    for (const QRect &r : bare)
        p.fillRect(r, background);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    forEachTile([&](const QRect &target, const TileId &id) {
        if (const QImage *img = m_tiles->tile(id)) {
            const double opacity = m_fadeStart.isEmpty() ? 1.0 : fadeOpacity(id, now);
            if (opacity >= 1.0) {
                p.drawImage(target, *img);
                return;
            }
            // A tile just arrived fades in over what stood in for it.
            drawStandIn(p, target, id);
            p.setOpacity(opacity);
            p.drawImage(target, *img);
            p.setOpacity(1.0);
            return;
        }
        // Until the tile comes (or after it failed), a coarser tile from memory stands in.
        drawStandIn(p, target, id);
    });
}

void SlippyMapView::paintLayers(QPainter &p, const QRectF &area)
{
    drawVectorLayer(p, m_controller->camera(), area, m_polygons, m_polylines, m_markers);
}

void SlippyMapView::zoomAround(const QPointF &screen, double newZoom, MapEventSource source, MapEventKind kind)
{
    const MapCamera &cam = m_controller->camera();
    const double z = std::clamp(newZoom, m_controller->minZoom(), m_controller->maxZoom());
    // Keep the point under the cursor where it is.
    const LatLng anchor = cam.toLatLng(screen);
    const QPointF anchorWorld = web_mercator::project(anchor, z);
    const QPointF centreWorld = anchorWorld - (screen - QPointF(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0));
    m_controller->move(web_mercator::unproject(centreWorld, z), z, source, kind);
}

void SlippyMapView::tapAt(const QPointF &screen)
{
    const MapCamera &cam = m_controller->camera();
    // The top marker under the point takes the tap.
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it) {
        if (!it->onTap)
            continue;
        const QPointF at = cam.toScreen(it->point);
        const QRectF box(at.x() - it->size.width() / 2.0, at.y() - it->size.height() / 2.0, it->size.width(), it->size.height());
        if (box.contains(screen)) {
            it->onTap();
            return;
        }
    }
    if (m_options && m_options->onTap)
        m_options->onTap(cam.toLatLng(screen));
}

void SlippyMapView::longPressAt(const QPointF &screen)
{
    if (m_options && m_options->onLongPress)
        m_options->onLongPress(m_controller->camera().toLatLng(screen));
}

void SlippyMapView::pointerPress(const QPointF &pos, bool secondTap)
{
    m_pressed = true;
    m_dragging = false;
    m_longPressed = false;
    m_tapDragZooming = false;
    m_secondTap = secondTap;
    m_pressPos = m_lastPos = pos;
    if (secondTap) {
        m_tapTimer.stop();
        m_tapDragStartZoom = m_controller->camera().zoom;
    } else {
        m_longPressTimer.start();
    }
}

void SlippyMapView::pointerMove(const QPointF &pos)
{
    if (!m_pressed || m_longPressed)
        return;
    if (m_secondTap) {
        if (!m_tapDragZooming) {
            if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
                return;
            if (!m_options || !m_options->allows(MapGesture::doubleTapDragZoom)) {
                // A second tap that wandered off is neither a zoom nor a drag.
                m_pressed = false;
                m_secondTap = false;
                return;
            }
            m_tapDragZooming = true;
            m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::doubleTapHold);
        }
        // Down zooms in, up zooms out, around the place that was tapped.
        zoomAround(m_pressPos, m_tapDragStartZoom + (pos.y() - m_pressPos.y()) / doubleTapDragPxPerZoom,
                   MapEventSource::doubleTapHold, MapEventKind::move);
        return;
    }
    if (!m_dragging) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        if (!m_options || !m_options->allows(MapGesture::drag))
            return;
        m_dragging = true;
        m_longPressTimer.stop();
        m_tapTimer.stop();
        m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::dragStart);
    }
    const MapCamera &cam = m_controller->camera();
    const QPointF delta = pos - m_lastPos;
    m_lastPos = pos;
    const QPointF centre = web_mercator::project(cam.center, cam.zoom) - delta;
    m_controller->move(web_mercator::unproject(centre, cam.zoom), cam.zoom, MapEventSource::onDrag);
}

void SlippyMapView::pointerRelease(const QPointF &pos)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    m_longPressTimer.stop();
    if (m_secondTap) {
        m_secondTap = false;
        if (m_tapDragZooming) {
            m_tapDragZooming = false;
            m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::doubleTapHold);
        } else if (m_options && m_options->allows(MapGesture::doubleTapZoom)) {
            m_controller->emitEvent(MapEventKind::doubleTapZoomStart, MapEventSource::doubleTap);
            zoomAround(m_pressPos, std::round(m_controller->camera().zoom) + 1.0, MapEventSource::doubleTap, MapEventKind::move);
            m_controller->emitEvent(MapEventKind::doubleTapZoomEnd, MapEventSource::doubleTap);
        }
        return;
    }
    if (m_dragging) {
        // No fling: the map stops where the drag ended.
        m_dragging = false;
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::dragEnd);
    } else if (!m_longPressed) {
        m_pendingTap = pos;
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
}

void SlippyMapView::pointerCancel()
{
    m_longPressTimer.stop();
    m_tapTimer.stop();
    if (m_pressed && m_dragging)
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::dragEnd);
    if (m_pressed && m_tapDragZooming)
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::doubleTapHold);
    m_pressed = m_dragging = m_secondTap = m_tapDragZooming = false;
}

void SlippyMapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        longPressAt(event->position());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pointerPress(event->position(), false);
    event->accept();
}

void SlippyMapView::mouseMoveEvent(QMouseEvent *event)
{
    pointerMove(event->position());
}

void SlippyMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pointerRelease(event->position());
    event->accept();
}

void SlippyMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only a click that is still waiting to be a tap makes this a double tap.
    pointerPress(event->position(), m_tapTimer.isActive());
    event->accept();
}

void SlippyMapView::touchEvent(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        m_touches.clear();
        pointerCancel();
        if (m_touchPinching)
            m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
        m_touchPinching = false;
        m_touchIgnoreUntilEnd = false;
        return;
    }
    // Fingers by id; a finger that stood still keeps the place it was last seen at.
    for (const QEventPoint &pt : event->points()) {
        if (pt.state() == QEventPoint::Released)
            m_touches.remove(pt.id());
        else if (pt.state() != QEventPoint::Stationary || !m_touches.contains(pt.id()))
            m_touches.insert(pt.id(), pt.position());
    }
    if (event->type() == QEvent::TouchEnd)
        m_touches.clear();
    const QList<QPointF> down = m_touches.values();
    const bool pinchAllowed =
        m_options && (m_options->allows(MapGesture::pinchZoom) || m_options->allows(MapGesture::pinchMove));
    if (!m_touchPinching && down.size() >= 2 && pinchAllowed) {
        // A second finger turns whatever the first one began into a pinch.
        pointerCancel();
        const MapCamera &cam = m_controller->camera();
        m_touchPinching = true;
        m_pinchStartDistance = std::max(1.0, QLineF(down[0], down[1]).length());
        m_pinchStartZoom = cam.zoom;
        m_pinchStartMid = (down[0] + down[1]) / 2.0;
        m_pinchAnchor = cam.toLatLng(m_pinchStartMid);
        m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::pinch);
    }
    if (m_touchPinching) {
        if (down.size() >= 2) {
            pinchTo(down[0], down[1]);
        } else {
            // The finger left behind does not start a drag of its own.
            m_touchPinching = false;
            m_touchIgnoreUntilEnd = event->type() != QEvent::TouchEnd;
            m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
        }
        return;
    }
    if (m_touchIgnoreUntilEnd) {
        if (event->type() == QEvent::TouchEnd)
            m_touchIgnoreUntilEnd = false;
        return;
    }
    if (event->points().isEmpty())
        return;
    const QEventPoint &pt = event->points().constFirst();
    switch (pt.state()) {
    case QEventPoint::Pressed:
        pointerPress(pt.position(),
                     m_tapTimer.isActive() && QLineF(pt.position(), m_pendingTap).length() <= doubleTapSlopPx);
        break;
    case QEventPoint::Released:
        pointerRelease(pt.position());
        break;
    default:
        pointerMove(pt.position());
        break;
    }
}

void SlippyMapView::pinchTo(const QPointF &a, const QPointF &b)
{
    const MapCamera &cam = m_controller->camera();
    double zoom = cam.zoom;
    if (m_options->allows(MapGesture::pinchZoom))
        zoom = std::clamp(m_pinchStartZoom + std::log2(std::max(1.0, QLineF(a, b).length()) / m_pinchStartDistance),
                          m_controller->minZoom(), m_controller->maxZoom());
    // Only the spread of the fingers counts: turning them does not turn the map.
    const QPointF at = m_options->allows(MapGesture::pinchMove) ? (a + b) / 2.0 : m_pinchStartMid;
    const QPointF half(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0);
    const QPointF centreWorld = web_mercator::project(m_pinchAnchor, zoom) - (at - half);
    m_controller->move(web_mercator::unproject(centreWorld, zoom), zoom, MapEventSource::pinch);
}

void SlippyMapView::keyPressEvent(QKeyEvent *event)
{
    // Shortcuts of the window keep their modifiers; shift and the keypad are part of + and -.
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    QPointF pan;
    double zoomStep = 0.0;
    switch (plainKey ? event->key() : 0) {
    case Qt::Key_Left: pan = QPointF(-keyPanPx, 0); break;
    case Qt::Key_Right: pan = QPointF(keyPanPx, 0); break;
    case Qt::Key_Up: pan = QPointF(0, -keyPanPx); break;
    case Qt::Key_Down: pan = QPointF(0, keyPanPx); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomStep = 1.0; break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: zoomStep = -1.0; break;
    default: break;
    }
    // Keys move a map only as far as the hand may.
    const bool canPan = m_options && m_options->allows(MapGesture::drag);
    const bool canZoom = m_options && (m_options->allows(MapGesture::scrollWheelZoom) || m_options->allows(MapGesture::doubleTapZoom)
                                       || m_options->allows(MapGesture::pinchZoom));
    if ((pan.isNull() || !canPan) && (zoomStep == 0.0 || !canZoom)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const MapCamera &cam = m_controller->camera();
    if (!pan.isNull()) {
        const QPointF centre = web_mercator::project(cam.center, cam.zoom) + pan;
        m_controller->move(web_mercator::unproject(centre, cam.zoom), cam.zoom, MapEventSource::keyboard);
    } else {
        zoomAround(QPointF(cam.viewport.width() / 2.0, cam.viewport.height() / 2.0), cam.zoom + zoomStep,
                   MapEventSource::keyboard, MapEventKind::move);
    }
    m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::keyboard);
    event->accept();
}

void SlippyMapView::wheelEvent(QWheelEvent *event)
{
    if (!m_options || !m_options->allows(MapGesture::scrollWheelZoom))
        return;
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    zoomAround(event->position(), m_controller->camera().zoom + notches * wheelZoomPerNotch, MapEventSource::scrollWheel,
               MapEventKind::scrollWheelZoom);
    // The zoom ends once the wheel rests, as a drag ends at the release.
    m_wheelSettle.start();
    event->accept();
}

bool SlippyMapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touchEvent(static_cast<QTouchEvent *>(event));
        event->accept();
        return true;
    default:
        break;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(event);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinching = true;
            m_controller->emitEvent(MapEventKind::moveStart, MapEventSource::pinch);
            break;
        case Qt::ZoomNativeGesture:
            if (m_options && m_options->allows(MapGesture::pinchZoom))
                zoomAround(g->position(), m_controller->camera().zoom + std::log2(1.0 + g->value()), MapEventSource::pinch,
                           MapEventKind::move);
            break;
        case Qt::EndNativeGesture:
            if (m_pinching)
                m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
            m_pinching = false;
            break;
        default:
            // Rotation and swipes are not map gestures here.
            break;
        }
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

#include "moc_slippy_map_view.cpp"
