/*
 * Tests when the page state pauses and resumes satellite tracking and APRS, how it reads the home
 * grid, which position it observes from, its distance line, and its per-theme map options. An
 * in-memory preference store is installed as the global instance for every test. Route pushes and
 * pops go through the global route observer, to which mountTracking subscribes the state at the
 * root route. Pauses caused by a route and by leaving the tab are kept in separate flags, and only
 * the cause that switched something off switches it back on.
 */
#include "aprs/aprs_is_source.h"
#include "grid_locator/grid_locator_state.h"

#include "endpoints.h"
#include "globaldata.h"
#include "platform/preference_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class GridLocatorPageStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed in SetUp and removed in TearDown, after the state has been disposed.
        PreferenceStore::setInstanceForTests(store);
        QObject::connect(&state, &GridLocatorPageState::snackRequested, [this](const QString &s) { snacks << s; });
    }
    void TearDown() override
    {
        state.dispose();
        PreferenceStore::setInstanceForTests(nullptr);
    }
    void mountTracking()
    {
        // Subscribed at the root route, so the observer reports routes pushed over the map.
        // Tracking of one satellite, its ground track and APRS are then all on, each one ready to
        // be paused.
        state.initState();
        map_route_observer::routeObserver().subscribe(&state, MapRouteObserver::rootRoute());
        state.enabledSatellites = {QStringLiteral("ISS")};
        state.isTracking = true;
        state.showGroundTrack = true;
        state.startSatelliteTracking();
        state.aprsOn = true;
        state.aprsSource = new AprsIsSource(&state);
    }

    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
    GridLocatorPageState state;
    QStringList snacks;
    // page and popup are never read; their addresses only identify the routes pushed and popped.
    int page = 0;
    int popup = 0;
};

TEST_F(GridLocatorPageStateTest, APopupPausesTrackingButNotAprsAndAPagePausesBoth)
{
    mountTracking();
    auto &routes = map_route_observer::routeObserver();

    // A popup stops the satellite timers but leaves APRS running.
    routes.didPush(Route{&popup, RouteKind::popup});
    EXPECT_FALSE(state.isTracking);
    EXPECT_FALSE(state.showGroundTrack);
    EXPECT_FALSE(state.positionTimer.isActive());
    EXPECT_FALSE(state.groundTrackTimer.isActive());
    EXPECT_TRUE(state.pausedByRoute);
    EXPECT_FALSE(state.aprsPausedByRoute);
    EXPECT_FALSE(routes.lastPushedRoute.has_value()) << "cleared once the push was told";

    routes.didPop(&popup);
    EXPECT_TRUE(state.isTracking);
    EXPECT_TRUE(state.showGroundTrack);
    EXPECT_TRUE(state.positionTimer.isActive());
    EXPECT_FALSE(state.pausedByRoute);

    routes.didPush(Route{&page, RouteKind::page});
    EXPECT_FALSE(state.isTracking);
    EXPECT_TRUE(state.aprsPausedByRoute);
    // A dialog over the pushed page covers that page, not the map.
    routes.didPush(Route{&popup, RouteKind::popup});
    routes.didPop(&popup);
    EXPECT_FALSE(state.isTracking);
    routes.didPop(&page);
    EXPECT_TRUE(state.isTracking);
    EXPECT_FALSE(state.aprsPausedByRoute);
}

TEST_F(GridLocatorPageStateTest, LeavingTheTabPausesAndTheFirstPauseWins)
{
    mountTracking();
    // Leaving the tab pauses both satellite tracking and APRS, under the tab's own flags.
    state.didUpdateActive(true, false);
    EXPECT_FALSE(state.isTracking);
    EXPECT_TRUE(state.pausedByTab);
    EXPECT_TRUE(state.aprsPausedByTab);
    EXPECT_FALSE(state.positionTimer.isActive());

    // A page pushed while the tab is hidden finds tracking off and changes nothing.
    map_route_observer::routeObserver().didPush(Route{&page, RouteKind::page});
    EXPECT_FALSE(state.pausedByRoute);
    map_route_observer::routeObserver().didPop(&page);

    state.didUpdateActive(false, true);
    EXPECT_TRUE(state.isTracking);
    EXPECT_TRUE(state.showGroundTrack);
    EXPECT_TRUE(state.positionTimer.isActive());
    EXPECT_FALSE(state.aprsPausedByTab);
}

TEST_F(GridLocatorPageStateTest, ResumingWithoutSatellitesRestoresTheFlagsButStartsNoRefresh)
{
    mountTracking();
    state.didUpdateActive(true, false);
    // Satellites removed while hidden: showing the tab sets the flags back but starts no position
    // refresh.
    state.enabledSatellites.clear();
    state.didUpdateActive(false, true);
    EXPECT_TRUE(state.isTracking);
    EXPECT_FALSE(state.positionTimer.isActive());

    // With nothing on, hiding and showing leaves everything off.
    state.isTracking = false;
    state.showGroundTrack = false;
    state.didUpdateActive(true, false);
    state.didUpdateActive(false, true);
    EXPECT_FALSE(state.isTracking);
    EXPECT_FALSE(state.pausedByTab);
}

TEST_F(GridLocatorPageStateTest, AnUnreadableHomeGridShowsTheErrorAndStartUpGoesOn)
{
    // A bool where the home grid is expected makes its read fail. Loading still finishes within 5
    // s, an "Error: " snack is shown, no home is set, and the SSID filter stored after it is still
    // read.
    runTask(store->setBool(QStringLiteral("default_grid_location"), true)); // a value of the wrong type
    runTask(store->setString(QStringLiteral("aprs_ssid_filter"), QStringLiteral("13")));
    state.initState();
    QElapsedTimer t;
    t.start();
    while (state.isLoading && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(state.isLoading);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_TRUE(snacks.first().startsWith(QStringLiteral("Error: "))) << snacks.first().toStdString();
    EXPECT_FALSE(state.savedQth.has_value());
    EXPECT_EQ(state.aprsSsidFilter, AprsSsidFilter::ssid13);
}

TEST_F(GridLocatorPageStateTest, TheHomeGridIsReadLeniently)
{
    // Lower-case letters are accepted. jn58td is 48° to 49°N, then the subsquare d adds 3 × 2.5′;
    // its centre adds another 1.25′, so 48 + 8.75/60 = 48.1458333. The text is kept as it was
    // typed.
    runTask(store->setString(QStringLiteral("default_grid_location"), QStringLiteral("jn58td")));
    state.initState();
    QElapsedTimer t;
    t.start();
    while (state.isLoading && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(state.savedQth.has_value());
    EXPECT_NEAR(state.savedQth->latitude, 48.1458333, 1e-6);
    EXPECT_EQ(state.qthText, QStringLiteral("jn58td"));
    EXPECT_TRUE(snacks.isEmpty());
}

TEST(TrackingObserver, ADeviceAtZeroZeroIsNoPlace)
{
    using grid_locator_page::trackingObserver;
    const LatLng home{48, 11};
    const LatLng device{40, -74};
    // The device wins when it has a position. (0, 0), as from a failed first fix, counts as
    // missing for both device and home, so the result falls back to home or to nothing. Only both
    // coordinates at zero count as missing, so (0, 5) is a place.
    EXPECT_EQ(trackingObserver(device, home), device);
    EXPECT_EQ(trackingObserver(LatLng{0, 0}, home), home);
    EXPECT_EQ(trackingObserver(std::nullopt, home), home);
    EXPECT_EQ(trackingObserver(LatLng{0, 0}, LatLng{0, 0}), std::nullopt);
    EXPECT_EQ(trackingObserver(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(trackingObserver(LatLng{0, 5}, std::nullopt), (LatLng{0, 5}));
}

TEST_F(GridLocatorPageStateTest, TheDistanceLineNeedsARealDevicePosition)
{
    state.initState();
    state.savedQth = LatLng{48, 11};
    state.deviceLocation = LatLng{0, 0}; // a failed first fix
    // With the device at (0, 0) the pin is still placed, but no line is drawn and the distance
    // stays 0.
    state.onMapTap({10, 170});
    EXPECT_EQ(state.pinLocation, (LatLng{10, 170}));
    EXPECT_TRUE(state.distanceLinePolylines.isEmpty());
    EXPECT_EQ(state.distanceToPinKm, 0.0);

    // (20, -170) to (10, 170) is shorter across the date line, so the line is split there into two
    // polylines and the distance is the date-line-aware one.
    state.deviceLocation = LatLng{20, -170};
    state.updateDistanceLine();
    ASSERT_EQ(state.distanceLinePolylines.size(), 2) << "cut at the date line";
    EXPECT_NEAR(state.distanceToPinKm, CoordinateUtils::calculateDistanceWithDateLine({20, -170}, {10, 170}), 1e-9);
    EXPECT_EQ(state.distanceLinePolylines[0].color.rgb(), QColor::fromRgb(0x00, 0x8C, 0xFF).rgb());

    // A long press while an APRS card is open only closes the card.
    state.selectedAprsStation = QStringLiteral("DL1ABC-9");
    state.onMapTap({1, 1});
    EXPECT_FALSE(state.selectedAprsStation.has_value());
    EXPECT_EQ(state.pinLocation, (LatLng{10, 170}));
}

TEST_F(GridLocatorPageStateTest, OneOptionsObjectPerThemeCarryingTheViewOfItsMoment)
{
    state.initState();
    // Options are built once per theme and the same object is returned after that. Each captures
    // the view of the moment it is built, so dark, built after the move below, starts at zoom 12
    // on the moved centre.
    const auto light = state.mapOptionsFor(false);
    EXPECT_EQ(state.mapOptionsFor(false), light);
    EXPECT_EQ(light->background, 0xFF0A192F) << "the plain background behind the grid, as in the dark theme";
    EXPECT_EQ(light->minZoom, 0.5);
    EXPECT_EQ(light->maxZoom, 15);
    EXPECT_FALSE(light->allows(MapGesture::rotate));
    EXPECT_FALSE(light->allows(MapGesture::fling));
    EXPECT_TRUE(light->allows(MapGesture::scrollWheelZoom));

    // A move end updates the zoom and the centre's eight-character locator; a plain move during a
    // drag is ignored.
    state.onMapEvent(MapEvent{MapEventKind::moveEnd, MapEventSource::dragEnd, {48.1354, 11.5958}, 12});
    EXPECT_EQ(state.currentZoom, 12);
    EXPECT_EQ(state.centerGridLocator, QStringLiteral("JN58td12"));
    // Events other than the end of a move leave the state alone.
    state.onMapEvent(MapEvent{MapEventKind::move, MapEventSource::onDrag, {1, 1}, 5});
    EXPECT_EQ(state.currentZoom, 12);

    const auto dark = state.mapOptionsFor(true);
    EXPECT_NE(dark, light);
    EXPECT_EQ(dark->background, 0xFF0A192F);
    EXPECT_EQ(dark->initialZoom, 12);
    EXPECT_EQ(dark->initialCenter, (LatLng{48.1354, 11.5958}));
    EXPECT_EQ(state.mapOptionsFor(true), dark);

    // The two tile servers order x and y differently in their URL templates.
    EXPECT_TRUE(GridLocatorPageState::tileLayerOptions(true).urlTemplate.endsWith(QStringLiteral("/MapServer/tile/{z}/{y}/{x}")));
    EXPECT_TRUE(GridLocatorPageState::tileLayerOptions(false).urlTemplate.endsWith(QStringLiteral("/{z}/{x}/{y}.png")));
    EXPECT_EQ(GridLocatorPageState::tileLayerOptions(false).userAgent, QByteArray("Pelorin/" PELORIN_VERSION " (com.brackwen.kestrine)"));
    const Endpoints pub = Endpoints::publicServices();
    EXPECT_EQ(pub.darkTiles,
              QStringLiteral("https://services.arcgisonline.com/ArcGIS/rest/services/Canvas/World_Dark_Gray_Base/MapServer/tile/{z}/{y}/{x}"));
    // In tests the current endpoints point at the local loopback address, not the public services.
    EXPECT_TRUE(Endpoints::current().darkTiles.startsWith(QStringLiteral("http://127.0.0.1:"))) << "tests never reach the internet";
}

} // namespace
