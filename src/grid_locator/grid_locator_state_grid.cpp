// The map's Maidenhead grid, the grid entry, the button column's camera moves
// and grid hunting's worked squares.
#include "grid_locator/grid_locator_state.h"

#include "globallables.h"
#include "grid_locator/worked_grid_square.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "services/qso_storage_manager.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using grid_locator_page::trackingObserver;

// Runs fn on a later event-loop pass through a zero-delay single shot tied to this object. The
// QPointer and the m_mounted check drop the call if the page was destroyed or unmounted in
// between, and any exception fn throws is swallowed.
void GridLocatorPageState::afterFrame(std::function<void()> fn)
{
    QPointer<GridLocatorPageState> self(this);
    QTimer::singleShot(0, this, [self, fn = std::move(fn)] {
        if (!self || !self->m_mounted)
            return;
        try {
            fn();
        } catch (...) {
            // A late camera step that fails leaves the view as it is.
        }
    });
}

// ---- the grid ---------------------------------------------------------------

void GridLocatorPageState::generateGridLines()
{
    // The overlay is built only when every condition holds. Otherwise the default-constructed
    // overlay and level are stored as they are. visibleBounds is dereferenced only inside that
    // branch.
    const bool wanted = showGrid && isMapReady && visibleBounds && m_mounted && zaroZeroduzManager->placeGridLines;
    maidenhead_grid::GridOverlay overlay;
    maidenhead_grid::GridLevel level;
    if (wanted) {
        const ZaroZeroduzManager &m = *zaroZeroduzManager;
        const double zoom = currentZoom;
        // A worked square's own name replaces the 4-character label under it.
        auto covered = [&m, zoom](const LatLng &centre) {
            if (!m.gridHuntingEnabled || !m.placeWorkedGridRectangles)
                return false;
            const auto square = worked_grid_square::workedGridAt(centre, m.workedSquares);
            return square && worked_grid_square::workedGridNameSize(*square, zoom).has_value();
        };
        overlay = maidenhead_grid::generate(*visibleBounds, zoom, covered);
        level = maidenhead_grid::gridLevel(zoom);
    }
    // Markers are built from overlay.labels here because the state update below moves the labels
    // out. Reversing the order would leave nothing to build markers from.
    QList<MapMarker> markers;
    markers.reserve(overlay.labels.size());
    for (const maidenhead_grid::GridLabel &label : overlay.labels)
        markers.append(maidenhead_grid::labelMarker(label, level));
    // The three lists are swapped in together, so lines, labels and their markers never come from
    // different passes.
    safeSetState([&] {
        gridLinePolylines = std::move(overlay.lines);
        gridLabels = std::move(overlay.labels);
        gridLabelMarkers = std::move(markers);
    });
}

// on is the state being switched to. The camera is saved before the fit to worked squares, so that
// switching off can return to the view the user had.
void GridLocatorPageState::toggleGrid()
{
    const bool on = !showGrid;
    if (on) {
        forceUpdateBoundsFromController();
        const ZaroZeroduzManager &m = *zaroZeroduzManager;
        if ((m.placeWorkedGrids || m.placeWorkedGridRectangles) && !m.workedSquares.isEmpty()) {
            zoomBeforeGridFit = currentZoom;
            centerBeforeGridFit = currentCenter;
            if (isMapReady)
                fitToWorkedGrids();
            else
                afterFrame([this] {
                    if (showGrid)
                        fitToWorkedGrids();
                });
        }
    }
    // showGrid must be true before generateGridLines runs, because generateGridLines builds
    // nothing while showGrid is false.
    safeSetState([&] { showGrid = on; });
    if (on) {
        // Without known bounds there is nothing to draw yet. The deferred step re-reads the bounds
        // first and gives up if the grid was switched off in the meantime.
        if (!visibleBounds)
            afterFrame([this] {
                if (!showGrid)
                    return;
                forceUpdateBoundsFromController();
                generateGridLines();
            });
        else
            generateGridLines();
        return;
    }
    // The saved view is restored only when both halves exist and the map is ready. After the move,
    // the bounds are re-read on a later pass and an empty state update repaints.
    if (zoomBeforeGridFit && centerBeforeGridFit && isMapReady) {
        mapController->move(*centerBeforeGridFit, *zoomBeforeGridFit);
        afterFrame([this] {
            forceUpdateBoundsFromController();
            safeSetState([] {});
        });
    }
    // The saved camera is cleared even when the restore above was skipped, so a later switch-on
    // always saves afresh.
    safeSetState([this] {
        gridLinePolylines.clear();
        gridLabels.clear();
        gridLabelMarkers.clear();
        selectedWorkedGrid.reset();
        selectedWorkedGridCenter.reset();
        selectedWorkedGridCallsigns.clear();
        zoomBeforeGridFit.reset();
        centerBeforeGridFit.reset();
    });
}

// The distance is padded by 1.4, and the first step whose threshold the padded value strictly
// exceeds gives the zoom. For example, 500 km gives 700, which passes 800 and first beats 600, so
// the zoom is 6.5. Anything at or below 25 after padding, including 0, falls through to 11.
double GridLocatorPageState::zoomForSpan(double distanceKm)
{
    const double d = 1.4 * distanceKm;
    struct Step {
        double above;
        double zoom;
    };
    static constexpr Step steps[] = {{15000, 1.5}, {12000, 2}, {8000, 2.5}, {6000, 3}, {4000, 3.5}, {3000, 4},
                                     {2000, 4.5},  {1500, 5},  {1000, 5.5}, {800, 6},   {600, 6.5},  {400, 7},
                                     {200, 7.5},   {100, 8},   {50, 9},     {25, 10}};
    for (const Step &s : steps)
        if (d > s.above)
            return s.zoom;
    return 11.0;
}

// With no usable device fix, the camera centres on the pin and never zooms out below
// gridInputZoomWithoutDevice.
std::pair<LatLng, double> GridLocatorPageState::gridInputCamera(const LatLng &pin, const std::optional<LatLng> &device,
                                                                double zoom)
{
    // (0, 0) is a failed first fix, not a place.
    const auto from = trackingObserver(device, std::nullopt);
    if (!from)
        return {pin, std::max(zoom, gridInputZoomWithoutDevice)};
    // The longitude midpoint follows the shorter way round the globe and is then wrapped back into
    // ±180. From 175 with a signed shortest difference of +20, the sum is 185, which becomes -175.
    // Latitude is averaged plainly.
    double longitude = from->longitude + calculateShortestLongitudeDifference(from->longitude, pin.longitude) / 2.0;
    if (longitude > 180.0)
        longitude -= 360.0;
    else if (longitude < -180.0)
        longitude += 360.0;
    const LatLng centre{(from->latitude + pin.latitude) / 2.0, longitude};
    return {centre, zoomForSpan(calculateDistanceWithDateLine(*from, pin))};
}

// Empty text is ignored without a message. Text that parses as neither a grid nor coordinates
// shows a snackbar and changes nothing.
void GridLocatorPageState::handleGridInput(const QString &text)
{
    if (text.isEmpty())
        return;
    const std::optional<LatLng> position = parseGridOrCoordinates(text);
    if (!position) {
        showSnackBar(globallables::tr(LabelKey::snackInvalidInput));
        return;
    }
    // The view before the pin is saved on every entry, so a second entry saves the camera that the
    // first one moved to.
    zoomBeforePin = currentZoom;
    centerBeforePin = currentCenter;
    safeSetState([&] {
        pinLocation = position;
        updateDistanceLine();
    });
    // The pin is kept even when the map isn't ready, but the camera is then left alone.
    if (!isMapReady)
        return;
    const auto [centre, zoom] = gridInputCamera(*position, deviceLocation, currentZoom);
    mapController->move(centre, zoom);
    QPointer<GridLocatorPageState> self(this);
    // After gridInputSettleMs, the page records the computed centre and zoom as current rather
    // than reading them back from the controller. Only the bounds are re-read, and the grid is
    // regenerated for the new area.
    Clock::instance().callLater(gridInputSettleMs, this, [self, centre = centre, zoom = zoom] {
        if (!self || !self->m_mounted)
            return;
        self->forceUpdateBoundsFromController();
        self->safeSetState([&] {
            self->currentCenter = centre;
            self->currentZoom = zoom;
        });
        if (self->showGrid)
            self->generateGridLines();
    });
}

// ---- the button column ------------------------------------------------------

bool GridLocatorPageState::zoomStep(int direction)
{
    // The step is one zoom level. It is refused, returning false, when the map isn't ready or when
    // the step would pass maxButtonZoom going in or minButtonZoom going out.
    const double z = currentZoom + (direction > 0 ? 1.0 : -1.0);
    if (!isMapReady || (direction > 0 && z > maxButtonZoom) || (direction < 0 && z < minButtonZoom))
        return false;
    mapController->move(currentCenter, z);
    // On the next pass, the bounds are re-read, the grid and satellite features are rebuilt for
    // the new view if shown, and an empty update repaints.
    afterFrame([this] {
        forceUpdateBoundsFromController();
        if (showGrid)
            generateGridLines();
        if (isTracking)
            updateAllSatelliteFeatures();
        safeSetState([] {});
    });
    return true;
}

// Always moves to goToZoom, whatever the current zoom. Nothing happens before the map is ready.
void GridLocatorPageState::goTo(const LatLng &position)
{
    if (!isMapReady)
        return;
    mapController->move(position, goToZoom);
    afterFrame([this] {
        forceUpdateBoundsFromController();
        if (showGrid)
            generateGridLines();
        safeSetState([] {});
    });
}

void GridLocatorPageState::centerToNorth()
{
    // Does nothing without a pin, a ready map and a mounted page.
    if (!pinLocation || !isMapReady || !m_mounted)
        return;
    try {
        // With no saved pre-pin view, only the pin and its distance line are removed, and the
        // camera stays put.
        if (!hasPrePinView()) {
            safeSetState([this] {
                pinLocation.reset();
                updateDistanceLine();
            });
            return;
        }
        // The saved view is restored and then discarded together with the pin, so a repeat call
        // returns at the first check.
        const LatLng centre = *centerBeforePin;
        const double zoom = *zoomBeforePin;
        mapController->move(centre, zoom);
        safeSetState([&] {
            pinLocation.reset();
            currentCenter = centre;
            currentZoom = zoom;
            zoomBeforePin.reset();
            centerBeforePin.reset();
            updateDistanceLine();
        });
        afterFrame([this] {
            forceUpdateBoundsFromController();
            if (showGrid)
                generateGridLines();
            safeSetState([] {});
        });
    } catch (...) {
    }
}

// ---- grid hunting -----------------------------------------------------------

void GridLocatorPageState::setupQsoSaveListener()
{
    // Assigning onSaved replaces whatever handler the store held. Each save reloads the worked
    // grids only while the manager shows them, and repaints only if this page still exists and is
    // mounted. Load errors are dropped.
    QPointer<GridLocatorPageState> self(this);
    // The store keeps this after the page is gone; it then only refreshes the manager.
    QsoStorageManager::instance().onSaved = [self](const QsoRecord &) {
        ZaroZeroduzManager &m = ZaroZeroduzManager::instance();
        if (!m.showsWorkedGrids())
            return;
        async_util::detach(
            [self]() -> QCoro::Task<> {
                co_await ZaroZeroduzManager::instance().loadWorkedGrids();
                if (self && self->m_mounted)
                    self->safeSetState([] {});
            },
            [](const QString &) {});
    };
}

// The mount state is checked both before and after the load, since the page may unmount while it
// runs.
QCoro::Task<> GridLocatorPageState::refreshWorkedGridsFromFile()
{
    if (!m_mounted)
        co_return;
    QPointer<GridLocatorPageState> self(this);
    try {
        co_await zaroZeroduzManager->loadWorkedGrids();
        if (self && self->m_mounted)
            self->safeSetState([] {});
    } catch (...) {
    }
}

void GridLocatorPageState::fitToWorkedGrids()
{
    const ZaroZeroduzManager &m = *zaroZeroduzManager;
    if (!isMapReady || m.workedSquares.isEmpty())
        return;
    // Squares without a centre are skipped. If none has a centre, the camera stays put.
    QList<LatLng> centres;
    for (const QString &square : m.workedSquares)
        if (const auto c = ZaroZeroduzManager::getGridCenter(square))
            centres.append(*c);
    if (centres.isEmpty())
        return;
    // A single square gets a fixed zoom of 8, since a box around one point has no extent.
    if (centres.size() == 1) {
        mapController->move(centres.front(), 8.0);
        forceUpdateBoundsFromController();
        return;
    }
    // The box spans only the square centres. For example, centres at (40, -10) and (50, 20) give
    // south 40, north 50, west -10 and east 20, and the fit adds 60 of padding.
    LatLngBounds box{centres.front().latitude, centres.front().longitude, centres.front().latitude, centres.front().longitude};
    for (const LatLng &c : centres) {
        box.south = std::min(box.south, c.latitude);
        box.north = std::max(box.north, c.latitude);
        box.west = std::min(box.west, c.longitude);
        box.east = std::max(box.east, c.longitude);
    }
    mapController->fitCamera(box, 60.0);
    forceUpdateBoundsFromController();
    safeSetState([] {});
}

// The callsigns are fetched once when a square is selected, so a later reload of worked grids
// leaves this list as it was.
void GridLocatorPageState::selectWorkedGrid(const QString &square, const LatLng &centre)
{
    safeSetState([&] {
        selectedWorkedGrid = square;
        selectedWorkedGridCenter = centre;
        selectedWorkedGridCallsigns = zaroZeroduzManager->getCallsignsForGrid(square);
    });
}

void GridLocatorPageState::clearWorkedGridSelection()
{
    safeSetState([this] {
        selectedWorkedGrid.reset();
        selectedWorkedGridCenter.reset();
        selectedWorkedGridCallsigns.clear();
    });
}

// Taps are ignored while the grid is hidden. A tap outside every worked rectangle, or on a square
// with no centre, leaves the current selection as it is.
void GridLocatorPageState::onTapInWorkedRectangle(const LatLng &point)
{
    if (!showGrid)
        return;
    const auto square = zaroZeroduzManager->workedGridRectangleAt(point);
    if (!square)
        return;
    if (const auto centre = ZaroZeroduzManager::getGridCenter(*square))
        selectWorkedGrid(*square, *centre);
}

void GridLocatorPageState::onZaroZeroduzSettingsChanged()
{
    if (!m_mounted)
        return;
    QPointer<GridLocatorPageState> self(this);
    // Runs the asynchronous handler detached, dropping its errors and skipping it if the page is
    // gone before it starts.
    async_util::detach(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->onZaroZeroduzSettingsChangedAsync();
        },
        [](const QString &) {});
}

QCoro::Task<> GridLocatorPageState::onZaroZeroduzSettingsChangedAsync()
{
    if (!m_mounted)
        co_return;
    QPointer<GridLocatorPageState> self(this);
    // The manager pointer is taken before the await. After the refresh, work continues only if the
    // page still exists and is mounted.
    ZaroZeroduzManager *m = zaroZeroduzManager;
    co_await m->refresh();
    if (!self || !self->m_mounted)
        co_return;
    safeSetState([] {});
    // The camera shows every worked square, with or without the grid overlay.
    if ((m->placeWorkedGrids || m->placeWorkedGridRectangles) && !m->workedSquares.isEmpty())
        afterFrame([this] { fitToWorkedGrids(); });
    // The grid is rebuilt so that label coverage follows the new worked-square settings.
    if (showGrid)
        generateGridLines();
}
