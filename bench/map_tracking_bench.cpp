// The live map while tracking all 101 satellites, 1400x900, tiles in memory.
// Targets: a repaint with 101 satellites, their footprints and one ground
// track at most 8 ms (footprints and track drawn beforehand on a worker, as
// after each update or camera move), with the Maidenhead grid at most 6 ms,
// and the first frame at a new zoom or size at most 16 ms; one 500 ms refresh of 101 satellites at most 2 ms of
// UI-thread work (positions from the buffers, look data, features and the
// page's layers; the footprint rings are built off the UI thread).
#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/controllers/services/satellite_position_fetcher.h"
#include "grid_locator/grid_locator_page_layers.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/maidenhead_grid.h"
#include "grid_locator/map_tracking.h"
#include "grid_locator/orbit_math.h"
#include "platform/slippy_map/tile_loader.h"
#include "settings/settings_keys.h"
#include "support/canned_location.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr qint64 kT0 = 1767225600000;

QApplication &app()
{
    static int argc = 1;
    static char name[] = "map_tracking_bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Satellites spread over the world like a real sky: a grid of sub-points.
LatLng spread(int i)
{
    return {-60.0 + (i % 9) * 15.0, -175.0 + (i * 37 % 101) * 3.5};
}

SatellitePosition positionAt(const QString &name, LatLng at, double altitude)
{
    return SatellitePosition(name, at, altitude, true, QDateTime::fromSecsSinceEpoch(kT0 / 1000), 7.5, at,
                             orbit_math::footprintRadiusDeg(altitude));
}

void BM_TrackingRepaint101(benchmark::State &state)
{
    app();
    installCannedLocation(DeviceFix{48.1, 11.6, 500.0});
    QTemporaryDir tiles;
    QTemporaryDir cache;
    GridLocatorPageState s;
    MapController &controller = *s.mapController;
    SlippyMapView view(&controller, nullptr, cache.path());
    auto options = std::make_shared<MapOptions>();
    options->initialCenter = {20.0, 0.0};
    options->initialZoom = 2.3; // the world: every footprint in view
    view.setOptions(options);
    view.resize(1400, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    const auto wanted = controller.camera().tilesInView(1);
    for (const auto &t : wanted) {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((t.x * 37 + t.y * 11) % 360, 120, 220));
        const QString dir = QStringLiteral("%1/%2/%3").arg(tiles.path()).arg(t.z).arg(t.x);
        QDir().mkpath(dir);
        img.save(QStringLiteral("%1/%2.png").arg(dir).arg(t.y));
    }
    TileLayerOptions layer;
    layer.urlTemplate = QStringLiteral("file://%1/{z}/{x}/{y}.png").arg(tiles.path());
    layer.userAgent = "bench";
    view.setTileLayer(layer);
    if (!spinUntil([&] {
            for (const auto &t : wanted)
                if (!view.tileLoader()->tile(t))
                    return false;
            return true;
        })) {
        state.SkipWithError("tiles did not load");
        return;
    }

    s.isTracking = true;
    s.currentZoom = 2.3;
    s.deviceLocation = LatLng{48.1, 11.6};
    const QStringList names = SatelliteData::appSatellites();
    for (int i = 0; i < names.size(); ++i) {
        const double altitude = SatelliteData::isGeostationary(names[i]) ? 35786.0 : 400.0 + (i % 7) * 120.0;
        const SatellitePosition p = positionAt(names[i], spread(i), altitude);
        s.satellitePositions.append({names[i], p});
        s.footprints.insert(names[i], {map_tracking::footprintPolygon(
                                          CoordinateUtils::generateSatelliteFootprint(p.position(), altitude),
                                          map_tracking::getSatelliteColor(names[i]), SatelliteData::isGeostationary(names[i]),
                                          s.currentZoom)});
    }
    s.selectedSatelliteName = names.first();
    GroundTrack track;
    for (int i = 0; i < 540; ++i) {
        double lon = -180.0 + i * 0.667;
        track.points.append(GroundTrackPoint{LatLng{51.6 * std::sin(i / 86.0), lon}});
    }
    s.groundTrack = track;
    s.showGroundTrack = true;
    if (state.range(0) == 6) {
        // The grid's lines and labels over the whole view, as the page shows them.
        const maidenhead_grid::GridOverlay grid = maidenhead_grid::generate(controller.visibleBounds(), 2.3);
        s.showGrid = true;
        s.gridLinePolylines = grid.lines;
        s.gridLabels = grid.labels;
        for (const maidenhead_grid::GridLabel &label : grid.labels)
            s.gridLabelMarkers.append(maidenhead_grid::labelMarker(label, maidenhead_grid::gridLevel(2.3)));
    }
    s.calculateISSData();
    grid_locator_layers::MapSpriteCache sprites;
    grid_locator_layers::buildMapLayers(s, &sprites);
    bool drawn = false;
    sprites.renderPending([&] { drawn = true; });
    spinUntil([&] { return drawn; });
    grid_locator_layers::MapLayers layers = grid_locator_layers::buildMapLayers(s, &sprites);
    // Arg 0: everything; 1: footprints only; 2: markers only; 3: no pole or geo
    // footprints; 4: everything, the first frame at a new zoom (half a step in
    // or out, before that zoom's pictures are drawn); 5: everything, the first
    // frame at a new size; 6: everything and the Maidenhead grid.
    const int part = int(state.range(0));
    if (part == 3) {
        for (auto &l : layers.stack) {
            QList<MapPolygon> kept;
            for (const auto &poly : l.polygons) {
                double maxAbs = 0, minLon = 1e9, maxLon = -1e9;
                for (const auto &pt : poly.points) {
                    maxAbs = std::max(maxAbs, std::abs(pt.latitude));
                    minLon = std::min(minLon, pt.longitude);
                    maxLon = std::max(maxLon, pt.longitude);
                }
                if (maxLon - minLon < 150)
                    kept.append(poly);
            }
            l.polygons = kept;
        }
    }
    // As the page does: footprints and track drawn into pictures off the UI thread.
    if (part != 2)
        view.setLayerStack(layers.stack, grid_locator_layers::cachedLayers(layers));
    if (part != 1)
        view.setMarkers(layers.markers);
    if (!spinUntil([&] { return !view.layerPicturesPending(); })) {
        state.SkipWithError("footprints were not drawn");
        return;
    }

    QImage target(1400, 900, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        if (part == 4 || part == 5) {
            flip = !flip;
            if (part == 4)
                controller.move(controller.camera().center, flip ? 2.8 : 2.3);
            else
                view.resize(flip ? QSize(1320, 860) : QSize(1400, 900));
        }
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        if (part == 4 || part == 5) {
            // The next change starts from this camera's own pictures.
            state.PauseTiming();
            spinUntil([&] { return !view.layerPicturesPending(); });
            state.ResumeTiming();
        }
    }
    state.counters["satellites"] = double(s.satellitePositions.size());
}
BENCHMARK(BM_TrackingRepaint101)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

QByteArray rowsFrom(qint64 startSec, int seed)
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    const LatLng at = spread(seed);
    for (int i = 0; i < 60; ++i)
        rows.push_back({{"satlatitude", at.latitude + i * 0.06}, {"satlongitude", at.longitude + i * 0.06},
                        {"sataltitude", 420.0}, {"timestamp", startSec + i}});
    return QByteArray::fromStdString(nlohmann::ordered_json{{"info", {{"satid", 1}}}, {"positions", rows}}.dump());
}

void BM_TrackingRefresh101(benchmark::State &state)
{
    app();
    installCannedLocation(DeviceFix{48.1, 11.6, 500.0});
    ScopedFakeClock clock(kT0);
    auto secure = std::make_shared<MemorySecureStore>();
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("BENCH"));
    ScopedStores stores(std::make_shared<MemoryPreferenceStore>(), secure);
    for (const QString &name : SatelliteData::appSatellites())
        runTask(stores.prefs->setBool(settings_keys::satelliteKey(name), true));
    LoopbackHttpServer server;
    server.route("/rest/v1/satellite/positions/", [](const LoopbackHttpServer::Request &r) {
        return LoopbackHttpServer::Reply::json(rowsFrom(Clock::instance().nowMs() / 1000, int(qHash(r.target) % 101)));
    });
    Endpoints e = Endpoints::current();
    e.n2yoBase = server.baseUrl();
    Endpoints::set(e);
    ApiHitCounter::setWarningPresenter([](QObject *, const QString &, int) {});

    GridLocatorPageState s;
    s.initState();
    spinUntil([&] { return !s.isLoading; });
    s.locationTimer.stop();
    runTask(s.toggleISS(), 30000);
    // The first refresh asks the service for every satellite; the timed ones
    // below are answered from the buffers, as nearly every tick is.
    spinUntil([&] { return !s.isFetchingPositions && s.satellitePositions.size() > 90; }, 30000);
    s.positionTimer.stop();
    s.groundTrackTimer.stop();
    // The world view, where every satellite is on screen.
    s.currentZoom = 2.3;
    spinUntil([&] { return !s.footprintsPending(); });

    grid_locator_layers::MapSpriteCache sprites;
    qint64 step = 0;
    for (auto _ : state) {
        // Half a second on, within the minute the buffers cover.
        clock->setNow(kT0 + 500 * (step++ % 100));
        runTask(s.updateSatellitePositions());
        const auto layers = grid_locator_layers::buildMapLayers(s, &sprites);
        // As the page does: moved footprints are drawn again on a worker.
        sprites.renderPending({});
        benchmark::DoNotOptimize(layers.markers.size());
        // The workers finish long before the next tick; what they send back
        // is taken in on this thread, as the page's event loop does.
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
        QCoreApplication::processEvents();
    }
    state.counters["satellites"] = double(s.satellitePositions.size());
    state.counters["requests"] = double(server.requests().size());
    s.dispose();
    Endpoints::reset();
}
BENCHMARK(BM_TrackingRefresh101)->Unit(benchmark::kMillisecond);

} // namespace
