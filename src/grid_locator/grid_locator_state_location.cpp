// The device position of the map page: the first fix with its messages, the
// 1 s poll with its back-off, and the ground height under the device.
#include "grid_locator/grid_locator_state.h"

#include "globallables.h"
#include "platform/async_util.h"
#include "services/elevation_service.h"

#include <GeographicLib/Geodesic.hpp>

#include <QPointer>

#include <cmath>

// Computes the geodesic distance on the WGS84 ellipsoid, rounded to whole metres. It is used for
// the elevation re-query threshold.
double GridLocatorPageState::geodesicDistanceMetres(const LatLng &a, const LatLng &b)
{
    double metres = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, metres);
    return std::round(metres);
}

namespace {

GridLocatorPageState::LocationSourceFactory &defaultFactory()
{
    // The static is local to the function, so a factory set before the first use of a page is
    // already in place. By default it is empty.
    static GridLocatorPageState::LocationSourceFactory f;
    return f;
}

} // namespace

void GridLocatorPageState::setDefaultLocationSourceFactory(LocationSourceFactory factory)
{
    defaultFactory() = std::move(factory);
}

// The source is created on first use: from the factory if one is set, otherwise a
// QtDeviceLocationSource. Later factory changes don't reach a page that already has a source.
DeviceLocationSource &GridLocatorPageState::locationSource()
{
    if (!m_locationSource)
        m_locationSource = defaultFactory() ? defaultFactory()() : std::make_shared<QtDeviceLocationSource>();
    return *m_locationSource;
}

void GridLocatorPageState::holdLocation()
{
    // Repeated holds are ignored, so a single release frees every waiter on the current completer.
    if (m_locationHeld)
        return;
    m_locationHeld = true;
    m_locationRelease = Completer<bool>();
}

void GridLocatorPageState::releaseLocation()
{
    if (!m_locationHeld)
        return;
    m_locationHeld = false;
    m_locationRelease.complete(true);
}

QCoro::Task<> GridLocatorPageState::getCurrentLocation()
{
    QPointer<GridLocatorPageState> self(this);
    if (m_locationHeld) {
        // The completer is copied so that a later hold, which replaces m_locationRelease, doesn't
        // change what this call waits on.
        const Completer<bool> release = m_locationRelease;
        co_await release.future();
        if (!self || !self->m_mounted)
            co_return;
    }
    // Kept alive across the waits even if a test swaps the source meanwhile.
    locationSource();
    std::shared_ptr<DeviceLocationSource> keep = m_locationSource;
    DeviceLocationSource &source = *keep;
    // The checks run in order: location service, then permission, then the fix. Each refusal shows
    // its own snackbar and stops there.
    if (!source.isServiceEnabled()) {
        showSnackBar(globallables::tr(LabelKey::locationServicesDisabled));
        co_return;
    }
    LocationPermission permission = source.checkPermission();
    // Only a plain denial is asked again. The answer is checked again, since the user may refuse
    // once more or refuse for good.
    if (permission == LocationPermission::denied) {
        permission = co_await source.requestPermission();
        if (!self)
            co_return;
        if (permission == LocationPermission::denied) {
            showSnackBar(globallables::tr(LabelKey::locationEnhancesTracking));
            co_return;
        }
        if (permission == LocationPermission::deniedForever) {
            showSnackBar(globallables::tr(LabelKey::locationEnableInstructions));
            co_return;
        }
    } else if (permission == LocationPermission::deniedForever) {
        showSnackBar(globallables::tr(LabelKey::locationEnableInstructions));
        co_return;
    }

    // A failed or thrown fix request is handled the same way, as no fix.
    std::optional<DeviceFix> fix;
    try {
        fix = co_await source.currentPosition(LocationAccuracy::high, firstFixLimitMs);
    } catch (...) {
        fix.reset();
    }
    if (!self)
        co_return;
    if (fix) {
        safeSetState([&] {
            deviceLocation = LatLng{fix->latitude, fix->longitude};
            deviceAltitudeM = fix->altitudeM;
            // The first fix also becomes the view the tracking mode returns to, at zoom 6.
            currentCenter = centerBeforeTracking = *deviceLocation;
            currentZoom = zoomBeforeTracking = 6.0;
        });
        async_util::detach([self, f = *fix]() -> QCoro::Task<> {
            if (self)
                co_await self->resolveElevation(f.latitude, f.longitude, f.altitudeM);
        }, [](const QString &) {});
    } else {
        safeSetState([&] {
            // Without a fix, the device is placed at (0, 0) at zoom 3. Elsewhere, such as the grid
            // entry camera, (0, 0) is treated as a failed fix.
            deviceLocation = LatLng{0.0, 0.0};
            deviceAltitudeM = 0.0;
            currentCenter = centerBeforeTracking = LatLng{0.0, 0.0};
            currentZoom = zoomBeforeTracking = 3.0;
        });
    }
}

void GridLocatorPageState::startLocationUpdateTimer()
{
    // Stopping first means a repeat call never leaves two polls running. Each tick runs detached
    // and is skipped once the page is gone.
    locationTimer.stop();
    QPointer<GridLocatorPageState> self(this);
    locationTimer.start(locationPollMs, true, [self] {
        if (self)
            async_util::detach([self]() -> QCoro::Task<> {
                if (self)
                    co_await self->locationTick();
            }, [](const QString &) {});
    });
}

QCoro::Task<> GridLocatorPageState::locationTick()
{
    // A tick that starts while the previous request is still pending is dropped, so requests never
    // overlap.
    if (locationRequestInFlight)
        co_return;
    // After three failures in a row, 30 ticks are skipped before one attempt. For example,
    // failures 3 and skips 0 through 29 each return after counting. Then skips is reset and a
    // request is made, and another failure makes it 4 and starts the next 30 skips.
    if (locationFailures >= 3) {
        if (locationSkipTicks < 30) {
            ++locationSkipTicks;
            co_return;
        }
        locationSkipTicks = 0;
    }
    locationRequestInFlight = true;
    locationSource();
    std::shared_ptr<DeviceLocationSource> keep = m_locationSource;
    DeviceLocationSource &source = *keep;
    const LocationPermission permission = source.checkPermission();
    // A disabled service or a permission other than granted counts as a failure, just like a
    // failed fix.
    if (!source.isServiceEnabled() || permission != LocationPermission::granted) {
        ++locationFailures;
        locationRequestInFlight = false;
        co_return;
    }
    QPointer<GridLocatorPageState> self(this);
    std::optional<DeviceFix> fix;
    try {
        fix = co_await source.currentPosition(LocationAccuracy::medium, pollFixLimitMs);
    } catch (...) {
        fix.reset();
    }
    if (!self)
        co_return;
    if (fix) {
        locationFailures = 0;
        locationSkipTicks = 0;
        // A fix that arrives after unmounting still resets the back-off but is not stored.
        if (m_mounted) {
            safeSetState([&] {
                deviceLocation = LatLng{fix->latitude, fix->longitude};
                deviceAltitudeM = fix->altitudeM;
            });
            async_util::detach([self, f = *fix]() -> QCoro::Task<> {
                if (self)
                    co_await self->resolveElevation(f.latitude, f.longitude, f.altitudeM);
            }, [](const QString &) {});
        }
    } else {
        ++locationFailures;
    }
    locationRequestInFlight = false;
}

QCoro::Task<> GridLocatorPageState::resolveElevation(double latitude, double longitude, double altitudeM)
{
    const LatLng point{latitude, longitude};
    // If the new point is within elevationRequeryMetres of the last queried point, nothing is
    // requested. The point is recorded before the await, so nearby calls made while this request
    // is pending also return early.
    if (lastElevationQueryPoint && geodesicDistanceMetres(*lastElevationQueryPoint, point) < elevationRequeryMetres)
        co_return;
    lastElevationQueryPoint = point;
    QPointer<GridLocatorPageState> self(this);
    try {
        const std::optional<ElevationResult> result = co_await ElevationService::instance().forPosition(latitude, longitude, altitudeM);
        if (!self || !self->m_mounted || !result)
            co_return;
        // The state is updated only when the height or its source changed, which avoids an extra
        // repaint for the same answer.
        const bool differs = !self->deviceElevation || self->deviceElevation->metres != result->metres
                             || self->deviceElevation->source != result->source;
        if (differs)
            self->safeSetState([&] { self->deviceElevation = result; });
    } catch (...) {
        // The last height stays.
    }
}
