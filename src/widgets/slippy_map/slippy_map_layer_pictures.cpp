// The view's stacked layers: the cached ones drawn off the UI thread into
// pictures of the view, and the pictures moved or scaled to stand in while
// the next one is drawn.
#include "widgets/slippy_map/slippy_map_view.h"

#include "widgets/slippy_map/slippy_map_drawing.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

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
        const QRegion changed = slippy_map_drawing::changedArea(cam, area.toAlignedRect(), *drawnOver, layer);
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
            slippy_map_drawing::drawVectorLayer(p, cam, slippy_map_drawing::withBleed(QRectF(r)), layer.polygons,
                                                layer.polylines, layer.sprites);
        }
        return image;
    }
    if (!fits)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(margin, margin);
    slippy_map_drawing::drawVectorLayer(p, cam, area, layer.polygons, layer.polylines, layer.sprites);
    return image;
}

} // namespace

bool SlippyMapView::isEmptyLayer(const MapVectorLayer &layer)
{
    return layer.polygons.isEmpty() && layer.polylines.isEmpty() && layer.sprites.isEmpty();
}

bool SlippyMapView::layerPicturesRunning() const
{
    for (int i = 0; i < m_layerPictures.size(); ++i)
        if (isCached(i) && m_layerPictures[i].running)
            return true;
    return false;
}

void SlippyMapView::setLayerStack(QList<MapVectorLayer> layers, QList<int> cached)
{
    const bool sameShape = layers.size() == m_layerStack.size() && cached == m_cachedLayers;
    const MapCamera &cam = m_controller->camera();
    QRegion area;
    m_layerPictures.resize(layers.size());
    for (int i = 0; i < layers.size(); ++i) {
        if (sameShape && slippy_map_drawing::layersAlike(cam, m_layerStack[i], layers[i]))
            continue;
        // Only a layer that changed is drawn again.
        m_layerPictures[i].generation = ++m_lastGeneration;
        area += sameShape ? slippy_map_drawing::changedArea(cam, rect(), m_layerStack[i], layers[i]) : QRegion(rect());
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
    slippy_map_drawing::drawVectorLayer(p, m_controller->camera(), slippy_map_drawing::withBleed(QRectF(rest.boundingRect())),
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
            slippy_map_drawing::drawVectorLayer(p, cam, area, layer.polygons, layer.polylines, layer.sprites);
    }
}
