#include "support/slippy_map_view_fixture.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace {

TEST_F(SlippyMapViewTest, TellsOnceThatItIsReadyWithTheFirstCameraOfItsOptions)
{
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(controller.isReady());
    EXPECT_EQ(controller.camera().zoom, 3);
    EXPECT_EQ(controller.camera().viewport, QSizeF(800, 600));
    // The same options object again leaves a moved camera alone.
    controller.move({10, 10}, 5);
    view->setOptions(options);
    EXPECT_EQ(controller.camera().zoom, 5);
}

// Counts the view's paints and the parts they covered.
class PaintCount : public QObject {
public:
    int paints = 0;
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

MapMarker namedSquare(LatLng at, const QString &look)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(20, 20);
    m.look = look;
    m.paint = [](QPainter &p, const QRectF &box) { p.fillRect(box, Qt::red); };
    return m;
}

TEST_F(SlippyMapViewRepaints, OnlyAChangeRepaintsAndOnlyWhereItShowsOnceItsPicturesAreIn)
{
    // Shown for real (not kept off screen), so repaints arrive as paint events.
    QTemporaryDir cache;
    MapController controller;
    auto options = std::make_shared<MapOptions>();
    options->initialCenter = {0, 0};
    options->initialZoom = 3;
    SlippyMapView view(&controller, nullptr, cache.path());
    view.setOptions(options);
    view.resize(800, 600);
    view.show();
    const auto markers = [](double lonA) {
        return QList<MapMarker>{namedSquare({10, lonA}, QStringLiteral("a")), namedSquare({-10, -10}, QStringLiteral("b"))};
    };
    view.setMarkers(markers(10));
    view.setLayerStack({MapVectorLayer{}, lineAt(0)}, {1});
    ASSERT_TRUE(spinUntil([&] { return !view.layerPicturesPending(); }));
    spin(50);
    PaintCount count;
    view.installEventFilter(&count);

    // A tick that moved nothing sends the same layers again.
    view.setMarkers(markers(10));
    view.setLayerStack({MapVectorLayer{}, lineAt(0)}, {1});
    view.setPolylines({});
    spin(50);
    EXPECT_EQ(count.paints, 0);
    // Less than a pixel is no move for a picture placed on whole pixels.
    QList<MapMarker> snapped = markers(10);
    snapped[0].pixelSnap = QPointF(0, 0);
    view.setMarkers(snapped);
    spin(50);
    count.paints = 0;
    snapped[0].point.longitude += 0.01; // 0.06 px at zoom 3
    view.setMarkers(snapped);
    spin(50);
    EXPECT_EQ(count.paints, 0);

    // One marker moved: one repaint, round its old and new places.
    const QPointF before = controller.camera().toScreen({10, 10});
    const QPointF after = controller.camera().toScreen({10, 12});
    view.setMarkers(markers(12));
    spin(50);
    EXPECT_EQ(count.paints, 1);
    const QRect around = QRectF(before, after).normalized().adjusted(-40, -40, 40, 40).toAlignedRect();
    EXPECT_TRUE(around.contains(count.painted.boundingRect())) << count.painted.boundingRect().x();

    // A moved marker and a layer drawn off the UI thread change together: one repaint, once the picture is in.
    count.paints = 0;
    view.setLayerStack({MapVectorLayer{}, lineAt(5)}, {1});
    view.setMarkers(markers(14));
    ASSERT_TRUE(spinUntil([&] { return !view.layerPicturesPending(); }));
    spin(50);
    EXPECT_EQ(count.paints, 1);
}

} // namespace
