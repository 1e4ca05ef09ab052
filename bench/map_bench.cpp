// One full repaint of the map at 1400x900 with every visible tile in memory,
// rendered off screen. Target: at most 8 ms.
#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/tile_loader.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "map_bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

void BM_MapFullRepaint(benchmark::State &state)
{
    app();
    QTemporaryDir tiles;
    QTemporaryDir cache;
    MapController controller;
    SlippyMapView view(&controller, nullptr, cache.path());
    auto options = std::make_shared<MapOptions>();
    options->initialCenter = {48.1, 11.6};
    options->initialZoom = 6.3; // fractional: tiles are scaled as in normal use
    view.setOptions(options);
    view.resize(1400, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();

    // Every tile of the view (and one ring around it) as a PNG file the loader reads.
    const auto wanted = controller.camera().tilesInView(1);
    for (const auto &t : wanted) {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((t.x * 37 + t.y * 11) % 360, 120, 220));
        QPainter p(&img);
        p.drawLine(0, 0, 255, 255);
        p.end();
        const QString dir = QStringLiteral("%1/%2/%3").arg(tiles.path()).arg(t.z).arg(t.x);
        QDir().mkpath(dir);
        img.save(QStringLiteral("%1/%2.png").arg(dir).arg(t.y));
    }
    TileLayerOptions layer;
    layer.urlTemplate = QStringLiteral("file://%1/{z}/{x}/{y}.png").arg(tiles.path());
    layer.userAgent = "bench";
    view.setTileLayer(layer);
    QElapsedTimer waited;
    waited.start();
    auto allLoaded = [&] {
        for (const auto &t : wanted)
            if (!view.tileLoader()->tile(t))
                return false;
        return true;
    };
    // Loaded and faded in, as on a map that has been looked at for a moment.
    while ((!allLoaded() || view.tilesFading()) && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!allLoaded()) {
        state.SkipWithError("tiles did not load");
        return;
    }

    QImage target(1400, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_MapFullRepaint)->Unit(benchmark::kMillisecond);

} // namespace
