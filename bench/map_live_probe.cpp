// Runs the whole window on the map tab, tracking eight satellites whose
// positions (and the map's tiles) come from a server on 127.0.0.1, and prints
// the CPU time of all threads per second of tracking, the map's paints per
// second, and each thread's share. Driven by map_live_bench.
#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_page.h"
#include "grid_locator/grid_locator_state.h"
#include "masterpage.h"
#include "myapp.h"
#include "platform/async_util.h"
#include "platform/folders.h"
#include "settings/settings_keys.h"
#include "support/canned_location.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace {

// Adds the user and system CPU time of the whole process, across all threads, in seconds.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Each thread's name and CPU ticks so far, from /proc.
std::map<QString, long> threadTicks()
{
    std::map<QString, long> out;
    // Each directory under /proc/self/task is one thread of this process, named by its id.
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The thread name sits between the first '(' and the last ')'. Fields are split only from
        // two characters past that ')', so a name holding spaces or parentheses cannot shift them.
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
        const long ticks = fields.value(11).toLong() + fields.value(12).toLong();
        // Keys are name#tid, so threads that share a name stay apart, and a thread started after
        // the first sample finds no start entry.
        out[QString::fromLatin1(line.mid(open + 1, close - open - 1)) + QLatin1Char('#') + tid] = ticks;
    }
    return out;
}

// Builds a JSON reply of 60 positions, one second apart from now, moving 0.01 degrees north and
// 0.06 east per step. The seed shifts the start; for example, seed 5 starts at -50, -5 with
// altitude 470.
QByteArray positionsReply(int seed)
{
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // Over the southern oceans, heading east: far from the observer, so no
    // approach alert blinks (its fade is a repaint of its own).
    const double lat0 = -55.0 + (seed * 7 % 30), lon0 = -150.0 + (seed * 29 % 300);
    for (int i = 0; i < 60; ++i)
        rows.push_back({{"satlatitude", lat0 + i * 0.01}, {"satlongitude", lon0 + i * 0.06}, {"sataltitude", 420.0 + seed * 10},
                        {"timestamp", start + i}});
    return QByteArray::fromStdString(nlohmann::ordered_json{{"info", {{"satid", seed}}}, {"positions", rows}}.dump());
}

// Returns one flat-coloured 256x256 PNG, served for every tile request.
QByteArray tilePng()
{
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(QColor(0xAA, 0xD3, 0xDF));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

// Event filter that counts paint events on whatever it is installed on. It keeps the total
// repainted area and a tally per class name plus object name.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Pixels repainted, the sum of each paint's area.
    double pixels = 0.0;
    std::map<QString, int> byWidget;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += double(r.width()) * r.height();
            ++byWidget[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName()];
        }
        // The base filter is returned, which does not consume the event, so the paint still
        // happens.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Test-mode standard paths and a temporary folder root keep the run's files apart from a
    // normal install's.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QTemporaryDir root;
    folders::setRootForTests(root.path());
    // Tracking lasts 20 s unless PELORIN_TRACK_SECONDS sets another length.
    const int seconds = qEnvironmentVariableIsSet("PELORIN_TRACK_SECONDS") ? qEnvironmentVariableIntValue("PELORIN_TRACK_SECONDS") : 20;

    auto secure = std::make_shared<MemorySecureStore>();
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("BENCH"));
    ScopedStores stores(std::make_shared<MemoryPreferenceStore>(), secure);
    // Eight satellites on, every other one off.
    int on = 0;
    for (const QString &name : SatelliteData::appSatellites()) {
        // A satellite is turned on only while fewer than eight are on, if it is not geostationary
        // and has a NORAD id. Every other satellite is stored as off.
        const bool wanted = on < 8 && !SatelliteData::isGeostationary(name) && SatelliteData::getNoradId(name);
        on += wanted ? 1 : 0;
        runTask(stores.prefs->setBool(settings_keys::satelliteKey(name), wanted));
    }
    // An operator past the first start: no welcome dialog over (and pausing) the map.
    runTask(stores.prefs->setBool(QStringLiteral("first_time_launch"), false));
    installCannedLocation(DeviceFix{48.1, 11.6, 500.0});

    LoopbackHttpServer server;
    // Each positions request is seeded by its target's hash modulo 97, so different satellites get
    // different tracks while a repeated request gets the same one.
    server.route("/rest/v1/satellite/positions/", [](const LoopbackHttpServer::Request &r) {
        return LoopbackHttpServer::Reply::json(positionsReply(int(qHash(r.target) % 97)));
    });
    LoopbackHttpServer::Reply tile = LoopbackHttpServer::Reply::json(tilePng());
    // The reply is built with json() but served as a PNG by overriding its content type.
    tile.contentType = "image/png";
    server.route("/tiles/", tile);
    // The position base and both the light and dark tile templates point at the loopback server.
    Endpoints e = Endpoints::current();
    e.n2yoBase = server.baseUrl();
    e.lightTiles = server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    e.darkTiles = e.lightTiles;
    Endpoints::set(e);
    // An empty presenter keeps any API-use warning from showing over the map.
    ApiHitCounter::setWarningPresenter([](QObject *, const QString &, int) {});

    auto *window = new MyApp();
    window->resize(1400, 900);
    window->show();
    window->shell()->selectTab(0);
    auto *page = qobject_cast<GridLocatorPage *>(window->shell()->page(0));
    PaintCounter mapPaints, allPaints;
    // QPointer turns null if the page state is deleted; every lambda below checks it before use.
    QPointer<GridLocatorPageState> state(page->state());
    QElapsedTimer wall;
    double cpuStart = 0.0;
    std::map<QString, long> ticksStart;
    int refreshes = 0;

    // Tracking starts once the map is up; the figures count from 3 s later
    // (the first requests and the first zoom are done by then).
    auto *poll = new QTimer(&app);
    // Polls every 50 ms until the state has finished loading, the map is ready and tracking is
    // off. It then stops and starts tracking once through a detached coroutine.
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (!state || state->isLoading || state->isTracking || !state->isMapReady)
            return;
        poll->stop();
        async_util::detach([state]() -> QCoro::Task<> {
            // The state is checked again inside the coroutine, because the coroutine runs later.
            if (state)
                co_await state->toggleISS();
        }, [](const QString &) {});
        QTimer::singleShot(3000, [&] {
            // The filter on the map view counts only map paints, while the filter on the
            // application counts every widget's paints.
            page->mapView()->installEventFilter(&mapPaints);
            app.installEventFilter(&allPaints);
            QObject::connect(state.data(), &GridLocatorPageState::positionsRefreshed, [&refreshes] { ++refreshes; });
            ticksStart = threadTicks();
            cpuStart = cpuSeconds();
            wall.start();
            QTimer::singleShot(seconds * 1000, [&] {
                const double elapsed = wall.nsecsElapsed() / 1e9;
                const double cpu = cpuSeconds() - cpuStart;
                // CPU per second is CPU seconds over wall seconds times 1000; for example, 0.2 s
                // of CPU over 20 s prints 10.00.
                std::printf("tracking satellites=%lld cpu_ms_per_s=%.2f map_paints_per_s=%.2f paints_per_s=%.2f "
                            "map_kpx_per_s=%.1f refreshes_per_s=%.2f zoom=%.2f\n",
                            qlonglong(state ? state->satellitePositions.size() : 0), cpu * 1000.0 / elapsed,
                            mapPaints.paints / elapsed, allPaints.paints / elapsed, mapPaints.pixels / 1000.0 / elapsed, refreshes / elapsed,
                            state ? state->mapController->camera().zoom : 0.0);
                // Thread ticks become ms per second as used*1000/CLK_TCK/elapsed; for example, 100
                // ticks at 100 per second over 20 s gives 50.00.
                const double tick = double(sysconf(_SC_CLK_TCK));
                for (const auto &[name, ticks] : threadTicks()) {
                    // Threads that were missing from the start sample count from zero, and threads
                    // with no new ticks are not printed.
                    const long used = ticks - (ticksStart.count(name) ? ticksStart[name] : 0);
                    if (used > 0)
                        std::printf("thread %s cpu_ms_per_s=%.2f\n", qPrintable(name), used * 1000.0 / tick / elapsed);
                }
                for (const auto &[widget, paints] : allPaints.byWidget)
                    std::printf("painted %s per_s=%.2f\n", qPrintable(widget), paints / elapsed);
                std::fflush(stdout);
                // Exits at once after printing, skipping the window's teardown. The event loop
                // started below runs until this call.
                std::_Exit(0);
            });
        });
    });
    poll->start(50);
    return app.exec();
}
