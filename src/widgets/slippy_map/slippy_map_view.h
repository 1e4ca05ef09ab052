#pragma once

#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/map_layers.h"
#include "platform/slippy_map/map_options.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QHash>
#include <QMap>
#include <QRegion>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QTouchEvent;
class TileLoader;

// A slippy map: 256-pixel XYZ raster tiles at a fractional zoom that fade in as
// they arrive, with polygons, polylines and markers drawn over them. It moves by
// drag, wheel, double click, a double click held and dragged up or down,
// touchpad and touchscreen pinch, and, while it has the focus, the arrow keys
// and + and -. A press held still, or a right click, is a long press. The
// camera lives in the MapController.
//
// Its parts: slippy_map_view.cpp (the contents and the frame), _tiles.cpp,
// _layer_pictures.cpp (cached layers and their stand-ins), _input.cpp; the
// vector layers are drawn by slippy_map_drawing.
class SlippyMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int wheelSettleMs = 200;
    static constexpr double wheelZoomPerNotch = 0.5;
    // Dragging the held second tap this far down zooms in one step (up: out).
    static constexpr double doubleTapDragPxPerZoom = 100.0;
    // How far a second touch may land from the first and still make a double tap.
    static constexpr double doubleTapSlopPx = 40.0;
    static constexpr double keyPanPx = 80.0;
    static constexpr int fadeFrameMs = 16;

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
    // Layers whose index is in cached are drawn off the UI thread into one
    // picture of the view that repaints copy: for many large overlapping
    // areas. A moved camera or new contents show the last picture, moved
    // along, until the next one is in.
    void setLayerStack(QList<MapVectorLayer> layers, QList<int> cached = {});
    // Where a widget that is read over the map lies (in the view's
    // coordinates): the tiles show through it, the vector layers do not.
    void setLayerFreeArea(const QRegion &area);
    const QRegion &layerFreeArea() const { return m_layerFreeArea; }
    // Pixels drawn around the view in a cached layer's picture, so a drag
    // shows no bare edge before the next picture comes.
    static constexpr double cachedLayerMarginPx = 160.0;
    // Whether a cached layer's picture for the current camera and contents is
    // still being drawn; pictures of the map wait for this to end.
    bool layerPicturesPending() const;
    // Whether a cached layer's picture is being drawn now; the view's own
    // repaints for changed contents wait for it, and layerPicturesDrawn tells
    // when it is in.
    bool layerPicturesRunning() const;
    // The picture a cached layer is shown from; null for a layer with nothing
    // to draw, or none drawn yet.
    QImage layerPicture(int index) const;

    MapController *controller() const { return m_controller; }
    TileLoader *tileLoader() const { return m_tiles; }
    // Whether a tile that arrived lately is still fading in; pictures of the
    // map wait for this to end.
    bool tilesFading() const;
    // Milliseconds of a steady clock for the fade (tests step it by hand).
    void setFadeClock(std::function<qint64()> now);

Q_SIGNALS:
    // The pictures being drawn are in, and the view has asked to repaint what they changed.
    void layerPicturesDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void onCameraChanged();
    void requestTiles();
    void maybeReady();
    void zoomAround(const QPointF &screen, double newZoom, MapEventSource source, MapEventKind kind);
    void tapAt(const QPointF &screen);
    void longPressAt(const QPointF &screen);
    // One pointer (the left button or a single finger) goes through these.
    void pointerPress(const QPointF &pos, bool secondTap);
    void pointerMove(const QPointF &pos);
    void pointerRelease(const QPointF &pos);
    void pointerCancel();
    void touchEvent(QTouchEvent *event);
    void pinchTo(const QPointF &a, const QPointF &b);
    void onTileLoaded(const web_mercator::TileId &tile);
    // How far a tile has faded in, 0..1; a finished fade is forgotten.
    double fadeOpacity(const web_mercator::TileId &tile, qint64 now);
    bool drawStandIn(QPainter &p, const QRect &target, const web_mercator::TileId &id) const;
    // area: the part of the view being painted; background fills what no tile covers.
    void paintTiles(QPainter &p, const QRect &area, const QColor &background);
    void paintLayers(QPainter &p, const QRectF &area);
    void paintLayerStack(QPainter &p, const QRectF &area);
    void paintCachedLayer(QPainter &p, int index, const QRectF &area);
    // Takes in finished pictures and starts drawing the ones that are out of date.
    void refreshLayerPictures();

    MapController *m_controller;
    TileLoader *m_tiles;
    std::shared_ptr<const MapOptions> m_options;
    QList<MapPolygon> m_polygons;
    QList<MapPolyline> m_polylines;
    QList<MapMarker> m_markers;
    QList<MapVectorLayer> m_layerStack;
    QList<int> m_cachedLayers;
    QRegion m_layerFreeArea;

    // A cached layer's picture and what it shows.
    struct LayerPicture {
        quint64 generation = 0; // of the layer's contents
        double zoom = 0.0;
        QSizeF viewport;
        qreal dpr = 1.0;
        QPointF centrePx; // the camera centre in world pixels at zoom
        QImage image;
        // What the picture shows, so the next one drawn over it at the same
        // camera redraws only what changed.
        MapVectorLayer contents;
    };
    struct LayerPictureSlot {
        // Changes with the layer's contents, never for the same contents again.
        quint64 generation = 0;
        LayerPicture shown;
        LayerPicture drawing;
        // The picture shown before: the next one is drawn over it when the
        // size is the same, so a tick allocates nothing, and at the same
        // camera only where the contents changed since it was drawn.
        LayerPicture spare;
        QFuture<QImage> job;
        bool running = false;
    };
    LayerPicture currentFrame() const;
    // Same zoom, size and pixel ratio: the picture can be moved into place.
    static bool sameFrame(const LayerPicture &a, const LayerPicture &b);
    static bool isCurrent(const LayerPicture &picture, quint64 generation, const LayerPicture &frame);
    // Whether slot's finished picture became the one shown.
    bool adoptFinished(LayerPictureSlot &slot);
    bool isCached(int index) const { return m_cachedLayers.contains(index); }
    static bool isEmptyLayer(const MapVectorLayer &layer);
    // Repaints wait while a changed layer's picture is drawn, so its
    // change and the others made with it show in one frame.
    void markDirty(const QRegion &area);
    void flushDirty();
    // One per stack layer; used only by cached ones.
    QList<LayerPictureSlot> m_layerPictures;
    quint64 m_lastGeneration = 0;
    QRegion m_dirty;

    bool m_readyReported = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longPressed = false;
    bool m_pinching = false;
    // The press is the second of a double tap; it zooms at the release, or
    // zooms with the pointer while it is dragged.
    bool m_secondTap = false;
    bool m_tapDragZooming = false;
    double m_tapDragStartZoom = 0.0;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QTimer m_longPressTimer;
    QTimer m_tapTimer;
    QPointF m_pendingTap;
    QTimer m_wheelSettle;

    // A touchscreen pinch: the place under the fingers' midpoint stays under it.
    QMap<int, QPointF> m_touches;
    bool m_touchPinching = false;
    bool m_touchIgnoreUntilEnd = false;
    double m_pinchStartDistance = 0.0;
    double m_pinchStartZoom = 0.0;
    QPointF m_pinchStartMid;
    LatLng m_pinchAnchor;

    std::function<qint64()> m_fadeNow;
    QHash<web_mercator::TileId, qint64> m_fadeStart;
    QTimer m_fadeFrame;
};
