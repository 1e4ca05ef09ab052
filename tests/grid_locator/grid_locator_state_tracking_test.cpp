/*
 * Drives GridLocatorPageState through satellite tracking against a loopback HTTP server and a fake
 * clock, so every timer tick and every request in these tests is deterministic. The fixture stores
 * an API key, points the endpoints at the server and gives the location source a fixed device fix.
 * It also counts snackRequested and positionsRefreshed signals, runs initState, marks the map
 * ready and clears the recorded requests. The helpers enable satellites in the preference store,
 * switch tracking on and wait for its first refresh and footprints, and advance the clock in
 * half-second ticks, waiting for a refresh only while tracking is on. The tests check selection,
 * answers served from buffered sixty-row replies, request counting, date-line crossing, failure
 * handling, pausing under a dialog and the ground track.
 */
#include "grid_locator/grid_locator_state.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "api_hit_counter.h"
#include "endpoints.h"
#include "grid_locator/controllers/services/satellite_position_fetcher.h"
#include "grid_locator/map_info_panel.h"
#include "settings/settings_keys.h"
#include "support/canned_location.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

namespace grid_locator_tracking_test_detail {

using Json = nlohmann::ordered_json;
using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

constexpr qint64 kT0 = 1767225600000; // 2026-01-01T00:00:00Z
// Placed in the secure store by SetUp so that position requests have a key to send.
const QString kKey = QStringLiteral("KEY-7Q2X-99");
// Route matching and requestsTo both use prefixes, so this common prefix matches requests for
// every satellite, while the three constants below each match a single satellite's path.
const QByteArray kPositions = "/rest/v1/satellite/positions/";
const QByteArray kIss = kPositions + "25544/";
const QByteArray kSo50 = kPositions + "27607/";
const QByteArray kAo91 = kPositions + "43017/";

qint64 nowSec()
{
    // Whole seconds of the fake clock, so the timestamps of reply rows line up with the clock the
    // state reads.
    return Clock::instance().nowMs() / 1000;
}

// Pumps the Qt event loop in 5 ms slices until done holds or the timeout passes, measured in real
// time and not on the fake clock. It then calls done once more, so the result reflects the final
// state and not the reason the loop stopped.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Sixty one-second rows from now, starting at lon0 and moving dLon a second,
// longitudes given as the service does, within -180..180.
QByteArray positionsReply(double lat0, double lon0, double dLat, double dLon, double alt = 420.0)
{
    Json rows = Json::array();
    for (int i = 0; i < 60; ++i) {
        // For example, lon0 178.6 and dLon 0.07 give 180.07 at row 21, which the loop below wraps
        // to -179.93.
        double lon = lon0 + i * dLon;
        while (lon > 180.0)
            lon -= 360.0;
        while (lon < -180.0)
            lon += 360.0;
        // Row i carries the timestamp nowSec() + i, so each row falls due i seconds after the
        // request is answered; the look angles in each row are fixed values.
        rows.push_back(Json{{"satlatitude", lat0 + i * dLat}, {"satlongitude", lon}, {"sataltitude", alt},
                            {"azimuth", 10.0}, {"elevation", -5.0}, {"ra", 1.0}, {"dec", 2.0}, {"timestamp", nowSec() + i},
                            {"eclipsed", false}});
    }
    // The info block is the same whichever route uses this reply.
    Json doc = {{"info", {{"satid", 25544}, {"transactionscount", 1}}}, {"positions", rows}};
    return QByteArray::fromStdString(doc.dump());
}


// The members are constructed in declaration order and destroyed in reverse, so state goes before
// the stores, the server and the clock it depends on.
class GridLocatorTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key and the endpoints are set before initState, so that any request made at start-up
        // reaches the loopback server with a key.
        secure->values.insert(QStringLiteral("n2yo_api_key"), kKey);
        Endpoints e;
        e.n2yoBase = server.baseUrl();
        Endpoints::set(e);
        ApiHitCounter::resetRunStateForTests();
        // Replaced with a lambda that does nothing, so counter warnings have no effect during the
        // tests; TearDown clears it again.
        ApiHitCounter::setWarningPresenter([](QObject *, const QString &, int) {});
        location->fix = DeviceFix{51.5, -0.125, 35.0};
        state.setLocationSource(location);
        // Connected before initState, so signals emitted while the state starts up are counted as
        // well.
        QObject::connect(&state, &GridLocatorPageState::snackRequested, [this](const QString &s) { snacks << s; });
        QObject::connect(&state, &GridLocatorPageState::positionsRefreshed, [this] { ++refreshes; });
        // Mounted without the start-up sequence: the tests drive each step.
        state.initState();
        // The map is marked ready by hand only after loading has finished.
        spinUntil([this] { return !state.isLoading; });
        state.isMapReady = true;
        // Clears requests made during start-up, so requestsTo and the counts below cover only what
        // each test causes.
        server.clearRequests();
    }
    void TearDown() override
    {
        // Disposed before the endpoints are reset, while the server address it used is still set.
        state.dispose();
        Endpoints::reset();
        ApiHitCounter::setWarningPresenter({});
    }

    void enable(const QStringList &names, bool on = true)
    {
        // Each preference write is awaited with runTask before the next name is written.
        for (const QString &n : names)
            runTask(stores.prefs->setBool(settings_keys::satelliteKey(n), on));
    }
    void trackingOn()
    {
        // Records the refresh count before the toggle, so that only a refresh caused by switching
        // on ends the wait.
        const int before = refreshes;
        runTask(state.toggleISS());
        // An ASSERT inside a helper returns only from the helper, so a test carries on after this
        // fails; the wait for footprints below ignores its own timeout.
        ASSERT_TRUE(spinUntil([&] { return refreshes > before; }));
        spinUntil([this] { return !state.footprintsPending(); });
    }
    // Half-second ticks of the map, each waited for.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            const int before = refreshes;
            // The tests treat positionRefreshMs as half a second, so tick(2) advances the clock by
            // one second.
            clock->advance(GridLocatorPageState::positionRefreshMs);
            // The wait happens only while tracking is on, since no refresh would come otherwise
            // and every tick would spend the full three seconds.
            if (state.isTracking)
                spinUntil([&] { return refreshes > before; }, 3000);
        }
    }
    int requestsTo(const QByteArray &prefix) const
    {
        int n = 0;
        for (const Request &r : server.requests())
            n += r.target.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The number of API hits the counter has recorded in the current run.
    qint64 counted() { return runTask(ApiHitCounter::getCurrentCount()); }

    ScopedFakeClock clock{kT0};
    LoopbackHttpServer server;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    ScopedStores stores{std::make_shared<MemoryPreferenceStore>(), secure};
    std::shared_ptr<CannedLocation> location = std::make_shared<CannedLocation>();
    GridLocatorPageState state;
    QStringList snacks;
    int refreshes = 0;
};

TEST_F(GridLocatorTrackingTest, TrackingOnSelectsIssDrawsEverySatelliteAndCountsRequestsSent)
{
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50")});
    server.route(kIss, [](const Request &) { return Reply::json(positionsReply(48.0, 2.0, 0.05, 0.05)); });
    server.route(kSo50, [](const Request &) { return Reply::json(positionsReply(-20.0, 100.0, 0.05, 0.05, 600.0)); });
    // The view before tracking is kept here so the switch-off at the end can be checked against
    // it.
    state.currentZoom = 4.0;
    state.currentCenter = LatLng{10.0, 20.0};
    trackingOn();

    ASSERT_TRUE(state.isTracking);
    ASSERT_EQ(state.satellitePositions.size(), 2);
    EXPECT_EQ(state.selectedSatelliteName, QStringLiteral("ISS"));
    EXPECT_EQ(state.footprints.size(), 2);
    // The first ring of the ISS footprint has one point for every step of the circle generator.
    EXPECT_EQ(state.footprints.value(QStringLiteral("ISS")).first().points.size(), CoordinateUtils::circlePointCount);
    // One request for each of the two enabled satellites.
    EXPECT_EQ(requestsTo(kPositions), 2);
    EXPECT_EQ(counted(), 2) << "one count per request actually sent";
    // Look data from the device fix (London) to the ISS over France.
    EXPECT_GT(state.slantRangeKm, 400.0);
    EXPECT_LT(state.slantRangeKm, 1500.0);
    EXPECT_GT(state.elevationDeg, 0.0);
    EXPECT_EQ(state.directionArrow.size(), 3);
    EXPECT_TRUE(state.initialZoomDone);
    EXPECT_NE(state.currentZoom, 4.0) << "the first zoom shows observer and satellite";

    // Twenty ticks (ten seconds) are answered from the buffers.
    tick(20);
    EXPECT_EQ(requestsTo(kPositions), 2);
    EXPECT_EQ(counted(), 2);
    // The drawn position is the buffered row whose timestamp matches the current second.
    EXPECT_EQ(state.satellitePositions.first().second.time().toSecsSinceEpoch(), nowSec());
    // Past the buffers' end a new request each.
    tick(2 * 56);
    EXPECT_EQ(requestsTo(kPositions), 4);
    EXPECT_EQ(counted(), 4);

    // A tap on another satellite selects it and starts its look data afresh.
    state.selectSatellite(QStringLiteral("SO-50"));
    EXPECT_EQ(state.selectedSatelliteName, QStringLiteral("SO-50"));
    // After the tap the elevation history restarts, holding at most the one new sample.
    EXPECT_LE(state.elevationHistory.size(), 1);

    // Off: the view before tracking comes back and the drawings go.
    runTask(state.toggleISS());
    EXPECT_FALSE(state.isTracking);
    EXPECT_EQ(state.currentZoom, 4.0);
    EXPECT_EQ(state.currentCenter, (LatLng{10.0, 20.0}));
    EXPECT_TRUE(state.footprints.isEmpty());
    EXPECT_TRUE(state.directionArrow.isEmpty());
    EXPECT_TRUE(state.satellitePositions.isEmpty());
    EXPECT_FALSE(state.positionTimer.isActive());
}

TEST_F(GridLocatorTrackingTest, WithoutIssTheFirstSatelliteInCatalogueOrderIsSelectedAndASwitchedOffOneIsReplaced)
{
    // ISS is left off here, so the selection must fall to one of the other two.
    enable({QStringLiteral("AO-91"), QStringLiteral("SO-50")});
    server.route(kSo50, [](const Request &) { return Reply::json(positionsReply(-20.0, 100.0, 0.05, 0.05, 600.0)); });
    server.route(kAo91, [](const Request &) { return Reply::json(positionsReply(60.0, -30.0, 0.05, 0.05, 500.0)); });
    trackingOn();
    EXPECT_EQ(state.selectedSatelliteName, QStringLiteral("SO-50"));

    // SO-50 is switched off in the preferences; two ticks, or one second, give the state time to
    // read the enabled list again and move the selection.
    enable({QStringLiteral("SO-50")}, false);
    tick(2);
    EXPECT_EQ(state.enabledSatellites, QStringList{QStringLiteral("AO-91")});
    EXPECT_EQ(state.selectedSatelliteName, QStringLiteral("AO-91"));
}

TEST_F(GridLocatorTrackingTest, ASatelliteCrossesTheDateLineWithoutStopping)
{
    enable({QStringLiteral("ISS")});
    // 0.07 degrees a second from 178.6 east: the line is crossed after 20 s.
    server.route(kIss, [](const Request &) {
        // Only the first request is made at the fixture's starting second. The later reply starts
        // where the first one's sixtieth step would land: 10 + 60 × 0.01 = 10.6 and 178.6 + 60 ×
        // 0.07 = 182.8, which positionsReply wraps to -177.2.
        const bool first = nowSec() == kT0 / 1000;
        return Reply::json(first ? positionsReply(10.0, 178.6, 0.01, 0.07) : positionsReply(10.6, 178.6 + 60 * 0.07, 0.01, 0.07));
    });
    trackingOn();
    QList<double> longitudes;
    // Seventy seconds, two ticks each, sampling the longitude of the first satellite once a
    // second.
    for (int second = 1; second <= 70; ++second) {
        tick(2);
        ASSERT_FALSE(state.satellitePositions.isEmpty()) << second;
        longitudes << state.satellitePositions.first().second.position().longitude;
    }
    // Within the first minute's rows the crossing holds at most one row.
    int held = 0;
    // Only the first 58 samples are checked here, all of them from the first reply.
    for (int i = 1; i < 58; ++i)
        held += longitudes[i] == longitudes[i - 1] ? 1 : 0;
    EXPECT_LE(held, 1);
    // Sample 40 is taken after 41 seconds: 178.6 + 2.87 = 181.47, which is -178.53 once wrapped.
    EXPECT_NEAR(longitudes[40], 178.6 + 41 * 0.07 - 360.0, 1e-6);
    // The next minute continues west of the line and moving.
    EXPECT_LT(longitudes.last(), -170.0);
    EXPECT_GT(longitudes.last(), longitudes[longitudes.size() - 2]);
    // Seventy seconds need exactly two requests: the first reply and one more.
    EXPECT_EQ(requestsTo(kIss), 2);
    // The predictor wraps the step, so the look data and the alert carry on.
    EXPECT_TRUE(state.predictor.calculateVelocityVector(QStringLiteral("ISS")).has_value());
    // The step stays 0.07 across the line, and not the raw jump of nearly 360 degrees between
    // 179.93 and -179.93.
    EXPECT_NEAR(state.predictor.calculateVelocityVector(QStringLiteral("ISS"))->lngChange, 0.07, 1e-6);
}

TEST_F(GridLocatorTrackingTest, FiveEmptyRefreshesStopWithTheNoSatellitesMessageOncePerSwitchOn)
{
    enable({QStringLiteral("ISS")});
    // Every positions request is answered with 500, so no rows ever arrive.
    server.route(kPositions, Reply::json("{}", 500, "Internal Server Error"));
    // trackingOn still returns, so a failed refresh also emits positionsRefreshed. That refresh is
    // failure one, tick(3) brings failures two to four, and the fifth stops tracking.
    trackingOn();
    tick(3);
    EXPECT_TRUE(state.isTracking);
    EXPECT_TRUE(snacks.isEmpty());
    tick(1);
    EXPECT_FALSE(state.isTracking);
    EXPECT_EQ(snacks, QStringList{GridLocatorPageState::noSatellitesText});
    EXPECT_FALSE(state.positionTimer.isActive());
    // Failed requests were still sent, so all five are counted.
    EXPECT_EQ(counted(), 5);

    // The stop leaves tracking off; switched on again, five more bring the message again.
    snacks.clear();
    // The failure count starts again after switching on, so four ticks bring the fifth failure and
    // the message comes back a single time.
    trackingOn();
    tick(4);
    EXPECT_EQ(snacks, QStringList{GridLocatorPageState::noSatellitesText});
}

TEST_F(GridLocatorTrackingTest, EmptyRefreshesKeepTheLastPositions)
{
    enable({QStringLiteral("ISS")});
    // Captured by reference, so the test can switch the route's answer while tracking runs.
    bool up = true;
    server.route(kIss, [&up](const Request &) {
        return up ? Reply::json(positionsReply(48.0, 2.0, 0.05, 0.05)) : Reply::json("{}", 503, "Unavailable");
    });
    trackingOn();
    up = false;
    // Seventy seconds of failures go past the end of the last good reply's sixty rows.
    tick(2 * 70);
    EXPECT_TRUE(state.isTracking) << "old positions stay and tracking goes on";
    EXPECT_EQ(state.satellitePositions.size(), 1);
    // Unlike the test above, positions did arrive once, so five or more failures leave tracking on
    // with no message.
    EXPECT_GE(state.positionFailures, 5);
    EXPECT_TRUE(snacks.isEmpty());
    up = true;
    tick(2);
    // One good reply resets the failure count to zero.
    EXPECT_EQ(state.positionFailures, 0);
}

TEST_F(GridLocatorTrackingTest, ADialogOverTheMapPausesBothTimersAndClosingItResumes)
{
    enable({QStringLiteral("ISS")});
    server.route(kIss, [](const Request &) { return Reply::json(positionsReply(48.0, 2.0, 0.05, 0.05)); });
    // Subscribed to the root route, so pushes over it reach the state.
    map_route_observer::routeObserver().subscribe(&state, MapRouteObserver::rootRoute());
    trackingOn();
    state.toggleGroundTrack();
    EXPECT_TRUE(state.groundTrackTimer.isActive());
    int dialog = 0;
    // The address of dialog identifies the popup, and the same address pops it below.
    map_route_observer::routeObserver().didPush(Route{&dialog, RouteKind::popup});
    EXPECT_FALSE(state.positionTimer.isActive());
    EXPECT_FALSE(state.groundTrackTimer.isActive());
    const int before = refreshes;
    // Far longer than any timer interval: if either timer were still running, a refresh would
    // follow.
    clock->advance(400000);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, before);
    map_route_observer::routeObserver().didPop(&dialog);
    EXPECT_TRUE(state.isTracking);
    EXPECT_TRUE(state.showGroundTrack);
    EXPECT_TRUE(state.positionTimer.isActive());
    EXPECT_TRUE(state.groundTrackTimer.isActive());
    // Unsubscribed before the fixture destroys the state.
    map_route_observer::routeObserver().unsubscribe(&state);
}

TEST_F(GridLocatorTrackingTest, TheGroundTrackIsFetchedForTheSelectionAndCountedAtMostEveryFourMinutes)
{
    enable({QStringLiteral("ISS")});
    server.route(kIss, [](const Request &r) {
        // The long request is the ground track: 5400 s.
        if (r.target.contains("/5400/"))
            return Reply::json(positionsReply(0.0, 170.0, 0.1, 0.5));
        return Reply::json(positionsReply(48.0, 2.0, 0.05, 0.05));
    });
    trackingOn();
    // The baseline is taken after switching on, so only the ground-track request counts from here.
    const qint64 before = counted();
    state.toggleGroundTrack();
    // The ground track is fetched only after this delay has passed since the selection.
    clock->advance(GridLocatorPageState::groundTrackAfterSelectMs);
    ASSERT_TRUE(spinUntil([this] { return state.groundTrack.has_value(); }));
    EXPECT_EQ(counted(), before + 1);
    // Sixty points, because positionsReply always answers with sixty rows.
    EXPECT_EQ(state.groundTrack->points.size(), 60);
    // A second ask within three whole minutes changes and counts nothing.
    runTask(state.updateGroundTrack());
    // The second ask is neither sent nor counted.
    EXPECT_EQ(counted(), before + 1);
}

} // namespace grid_locator_tracking_test_detail

} // namespace
