#include "widgets/slippy_map/slippy_map_view.h"

#include "platform/slippy_map/tile_loader.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

using web_mercator::TileId;

SlippyMapView::SlippyMapView(MapController *controller, QWidget *parent, const QString &tileCacheDir)
    : QWidget(parent), m_controller(controller), m_tiles(new TileLoader(tileCacheDir, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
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
    connect(m_tiles, &TileLoader::tileLoaded, this, qOverload<>(&QWidget::update));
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
    m_tiles->setLayer(layer);
    requestTiles();
    update();
}

void SlippyMapView::setPolygons(QList<MapPolygon> polygons)
{
    m_polygons = std::move(polygons);
    update();
}

void SlippyMapView::setPolylines(QList<MapPolyline> polylines)
{
    m_polylines = std::move(polylines);
    update();
}

void SlippyMapView::setMarkers(QList<MapMarker> markers)
{
    m_markers = std::move(markers);
    update();
}

void SlippyMapView::setLayerStack(QList<MapVectorLayer> layers)
{
    m_layerStack = std::move(layers);
    update();
}

void SlippyMapView::paintLayerStack(QPainter &p)
{
    if (m_layerStack.isEmpty())
        return;
    // Each layer is drawn by the one layer painter, its own lists lent to it
    // for the moment, so stacked layers look like the plain ones.
    std::swap(m_stackMarkersAside, m_markers);
    std::swap(m_stackPolygonsAside, m_polygons);
    std::swap(m_stackPolylinesAside, m_polylines);
    for (MapVectorLayer &layer : m_layerStack) {
        std::swap(m_polygons, layer.polygons);
        std::swap(m_polylines, layer.polylines);
        std::swap(m_markers, layer.sprites);
        paintLayers(p);
        std::swap(m_polygons, layer.polygons);
        std::swap(m_polylines, layer.polylines);
        std::swap(m_markers, layer.sprites);
    }
    std::swap(m_stackMarkersAside, m_markers);
    std::swap(m_stackPolygonsAside, m_polygons);
    std::swap(m_stackPolylinesAside, m_polylines);
}

void SlippyMapView::onCameraChanged()
{
    requestTiles();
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

QList<double> SlippyMapView::worldOffsets() const
{
    const MapCamera &cam = m_controller->camera();
    const double world = web_mercator::worldSize(cam.zoom);
    // Screen x of longitude -180 in the main copy.
    const double x0 = cam.toScreen({0, 0}).x() - world / 2.0;
    QList<double> out;
    const int kMin = int(std::floor(-x0 / world)) - 1;
    const int kMax = int(std::ceil((cam.viewport.width() - x0) / world));
    for (int k = kMin; k <= kMax; ++k)
        out.append(k * world);
    return out;
}

void SlippyMapView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(m_options ? m_options->background : 0xFF2196F3));
    paintTiles(p);
    paintLayerStack(p);
    paintLayers(p);
}

void SlippyMapView::paintTiles(QPainter &p)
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
    p.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    for (int y = y0; y <= y1; ++y) {
        // Whole-pixel edges shared by neighbours leave no seams.
        const int top0 = int(std::floor(y * tilePx - top));
        const int bottom = int(std::floor((y + 1) * tilePx - top));
        for (int x = x0; x <= x1; ++x) {
            const int l = int(std::floor(x * tilePx - left));
            const int r = int(std::floor((x + 1) * tilePx - left));
            const QRect target(l, top0, r - l, bottom - top0);
            const TileId id{tz, ((x % n) + n) % n, y};
            if (const QImage *img = m_tiles->tile(id)) {
                p.drawImage(target, *img);
                continue;
            }
            // Until the tile comes (or after it failed), a coarser tile from memory stands in.
            for (int up = 1; up <= 4 && tz - up >= 0; ++up) {
                const TileId parent{tz - up, id.x >> up, id.y >> up};
                if (const QImage *img = m_tiles->tile(parent)) {
                    const int part = web_mercator::tileSize / (1 << up);
                    const QRect source((id.x - (parent.x << up)) * part, (id.y - (parent.y << up)) * part, part, part);
                    p.drawImage(target, *img, source);
                    break;
                }
            }
        }
    }
}

void SlippyMapView::paintLayers(QPainter &p)
{
    const MapCamera &cam = m_controller->camera();
    const QList<double> offsets = worldOffsets();
    const QRectF view(QPointF(0, 0), cam.viewport);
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

    for (const MapPolygon &poly : m_polygons) {
        const QPolygonF base = toScreen(poly.points);
        const QRectF box = base.boundingRect();
        QPen pen = poly.borderWidth > 0 ? QPen(poly.border, poly.borderWidth) : QPen(Qt::NoPen);
        p.setPen(pen);
        p.setBrush(poly.fill);
        for (double dx : offsets) {
            if (box.translated(dx, 0).intersects(view))
                p.drawPolygon(base.translated(dx, 0));
        }
    }
    p.setBrush(Qt::NoBrush);
    for (const MapPolyline &line : m_polylines) {
        if (line.points.size() < 2)
            continue;
        const QPolygonF base = toScreen(line.points);
        const QRectF box = base.boundingRect().adjusted(-line.width, -line.width, line.width, line.width);
        QPen pen(line.color, line.width);
        pen.setCapStyle(line.roundCaps ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(line.roundCaps ? Qt::RoundJoin : Qt::MiterJoin);
        p.setPen(pen);
        for (double dx : offsets) {
            if (box.translated(dx, 0).intersects(view))
                p.drawPolyline(base.translated(dx, 0));
        }
    }
    for (const MapMarker &m : m_markers) {
        if (!m.paint)
            continue;
        const QPointF at = cam.toScreen(m.point);
        for (double dx : {-world, 0.0, world}) {
            const QRectF box(at.x() + dx - m.size.width() / 2.0, at.y() - m.size.height() / 2.0, m.size.width(), m.size.height());
            if (!box.intersects(view))
                continue;
            p.save();
            m.paint(p, box);
            p.restore();
        }
    }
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

void SlippyMapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        longPressAt(event->position());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    m_longPressed = false;
    m_pressPos = m_lastPos = event->position();
    m_longPressTimer.start();
    event->accept();
}

void SlippyMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || m_longPressed)
        return;
    const QPointF pos = event->position();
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

void SlippyMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    m_longPressTimer.stop();
    if (m_dragging) {
        // No fling: the map stops where the drag ended.
        m_dragging = false;
        m_controller->emitEvent(MapEventKind::moveEnd, MapEventSource::dragEnd);
    } else if (!m_longPressed) {
        m_pendingTap = event->position();
        m_tapTimer.start(QApplication::doubleClickInterval());
    }
    event->accept();
}

void SlippyMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tapTimer.stop();
    m_pressed = false;
    m_longPressTimer.stop();
    if (!m_options || !m_options->allows(MapGesture::doubleTapZoom))
        return;
    m_controller->emitEvent(MapEventKind::doubleTapZoomStart, MapEventSource::doubleTap);
    zoomAround(event->position(), std::round(m_controller->camera().zoom) + 1.0, MapEventSource::doubleTap, MapEventKind::move);
    m_controller->emitEvent(MapEventKind::doubleTapZoomEnd, MapEventSource::doubleTap);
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
