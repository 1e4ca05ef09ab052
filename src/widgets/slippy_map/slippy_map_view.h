#pragma once

#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/map_layers.h"
#include "platform/slippy_map/map_options.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class TileLoader;

// A slippy map: 256-pixel XYZ raster tiles at a fractional zoom, with
// polygons, polylines and markers drawn over them, moved by drag, wheel,
// double click and touchpad pinch. A press held still, or a right click,
// is a long press. The camera lives in the MapController.
class SlippyMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int wheelSettleMs = 200;
    static constexpr double wheelZoomPerNotch = 0.5;

    // tileCacheDir empty: the application's tile cache.
    explicit SlippyMapView(MapController *controller, QWidget *parent = nullptr, const QString &tileCacheDir = {});
    ~SlippyMapView() override;

    // A new options object sets the first camera, limits and background; the
    // same object again changes nothing.
    void setOptions(std::shared_ptr<const MapOptions> options);
    const std::shared_ptr<const MapOptions> &options() const { return m_options; }
    void setTileLayer(const TileLayerOptions &layer);
    void setPolygons(QList<MapPolygon> polygons);
    void setPolylines(QList<MapPolyline> polylines);
    void setMarkers(QList<MapMarker> markers);
    // Vector layers drawn bottom to top under the polygons, polylines and markers above.
    void setLayerStack(QList<MapVectorLayer> layers);

    MapController *controller() const { return m_controller; }
    TileLoader *tileLoader() const { return m_tiles; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void onCameraChanged();
    void requestTiles();
    void maybeReady();
    void zoomAround(const QPointF &screen, double newZoom, MapEventSource source, MapEventKind kind);
    void tapAt(const QPointF &screen);
    void longPressAt(const QPointF &screen);
    void paintTiles(QPainter &p);
    void paintLayers(QPainter &p);
    void paintLayerStack(QPainter &p);
    // Horizontal offsets of the world copies that reach into the view.
    QList<double> worldOffsets() const;

    MapController *m_controller;
    TileLoader *m_tiles;
    std::shared_ptr<const MapOptions> m_options;
    QList<MapPolygon> m_polygons;
    QList<MapPolyline> m_polylines;
    QList<MapMarker> m_markers;
    QList<MapVectorLayer> m_layerStack;
    QList<MapMarker> m_stackMarkersAside;
    QList<MapPolygon> m_stackPolygonsAside;
    QList<MapPolyline> m_stackPolylinesAside;

    bool m_readyReported = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longPressed = false;
    bool m_pinching = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QTimer m_longPressTimer;
    QTimer m_tapTimer;
    QPointF m_pendingTap;
    QTimer m_wheelSettle;
};
