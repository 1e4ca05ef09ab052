#include "widgets/slippy_map/slippy_map_view.h"

#include "platform/slippy_map/tile_loader.h"
#include "widgets/focus_ring.h"
#include "widgets/slippy_map/slippy_map_drawing.h"

#include <QPaintEvent>
#include <QPainter>

#include <chrono>

SlippyMapView::SlippyMapView(MapController *controller, QWidget *parent, const QString &tileCacheDir)
    : QWidget(parent), m_controller(controller), m_tiles(new TileLoader(tileCacheDir, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Touchscreens deliver touches rather than mouse events, so a second finger can pinch.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    // The arrow keys and + and - work the map: Tab landing on it shows a ring inside its edge.
    focus_ring::ringInside(this);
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
    const QRegion area = slippy_map_drawing::changedArea(m_controller->camera(), rect(), m_markers, markers);
    // Kept even when alike: their taps may reach new objects.
    m_markers = std::move(markers);
    markDirty(area);
}

void SlippyMapView::setLayerFreeArea(const QRegion &area)
{
    if (area == m_layerFreeArea)
        return;
    // Layers appear or go only where the area grew or shrank.
    const QRegion changed = area.xored(m_layerFreeArea);
    m_layerFreeArea = area;
    update(changed);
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

void SlippyMapView::onCameraChanged()
{
    requestTiles();
    refreshLayerPictures();
    update();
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
            QRegion open(area);
            if (!m_layerFreeArea.isEmpty()) {
                open -= m_layerFreeArea;
                if (open.isEmpty())
                    continue;
                p.setClipRegion(open);
            }
            // Whatever reaches into the area with its halo or border is drawn too.
            const QRectF reach = slippy_map_drawing::withBleed(QRectF(open.boundingRect()));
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

void SlippyMapView::paintLayers(QPainter &p, const QRectF &area)
{
    slippy_map_drawing::drawVectorLayer(p, m_controller->camera(), area, m_polygons, m_polylines, m_markers);
}

#include "moc_slippy_map_view.cpp"
