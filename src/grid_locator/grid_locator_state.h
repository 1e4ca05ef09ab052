#pragma once

#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "grid_locator/map_options_cache.h"
#include "grid_locator/map_route_observer.h"
#include "platform/clock.h"
#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/map_layers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace grid_locator_page {

// The position itself when present and not exactly (0, 0), else the home
// position under the same test, else nothing. A failed first fix leaves the
// device at (0, 0), which must never count as a place.
std::optional<LatLng> trackingObserver(const std::optional<LatLng> &position, const std::optional<LatLng> &savedQth);

// "User-Agent" of every tile request.
QByteArray tileUserAgent();

} // namespace grid_locator_page

enum class AprsSsidFilter { all, ssid9, ssid13, ssid11, other };

// Everything the map tab shows and does, kept for the whole run while the page
// object above it only lays it out. Changes go through safeSetState, which
// does nothing once the page is gone; changed() asks the page to redraw.
class GridLocatorPageState : public QObject, public RouteAware {
    Q_OBJECT
public:
    static constexpr qint64 positionRefreshMs = 500;
    static constexpr qint64 groundTrackRefreshMs = 300000;
    static constexpr qint64 mapReadyMoveDelayMs = 100;

    explicit GridLocatorPageState(QObject *parent = nullptr);
    ~GridLocatorPageState() override;

    // Creation: listeners, the stored APRS filter, then the start-up sequence (not awaited).
    void initState();
    void dispose();
    bool mounted() const { return m_mounted; }

    // The page tells whether the map tab is the selected one.
    void didUpdateActive(bool wasActive, bool isActive);
    void handlePageBecameVisible();
    void handlePageBecameHidden();
    void onRouteCovered() override;
    void onRouteUncovered() override;
    void onAppLifecycleChanged(Qt::ApplicationState state);

    // Applies update and asks for a redraw while mounted; an exception inside is swallowed.
    void safeSetState(const std::function<void()> &update);
    void showSnackBar(const QString &message);
    // "Error: " and the cleaned text of what went wrong.
    static QString errorSnackText(const QString &error);

    QCoro::Task<> initializeMap();
    QCoro::Task<> loadQthLocation();
    QCoro::Task<> loadEnabledSatellites();
    void startSatelliteTracking();
    void stopSatelliteTracking();

    // The APRS connection arrives with its own work; until then these keep their contracts as no-ops.
    QCoro::Task<> pauseAprsForNavigation();
    QCoro::Task<> resumeAprsAfterNavigation();
    void onAprsCallsignChanged();
    void applyStoredSsidFilter();

    // Map options and tiles.
    std::shared_ptr<const MapOptions> buildMapOptions(bool dark);
    std::shared_ptr<const MapOptions> mapOptionsFor(bool dark) { return mapOptionsCache().get(dark); }
    MapOptionsCache &mapOptionsCache();
    static TileLayerOptions tileLayerOptions(bool dark);
    void onMapReady();
    void onMapEvent(const MapEvent &event);
    void onMapTap(const LatLng &point);
    void onTapInWorkedRectangle(const LatLng &point);

    // Geometry and locators.
    static double calculateDistanceWithDateLine(const LatLng &a, const LatLng &b) { return CoordinateUtils::calculateDistanceWithDateLine(a, b); }
    static double calculateBearingWithDateLine(const LatLng &from, const LatLng &to) { return CoordinateUtils::calculateBearingWithDateLine(from, to); }
    static double calculateShortestLongitudeDifference(double from, double to) { return CoordinateUtils::calculateShortestLongitudeDifference(from, to); }
    static QList<QList<LatLng>> greatCircleSegments(const LatLng &from, const LatLng &to) { return CoordinateUtils::greatCircleSegments(from, to); }
    static QList<QList<LatLng>> splitAtAntimeridian(const QList<LatLng> &points) { return CoordinateUtils::splitAtAntimeridian(points); }
    static QString latLngToMaidenhead(const LatLng &position, int precision) { return CoordinateUtils::latLngToMaidenhead(position, precision); }
    static std::optional<LatLng> maidenheadToLatLng(const QString &text) { return CoordinateUtils::maidenheadToLatLng(text); }
    static std::optional<LatLng> parseGridOrCoordinates(const QString &text) { return CoordinateUtils::parseGridOrCoordinates(text); }
    void updateDistanceLine();
    void forceUpdateBoundsFromController();

    std::optional<LatLng> observer() const { return grid_locator_page::trackingObserver(deviceLocation, savedQth); }

    // Fields (see the page for what it draws from them).
    MapController *mapController;
    bool isLoading = true;
    bool isMapReady = false;
    double currentZoom = 3.0;
    LatLng currentCenter;
    double zoomBeforeTracking = 3.0;
    LatLng centerBeforeTracking;
    std::optional<LatLngBounds> visibleBounds;
    QString centerGridLocator;

    std::optional<LatLng> savedQth;
    std::optional<QString> qthText;
    std::optional<LatLng> deviceLocation;
    double deviceAltitudeM = 0.0;

    bool isTracking = false;
    QStringList enabledSatellites;
    std::optional<QString> selectedSatelliteName;
    ClockTimer positionTimer{this};
    bool isFetchingPositions = false;
    bool showGroundTrack = false;
    ClockTimer groundTrackTimer{this};

    bool trackingBeforePause = false;
    bool groundTrackBeforePause = false;
    bool pausedByTab = false;
    bool pausedByRoute = false;
    bool aprsPausedByTab = false;
    bool aprsPausedByRoute = false;

    std::optional<LatLng> pinLocation;
    QList<MapPolyline> distanceLinePolylines;
    double distanceToPinKm = 0.0;
    bool showGrid = false;

    bool aprsOn = false;
    bool aprsConnecting = false;
    bool aprsSourcePresent = false;
    AprsSsidFilter aprsSsidFilter = AprsSsidFilter::all;
    std::optional<QString> selectedAprsStation;
    std::optional<QString> selectedHeardByCall;

Q_SIGNALS:
    // A state update: the page redraws from the fields.
    void changed();
    void snackRequested(const QString &message);

private:
    void onSatelliteSettingsChanged();
    void onLocationSettingsChanged();
    void onZaroZeroduzSettingsChanged();

    bool m_mounted = false;
    std::unique_ptr<MapOptionsCache> m_optionsCache;
    QList<QMetaObject::Connection> m_listeners;
};
