/*
 * Tests the fetcher that turns a remote service's JSON position rows into satellite positions and
 * ground tracks. SetUp points the service base URL at a loopback HTTP server, sends every
 * positions request through a longest-prefix table of canned answers, and installs in-memory
 * stores holding a key, all under a fake clock starting at kT0. Each test drives `refresh` or
 * `track`, which run the fetcher's tasks to their result, then checks the requests the server saw,
 * the reported request count and the positions returned. The fetcher keeps static state between
 * calls (per-satellite buffers, the cached key, a refused key, the last longitude, a cached track)
 * until `dispose()`, which TearDown and `reset()` call so each test or table row starts empty.
 */
#include "grid_locator/controllers/services/satellite_position_fetcher.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "api_hit_counter.h"
#include "endpoints.h"
#include "grid_locator/orbit_math.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "utils/http_helpers.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>

#include <cmath>

namespace {

// Everything in a named namespace: unity builds put several test files in one
// translation unit, where their helpers must not meet.
namespace satellite_position_fetcher_test_detail {

using Json = nlohmann::ordered_json;
using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

// The fake clock starts here; it is a whole second, so `kT0Sec` is exact and rows built from it
// line up with the clock.
constexpr qint64 kT0 = 1767225600000; // 2026-01-01T00:00:00Z
// Rows carry timestamps in whole seconds, so most helpers work in seconds while the clock works in
// milliseconds.
constexpr qint64 kT0Sec = kT0 / 1000;
const QString kKey = QStringLiteral("KEY-7Q2X-99");
// Observer location text; the request path carries it as the numbers "51.5/-0.125", as the first
// test asserts.
const QString kHome = QStringLiteral("51.5,-0.125");
// Shared prefix of every positions request; SetUp registers its one route under it and most tests
// answer under it too.
const QByteArray kPositions = "/rest/v1/satellite/positions/";
// Per the asserted targets, ISS requests go to this path and SO-50 requests to the next one, so a
// test can answer the two satellites differently.
const QByteArray kIssPath = kPositions + "25544/";
const QByteArray kSo50Path = kPositions + "27607/";

// Reads the fake clock, so a handler that builds rows when a request arrives starts them at that
// moment's second, not at registration time.
qint64 nowSec()
{
    return Clock::instance().nowMs() / 1000;
}

Json row(double lat, double lon, double alt, qint64 ts)
{
    // Shaped like the service's rows, with the fields nobody reads.
    return Json{{"satlatitude", lat}, {"satlongitude", lon}, {"sataltitude", alt}, {"azimuth", 123.4},
                {"elevation", -12.5}, {"ra", 200.1},     {"dec", -10.2},       {"timestamp", ts},
                {"eclipsed", false}};
}

// Wraps rows in the document shape with an `info` object and a `positions` list; the bad-reply
// table shows that a missing, null, non-list or empty `positions` makes the reply unusable.
QByteArray reply(const Json &rows)
{
    Json doc = {{"info", {{"satname", "SPACE STATION"}, {"satid", 25544}, {"transactionscount", 3}}}};
    doc["positions"] = rows;
    return QByteArray::fromStdString(doc.dump());
}

// A straight-line track: row i lies at (lat0 + i*dLat, lon0 + i*dLon) at a fixed altitude. With
// the defaults row 10 is at (51.1, 0.0), which the first test expects as the position for now.
struct TrackShape {
    double lat0 = 51.0;
    double lon0 = -0.5;
    double dLat = 0.01;
    double dLon = 0.05;
    double alt = 420.0;
};

// One row per second from `startSec`; a count of 0 gives an empty array, which the thinning test
// uses for an empty track.
Json trackRows(qint64 startSec, int count, TrackShape s = {})
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(row(s.lat0 + i * s.dLat, s.lon0 + i * s.dLon, s.alt, startSec + i));
    return rows;
}

QByteArray trackReply(qint64 startSec, int count, TrackShape s = {})
{
    return reply(trackRows(startSec, count, s));
}

// The body of a reply, each row given as raw JSON text.
QByteArray rawReply(const QByteArray &rows)
{
    // Built as raw text so tests can send NaN, numbers that overflow a double, wrong value kinds
    // or missing fields, none of which the JSON builder would produce.
    return R"({"info":{"satid":25544},"positions":[)" + rows + "]}";
}

// An empty argument leaves the field out altogether, which differs from passing "null", which
// writes a JSON null; tests use both.
QByteArray rawRow(const QByteArray &lat, const QByteArray &lon, const QByteArray &alt, const QByteArray &ts)
{
    QByteArray out = "{";
    const auto add = [&out](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            return; // missing field
        // `out` starts as "{" of size 1, so a comma is written only before the second and later
        // fields, and skipped fields leave no stray comma.
        if (out.size() > 1)
            out += ',';
        out += '"' + QByteArray(name) + "\":" + value;
    };
    add("satlatitude", lat);
    add("satlongitude", lon);
    add("sataltitude", alt);
    add("timestamp", ts);
    return out + "}";
}

// Timestamp text offset from kT0Sec; callers append ".5" to it to make a fractional timestamp.
QByteArray ts(qint64 offsetSec = 0)
{
    return QByteArray::number(kT0Sec + offsetSec);
}

QString targetOf(const Request &r)
{
    return QString::fromLatin1(r.target);
}

class SatellitePositionFetcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The secure store exists before `setKey` writes to it, and `stores` receives the same
        // pointer, so later `setKey` calls in a test change what the fetcher reads.
        secure = std::make_shared<MemorySecureStore>();
        setKey(kKey);
        stores.emplace(std::make_shared<MemoryPreferenceStore>(), secure);
        Endpoints e;
        // Only the base URL is replaced, so requests keep their real paths and go to the loopback
        // server.
        e.n2yoBase = server.baseUrl();
        Endpoints::set(e);
        // The server keeps the first of equal prefixes; this table lets a test
        // replace an answer.
        server.route(kPositions, [this](const Request &req) {
            // Cuts the target at '?' if there is one; the asserted targets carry the key after '&'
            // with no '?', so for them the whole target is matched.
            const QByteArray path = req.target.left(req.target.indexOf('?') < 0 ? req.target.size() : req.target.indexOf('?'));
            qsizetype best = -1;
            std::function<Reply(const Request &)> handler;
            for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
                // Strictly longer only; keys of a QMap are unique, so among matches the longest
                // prefix is the single winner.
                if (path.startsWith(it.key()) && it.key().size() > best) {
                    best = it.key().size();
                    handler = it.value();
                }
            }
            return handler ? handler(req) : Reply::json("{}", 404, "Not Found");
        });
    }
    void TearDown() override
    {
        // Clears the fetcher's static buffers and caches so nothing leaks into the next test.
        SatellitePositionFetcher::dispose();
        Endpoints::reset();
        stores.reset();
    }

    // An empty key removes the entry rather than storing an empty value; AnEmptyKeyCountsAsNoKey
    // writes the empty value into the store directly to cover that case.
    void setKey(const QString &key)
    {
        if (key.isEmpty())
            secure->values.remove(QStringLiteral("n2yo_api_key"));
        else
            secure->values.insert(QStringLiteral("n2yo_api_key"), key);
    }

    void answer(const QByteArray &prefix, std::function<Reply(const Request &)> handler)
    {
        // QMap::insert replaces the handler of an existing prefix, which is how a test swaps an
        // answer mid-test, for example serveTrack after a 403.
        answers.insert(prefix, std::move(handler));
    }
    void answer(const QByteArray &prefix, const Reply &reply)
    {
        // The reply is captured by value, so every matching request gets the same reply.
        answer(prefix, [reply](const Request &) { return reply; });
    }

    // Every positions request answers 60 rows starting at the current second.
    void serveTrack(const QByteArray &prefix = kPositions, TrackShape shape = {})
    {
        // The rows start at `nowSec()` as it is when each request arrives, so a request made after
        // advancing the clock gets a fresh 60-second window.
        answer(prefix, [shape](const Request &) { return Reply::json(trackReply(nowSec(), 60, shape)); });
    }

    // Reads the key through the fetcher from the secure store; `force` bypasses the buffer, as
    // ForceRefreshSkipsTheBufferAndRereadsTheKey shows.
    SatellitePositionsResult refresh(const QStringList &names, bool force = false, const QString &location = kHome)
    {
        return runTask(SatellitePositionFetcher::fetchCurrentPositions(names, location, force));
    }

    // Unlike `refresh`, the key is passed in, and the observer is fixed at the same numbers as
    // `kHome`.
    std::optional<GroundTrack> track(const QString &satellite = QStringLiteral("ISS"), const QString &key = kKey)
    {
        return runTask(SatellitePositionFetcher::fetchGroundTrack(satellite, key, 51.5, -0.125));
    }

    // Starts afresh between the rows of a table.
    void reset()
    {
        SatellitePositionFetcher::dispose();
        server.clearRequests();
        answers.clear();
    }

    // All timing in the fetcher under test (buffer age, key cache, track cache, request timeout)
    // follows this clock, moved with `advance` and `setNow`.
    ScopedFakeClock clock{kT0};
    LoopbackHttpServer server;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    // Prefix to handler, searched by the route installed in SetUp.
    QMap<QByteArray, std::function<Reply(const Request &)>> answers;
};

// ---------------------------------------------------------------------------
// The positions request and the position for now.

TEST_F(SatellitePositionFetcherTest, AsksForSixtySecondsAndAnswersThePositionForNow)
{
    // Rows from ten seconds ago, so the row for now has one before it.
    answer(kPositions, Reply::json(trackReply(kT0Sec - 10, 60)));
    // Rows run from T0-10 s to T0+49 s, so at now = T0 row 10 is chosen and row 9 gives a
    // one-second step to measure speed over.
    const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(targetOf(server.requests()[0]),
              QStringLiteral("/rest/v1/satellite/positions/25544/51.5/-0.125/0/60/&apiKey=KEY-7Q2X-99"));
    EXPECT_EQ(server.requests()[0].header("User-Agent"), HttpClient::userAgent());

    EXPECT_EQ(r.apiCallCount, 1);
    ASSERT_EQ(r.positions.size(), 1);
    EXPECT_EQ(r.positions[0].first, QStringLiteral("ISS"));
    const SatellitePosition &p = r.positions[0].second;
    // Row 10 of the default shape is (51.1, 0.0) and row 9 is (51.09, -0.05).
    const LatLng expected{51.0 + 10 * 0.01, -0.5 + 10 * 0.05};
    const LatLng before{51.0 + 9 * 0.01, -0.5 + 9 * 0.05};
    EXPECT_EQ(p.satellite(), QStringLiteral("ISS"));
    EXPECT_DOUBLE_EQ(p.position().latitude, expected.latitude);
    EXPECT_DOUBLE_EQ(p.position().longitude, expected.longitude);
    EXPECT_EQ(p.footprintCentre(), p.position());
    EXPECT_DOUBLE_EQ(p.altitudeKm(), 420.0);
    EXPECT_TRUE(p.isLive());
    EXPECT_EQ(p.time().toMSecsSinceEpoch(), kT0);
    EXPECT_EQ(p.time().timeSpec(), Qt::LocalTime);
    // The rows are one second apart, so the ground distance between rows 9 and 10 is itself the
    // speed in km per second.
    EXPECT_DOUBLE_EQ(p.speedKmS(), CoordinateUtils::calculateDistanceWithDateLine(before, expected));
    EXPECT_DOUBLE_EQ(p.footprintRadiusDeg(), orbit_math::footprintRadiusDeg(420.0));
}

TEST_F(SatellitePositionFetcherTest, ObserverComesFromTheLocationText)
{
    serveTrack();
    // Parsed here so the expected path uses the same grid-to-coordinate conversion the fetcher
    // applies, formatted the same way.
    const auto grid = CoordinateUtils::parseGridOrCoordinates(QStringLiteral("IO91wm"));
    ASSERT_TRUE(grid);
    // Spaces round the numbers are dropped and a whole number is written with ".0"; empty or
    // unreadable location text falls back to 0.0/0.0 rather than skipping the request.
    const std::pair<QString, QString> cases[] = {
        {kHome, QStringLiteral("51.5/-0.125")},
        {QStringLiteral(" -33.8688 , 151 "), QStringLiteral("-33.8688/151.0")},
        {QStringLiteral("IO91wm"),
         http_helpers::formatDouble(grid->latitude) + QLatin1Char('/') + http_helpers::formatDouble(grid->longitude)},
        {QString(), QStringLiteral("0.0/0.0")},
        {QStringLiteral("x"), QStringLiteral("0.0/0.0")},
    };
    for (const auto &[location, numbers] : cases) {
        server.clearRequests();
        // Forced so each case sends its own request even though the previous case left a fresh
        // SO-50 buffer.
        refresh({QStringLiteral("SO-50")}, true, location);
        ASSERT_EQ(server.requests().size(), 1) << location.toStdString();
        EXPECT_EQ(targetOf(server.requests()[0]),
                  QStringLiteral("/rest/v1/satellite/positions/27607/") + numbers + QStringLiteral("/0/60/&apiKey=") + kKey)
            << location.toStdString();
    }
}

TEST_F(SatellitePositionFetcherTest, TheBufferAnswersUntilItsLastRowIsFiveSecondsOld)
{
    serveTrack(); // rows for T0 .. T0+59 s
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 1);

    // The map refreshes every 500 ms; the buffer serves until T0+63.5 s.
    while (clock->nowMs() < kT0 + 63500) {
        clock->advance(500);
        const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
        ASSERT_EQ(r.apiCallCount, 0) << clock->nowMs() - kT0;
        ASSERT_EQ(r.positions.size(), 1);
        // Halfway between two rows the earlier one stands; past the end the last one.
        const qint64 expectedMs = std::min<qint64>(clock->nowMs() / 1000 * 1000, kT0 + 59000);
        ASSERT_EQ(r.positions[0].second.time().toMSecsSinceEpoch(), expectedMs) << clock->nowMs() - kT0;
    }
    EXPECT_EQ(server.requests().size(), 1);

    clock->advance(500); // T0+64 s: the last row (T0+59 s) is no longer later than now - 5 s
    const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
    EXPECT_EQ(r.apiCallCount, 1);
    EXPECT_EQ(server.requests().size(), 2);
    ASSERT_EQ(r.positions.size(), 1);
    // The new reply's rows start at the second the request was made, T0+64 s, so that row is
    // picked.
    EXPECT_EQ(r.positions[0].second.time().toMSecsSinceEpoch(), kT0 + 64000);
}

TEST_F(SatellitePositionFetcherTest, ForceRefreshSkipsTheBufferAndRereadsTheKey)
{
    serveTrack();
    refresh({QStringLiteral("ISS")});
    setKey(QStringLiteral("NEWKEY"));
    clock->advance(1000);
    // The buffer from T0 is still fresh one second later, so no request is sent and the changed
    // key has no effect yet.
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 0);
    // A forced refresh sends at once and rereads the key, so the request carries the new key.
    EXPECT_EQ(refresh({QStringLiteral("ISS")}, true).apiCallCount, 1);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(targetOf(server.requests()[1]).endsWith(QStringLiteral("/&apiKey=NEWKEY")));
}

TEST_F(SatellitePositionFetcherTest, TheKeyIsReadAtMostEveryFiveMinutes)
{
    serveTrack();
    refresh({QStringLiteral("ISS")});
    setKey(QStringLiteral("NEWKEY"));
    // Each of these comes after the buffer has run out, so each sends a request.
    for (qint64 at : {70000, 140000, 210000, 299999}) {
        clock->setNow(kT0 + at);
        EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 1);
        EXPECT_TRUE(targetOf(server.requests().last()).endsWith(QStringLiteral("/&apiKey=") + kKey)) << at;
    }
    // Five minutes after the read; another satellite, whose buffer is empty, shows the key.
    clock->setNow(kT0 + 300000);
    EXPECT_EQ(refresh({QStringLiteral("SO-50")}).apiCallCount, 1);
    EXPECT_TRUE(targetOf(server.requests().last()).endsWith(QStringLiteral("/&apiKey=NEWKEY")));
}

TEST_F(SatellitePositionFetcherTest, WithoutAKeyNothingIsSentButAGeostationarySatelliteIsAnswered)
{
    serveTrack();
    setKey(QString());
    // ISS needs a request and is skipped without a key; QO-100 is worked out without one.
    SatellitePositionsResult r = refresh({QStringLiteral("ISS"), QStringLiteral("QO-100")});
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(r.apiCallCount, 0);
    ASSERT_EQ(r.positions.size(), 1);
    const SatellitePosition &p = r.positions[0].second;
    EXPECT_EQ(r.positions[0].first, QStringLiteral("QO-100"));
    EXPECT_EQ(p.position(), (LatLng{0.0, 25.78}));
    EXPECT_EQ(p.footprintCentre(), p.position());
    // The exact double the fetcher produces; speed and footprint are compared within a tolerance.
    EXPECT_EQ(p.altitudeKm(), 35786.062999999995);
    EXPECT_NEAR(p.speedKmS(), 3.07491924390643, 1e-12);
    EXPECT_NEAR(p.footprintRadiusDeg(), 81.3, 0.05);
    EXPECT_EQ(p.time().toMSecsSinceEpoch(), kT0);
    EXPECT_TRUE(p.isLive());

    // A missing key is not remembered: one entered now is used at the next refresh.
    setKey(kKey);
    clock->advance(500);
    r = refresh({QStringLiteral("ISS"), QStringLiteral("QO-100")});
    // Only ISS costs a request; QO-100 is still answered locally, and results follow the order of
    // the names asked.
    EXPECT_EQ(r.apiCallCount, 1);
    EXPECT_EQ(r.positions.size(), 2);
    EXPECT_EQ(r.positions[0].first, QStringLiteral("ISS")); // order of the names
}

TEST_F(SatellitePositionFetcherTest, AnEmptyKeyCountsAsNoKey)
{
    serveTrack();
    // The key entry exists but is empty, which is treated as no key.
    secure->values.insert(QStringLiteral("n2yo_api_key"), QString());
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 0);
    // With store reads failing, the key inserted next cannot be read, so still nothing is sent.
    secure->failReads = true;
    setKey(kKey);
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SatellitePositionFetcherTest, ASatelliteWithoutNoradNumberSendsAndCountsNothing)
{
    serveTrack();
    const SatellitePositionsResult r = refresh({QStringLiteral("NO SUCH SAT")});
    EXPECT_EQ(r.apiCallCount, 0);
    EXPECT_TRUE(r.positions.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---------------------------------------------------------------------------
// Refused keys and other failures.

TEST_F(SatellitePositionFetcherTest, ARefusedKeyStopsEveryPositionRequestUntilTheKeyChanges)
{
    // Both statuses are handled the same way: the key is marked refused.
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        reset();
        setKey(kKey);
        clock->setNow(kT0);
        // ISS gets good rows on its own path while SO-50's path is refused, so one refresh can mix
        // a buffered answer with a refusal.
        serveTrack(kIssPath);
        answer(kSo50Path, Reply::json(R"({"error":"Invalid API Key!"})", status, "Forbidden"));

        EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 1);
        clock->advance(500);
        // ISS comes from its buffer, SO-50's request is refused.
        SatellitePositionsResult r = refresh({QStringLiteral("ISS"), QStringLiteral("SO-50")});
        // The refused SO-50 request still counts as a sent request.
        EXPECT_EQ(r.apiCallCount, 1);
        EXPECT_EQ(r.positions.size(), 1);
        EXPECT_EQ(server.requests().size(), 2);

        // From now on nothing is sent, and the buffers are gone.
        clock->advance(500);
        // ISS's buffer was still fresh, but after the refusal it is dropped and nothing is
        // answered for it.
        r = refresh({QStringLiteral("ISS"), QStringLiteral("SO-50")});
        EXPECT_EQ(r.apiCallCount, 0);
        EXPECT_TRUE(r.positions.isEmpty());
        // Ten minutes pass the five-minute key cache; rereading the same key does not lift the
        // refusal.
        clock->advance(10 * 60 * 1000); // the same key read again
        r = refresh({QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("QO-100")});
        EXPECT_EQ(r.apiCallCount, 0);
        EXPECT_EQ(r.positions.size(), 1); // the geostationary one needs no request
        EXPECT_EQ(server.requests().size(), 2);

        // A new key is tried.
        setKey(QStringLiteral("NEWKEY"));
        // The key in the store differs from the refused one, so a request is sent and its good
        // rows are answered.
        r = refresh({QStringLiteral("ISS")}, true);
        EXPECT_EQ(r.apiCallCount, 1);
        EXPECT_EQ(r.positions.size(), 1);
        EXPECT_EQ(server.requests().size(), 3);
    }
}

TEST_F(SatellitePositionFetcherTest, ClearingTheKeyCacheTriesARefusedKeyAgain)
{
    answer(kPositions, Reply::json("{}", 403, "Forbidden"));
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 1);
    clock->advance(500);
    // The refusal is remembered, so nothing is sent and nothing counted.
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 0);
    // Forgetting the cached key also forgets the refusal.
    SatellitePositionFetcher::clearApiKeyCache();
    // Same prefix as the 403 answer, so it replaces it.
    serveTrack();
    clock->advance(500);
    const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
    EXPECT_EQ(r.apiCallCount, 1);
    EXPECT_EQ(r.positions.size(), 1);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(SatellitePositionFetcherTest, OtherStatusesAnswerNothingAndTheNextRefreshTriesAgain)
{
    // Rate limit, server error, not found and no-content are not refusals: nothing is answered and
    // nothing is remembered.
    for (int status : {429, 500, 404, 204}) {
        SCOPED_TRACE(status);
        reset();
        // The body is a good track, so only the status rules the reply out.
        answer(kPositions, Reply::json(trackReply(nowSec(), 60), status, "Nope"));
        SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
        EXPECT_EQ(r.apiCallCount, 1);
        EXPECT_TRUE(r.positions.isEmpty());
        clock->advance(500);
        r = refresh({QStringLiteral("ISS")});
        // Nothing was buffered, so half a second later another request is sent and counted.
        EXPECT_EQ(r.apiCallCount, 1);
        EXPECT_EQ(server.requests().size(), 2);
    }
}

struct BadReplyCase {
    const char *name;
    Reply reply;
};

// A good body delivered in the given mode, such as truncated, so the failure lies in the transfer
// and not in the JSON.
Reply modeReply(Reply::Mode mode)
{
    Reply r = Reply::json(trackReply(kT0Sec, 60));
    r.mode = mode;
    return r;
}

TEST_F(SatellitePositionFetcherTest, BadRepliesAreRefusedAndNothingIsBuffered)
{
    // A good first row shows that one value of the wrong kind spoils the whole reply, while rows
    // that are merely out of range or missing a field are skipped, as the next test shows;
    // out-of-range cases here fail only because no row is left.
    const QByteArray good = rawRow("51.0", "-0.5", "420", ts(0));
    const BadReplyCase cases[] = {
        {"truncated", modeReply(Reply::Mode::truncated)},
        {"connection closed", Reply::closeAtOnce()},
        {"empty body", Reply::json("")},
        {"not JSON", Reply::json("<html>Service Unavailable</html>")},
        {"cut-off JSON", Reply::json(trackReply(kT0Sec, 60).left(300))},
        {"top level is a list", Reply::json("[]")},
        {"no positions", Reply::json(R"({"info":{"satid":25544}})")},
        {"positions null", Reply::json(R"({"positions":null})")},
        {"positions not a list", Reply::json(R"({"positions":{"0":1}})")},
        {"positions empty", Reply::json(R"({"positions":[]})")},
        {"NaN", Reply::json(rawReply(rawRow("NaN", "-0.5", "420", ts(0))))},
        {"number overflow", Reply::json(rawReply(rawRow("1e400", "-0.5", "420", ts(0))))},
        {"latitude above 90", Reply::json(rawReply(rawRow("91", "-0.5", "420", ts(0)) + ',' + rawRow("90.0001", "1", "420", ts(1))))},
        {"latitude below -90", Reply::json(rawReply(rawRow("-90.5", "-0.5", "420", ts(0))))},
        {"longitude out of range", Reply::json(rawReply(rawRow("10", "180.5", "420", ts(0)) + ',' + rawRow("10", "-181", "420", ts(1))))},
        {"timestamp missing", Reply::json(rawReply(rawRow("10", "10", "420", "")))},
        {"latitude null", Reply::json(rawReply(rawRow("null", "10", "420", ts(0))))},
        {"altitude missing", Reply::json(rawReply(rawRow("10", "10", "", ts(0))))},
        {"timestamp beyond year 9999", Reply::json(rawReply(rawRow("10", "10", "420", "99999999999999")))},
        {"timestamp beyond 64 bits", Reply::json(rawReply(rawRow("10", "10", "420", "18446744073709551615")))},
        // A value of the wrong kind spoils the whole reply.
        {"latitude as text", Reply::json(rawReply(good + ',' + rawRow("\"51.0\"", "-0.5", "420", ts(1))))},
        {"fractional timestamp", Reply::json(rawReply(good + ',' + rawRow("51.0", "-0.5", "420", ts(1) + ".5")))},
        {"altitude as a list", Reply::json(rawReply(good + ',' + rawRow("51.0", "-0.5", "[420]", ts(1))))},
        {"row not an object", Reply::json(rawReply(good + ",42"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        clock->setNow(kT0);
        answer(kPositions, c.reply);
        SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
        // A failed reply still counts as a request sent.
        EXPECT_EQ(r.apiCallCount, 1);
        EXPECT_TRUE(r.positions.isEmpty());
        // Nothing was kept, so the next refresh asks again. (Qt itself resends
        // a GET once when the connection closes unanswered.)
        const qsizetype sent = server.requests().size();
        clock->advance(500);
        r = refresh({QStringLiteral("ISS")});
        EXPECT_EQ(r.apiCallCount, 1);
        // Greater rather than one more, because of the resend noted above.
        EXPECT_GT(server.requests().size(), sent);
    }
}

TEST_F(SatellitePositionFetcherTest, UnusableRowsAreSkippedAndTheRestServe)
{
    // Kept rows are at T0-2 s, T0-1 s and T0+3 s; the others have latitude 91, no timestamp or a
    // null altitude. The nearest to T0 is T0-1 s, 1000 ms away against 3000 ms.
    const QByteArray rows = rawRow("50.0", "1.0", "420", ts(-2)) + ',' + rawRow("50.1", "1.1", "420", ts(-1)) + ','
        + rawRow("91", "1.2", "420", ts(0)) + ',' + rawRow("50.3", "1.3", "420", "") + ','
        + rawRow("50.4", "1.4", "null", ts(2)) + ',' + rawRow("50.5", "1.5", "420", ts(3));
    answer(kPositions, Reply::json(rawReply(rows)));
    const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
    ASSERT_EQ(r.positions.size(), 1);
    // Now's own row was skipped: the nearest kept row is a second ago.
    EXPECT_EQ(r.positions[0].second.time().toMSecsSinceEpoch(), kT0 - 1000);
    EXPECT_EQ(r.positions[0].second.position(), (LatLng{50.1, 1.1}));
}

TEST_F(SatellitePositionFetcherTest, ATimedOutRequestAnswersNothing)
{
    // The server takes the request and never replies.
    answer(kPositions, Reply::silent());
    TaskProbe<SatellitePositionsResult> probe(
        SatellitePositionFetcher::fetchCurrentPositions({QStringLiteral("ISS")}, kHome, false));
    QElapsedTimer t;
    t.start();
    // Real time, not the fake clock, is needed for the request to reach the server through the
    // event loop; ten seconds bounds the wait.
    while (server.requests().isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    // Advancing the fake clock by the timeout ends the request, so the timeout follows Clock and
    // the test does not wait in real time.
    clock->advance(SatellitePositionFetcher::requestTimeoutMs);
    ASSERT_TRUE(probe.wait());
    // A timeout finishes the task with an empty result rather than a failure, and still counts the
    // request.
    ASSERT_FALSE(probe.failed()) << probe.error().toStdString();
    EXPECT_EQ(probe.value().apiCallCount, 1);
    EXPECT_TRUE(probe.value().positions.isEmpty());
}

TEST_F(SatellitePositionFetcherTest, DisposeEndsARequestInFlightQuietly)
{
    answer(kPositions, Reply::silent());
    TaskProbe<SatellitePositionsResult> probe(
        SatellitePositionFetcher::fetchCurrentPositions({QStringLiteral("ISS")}, kHome, false));
    QElapsedTimer t;
    t.start();
    while (server.requests().isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    // Disposing while a request is pending completes the task with no positions rather than a
    // failure.
    SatellitePositionFetcher::dispose();
    ASSERT_TRUE(probe.wait());
    ASSERT_FALSE(probe.failed());
    EXPECT_TRUE(probe.value().positions.isEmpty());

    // A later start gets a new client and works.
    serveTrack();
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).positions.size(), 1);
}

// ---------------------------------------------------------------------------
// Longitudes, clean-up and counting.

TEST_F(SatellitePositionFetcherTest, LongitudeContinuesFromTheLastFetchUntilTheKeyChanges)
{
    // The first reply ends just short of the date line, the next one starts past it.
    answer(kPositions, [](const Request &) {
        const bool first = nowSec() == kT0Sec;
        return Reply::json(trackReply(nowSec(), 60, {10.0, first ? 179.0 : -179.9, 0.0, first ? 0.015 : 0.0, 420.0}));
    });
    // 179.0 + 59 * 0.015 = 179.885, the last longitude of the first reply.
    const double lastOfFirst = 179.0 + 59 * 0.015;
    refresh({QStringLiteral("ISS")});
    clock->advance(70000);
    // At T0+70 s the new first row, -179.9, crosses the date line from 179.885 and is held at
    // 179.885 for that row.
    SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
    ASSERT_EQ(r.positions.size(), 1);
    EXPECT_DOUBLE_EQ(r.positions[0].second.position().longitude, lastOfFirst);

    setKey(QStringLiteral("NEWKEY"));
    clock->advance(70000);
    // The changed key drops the remembered longitude, so the first row is taken as received.
    r = refresh({QStringLiteral("ISS")}, true);
    ASSERT_EQ(r.positions.size(), 1);
    EXPECT_DOUBLE_EQ(r.positions[0].second.position().longitude, -179.9);
}

TEST_F(SatellitePositionFetcherTest, ASatelliteCrossingTheDateLineMovesOnAfterOneRow)
{
    // Sixty rows 0.1 degree apart from 177.05 east: row 30 is the first west of the line.
    answer(kPositions, [](const Request &) {
        Json rows = Json::array();
        for (int i = 0; i < 60; ++i) {
            // Row 29 is at 179.95; row 30 would be 180.05 and is wrapped to -179.95.
            double lon = 177.05 + i * 0.1;
            if (lon > 180.0)
                lon -= 360.0;
            rows.push_back(row(10.0, lon, 420.0, nowSec() + i));
        }
        return Reply::json(reply(rows));
    });
    refresh({QStringLiteral("ISS")});
    const auto longitudeAt = [this](int second) {
        clock->setNow(kT0 + second * 1000LL);
        const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
        return r.positions.isEmpty() ? std::nan("") : r.positions[0].second.position().longitude;
    };
    EXPECT_NEAR(longitudeAt(29), 179.95, 1e-9);
    EXPECT_NEAR(longitudeAt(30), 179.95, 1e-9) << "the crossing row holds";
    // Row 31 is compared with the received -179.95, not the held 179.95, so it is not held again.
    EXPECT_NEAR(longitudeAt(31), 177.05 + 3.1 - 360.0, 1e-9) << "and the next row is already west of the line";
    EXPECT_NEAR(longitudeAt(59), 177.05 + 5.9 - 360.0, 1e-9);
    EXPECT_EQ(server.requests().size(), 1);

    // The next fetch continues from the longitude received last, not from a held one.
    clock->setNow(kT0 + 70000);
    answer(kPositions, [](const Request &) { return Reply::json(trackReply(nowSec(), 60, {10.0, -176.9, 0.0, 0.1, 420.0})); });
    const SatellitePositionsResult next = refresh({QStringLiteral("ISS")});
    ASSERT_EQ(next.positions.size(), 1);
    EXPECT_DOUBLE_EQ(next.positions[0].second.position().longitude, -176.9);
}

TEST_F(SatellitePositionFetcherTest, SatellitesNoLongerAskedForLoseTheirBuffers)
{
    serveTrack();
    // Two satellites with empty buffers, two requests.
    EXPECT_EQ(refresh({QStringLiteral("ISS"), QStringLiteral("SO-50")}).apiCallCount, 2);
    clock->advance(500);
    // SO-50 is not in this list, so its buffer is dropped.
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 0);
    clock->advance(500);
    const SatellitePositionsResult r = refresh({QStringLiteral("ISS"), QStringLiteral("SO-50")});
    // ISS still comes from its buffer; SO-50 must be fetched again.
    EXPECT_EQ(r.apiCallCount, 1);
    EXPECT_EQ(r.positions.size(), 2);
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(server.requests()[2].target.startsWith(kSo50Path));
}

TEST_F(SatellitePositionFetcherTest, TheReportedCountIsTheNumberOfRequestsSent)
{
    ApiHitCounter::resetRunStateForTests();
    serveTrack(kIssPath);
    answer(kSo50Path, Reply::json("{}", 429, "Too Many Requests"));
    QObject page;
    // ISS is buffered, SO-50 is rate limited every time, QO-100 needs no request and the last name
    // has no NORAD number.
    const QStringList names{QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("QO-100"),
                            QStringLiteral("NO SUCH SAT")};
    int reported = 0;
    // 300 refreshes 500 ms apart cover T0 to T0+149.5 s.
    for (int i = 0; i < 300; ++i) { // 150 s of map refreshes
        runTask(ApiHitCounter::checkAndResetIfNeeded());
        const SatellitePositionsResult r = refresh(names);
        reported += r.apiCallCount;
        runTask(ApiHitCounter::incrementByAndCheck(&page, r.apiCallCount));
        clock->advance(500);
    }
    // ISS once per minute or so; SO-50, rate limited, at every refresh.
    EXPECT_EQ(reported, server.requests().size());
    EXPECT_EQ(runTask(ApiHitCounter::getCurrentCount()), reported);
    qsizetype iss = 0;
    for (const auto &req : server.requests())
        iss += req.target.startsWith(kIssPath) ? 1 : 0;
    // ISS fetches at T0, then at T0+64 s when the last row (T0+59 s) is 5 s old, then at T0+128 s;
    // the next would fall at T0+192 s, past the loop.
    EXPECT_EQ(iss, 3);
    ApiHitCounter::resetRunStateForTests();
}

// ---------------------------------------------------------------------------
// Building positions from rows.

TEST_F(SatellitePositionFetcherTest, RowsBecomePositionsWithSaneAltitudeSpeedAndFootprint)
{
    // Altitudes 0 and 2500 are both replaced by 408, 420 is kept. Row 2 jumps nearly 30 degrees in
    // one second, row 3 is two seconds after row 2, and row 4 shares row 3's second.
    const QByteArray rows = rawRow("0.0", "0.0", "0", ts(0)) + ',' + rawRow("0.0", "0.05", "2500", ts(1)) + ','
        + rawRow("0.0", "30.0", "420", ts(2)) + ',' + rawRow("0.0", "30.1", "420", ts(4)) + ','
        + rawRow("0.0", "30.2", "420", ts(4));
    // No previous longitude, so the first row is taken as received.
    const auto positions =
        SatellitePositionFetcher::positionsFromRows(QStringLiteral("ISS"), QString::fromLatin1(rawReply(rows)), {});
    ASSERT_TRUE(positions);
    // Bad altitudes and speeds are replaced, not skipped, so all five rows remain.
    ASSERT_EQ(positions->size(), 5);
    const auto &p = *positions;
    EXPECT_DOUBLE_EQ(p[0].altitudeKm(), 408.0);
    EXPECT_DOUBLE_EQ(p[1].altitudeKm(), 408.0);
    EXPECT_DOUBLE_EQ(p[2].altitudeKm(), 420.0);
    // The first row has nothing to measure against: the speed of a circular orbit.
    EXPECT_DOUBLE_EQ(p[0].speedKmS(), orbit_math::circularOrbitSpeedKmS(408.0));
    // One second apart: the measured ground distance.
    EXPECT_DOUBLE_EQ(p[1].speedKmS(),
                     CoordinateUtils::calculateDistanceWithDateLine(LatLng{0.0, 0.0}, LatLng{0.0, 0.05}));
    // A jump no satellite makes in a second: the circular-orbit speed instead.
    EXPECT_DOUBLE_EQ(p[2].speedKmS(), orbit_math::circularOrbitSpeedKmS(420.0));
    // Two seconds apart: the distance over two seconds.
    EXPECT_DOUBLE_EQ(p[3].speedKmS(),
                     CoordinateUtils::calculateDistanceWithDateLine(LatLng{0.0, 30.0}, LatLng{0.0, 30.1}) / 2.0);
    // The same second twice: no time to measure over.
    EXPECT_DOUBLE_EQ(p[4].speedKmS(), orbit_math::circularOrbitSpeedKmS(420.0));
    for (const auto &pos : p) {
        EXPECT_DOUBLE_EQ(pos.footprintRadiusDeg(), orbit_math::footprintRadiusDeg(pos.altitudeKm()));
        EXPECT_EQ(pos.footprintCentre(), pos.position());
        EXPECT_TRUE(pos.isLive());
    }

    // A geostationary satellite keeps altitudes up to 36500 km.
    const QByteArray geoRows = rawRow("0.0", "25.78", "36000", ts(0)) + ',' + rawRow("0.0", "25.78", "40000", ts(1));
    const auto geo =
        SatellitePositionFetcher::positionsFromRows(QStringLiteral("QO-100"), QString::fromLatin1(rawReply(geoRows)), {});
    ASSERT_TRUE(geo);
    ASSERT_EQ(geo->size(), 2);
    EXPECT_DOUBLE_EQ((*geo)[0].altitudeKm(), 36000.0);
    // 36000 km is kept for a geostationary satellite; 40000 km is replaced.
    EXPECT_DOUBLE_EQ((*geo)[1].altitudeKm(), 35786.0);
}

TEST_F(SatellitePositionFetcherTest, TheFirstRowContinuesFromThePreviousLongitude)
{
    const QByteArray rows = rawRow("0.0", "-179.8", "420", ts(0)) + ',' + rawRow("0.0", "-179.7", "420", ts(1));
    const QString body = QString::fromLatin1(rawReply(rows));
    // With 179.5 as the previous longitude the first row, -179.8, crosses the date line and is
    // held.
    const auto held = SatellitePositionFetcher::positionsFromRows(QStringLiteral("ISS"), body, 179.5);
    ASSERT_TRUE(held);
    // The crossing holds one row; the next is compared with what was received.
    EXPECT_DOUBLE_EQ((*held)[0].position().longitude, 179.5);
    // The second row is compared with the received -179.8, so it is not held.
    EXPECT_DOUBLE_EQ((*held)[1].position().longitude, -179.7);
    const auto fresh = SatellitePositionFetcher::positionsFromRows(QStringLiteral("ISS"), body, std::nullopt);
    ASSERT_TRUE(fresh);
    EXPECT_DOUBLE_EQ((*fresh)[0].position().longitude, -179.8);
}

TEST_F(SatellitePositionFetcherTest, ThePositionForNowIsTheNearestWithinTheWindow)
{
    // The latitude encodes the time, so the returned position can be traced back to its row.
    const auto at = [](qint64 ms) {
        return SatellitePosition(QStringLiteral("ISS"), LatLng{double(ms) / 1e6, 0.0}, 420.0, true,
                                 QDateTime::fromMSecsSinceEpoch(ms), 7.6, LatLng{}, 20.0);
    };
    const auto pick = [](const QList<SatellitePosition> &buffer, qint64 now) -> qint64 {
        const auto p = SatellitePositionFetcher::positionForNow(buffer, now);
        return p ? p->time().toMSecsSinceEpoch() : -1;
    };
    const QList<SatellitePosition> buffer{at(kT0), at(kT0 + 1000), at(kT0 + 2000)};
    EXPECT_EQ(pick({}, kT0), -1);
    EXPECT_EQ(pick(buffer, kT0 + 400), kT0);
    EXPECT_EQ(pick(buffer, kT0 + 500), kT0); // a tie keeps the earlier one
    EXPECT_EQ(pick(buffer, kT0 + 600), kT0 + 1000);
    EXPECT_EQ(pick(buffer, kT0 + 50000), kT0 + 2000);
    // A distance of 998999 ms is inside the window; 999999 ms is at its edge and is refused, so
    // the distance must be strictly under it.
    EXPECT_EQ(pick(buffer, kT0 - 998999), kT0);
    EXPECT_EQ(pick(buffer, kT0 - 999999), -1);                 // exactly at the window's edge
    EXPECT_EQ(pick(buffer, kT0 + 2000 + 999999), -1);
}

TEST_F(SatellitePositionFetcherTest, ThePositionForNowIsTheRowAScanFromTheStartPicks)
{
    // Row i carries its index as its latitude, so rows of equal times stay apart.
    const auto buffer = [](std::initializer_list<qint64> offsets) {
        QList<SatellitePosition> out;
        for (const qint64 ms : offsets)
            out.append(SatellitePosition(QStringLiteral("ISS"), LatLng{double(out.size()), 0.0}, 420.0, true,
                                         QDateTime::fromMSecsSinceEpoch(kT0 + ms), 7.6, LatLng{}, 20.0));
        return out;
    };
    // The plain scan the look-up stands for: the first row of the least distance within the window.
    const auto scan = [](const QList<SatellitePosition> &rows, qint64 now) -> int {
        int best = -1;
        qint64 bestDistance = SatellitePositionFetcher::nowWindowMs;
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 distance = std::abs(rows[i].time().toMSecsSinceEpoch() - now);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    };
    const QList<SatellitePosition> minute = buffer({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000});
    const struct {
        const char *name;
        QList<SatellitePosition> rows;
        qint64 now;
        int expected;
    } cases[] = {
        {"empty", {}, 0, -1},
        {"one row, before it", buffer({0}), -300, 0},
        {"one row, after it", buffer({0}), 300, 0},
        {"exact hit on the first row", minute, 0, 0},
        {"exact hit inside", minute, 3000, 3},
        {"exact hit on the last row", minute, 7000, 7},
        {"between rows, nearer the earlier", minute, 4499, 4},
        {"between rows, nearer the later", minute, 4501, 5},
        {"between rows, a tie", minute, 4500, 4},
        {"before the start", minute, -20000, 0},
        {"past the end", minute, 60000, 7},
        {"past the window", minute, 7000 + SatellitePositionFetcher::nowWindowMs, -1},
        {"equal times before now", buffer({0, 1000, 1000, 1000, 5000}), 1400, 1},
        {"equal times after now", buffer({0, 2000, 2000, 5000}), 1600, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(scan(c.rows, kT0 + c.now), c.expected);
        const auto found = SatellitePositionFetcher::positionForNow(c.rows, kT0 + c.now);
        ASSERT_EQ(found.has_value(), c.expected >= 0);
        if (found)
            EXPECT_EQ(found->position().latitude, double(c.expected));
    }
}

// ---------------------------------------------------------------------------
// Ground tracks.

TEST_F(SatellitePositionFetcherTest, TheLongReplyBecomesAGroundTrackOfEveryTenthPoint)
{
    // 5400 rows from (-51, -179) stepping 0.02 and 0.06 per second; the last longitude is 144.94,
    // so no row wraps and the points can be checked by formula.
    answer(kPositions, Reply::json(trackReply(kT0Sec, 5400, {-51.0, -179.0, 0.02, 0.06, 420.0})));
    const auto gt = track();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(targetOf(server.requests()[0]),
              QStringLiteral("/rest/v1/satellite/positions/25544/51.5/-0.125/0/5400/&apiKey=KEY-7Q2X-99"));
    ASSERT_TRUE(gt);
    // Point k is row 10k: 5400 rows give 540 points.
    ASSERT_EQ(gt->points.size(), 540);
    for (qsizetype k : {0, 1, 17, 539}) {
        EXPECT_DOUBLE_EQ(gt->points[k].position.latitude, -51.0 + 10 * k * 0.02) << k;
        EXPECT_DOUBLE_EQ(gt->points[k].position.longitude, -179.0 + 10 * k * 0.06) << k;
    }
}

TEST_F(SatellitePositionFetcherTest, OnlyLongTracksAreThinned)
{
    // Up to 100 rows are kept whole; 101 rows give rows 0, 10, ..., 100, that is 11 points. No
    // rows gives an empty track that is still a value.
    const std::pair<int, qsizetype> cases[] = {{100, 100}, {101, 11}, {1, 1}, {0, 0}, {5400, 540}};
    for (const auto &[rows, points] : cases) {
        SCOPED_TRACE(rows);
        reset();
        answer(kPositions, Reply::json(trackReply(kT0Sec, rows, {0.0, 0.0, 0.01, 0.01, 420.0})));
        const auto gt = track();
        ASSERT_TRUE(gt);
        EXPECT_EQ(gt->points.size(), points);
    }
}

TEST_F(SatellitePositionFetcherTest, AGroundTrackIsFetchedAtMostEveryFiveMinutes)
{
    answer(kPositions, Reply::json(trackReply(kT0Sec, 200)));
    ASSERT_TRUE(track());
    // Under five minutes the cached track is returned without a request; 200 rows thinned to every
    // tenth give 20 points.
    clock->advance(299999);
    const auto cached = track();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->points.size(), 20);
    EXPECT_EQ(server.requests().size(), 1);
    // At exactly five minutes the track is fetched again.
    clock->advance(1);
    ASSERT_TRUE(track());
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(SatellitePositionFetcherTest, AGroundTrackNeedsAKeyAndANoradNumber)
{
    answer(kPositions, Reply::json(trackReply(kT0Sec, 200)));
    // Neither case sends a request: the key is passed in and is empty, or the name has no NORAD
    // number.
    EXPECT_FALSE(track(QStringLiteral("ISS"), QString()));
    EXPECT_FALSE(track(QStringLiteral("NO SUCH SAT")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SatellitePositionFetcherTest, ARefusedGroundTrackStopsPositionAndTrackRequests)
{
    serveTrack();
    // A longer prefix refuses only the 5400-row track request; the 60-row position requests still
    // get good rows.
    answer(kIssPath + "51.5/-0.125/0/5400/", Reply::json("{}", 403, "Forbidden"));
    refresh({QStringLiteral("ISS")});
    EXPECT_FALSE(track());
    EXPECT_EQ(server.requests().size(), 2);

    // A refused key answers no live position, buffered or not.
    for (qint64 step : {500, 70000}) {
        clock->advance(step);
        const SatellitePositionsResult r = refresh({QStringLiteral("ISS")});
        EXPECT_EQ(r.apiCallCount, 0);
        EXPECT_TRUE(r.positions.isEmpty());
    }
    // The refusal blocks track requests for other satellites too.
    EXPECT_FALSE(track(QStringLiteral("SO-50")));
    EXPECT_EQ(server.requests().size(), 2);

    // Clearing the cache lets one track and one position request through, four requests in all.
    SatellitePositionFetcher::clearApiKeyCache();
    EXPECT_TRUE(track(QStringLiteral("SO-50")));
    EXPECT_EQ(refresh({QStringLiteral("ISS")}).apiCallCount, 1);
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(SatellitePositionFetcherTest, AFailedGroundTrackRequestAnswersNothingAndKeepsTheCache)
{
    answer(kPositions, Reply::json(trackReply(kT0Sec, 50)));
    ASSERT_TRUE(track());
    // The cached track is now five minutes old, so each call below sends a request.
    clock->advance(300000);

    // A failed status or a closed connection answers nothing, even with a track cached.
    for (const Reply &failure : {Reply::json("{}", 500, "Oops"), Reply::json("{}", 429, "Slow down"), Reply::closeAtOnce()}) {
        answer(kPositions, failure);
        EXPECT_FALSE(track());
    }
    // A reply that comes but cannot be read gives the track the map had.
    const QByteArray unreadable[] = {"<html>", "[]", R"({"info":{}})", R"({"positions":5})",
                                     rawReply(rawRow("1", "2", "420", ts(0) + ".5"))};
    for (const QByteArray &body : unreadable) {
        answer(kPositions, Reply::json(body));
        const qsizetype sent = server.requests().size();
        const auto gt = track();
        EXPECT_EQ(server.requests().size(), sent + 1) << body.toStdString();
        ASSERT_TRUE(gt) << body.toStdString();
        EXPECT_EQ(gt->points.size(), 50);
    }

    // Without a cached track the same replies answer nothing.
    reset();
    answer(kPositions, Reply::json("<html>"));
    EXPECT_FALSE(track());
}

TEST_F(SatellitePositionFetcherTest, GroundTrackRowsOutOfRangeAreSkipped)
{
    // Altitudes 0 and 99999 are kept for tracks; rows with latitude 91, no timestamp or a null
    // latitude are skipped, and -90 with 180 lies within range.
    const QByteArray rows = rawRow("10", "179.9", "0", ts(0)) + ',' + rawRow("91", "0", "420", ts(1)) + ','
        + rawRow("10", "-179.9", "99999", ts(2)) + ',' + rawRow("10", "5", "420", "") + ','
        + rawRow("null", "5", "420", ts(4)) + ',' + rawRow("-90", "180", "420", ts(5));
    answer(kPositions, Reply::json(rawReply(rows)));
    const auto gt = track();
    ASSERT_TRUE(gt);
    const QList<GroundTrackPoint> expected{{LatLng{10, 179.9}}, {LatLng{10, -179.9}}, {LatLng{-90, 180}}};
    // No longitude is held here: -179.9 follows 179.9 as received.
    EXPECT_EQ(gt->points, expected);
}

} // namespace satellite_position_fetcher_test_detail
} // namespace
