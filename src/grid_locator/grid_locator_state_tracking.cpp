// Satellite tracking of the map page: switching on and off, the 500 ms
// refresh, selection, ground track, look data, footprints, the first zoom and
// the approach alert.
#include "grid_locator/grid_locator_state.h"

#include "api_hit_counter.h"
#include "globaldata.h"
#include "grid_locator/controllers/services/satellite_position_fetcher.h"
#include "grid_locator/map_tracking.h"
#include "platform/async_util.h"
#include "services/app_secrets.h"
#include "services/settings_manager.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <cmath>

namespace {

void detached(std::function<QCoro::Task<>()> work)
{
    // The second argument is a handler that does nothing with the message it gets, so a failure
    // inside the work is dropped silently.
    async_util::detach(std::move(work), [](const QString &) {});
}

} // namespace

const SatellitePosition *GridLocatorPageState::positionOf(const QString &satellite) const
{
    // Linear search by name; the pointer returned points into satellitePositions and must not be
    // kept across any change to that list.
    for (const auto &[name, pos] : satellitePositions)
        if (name == satellite)
            return &pos;
    return nullptr;
}

const SatellitePosition *GridLocatorPageState::selectedPosition() const
{
    return selectedSatelliteName ? positionOf(*selectedSatelliteName) : nullptr;
}

QCoro::Task<> GridLocatorPageState::toggleISS()
{
    // The page can be destroyed while a coroutine is suspended; every await below is followed by a
    // check of this guarded pointer before members are touched again.
    QPointer<GridLocatorPageState> self(this);
    if (!isTracking) {
        if (!deviceLocation) {
            // The location is fetched only once; later starts reuse the known fix.
            co_await getCurrentLocation();
            if (!self)
                co_return;
        }
        co_await loadEnabledSatellites();
        if (!self)
            co_return;
        // Cleared so the fetcher reads the key afresh for the new run instead of using one cached
        // from an earlier run.
        SatellitePositionFetcher::clearApiKeyCache();
        safeSetState([this] {
            // The view before tracking is saved here and restored when tracking is switched off.
            zoomBeforeTracking = currentZoom;
            centerBeforeTracking = currentCenter;
            isTracking = true;
            positionFailures = 0;
            noSatellitesWarned = false;
            elevationHistory.clear();
            lastStableElevation = 0.0;
            // Arms the one-time zoom to frame observer and satellite, done on the first successful
            // position fetch.
            initialZoomPending = true;
            initialZoomDone = false;
        });
        // When the page is not mounted the flags are still set, so tracking is on but no timers
        // run until they are started elsewhere.
        if (m_mounted)
            startSatelliteTracking();
        co_return;
    }

    // Timers stop before the state is cleared so no tick runs against a half-reset state.
    stopSatelliteTracking();
    safeSetState([this] {
        isTracking = false;
        satellitePositions.clear();
        selectedSatelliteName.reset();
        groundTrack.reset();
        groundTrackFetchedAtMs.reset();
        showGroundTrack = false;
        currentZoom = zoomBeforeTracking;
        currentCenter = centerBeforeTracking;
        positionFailures = 0;
        // Zeroed look data makes the panel show no stale range, elevation or bearing.
        slantRangeKm = elevationDeg = bearingDeg = 0.0;
        footprints.clear();
        directionArrow.clear();
        passAlertActive = passAlertBlinkOn = false;
        elevationHistory.clear();
        lastStableElevation = 0.0;
        initialZoomPending = initialZoomDone = false;
    });
    // Rings still being computed belong to the run that just ended.
    ++m_footprintEpoch;
    // Pending ring requests are dropped together with the epoch bump, so the next run queues its
    // own.
    m_footprintWanted.clear();
    if (isMapReady && m_mounted) {
        mapController->move(centerBeforeTracking, zoomBeforeTracking);
        // The bounds are read on a later turn of the event loop, after the move call has returned,
        // and only if the page is still there and mounted.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mounted)
                self->safeSetState([&] { self->forceUpdateBoundsFromController(); });
        });
    }
}

void GridLocatorPageState::startSatelliteTracking()
{
    // Stopping first lets this be called again for a restart without leaving an earlier schedule
    // running.
    positionTimer.stop();
    groundTrackTimer.stop();
    QPointer<GridLocatorPageState> self(this);
    // One fetch right away, so positions appear without waiting a whole refresh interval.
    detached([self]() -> QCoro::Task<> {
        if (self)
            co_await self->updateSatellitePositions();
    });
    positionTimer.start(positionRefreshMs, true, [self] {
        if (self)
            self->refreshTick();
    });
    groundTrackTimer.start(groundTrackRefreshMs, true, [self] {
        if (!self)
            return;
        // The ground-track timer stops itself once any condition for showing a track is gone,
        // rather than being stopped by each place that changes those flags.
        if (!self->m_mounted || !self->isTracking || !self->showGroundTrack || !self->selectedSatelliteName) {
            self->groundTrackTimer.stop();
            return;
        }
        detached([self]() -> QCoro::Task<> {
            if (self)
                co_await self->updateGroundTrack();
        });
    });
    // A track already switched on is fetched shortly after the start instead of waiting for the
    // first timer interval.
    if (showGroundTrack && selectedSatelliteName) {
        Clock::instance().callLater(groundTrackAfterStartMs, this, [self] {
            if (self && self->m_mounted && self->isTracking && self->showGroundTrack)
                detached([self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->updateGroundTrack();
                });
        });
    }
}

void GridLocatorPageState::stopSatelliteTracking()
{
    positionTimer.stop();
    groundTrackTimer.stop();
    passAlertTimer.stop();
    safeSetState([this] {
        passAlertActive = passAlertBlinkOn = false;
        // Forgetting the fetch time lets the next start fetch a track at once; updateGroundTrack
        // otherwise skips fetches made within the last few minutes.
        groundTrackFetchedAtMs.reset();
    });
}

void GridLocatorPageState::applySelectionCheck(const QStringList &names)
{
    // Unchanged lists are ignored, so a tick with the same settings causes no state change.
    if (grid_locator_page::listEquals(names, enabledSatellites))
        return;
    safeSetState([&] { enabledSatellites = names; });
    // The selection moves when its satellite was disabled or has no current position;
    // selectDefaultSatellite then prefers the ISS.
    if (selectedSatelliteName && (!names.contains(*selectedSatelliteName) || !positionOf(*selectedSatelliteName)))
        selectDefaultSatellite();
}

void GridLocatorPageState::refreshTick()
{
    // The timer ends itself when the page is unmounted or tracking has stopped, whichever comes
    // first.
    if (!m_mounted || !isTracking) {
        positionTimer.stop();
        return;
    }
    QPointer<GridLocatorPageState> self(this);
    detached([self]() -> QCoro::Task<> {
        // The enabled list is read again on every tick, so settings changed elsewhere take effect
        // within one refresh.
        const QStringList names = co_await SettingsManager::instance().getEnabledSatellites();
        if (!self || !self->m_mounted)
            co_return;
        self->applySelectionCheck(names);
        co_await self->updateSatellitePositions();
    });
}

void GridLocatorPageState::onSatelliteSettingsChanged()
{
    if (!m_mounted || !isTracking)
        return;
    // Settings may include a new key, so the cached one is dropped before the refetch.
    SatellitePositionFetcher::clearApiKeyCache();
    QPointer<GridLocatorPageState> self(this);
    detached([self]() -> QCoro::Task<> {
        const QStringList names = co_await SettingsManager::instance().getEnabledSatellites();
        if (!self || !self->m_mounted)
            co_return;
        self->applySelectionCheck(names);
        // Tracking may have been switched off while the settings were being read.
        if (self->m_mounted && self->isTracking)
            co_await self->updateSatellitePositions();
    });
}

QCoro::Task<> GridLocatorPageState::updateSatellitePositions()
{
    // Ticks keep firing during a slow fetch; this flag makes them return at once instead of
    // overlapping requests.
    if (!isTracking || isFetchingPositions || !m_mounted)
        co_return;
    QPointer<GridLocatorPageState> self(this);
    // Told on every way out, for whoever waits on a refresh.
    struct Done {
        QPointer<GridLocatorPageState> s;
        ~Done()
        {
            if (s)
                Q_EMIT s->positionsRefreshed();
        }
    } done{self};
    safeSetState([this] { isFetchingPositions = true; });
    bool failed = false;
    try {
        co_await ApiHitCounter::checkAndResetIfNeeded();
        if (!self || !self->m_mounted) {
            if (self)
                self->isFetchingPositions = false;
            co_return;
        }
        // The last argument is true only when no positions are held yet, i.e. on the first fetch
        // of a run or after nothing was ever received.
        const SatellitePositionsResult result = co_await SatellitePositionFetcher::fetchCurrentPositions(
            enabledSatellites, qthText.value_or(QString()), satellitePositions.isEmpty());
        if (!self)
            co_return;
        // Only calls the fetcher reports as made are counted against the API quota.
        if (result.apiCallCount > 0) {
            co_await ApiHitCounter::incrementByAndCheck(self, result.apiCallCount);
            if (!self)
                co_return;
        }
        if (!m_mounted) {
            isFetchingPositions = false;
            co_return;
        }
        // Starts as the old positions, so an empty result keeps the satellites already on the map
        // instead of clearing them.
        QList<std::pair<QString, SatellitePosition>> kept = satellitePositions;
        bool stopNow = false;
        if (!result.positions.isEmpty()) {
            positionFailures = 0;
            // Each new position feeds the predictor used by the approach alert.
            for (const auto &[name, pos] : result.positions)
                predictor.addPosition(pos);
            kept = result.positions;
        } else if (!satellitePositions.isEmpty()) {
            // An empty result while positions are shown counts as a failure but never stops
            // tracking; only a run with nothing to show stops.
            ++positionFailures;
        } else {
            ++positionFailures;
            // The warning is shown once per run: noSatellitesWarned is reset only by switching
            // tracking on.
            if (positionFailures >= failuresBeforeStop && !noSatellitesWarned) {
                noSatellitesWarned = true;
                showSnackBar(noSatellitesText);
                stopNow = true;
            }
        }
        if (stopNow) {
            // Tracking is switched off without toggleISS, so the saved view is not restored on
            // this path.
            safeSetState([this] { isTracking = false; });
            stopSatelliteTracking();
        }
        safeSetState([&] {
            satellitePositions = kept;
            isFetchingPositions = false;
        });
        // Picks a selection when there is none or the selected satellite vanished from the new
        // list.
        if (!selectedPosition())
            selectDefaultSatellite();
        if (m_mounted && isTracking) {
            updateAllSatelliteFeatures();
            performInitialISSZoom();
        }
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the failure is recorded here and
        // handled after the try block.
        failed = true;
    }
    if (!failed || !self)
        co_return;
    // Thrown errors and empty results share the one counter; a successful fetch resets it.
    ++positionFailures;
    safeSetState([this] { isFetchingPositions = false; });
    isFetchingPositions = false;
    if (positionFailures >= failuresBeforeStop) {
        showSnackBar(trackingFailedText);
        // Goes through toggleISS so timers stop and the saved view comes back.
        if (isTracking)
            co_await toggleISS();
    }
}

void GridLocatorPageState::selectDefaultSatellite()
{
    safeSetState([this] {
        // The ISS is preferred whenever it has a position; otherwise the first satellite in list
        // order.
        if (positionOf(QStringLiteral("ISS")))
            selectedSatelliteName = QStringLiteral("ISS");
        else if (!satellitePositions.isEmpty())
            selectedSatelliteName = satellitePositions.first().first;
        else
            selectedSatelliteName.reset();
    });
}

void GridLocatorPageState::selectSatellite(const QString &name)
{
    safeSetState([&] {
        selectedSatelliteName = name;
        // Elevation history belongs to the previous satellite; keeping it would smooth the new
        // one's elevation toward the old values.
        elevationHistory.clear();
        lastStableElevation = 0.0;
        groundTrack.reset();
        // Forgetting the fetch time lets updateGroundTrack fetch the new satellite's track instead
        // of skipping it as recent.
        groundTrackFetchedAtMs.reset();
    });
    updateAllSatelliteFeatures();
    if (showGroundTrack) {
        QPointer<GridLocatorPageState> self(this);
        Clock::instance().callLater(groundTrackAfterSelectMs, this, [self] {
            if (self && self->m_mounted && self->isTracking && self->showGroundTrack)
                detached([self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->updateGroundTrack();
                });
        });
    }
}

void GridLocatorPageState::toggleGroundTrack()
{
    safeSetState([this] { showGroundTrack = !showGroundTrack; });
    // Switching off only flips the flag; the ground-track timer sees it on its next firing and
    // stops.
    if (!showGroundTrack)
        return;
    QPointer<GridLocatorPageState> self(this);
    Clock::instance().callLater(groundTrackAfterSelectMs, this, [self] {
        if (self && self->m_mounted && self->isTracking && self->showGroundTrack)
            detached([self]() -> QCoro::Task<> {
                if (self)
                    co_await self->updateGroundTrack();
            });
    });
}

QCoro::Task<> GridLocatorPageState::updateGroundTrack()
{
    // Geostationary satellites get no track; the one shown is cleared along with every other
    // refusal.
    if (!selectedSatelliteName || !isTracking || !showGroundTrack || SatelliteData::isGeostationary(*selectedSatelliteName)) {
        safeSetState([this] { groundTrack.reset(); });
        co_return;
    }
    const qint64 now = Clock::instance().nowMs();
    // Whole minutes via integer division: 239999 ms gives 3 and the fetch is skipped, 240000 ms
    // gives 4 and it proceeds, so a track is reused for just under four minutes.
    if (groundTrackFetchedAtMs && (now - *groundTrackFetchedAtMs) / 60000 <= 3)
        co_return;
    QPointer<GridLocatorPageState> self(this);
    try {
        // Copied before the first await, so the request is for the satellite selected when it
        // began even if the selection changes meanwhile.
        const QString satellite = *selectedSatelliteName;
        const QString key = co_await AppSecrets::read(QStringLiteral("n2yo_api_key"));
        if (!self)
            co_return;
        co_await ApiHitCounter::checkAndResetIfNeeded();
        if (!self || !self->m_mounted)
            co_return;
        // Each track request is counted once against the API quota before it is made.
        co_await ApiHitCounter::incrementAndCheck(self);
        if (!self)
            co_return;
        // With no observer the request goes out with a default-constructed point rather than being
        // skipped.
        const LatLng from = observer().value_or(LatLng{});
        const std::optional<GroundTrack> track =
            co_await SatellitePositionFetcher::fetchGroundTrack(satellite, key, from.latitude, from.longitude);
        // An empty result leaves the previous track and fetch time in place, so the next firing
        // tries again.
        if (self && self->m_mounted && track)
            self->safeSetState([&] {
                self->groundTrack = track;
                self->groundTrackFetchedAtMs = Clock::instance().nowMs();
            });
    } catch (...) {
        // The old track stays shown.
    }
}

void GridLocatorPageState::updateAllSatelliteFeatures()
{
    if (!isTracking || !m_mounted)
        return;
    // Counts satellites that have some ring, current or not, to compare with the polygons held.
    qsizetype shown = 0;
    for (const auto &[name, pos] : satellitePositions)
        shown += footprintUpdated(name, pos) ? 1 : 0;
    // Each name comes once: any other entry is of a satellite no longer shown
    // or without a ring.
    if (footprints.size() != shown)
        footprints.removeIf([this](const auto &entry) { return !positionOf(entry.key()) || !m_footprintRings.contains(entry.key()); });
    // Started after the loop so all ring requests queued by it go out in one job.
    startFootprintJob();
    if (const SatellitePosition *selected = selectedPosition()) {
        calculateISSData();
        if (!SatelliteData::isGeostationary(selected->satellite()))
            checkUpcomingFootprintPass(*selected);
        else if (passAlertActive)
            stopPassAlert();
    }
    Q_EMIT changed();
}

void GridLocatorPageState::updateFootprint(const QString &name, const SatellitePosition &position)
{
    // Drops the flag that says whether a ring was shown; callers here only need the request
    // queued.
    footprintUpdated(name, position);
}

bool GridLocatorPageState::footprintUpdated(const QString &name, const SatellitePosition &position)
{
    const auto cached = m_footprintRings.constFind(name);
    // A cached ring is reused while ringStillFits accepts the new position, altitude and zoom;
    // otherwise a new ring is wanted.
    const bool current = cached != m_footprintRings.cend()
                         && map_tracking::ringStillFits(cached->centre, cached->altitudeKm, position.position(),
                                                        position.altitudeKm(), currentZoom);
    if (!current)
        m_footprintWanted.insert(name, FootprintRing{position.position(), position.altitudeKm(), {}});
    // Until the new ring is ready the last one stands in.
    if (cached == m_footprintRings.cend())
        return false;
    showFootprint(name, cached->ring);
    return true;
}

void GridLocatorPageState::showFootprint(const QString &name, const QList<LatLng> &ring)
{
    // A polygon holding this very ring (shared with m_footprintRings, so no
    // other ring) with the border of this zoom is already the one to show:
    // nearly every refresh, for nearly every satellite.
    const auto shown = footprints.constFind(name);
    // Comparing data pointers is a cheap identity check of the implicitly shared list, avoiding a
    // compare of thousands of points.
    if (shown != footprints.cend() && shown->size() == 1 && shown->first().points.constData() == ring.constData()
        && shown->first().points.size() == ring.size()
        && shown->first().borderWidth == map_tracking::footprintBorderWidth(currentZoom))
        return;
    // The polygon is rebuilt with the current zoom, since its border width depends on it.
    footprints.insert(name, {map_tracking::footprintPolygon(ring, map_tracking::getSatelliteColor(name),
                                                            SatelliteData::isGeostationary(name), currentZoom)});
}

void GridLocatorPageState::startFootprintJob()
{
    // 4321 points per satellite are too many to compute on the UI thread every
    // refresh; one job at a time, and its result only for the run that asked.
    if (m_footprintJobRunning || m_footprintWanted.isEmpty())
        return;
    m_footprintJobRunning = true;
    // Takes every pending request; requests made while the job runs collect in the emptied map for
    // the next job.
    QHash<QString, FootprintRing> wanted = std::exchange(m_footprintWanted, {});
    // Captured so a job that finishes after tracking was switched off (which bumps the epoch)
    // cannot install rings into the new run.
    const quint64 epoch = m_footprintEpoch;
    QPointer<GridLocatorPageState> self(this);
    detached([self, wanted = std::move(wanted), epoch]() mutable -> QCoro::Task<> {
        // Runs on a thread pool thread and works on its own copy of the requests; nothing of the
        // page is touched there.
        QFuture<QHash<QString, FootprintRing>> job = QtConcurrent::run([wanted]() mutable {
            for (auto it = wanted.begin(); it != wanted.end(); ++it)
                it->ring = CoordinateUtils::generateSatelliteFootprint(it->centre, it->altitudeKm);
            return wanted;
        });
        QHash<QString, FootprintRing> done = co_await job;
        if (!self)
            co_return;
        // The running flag is cleared even for an outdated epoch, or no later job could start.
        self->m_footprintJobRunning = false;
        if (epoch == self->m_footprintEpoch && self->m_mounted) {
            for (auto it = done.cbegin(); it != done.cend(); ++it)
                self->m_footprintRings.insert(it.key(), it.value());
            if (self->isTracking) {
                self->safeSetState([&] {
                    // Every satellite with a ring is redrawn, not only those just computed, so the
                    // polygons follow the updated rings.
                    for (const auto &[name, pos] : self->satellitePositions) {
                        const auto ring = self->m_footprintRings.constFind(name);
                        if (ring != self->m_footprintRings.cend())
                            self->showFootprint(name, ring->ring);
                    }
                });
            }
        }
        // Picks up requests that arrived while this job ran; returns at once if there are none.
        self->startFootprintJob();
    });
}

void GridLocatorPageState::calculateISSData()
{
    const SatellitePosition *selected = selectedPosition();
    const std::optional<LatLng> from = observer();
    if (!selected || !from) {
        safeSetState([this] {
            slantRangeKm = elevationDeg = bearingDeg = 0.0;
            directionArrow.clear();
        });
        return;
    }
    try {
        // Device altitude is held in metres; the look calculations take the observer height in
        // kilometres.
        const double h = deviceAltitudeM / 1000.0;
        const bool geo = SatelliteData::isGeostationary(selected->satellite());
        const LatLng at = selected->position();
        slantRangeKm = map_tracking::calculateAccurateISSDistance(*from, at, geo, selected->altitudeKm(), h);
        bearingDeg = calculateBearingWithDateLine(*from, at);
        const double raw = map_tracking::calculateProfessionalElevation(*from, at, geo, selected->altitudeKm(), h)
                               .value_or(lastStableElevation);
        // The filter updates elevationHistory and lastStableElevation, which is why both are reset
        // whenever the satellite changes.
        elevationDeg = map_tracking::applyStabilityFilter(raw, elevationHistory, lastStableElevation);
        directionArrow = map_tracking::buildDirectionalArrow(from, at, elevationDeg);
    } catch (...) {
        safeSetState([this] { elevationDeg = lastStableElevation; });
    }
}

void GridLocatorPageState::performInitialISSZoom()
{
    const SatellitePosition *selected = selectedPosition();
    const std::optional<LatLng> from = observer();
    // Runs once per tracking run: toggleISS arms it, and it waits until the map, a selection and
    // the observer are all available.
    if (!initialZoomPending || initialZoomDone || !isMapReady || !m_mounted || !selected || !from)
        return;
    const LatLng centre = map_tracking::initialZoomCentre(*from, selected->position());
    // Twice the ground distance plus the footprint's diameter, at 111 km per degree. At 1000 km
    // with a 20 degree radius: 2000 + 4440 = 6440 km.
    const double span = 2.0 * calculateDistanceWithDateLine(*from, selected->position()) + 2.0 * 111.0 * selected->footprintRadiusDeg();
    const double zoom = map_tracking::initialZoomForSpanKm(span);
    safeSetState([&] {
        currentZoom = zoom;
        currentCenter = centre;
        initialZoomDone = true;
        initialZoomPending = false;
    });
    // State and map controller are set to the same view so the two agree.
    mapController->move(centre, zoom);
    QPointer<GridLocatorPageState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_mounted || !self->isTracking)
            return;
        self->safeSetState([&] { self->forceUpdateBoundsFromController(); });
        // Features are redrawn after the bounds refresh because footprint borders depend on the
        // new zoom.
        self->updateAllSatelliteFeatures();
    });
}

void GridLocatorPageState::checkUpcomingFootprintPass(const SatellitePosition &position)
{
    const std::optional<LatLng> from = observer();
    if (!from)
        return;
    try {
        // The current alert state is passed in so the result says only whether to start it, stop
        // it or leave it.
        switch (footprint_alert::checkUpcomingFootprintPass(predictor, position, *from, passAlertActive)) {
        case PassAlertChange::start:
            startPassAlert();
            break;
        case PassAlertChange::stop:
            stopPassAlert();
            break;
        case PassAlertChange::none:
            break;
        }
    } catch (...) {
        // The alert stays as it was.
    }
}

void GridLocatorPageState::startPassAlert()
{
    if (!m_mounted)
        return;
    // The alert starts in the visible phase; the timer then flips it every blink interval.
    safeSetState([this] { passAlertActive = passAlertBlinkOn = true; });
    QPointer<GridLocatorPageState> self(this);
    passAlertTimer.start(passAlertBlinkMs, true, [self] {
        if (!self)
            return;
        // The blink timer stops itself once the alert is off or the page unmounted, so
        // stopPassAlert and unmounting need not race with it.
        if (!self->m_mounted || !self->passAlertActive) {
            self->passAlertTimer.stop();
            return;
        }
        self->safeSetState([&] { self->passAlertBlinkOn = !self->passAlertBlinkOn; });
    });
}

void GridLocatorPageState::stopPassAlert()
{
    safeSetState([this] { passAlertActive = passAlertBlinkOn = false; });
    passAlertTimer.stop();
}
