/*
 * Drives a TileLoader against a LoopbackHttpServer and checks how URLs are filled, holding, the
 * disk cache, failure bookkeeping, the per-host request limit and cancellation. Each test first
 * sets the server's routes or fallback reply. It then builds a loader through the fixture and
 * calls setLayer before setWanted. Finally it pumps the Qt event loop with spinUntil until the
 * tileLoaded and tileFailed signals, collected in the fixture's lists, reach the expected counts.
 * The fixture's temporary directory is the loader's disk cache, so all loaders created within one
 * test share it.
 */
#include "platform/slippy_map/tile_loader.h"

#include "support/loopback_http_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using web_mercator::TileId;

// Encodes a 256×256 image of one colour as PNG bytes, so the loader receives a real image and
// tile() can report its size.
QByteArray pngTile(QRgb colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a successful PNG reply. The Cache-Control value decides how long the loader may reuse the
// tile from disk, and delayMs holds the answer back so requests stay in flight.
LoopbackHttpServer::Reply tileReply(const QByteArray &cacheControl = "max-age=86400", int delayMs = 0)
{
    LoopbackHttpServer::Reply r;
    r.body = pngTile(0xFF336699);
    r.contentType = "image/png";
    r.headers = {{"Cache-Control", cacheControl}};
    r.delayMs = delayMs;
    return r;
}

// Processes Qt events in slices of at most 10 ms until done holds or timeoutMs passes. done is
// asked once more at the end, so a condition met during the last slice still counts. With a
// condition that never holds, this is a plain wait.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class TileLoaderTest : public ::testing::Test {
protected:
    TileLayerOptions layer(const QString &path = QStringLiteral("/{z}/{x}/{y}.png")) const
    {
        TileLayerOptions l;
        // The URL depends on the server's port, so this needs a live server; a test that destroys
        // the server must build its layer first.
        l.urlTemplate = server->baseUrl() + path;
        l.userAgent = "Pelorin/6.0.0 (com.brackwen.kestrine)";
        return l;
    }
    // The connections capture this, so a loader must not outlive the fixture; every test keeps its
    // loader local.
    std::unique_ptr<TileLoader> loader()
    {
        auto l = std::make_unique<TileLoader>(cache.path());
        QObject::connect(l.get(), &TileLoader::tileLoaded, [this](const TileId &t) { loaded.append(t); });
        QObject::connect(l.get(), &TileLoader::tileFailed, [this](const TileId &t) { failed.append(t); });
        return l;
    }
    QList<QByteArray> targets() const
    {
        QList<QByteArray> out;
        for (const auto &r : server->requests())
            out << r.target;
        return out;
    }

    QTemporaryDir cache;
    // Held through a pointer so that a test can shut the server down partway through with reset().
    std::unique_ptr<LoopbackHttpServer> server = std::make_unique<LoopbackHttpServer>();
    QList<TileId> loaded;
    QList<TileId> failed;
};

TEST_F(TileLoaderTest, BothTemplatesPutRowAndColumnInTheirOrderAndEveryRequestNamesTheApp)
{
    server->setFallback(tileReply());
    auto l = loader();
    l->setLayer(layer());
    l->setWanted({{5, 17, 11}});
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 1; }));
    ASSERT_NE(l->tile({5, 17, 11}), nullptr);
    EXPECT_EQ(l->tile({5, 17, 11})->size(), QSize(256, 256));

    // Same host and port as the first layer, but this template puts {y} before {x}.
    l->setLayer(layer(QStringLiteral("/ArcGIS/rest/services/Canvas/World_Dark_Gray_Base/MapServer/tile/{z}/{y}/{x}")));
    // Switching the layer hides what was loaded for the old one, even though tile {5, 17, 11} is
    // in memory.
    EXPECT_EQ(l->tile({5, 17, 11}), nullptr) << "a tile of the other theme is not shown";
    l->setWanted({{5, 17, 11}});
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 2; }));

    ASSERT_EQ(server->requests().size(), 2);
    // TileId is written {z, x, y}: the first template gives /5/17/11.png, and the second, with y
    // before x, gives tile/5/11/17.
    EXPECT_TRUE(server->requests()[0].target.endsWith("/5/17/11.png"));
    EXPECT_TRUE(server->requests()[1].target.endsWith("tile/5/11/17"));
    for (const auto &r : server->requests())
        EXPECT_EQ(r.header("User-Agent"), "Pelorin/6.0.0 (com.brackwen.kestrine)");
}

TEST_F(TileLoaderTest, AHeldLoaderAsksForNothingUntilReleased)
{
    server->setFallback(tileReply());
    auto l = loader();
    l->setLayer(layer());
    l->setHeld(true);
    l->setWanted({{3, 1, 2}, {3, 2, 2}});
    // Checked straight after setWanted, before any event is processed: while held, no request is
    // even started.
    EXPECT_EQ(l->requestsInFlight(), 0);
    QElapsedTimer t;
    t.start();
    // 200 ms of event processing gives a loader that ignored the hold enough time to send its
    // requests.
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_TRUE(loaded.isEmpty());

    // Released, the tiles wanted while held are asked for.
    l->setHeld(false);
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 2; }));
    EXPECT_EQ(server->requests().size(), 2);
}

TEST_F(TileLoaderTest, ASeenTileComesFromDiskAfterARestartAndWhenTheServerIsGone)
{
    server->route("/1/", tileReply("max-age=86400"));
    server->route("/2/", tileReply("max-age=0")); // stale at once: asks the server again
    {
        auto first = loader();
        first->setLayer(layer());
        first->setWanted({{1, 0, 0}, {2, 1, 1}});
        ASSERT_TRUE(spinUntil([&] { return loaded.size() == 2; }));
    }
    // One request per tile, both made by the first loader.
    EXPECT_EQ(server->requests().size(), 2);

    loaded.clear();
    {
        auto restarted = loader();
        restarted->setLayer(layer());
        restarted->setWanted({{1, 0, 0}});
        ASSERT_TRUE(spinUntil([&] { return loaded.size() == 1; }));
    }
    EXPECT_EQ(server->requests().size(), 2) << "a fresh tile on disk needs no request";

    // layer() reads the server's base URL, so the layer is built before the server is destroyed.
    const TileLayerOptions offlineLayer = layer();
    server.reset();
    loaded.clear();
    auto offline = loader();
    offline->setLayer(offlineLayer);
    offline->setWanted({{1, 0, 0}, {2, 1, 1}});
    // Both tiles come from disk with no server, including the one whose max-age=0 made it stale at
    // once. An unreachable server does not turn a stored tile into a failure.
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 2; }));
    EXPECT_TRUE(failed.isEmpty());
}

TEST_F(TileLoaderTest, AFailedTileKeepsItsPlaceholderUntilTheViewChanges)
{
    LoopbackHttpServer::Reply missing;
    missing.status = 404;
    missing.reason = "Not Found";
    LoopbackHttpServer::Reply broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    server->route("/3/0/", missing);
    server->route("/3/1/", broken);
    server->setFallback(tileReply());
    auto l = loader();
    l->setLayer(layer());
    const QList<TileId> view{{3, 0, 0}, {3, 1, 0}, {3, 2, 0}};
    l->setWanted(view);
    // Tiles under /3/0/ get 404 and those under /3/1/ get 500; only {3, 2, 0} falls through to the
    // PNG fallback.
    ASSERT_TRUE(spinUntil([&] { return failed.size() == 2 && loaded.size() == 1; }));
    EXPECT_TRUE(l->hasFailed({3, 0, 0}));
    EXPECT_TRUE(l->hasFailed({3, 1, 0}));

    // The same view again (a redraw, a small pan): no new request, no retry loop.
    l->setWanted(view);
    l->setWanted(view);
    spinUntil([] { return false; }, 200);
    // Three requests, one per tile of the first view: repeating the view neither retries the two
    // failed tiles nor fetches the loaded one again.
    EXPECT_EQ(server->requests().size(), 3);

    // A changed view tries once more.
    l->setWanted({{3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}});
    ASSERT_TRUE(spinUntil([&] { return failed.size() == 4 && loaded.size() == 2; }));
    // 3 + 3 = 6. The two failed tiles are retried and {3, 3, 0} is new, while {3, 2, 0} is not
    // asked for again. Both retries fail, so failed reaches 4.
    EXPECT_EQ(server->requests().size(), 6);
}

TEST_F(TileLoaderTest, AtMostTwoRequestsPerHostAndTilesThatLeftTheViewAreCancelled)
{
    // Each reply waits 300 ms, long enough for requests to pile up if the loader did not limit
    // them.
    server->setFallback(tileReply("max-age=86400", 300));
    auto l = loader();
    l->setLayer(layer());
    QList<TileId> view;
    for (int x = 0; x < 6; ++x)
        view.append({4, x, 3});
    l->setWanted(view);
    int most = 0;
    // Sampled on every pump, so most records the highest number of requests in flight while six
    // tiles are wanted from one host.
    ASSERT_TRUE(spinUntil([&] {
        most = std::max(most, l->requestsInFlight());
        return loaded.size() == 6;
    }));
    EXPECT_EQ(most, 2);

    // Slow tiles that leave the view give their place to the new ones.
    loaded.clear();
    server->clearRequests();
    // A silent reply never answers, so these requests stay in flight until they are cancelled.
    server->setFallback(LoopbackHttpServer::Reply::silent());
    l->setWanted({{6, 0, 0}, {6, 1, 0}});
    // Waits until both requests have reached the server, so they really are in flight before the
    // view changes.
    ASSERT_TRUE(spinUntil([&] { return server->requests().size() == 2; }));
    server->route("/6/5/", tileReply());
    l->setWanted({{6, 5, 0}});
    // Checked right after setWanted: the two silent requests are dropped at once, leaving only {6,
    // 5, 0}.
    EXPECT_EQ(l->requestsInFlight(), 1);
    ASSERT_TRUE(spinUntil([&] { return loaded.size() == 1; }));
    EXPECT_EQ(loaded.first(), (TileId{6, 5, 0}));
    EXPECT_TRUE(failed.isEmpty()) << "a cancelled tile is not a failed one";
}

} // namespace
