/*
 * Holds the grid locator page's state and reacts to the map, to settings changes and to page
 * visibility. initState subscribes to the settings notifiers and starts detached coroutines that
 * load stored settings and build the map. Each of those coroutines holds a QPointer and checks it
 * after every await, because the state can be destroyed while suspended. Every visible change goes
 * through safeSetState, which does nothing once dispose has cleared m_mounted and otherwise emits
 * changed afterwards. When a tab switch or a covering route pauses tracking or the ground track,
 * their flags are saved, and the matching visible or uncovered call restores them.
 */
#include "grid_locator/grid_locator_state.h"

#include "aprs_callsign_changed_notifier.h"
#include "endpoints.h"
#include "grid_locator/controllers/services/satellite_position_fetcher.h"
#include "globallables.h"
#include "location_settings_notifier.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "satellite_settings_notifier.h"
#include "services/settings_manager.h"
#include "utils/error_sanitizer.h"
#include "zaro_zeroduz_notifier.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace grid_locator_page {

// A fix at exactly (0, 0) counts as no fix. For example, a position of (0, 0) with a QTH of (52.1,
// 4.3) yields the QTH, and both unusable yields nullopt.
std::optional<LatLng> trackingObserver(const std::optional<LatLng> &position, const std::optional<LatLng> &savedQth)
{
    auto usable = [](const std::optional<LatLng> &p) { return p && !(p->latitude == 0.0 && p->longitude == 0.0); };
    if (usable(position))
        return position;
    if (usable(savedQth))
        return savedQth;
    return std::nullopt;
}

QByteArray tileUserAgent()
{
    // Appends a fixed application identifier, in parentheses, to the shared HTTP client's user
    // agent.
    return HttpClient::userAgent() + QByteArrayLiteral(" (com.brackwen.kestrine)");
}

bool listEquals(const QStringList &a, const QStringList &b)
{
    // Compares the lists element by element, so order matters.
    return a == b;
}

} // namespace grid_locator_page

using grid_locator_page::trackingObserver;

// The map controller has this as its Qt parent, so it is deleted with the state.
GridLocatorPageState::GridLocatorPageState(QObject *parent) : QObject(parent), mapController(new MapController(this)) {}

GridLocatorPageState::~GridLocatorPageState()
{
    // dispose returns at once when the page is not mounted, so a page already disposed is not torn
    // down twice.
    dispose();
}

void GridLocatorPageState::initState()
{
    // A second call while mounted does nothing, so listeners and loads are not duplicated.
    if (m_mounted)
        return;
    m_mounted = true;
    // The connections are kept so that dispose can disconnect exactly these.
    m_listeners = {
        connect(&SatelliteSettingsNotifier::instance(), &ChangeNotifier::changed, this, &GridLocatorPageState::onSatelliteSettingsChanged),
        connect(&ZaroZeroduzNotifier::instance(), &ChangeNotifier::changed, this, &GridLocatorPageState::onZaroZeroduzSettingsChanged),
        connect(&LocationSettingsNotifier::instance(), &ChangeNotifier::changed, this, &GridLocatorPageState::onLocationSettingsChanged),
        connect(&AprsCallsignChangedNotifier::instance(), &ChangeNotifier::changed, this, &GridLocatorPageState::onAprsCallsignChanged),
    };
    setupQsoSaveListener();
    QPointer<GridLocatorPageState> self(this);
    // Errors from both detached tasks are dropped by their empty handlers. The SSID filter is
    // applied only if the page is still mounted once the preference store is ready.
    async_util::detach(
        [self]() -> QCoro::Task<> {
            auto store = co_await PreferenceStore::instance();
            if (self && self->m_mounted && store)
                self->applyStoredSsidFilter();
        },
        [](const QString &) {});
    async_util::detach([self]() -> QCoro::Task<> {
        if (self)
            co_await self->initializeMap();
    }, [](const QString &) {});
}

void GridLocatorPageState::dispose()
{
    if (!m_mounted)
        return;
    // Clearing m_mounted first turns every later safeSetState, snack request and pending callback
    // check into a no-op while the rest is torn down.
    m_mounted = false;
    // A first ask still held ends rather than waiting for ever.
    releaseLocation();
    map_route_observer::routeObserver().unsubscribe(this);
    for (const auto &c : m_listeners)
        disconnect(c);
    m_listeners.clear();
    disposeAprs();
    positionTimer.stop();
    groundTrackTimer.stop();
    passAlertTimer.stop();
    locationTimer.stop();
    ++m_footprintEpoch;
    SatellitePositionFetcher::dispose();
    predictor.clear();
    zaroZeroduzManager->clear();
}

void GridLocatorPageState::safeSetState(const std::function<void()> &update)
{
    if (!m_mounted)
        return;
    // changed is emitted even when the update threw, so listeners redraw from whatever fields were
    // set.
    try {
        update();
    } catch (...) {
        // A failed update leaves the page as it was.
    }
    Q_EMIT changed();
}

void GridLocatorPageState::showSnackBar(const QString &message)
{
    if (m_mounted)
        Q_EMIT snackRequested(message);
}

QString GridLocatorPageState::errorSnackText(const QString &error)
{
    // Builds the text from the localised error label, a colon and the sanitised error.
    return globallables::tr(LabelKey::lblError) + QStringLiteral(": ") + error_sanitizer::sanitiseError(error);
}

QCoro::Task<> GridLocatorPageState::initializeMap()
{
    QPointer<GridLocatorPageState> self(this);
    safeSetState([this] { isLoading = true; });
    // The steps run in order: QTH, enabled satellites, device location, the manager's settings,
    // then worked grids. The first exception skips the rest, including the location timer, and
    // shows a snack.
    try {
        co_await loadQthLocation();
        if (!self)
            co_return;
        co_await loadEnabledSatellites();
        if (!self)
            co_return;
        co_await getCurrentLocation();
        if (!self)
            co_return;
        co_await zaroZeroduzManager->loadSettings();
        if (!self)
            co_return;
        co_await zaroZeroduzManager->loadWorkedGrids();
        if (!self)
            co_return;
        // An empty update still emits changed once, after all loads have finished.
        safeSetState([] {});
        startLocationUpdateTimer();
    } catch (const std::exception &e) {
        if (self)
            self->showSnackBar(errorSnackText(QString::fromUtf8(e.what())));
    }
    // isLoading is cleared on the next event loop pass whether the loads succeeded or failed, as
    // long as the state still exists.
    if (!self)
        co_return;
    // The loading view gives way to the map after the next frame.
    QTimer::singleShot(0, this, [this] { safeSetState([this] { isLoading = false; }); });
}

QCoro::Task<> GridLocatorPageState::loadQthLocation()
{
    QPointer<GridLocatorPageState> self(this);
    try {
        auto store = co_await PreferenceStore::instance();
        if (!self)
            co_return;
        // A missing or empty stored value, or text that does not parse, leaves savedQth and
        // qthText unchanged.
        const QString text = store->getString(QStringLiteral("default_grid_location")).value_or(QString());
        if (text.isEmpty())
            co_return;
        if (const auto qth = parseGridOrCoordinates(text))
            safeSetState([&] {
                savedQth = qth;
                qthText = text;
            });
    } catch (const std::exception &e) {
        // A home grid that cannot be read must not stop the start-up.
        if (self)
            self->showSnackBar(errorSnackText(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> GridLocatorPageState::loadEnabledSatellites()
{
    QPointer<GridLocatorPageState> self(this);
    try {
        // A failure keeps the previous list and only shows a snack.
        const QStringList names = co_await SettingsManager::instance().getEnabledSatellites();
        if (self)
            self->safeSetState([&] { self->enabledSatellites = names; });
    } catch (const std::exception &e) {
        if (self)
            self->showSnackBar(errorSnackText(QString::fromUtf8(e.what())));
    }
}

void GridLocatorPageState::didUpdateActive(bool wasActive, bool isActive)
{
    // Only a real change between active and inactive acts, so a repeated report does nothing.
    if (wasActive == isActive)
        return;
    if (isActive)
        handlePageBecameVisible();
    else
        handlePageBecameHidden();
}

void GridLocatorPageState::handlePageBecameHidden()
{
    // The flags are saved only when something was on. The first pause clears both flags, so a
    // later pause from a route finds nothing on and leaves the saved values alone.
    if (isTracking || showGroundTrack) {
        trackingBeforePause = isTracking;
        groundTrackBeforePause = showGroundTrack;
        pausedByTab = true;
        stopSatelliteTracking();
        safeSetState([this] {
            isTracking = false;
            showGroundTrack = false;
        });
    }
    // APRS pauses only when it is on, has a source and is not mid-operation.
    if (aprsOn && aprsSource && !aprsBusy) {
        aprsPausedByTab = true;
        runAprsDetached(pauseAprsForNavigation());
    }
}

void GridLocatorPageState::onRouteCovered()
{
    if (isTracking || showGroundTrack) {
        trackingBeforePause = isTracking;
        groundTrackBeforePause = showGroundTrack;
        pausedByRoute = true;
        stopSatelliteTracking();
        safeSetState([this] {
            isTracking = false;
            showGroundTrack = false;
        });
    }
    // Only a full page pauses APRS; a dialog or menu leaves the connection up.
    const auto &pushed = map_route_observer::routeObserver().lastPushedRoute;
    // A covering popup still pauses tracking above, but APRS is paused only for a full route.
    const bool popup = pushed && pushed->kind == RouteKind::popup;
    if (aprsOn && aprsSource && !aprsBusy && !popup) {
        aprsPausedByRoute = true;
        runAprsDetached(pauseAprsForNavigation());
    }
}

void GridLocatorPageState::handlePageBecameVisible()
{
    // The saved flags are restored, but tracking restarts only if it was on and at least one
    // satellite is enabled.
    if (pausedByTab) {
        safeSetState([this] {
            isTracking = trackingBeforePause;
            showGroundTrack = groundTrackBeforePause;
            pausedByTab = false;
        });
        if (trackingBeforePause && !enabledSatellites.isEmpty())
            startSatelliteTracking();
    }
    if (aprsPausedByTab) {
        aprsPausedByTab = false;
        runAprsDetached(resumeAprsAfterNavigation());
    }
}

void GridLocatorPageState::onRouteUncovered()
{
    // This mirrors handlePageBecameVisible, but only for a pause that onRouteCovered made.
    if (pausedByRoute) {
        safeSetState([this] {
            isTracking = trackingBeforePause;
            showGroundTrack = groundTrackBeforePause;
            pausedByRoute = false;
        });
        if (trackingBeforePause && !enabledSatellites.isEmpty())
            startSatelliteTracking();
    }
    if (aprsPausedByRoute) {
        aprsPausedByRoute = false;
        runAprsDetached(resumeAprsAfterNavigation());
    }
}

void GridLocatorPageState::onAppLifecycleChanged(Qt::ApplicationState state)
{
    // Back in the foreground the worked grids are read again; nothing else restarts.
    if (state != Qt::ApplicationActive || !m_mounted)
        return;
    QPointer<GridLocatorPageState> self(this);
    async_util::detach([self]() -> QCoro::Task<> {
        if (self)
            co_await self->refreshWorkedGridsFromFile();
    }, [](const QString &) {});
}

void GridLocatorPageState::onLocationSettingsChanged()
{
    if (!m_mounted)
        return;
    QPointer<GridLocatorPageState> self(this);
    async_util::detach(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->loadQthLocation();
            if (!self || !self->m_mounted)
                co_return;
            co_await self->zaroZeroduzManager->loadSettings();
            if (!self || !self->m_mounted)
                co_return;
            self->safeSetState([&] {
                // The distance is recomputed from the raw device location only when both a pin and
                // a device location exist.
                if (self->pinLocation && self->deviceLocation)
                    self->distanceToPinKm = calculateDistanceWithDateLine(*self->deviceLocation, *self->pinLocation);
            });
        },
        [](const QString &) {});
}

MapOptionsCache &GridLocatorPageState::mapOptionsCache()
{
    // Built on first use. The builder captures this, and the cache is owned by this state, so the
    // builder never outlives it.
    if (!m_optionsCache)
        m_optionsCache = std::make_unique<MapOptionsCache>([this](bool dark) { return buildMapOptions(dark); });
    return *m_optionsCache;
}

TileLayerOptions GridLocatorPageState::tileLayerOptions(bool dark)
{
    TileLayerOptions t;
    t.urlTemplate = dark ? Endpoints::current().darkTiles : Endpoints::current().lightTiles;
    t.userAgent = grid_locator_page::tileUserAgent();
    return t;
}

std::shared_ptr<const MapOptions> GridLocatorPageState::buildMapOptions(bool dark)
{
    auto o = std::make_shared<MapOptions>();
    // The initial centre and zoom are copied when the options are built, so later moves do not
    // change them.
    o->initialCenter = currentCenter;
    o->initialZoom = currentZoom;
    o->minZoom = 0.5;
    o->maxZoom = 15.0;
    // Shown where no tile has loaded, in both themes: the grid's lines and
    // labels read on this deep blue, not on a light sea blue like their own.
    o->background = 0xFF0A192F;
    o->gestures = unsigned(MapGesture::drag) | unsigned(MapGesture::pinchMove) | unsigned(MapGesture::pinchZoom)
                  | unsigned(MapGesture::doubleTapZoom) | unsigned(MapGesture::doubleTapDragZoom)
                  | unsigned(MapGesture::scrollWheelZoom);
    QPointer<GridLocatorPageState> self(this);
    // A single tap goes to the worked-rectangle handler. A long press goes to onMapTap, which sets
    // the pin.
    o->onTap = [self](const LatLng &p) { if (self) self->onTapInWorkedRectangle(p); };
    o->onLongPress = [self](const LatLng &p) { if (self) self->onMapTap(p); };
    o->onMapEvent = [self](const MapEvent &e) { if (self) self->onMapEvent(e); };
    o->onMapReady = [self] { if (self) self->onMapReady(); };
    return o;
}

void GridLocatorPageState::onMapReady()
{
    safeSetState([this] { isMapReady = true; });
    QPointer<GridLocatorPageState> self(this);
    // After a fixed delay the camera moves to the device location, provided the page is still
    // mounted, the map is ready and a location is known.
    Clock::instance().callLater(mapReadyMoveDelayMs, this, [self] {
        if (self && self->m_mounted && self->isMapReady && self->deviceLocation)
            self->mapController->move(*self->deviceLocation, self->currentZoom);
    });
}

void GridLocatorPageState::onMapEvent(const MapEvent &event)
{
    if (!m_mounted)
        return;
    // An event with a non-finite centre or zoom is not stored. Instead the camera is sent back to
    // the stored centre and zoom on the next event loop pass.
    if (!std::isfinite(event.center.latitude) || !std::isfinite(event.center.longitude) || !std::isfinite(event.zoom)) {
        QPointer<GridLocatorPageState> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted)
                self->mapController->move(self->currentCenter, self->currentZoom);
        });
        return;
    }
    // Only settled moves update the state, not every step of a gesture.
    if (event.kind != MapEventKind::moveEnd && event.kind != MapEventKind::doubleTapZoomEnd)
        return;
    try {
        const double oldZoom = currentZoom;
        safeSetState([&] {
            currentZoom = event.zoom;
            currentCenter = event.center;
            visibleBounds = mapController->visibleBounds();
            centerGridLocator = latLngToMaidenhead(event.center, CoordinateUtils::centreLocatorPrecision(event.zoom));
        });
        // Satellite features are rebuilt only when the zoom changes by more than 0.1. For example,
        // 5.0 to 5.05 keeps them and 5.0 to 5.2 rebuilds them. Grid lines are regenerated after
        // every settled move while shown.
        if (isTracking && std::abs(event.zoom - oldZoom) > 0.1)
            updateAllSatelliteFeatures();
        if (showGrid)
            generateGridLines();
    } catch (...) {
    }
}

void GridLocatorPageState::onMapTap(const LatLng &point)
{
    if (!m_mounted)
        return;
    // While an APRS station or heard-by call is selected, a long press only clears that selection
    // and leaves the pin alone.
    if (selectedAprsStation || selectedHeardByCall) {
        safeSetState([this] {
            selectedAprsStation.reset();
            selectedHeardByCall.reset();
        });
        return;
    }
    safeSetState([&] {
        pinLocation = point;
        updateDistanceLine();
    });
}

void GridLocatorPageState::updateDistanceLine()
{
    // Both outputs are cleared first, so a missing fix, a missing pin or a failure leaves no line
    // and a distance of 0.
    distanceLinePolylines.clear();
    distanceToPinKm = 0.0;
    // A device at (0, 0) is a failed fix, not a place to measure from.
    const auto from = trackingObserver(deviceLocation, std::nullopt);
    if (!from || !pinLocation)
        return;
    try {
        distanceToPinKm = calculateDistanceWithDateLine(*from, *pinLocation);
        QColor colour = QColor::fromRgba(0xFF008CFF);
        colour.setAlphaF(0.8f);
        // The great circle may come back in several segments. A segment with fewer than two points
        // cannot be drawn and is skipped.
        for (const auto &segment : greatCircleSegments(*from, *pinLocation)) {
            if (segment.size() >= 2)
                distanceLinePolylines.append(MapPolyline{segment, colour, 1.0, true});
        }
    } catch (...) {
        distanceLinePolylines.clear();
        distanceToPinKm = 0.0;
    }
}

void GridLocatorPageState::forceUpdateBoundsFromController()
{
    if (!isMapReady || !m_mounted)
        return;
    const MapCamera &cam = mapController->camera();
    // With a known viewport the camera's values are copied directly. These fields are set without
    // safeSetState, so no changed is emitted.
    if (!cam.viewport.isEmpty()) {
        visibleBounds = cam.visibleBounds();
        currentZoom = cam.zoom;
        currentCenter = cam.center;
        centerGridLocator = latLngToMaidenhead(cam.center, CoordinateUtils::centreLocatorPrecision(cam.zoom));
        return;
    }
    // Without a viewport, the bounds are estimated from the stored centre and zoom, unless that
    // centre is (0, 0). At zoom 2 the half-height is 180/4/2 = 22.5° and the half-width is 45°.
    if (currentCenter.latitude != 0.0 || currentCenter.longitude != 0.0) {
        const double halfHeight = 180.0 / std::exp2(currentZoom) / 2.0;
        const double halfWidth = 360.0 / std::exp2(currentZoom) / 2.0;
        visibleBounds = LatLngBounds{currentCenter.latitude - halfHeight, currentCenter.longitude - halfWidth,
                                     currentCenter.latitude + halfHeight, currentCenter.longitude + halfWidth};
    }
}

#include "moc_grid_locator_state.cpp"
