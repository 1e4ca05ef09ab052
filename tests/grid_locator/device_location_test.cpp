/*
 * Tests device positioning at two levels. QtDeviceLocationSource is wrapped around real NMEA
 * sources that replay a canned file or read an empty device, and GridLocatorPageState is driven
 * through ScriptedLocation. The fixture sends elevation requests to a loopback server answering
 * 512 m, runs a fake clock so timeouts and poll ticks advance on demand, and records every snack
 * message. Tests call mount first, so start-up finishes with location off before the source under
 * test goes in.
 */
#include "grid_locator/device_location.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "endpoints.h"
#include "globallables.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_info_panel.h"
#include "platform/async_util.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QNmeaPositionInfoSource>

#include <gtest/gtest.h>

namespace {

namespace device_location_test_detail {

// Starting time of the fake clock, in milliseconds.
constexpr qint64 kT0 = 1767225600000;

// Pumps the event loop in slices of up to 5 ms until done holds or timeoutMs of real time pass. It
// then checks once more, so a condition met on the last slice still counts.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

QString nmeaFile()
{
    // String-literal concatenation fixes the path at compile time from the test data directory
    // macro.
    return QStringLiteral(PELORIN_TEST_DATA_DIR "/grid_locator/device_fix.nmea");
}

// A real Qt source replaying the canned NMEA file.
QtDeviceLocationSource::Factory replaying()
{
    return [](QObject *parent) -> QGeoPositionInfoSource * {
        // The file is parented to the source and the source to the caller's parent, so both are
        // freed together.
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
        auto *file = new QFile(nmeaFile(), source);
        file->open(QIODevice::ReadOnly);
        source->setDevice(file);
        return source;
    };
}

// A real Qt source reading a device that never says anything.
QtDeviceLocationSource::Factory silent()
{
    return [](QObject *parent) -> QGeoPositionInfoSource * {
        // An empty buffer in real-time mode never delivers a sentence, so a request can only end
        // by timing out.
        auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, parent);
        auto *device = new QBuffer(source);
        device->open(QIODevice::ReadOnly);
        source->setDevice(device);
        return source;
    };
}

// The seam scripted: permission answers and a fix or a failure per request.
class ScriptedLocation : public DeviceLocationSource {
public:
    // enabled, permission and answer script the three permission and service calls. fix is what
    // every position request returns, and the counters record each request kind.
    bool enabled = true;
    LocationPermission permission = LocationPermission::granted;
    LocationPermission answer = LocationPermission::granted;
    std::optional<DeviceFix> fix;
    int requests = 0;
    int permissionRequests = 0;
    bool isServiceEnabled() override { return enabled; }
    LocationPermission checkPermission() override { return permission; }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++permissionRequests;
        co_return answer;
    }
    QCoro::Task<std::optional<DeviceFix>> currentPosition(LocationAccuracy, qint64) override
    {
        ++requests;
        co_return fix;
    }
};

class DeviceLocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&state, &GridLocatorPageState::snackRequested, [this](const QString &s) { snacks << s; });
        Endpoints e;
        // Only the elevation base is redirected. Every elevation lookup hits the route below and
        // gets 512.
        e.elevationBase = elevation.baseUrl();
        Endpoints::set(e);
        elevation.route("/v1/elevation", LoopbackHttpServer::Reply::json(R"({"elevation":[512.0]})"));
    }
    void TearDown() override
    {
        state.dispose();
        Endpoints::reset();
    }
    // The disabled source makes initState's location steps stop early. The loading wait means
    // start-up is over before the timer is stopped, so no poll fires by itself, and only then are
    // the real source and a clean snack list put in place.
    void mount(std::shared_ptr<DeviceLocationSource> source)
    {
        // Mounted with the start-up's own location steps out of the way, so
        // each test drives them itself.
        auto off = std::make_shared<ScriptedLocation>();
        off->enabled = false;
        state.setLocationSource(off);
        state.initState();
        spinUntil([this] { return !state.isLoading; });
        state.locationTimer.stop();
        state.setLocationSource(std::move(source));
        snacks.clear();
    }

    // Members are destroyed in reverse order, so the state goes first, before the server, stores
    // and fake clock.
    ScopedFakeClock clock{kT0};
    ScopedStores stores;
    LoopbackHttpServer elevation;
    GridLocatorPageState state;
    QStringList snacks;
};

TEST_F(DeviceLocationTest, AQtSourceAnswersFromTheCannedNmeaFile)
{
    QtDeviceLocationSource source(replaying());
    EXPECT_TRUE(source.isServiceEnabled());
    EXPECT_EQ(source.checkPermission(), LocationPermission::granted);
    const std::optional<DeviceFix> fix = runTask(source.currentPosition(LocationAccuracy::high, 15000));
    ASSERT_TRUE(fix);
    EXPECT_NEAR(fix->latitude, 48.1173, 1e-4);
    EXPECT_NEAR(fix->longitude, 11.5167, 1e-4);
    EXPECT_NEAR(fix->altitudeM, 545.4, 1e-6);

    // A factory yielding no source reads as the service being off, and a request returns no fix.
    QtDeviceLocationSource none([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });
    EXPECT_FALSE(none.isServiceEnabled()) << "no source is the service switched off";
    EXPECT_FALSE(runTask(none.currentPosition(LocationAccuracy::medium, 10000)));
}

TEST_F(DeviceLocationTest, ASilentSourceFailsAtOurTimeLimit)
{
    QtDeviceLocationSource source(silent());
    // Nested optional: empty while the request runs, and holding an empty fix once it ended
    // without one.
    std::optional<std::optional<DeviceFix>> result;
    async_util::detach([&]() -> QCoro::Task<> { result = co_await source.currentPosition(LocationAccuracy::medium, 10000); },
                       [](const QString &) {});
    // 200 ms of real time must not end the request, since its limit runs on the fake clock.
    // Advancing by that limit must end it.
    spinUntil([&] { return result.has_value(); }, 200);
    EXPECT_FALSE(result.has_value()) << "still waiting before the limit";
    clock->advance(10000);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}

TEST_F(DeviceLocationTest, TheFirstFixOpensTheMapOnTheDeviceAtZoomSix)
{
    mount(std::make_shared<QtDeviceLocationSource>(replaying()));
    runTask(state.getCurrentLocation());
    ASSERT_TRUE(state.deviceLocation);
    EXPECT_NEAR(state.deviceLocation->latitude, 48.1173, 1e-4);
    EXPECT_EQ(state.currentZoom, 6.0);
    EXPECT_EQ(state.zoomBeforeTracking, 6.0);
    EXPECT_EQ(state.centerBeforeTracking, *state.deviceLocation);
    EXPECT_NEAR(state.deviceAltitudeM, 545.4, 1e-6);
    // The ground height under the device arrives from the elevation server.
    ASSERT_TRUE(spinUntil([this] { return state.deviceElevation.has_value(); }));
    EXPECT_EQ(state.deviceElevation->display(), QStringLiteral("512 m"));
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(DeviceLocationTest, AFailedFirstFixShowsTheWorldAndDashesInThePanel)
{
    mount(std::make_shared<QtDeviceLocationSource>(silent()));
    state.savedQth = LatLng{51.5, -0.125};
    bool done = false;
    async_util::detach([&]() -> QCoro::Task<> {
        co_await state.getCurrentLocation();
        done = true;
    }, [](const QString &) {});
    // Lets the coroutine start its request before the clock jumps by the first-fix limit.
    QCoreApplication::processEvents();
    clock->advance(GridLocatorPageState::firstFixLimitMs);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // The failed fix leaves the device and view at (0, 0), zoomed out to 3. The panel shows dashes
    // except for the QTH locator of the saved home position.
    EXPECT_EQ(state.deviceLocation, (LatLng{0.0, 0.0}));
    EXPECT_EQ(state.currentZoom, 3.0);
    EXPECT_EQ(state.currentCenter, (LatLng{0.0, 0.0}));
    EXPECT_EQ(state.observer(), state.savedQth) << "the home position stands in";
    const InfoPanelTexts t = map_info_panel::texts(state);
    EXPECT_EQ(t.you, QStringLiteral("You are here: —"));
    EXPECT_EQ(t.distance, QStringLiteral("Distance: —"));
    EXPECT_EQ(t.qth, QStringLiteral("QTH: ") + CoordinateUtils::latLngToMaidenhead({51.5, -0.125}, 8));
    EXPECT_EQ(t.height, QStringLiteral("Height: —"));
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(DeviceLocationTest, ServiceOffAndRefusedPermissionsShowTheirMessageAndLeaveNoPosition)
{
    struct Case {
        const char *name;
        bool enabled;
        LocationPermission start, answer;
        LabelKey message;
        int permissionRequests;
    };
    // The fix (1, 2, 3) is set only to show it is never reached. Service off never prompts, denied
    // prompts once, and deniedForever from the start never prompts, yet each case ends with
    // exactly its one message.
    const Case cases[] = {
        {"service off", false, LocationPermission::granted, LocationPermission::granted, LabelKey::locationServicesDisabled, 0},
        {"denied, asked, denied", true, LocationPermission::denied, LocationPermission::denied, LabelKey::locationEnhancesTracking, 1},
        {"denied, asked, denied for ever", true, LocationPermission::denied, LocationPermission::deniedForever,
         LabelKey::locationEnableInstructions, 1},
        {"denied for ever from the start", true, LocationPermission::deniedForever, LocationPermission::granted,
         LabelKey::locationEnableInstructions, 0},
    };
    auto source = std::make_shared<ScriptedLocation>();
    source->fix = DeviceFix{1, 2, 3};
    mount(source);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source->enabled = c.enabled;
        source->permission = c.start;
        source->answer = c.answer;
        source->permissionRequests = source->requests = 0;
        snacks.clear();
        runTask(state.getCurrentLocation());
        EXPECT_EQ(snacks, QStringList{globallables::tr(c.message)});
        EXPECT_EQ(source->permissionRequests, c.permissionRequests);
        EXPECT_EQ(source->requests, 0);
        EXPECT_FALSE(state.deviceLocation.has_value());
    }
}

// With no scripted fix every request fails. After three failures the next 30 ticks make no request
// and the 31st tries again.
TEST_F(DeviceLocationTest, ThePollBacksOffAfterThreeFailuresAndNeverAsksOrTells)
{
    auto source = std::make_shared<ScriptedLocation>();
    mount(source);
    state.startLocationUpdateTimer();
    auto second = [&] {
        clock->advance(GridLocatorPageState::locationPollMs);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 3; ++i)
        second();
    EXPECT_EQ(source->requests, 3);
    EXPECT_EQ(state.locationFailures, 3);
    for (int i = 0; i < 30; ++i)
        second();
    EXPECT_EQ(source->requests, 3) << "thirty ticks skipped";
    second();
    EXPECT_EQ(source->requests, 4) << "one try every 31 ticks";

    // Refused permission counts as a failure without a request or message.
    source->permission = LocationPermission::denied;
    // 31 ticks cover a full backoff cycle, so a try is due, but denied permission ends it before
    // any request or prompt.
    for (int i = 0; i < 31; ++i)
        second();
    EXPECT_EQ(source->requests, 4);
    EXPECT_EQ(source->permissionRequests, 0);
    EXPECT_TRUE(snacks.isEmpty());

    // A fix resets the count and moves the device without moving the camera.
    source->permission = LocationPermission::granted;
    source->fix = DeviceFix{45.0, 7.0, 300.0};
    const double zoom = state.currentZoom;
    // Up to one backoff cycle may pass before the next try. The loop stops at the first fix.
    for (int i = 0; i < 31 && !state.deviceLocation; ++i)
        second();
    ASSERT_TRUE(state.deviceLocation);
    EXPECT_EQ(state.locationFailures, 0);
    EXPECT_EQ(state.currentZoom, zoom);
}

TEST_F(DeviceLocationTest, ANewHeightIsLookedUpOnlyAfterTheDeviceMoved150Metres)
{
    mount(std::make_shared<ScriptedLocation>());
    // Counts only elevation-path requests among everything the loopback server received.
    auto lookups = [this] {
        int n = 0;
        for (const auto &r : elevation.requests())
            n += r.target.startsWith("/v1/elevation") ? 1 : 0;
        return n;
    };
    // 0.0009° of latitude is about 0.0009 × 111.2 km ≈ 100 m, under the 150 m threshold. 0.00144°
    // is about 160 m from the first lookup's point, so the server sees a second request.
    runTask(state.resolveElevation(47.3, 8.5, 400.0));
    EXPECT_EQ(lookups(), 1);
    ASSERT_TRUE(state.deviceElevation);
    // About 100 m north: the old height stays.
    runTask(state.resolveElevation(47.3009, 8.5, 400.0));
    EXPECT_EQ(lookups(), 1);
    EXPECT_NEAR(GridLocatorPageState::geodesicDistanceMetres({47.3, 8.5}, {47.3009, 8.5}), 100.0, 1.0);
    // About 160 m from where the last lookup was made: a new one.
    runTask(state.resolveElevation(47.30144, 8.5, 400.0));
    EXPECT_EQ(lookups(), 2);
}

} // namespace device_location_test_detail

} // namespace
