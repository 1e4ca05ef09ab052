#pragma once

#include "aprs/aprs_heardby_marker_builder.h"
#include "aprs/aprs_is_source.h"
#include "aprs/aprs_messenger.h"
#include "aprs/aprs_parser.h"
#include "aprs/aprs_ssid_filter.h"
#include "aprs/aprs_station.h"
#include "grid_locator/controllers/models/satellite_position.h"
#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "grid_locator/device_location.h"
#include "grid_locator/maidenhead_grid.h"
#include "grid_locator/zaro_zeroduz_manager.h"
#include "grid_locator/trajectory_predictor.h"
#include "grid_locator/map_options_cache.h"
#include "grid_locator/map_route_observer.h"
#include "platform/clock.h"
#include "platform/completer.h"
#include "platform/slippy_map/map_controller.h"
#include "platform/slippy_map/map_layers.h"
#include "services/elevation_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace grid_locator_page {

// The position itself when present and not exactly (0, 0), else the home
// position under the same test, else nothing. A failed first fix leaves the
// device at (0, 0), which must never count as a place.
std::optional<LatLng> trackingObserver(const std::optional<LatLng> &position, const std::optional<LatLng> &savedQth);

// "User-Agent" of every tile request.
QByteArray tileUserAgent();

// Same length and equal elements at every index.
bool listEquals(const QStringList &a, const QStringList &b);

} // namespace grid_locator_page

// Everything the map tab shows and does, kept for the whole run while the page
// object above it only lays it out. Changes go through safeSetState, which
// does nothing once the page is gone; changed() asks the page to redraw.
class GridLocatorPageState : public QObject, public RouteAware {
    Q_OBJECT
public:
    static constexpr qint64 positionRefreshMs = 500;
    static constexpr qint64 groundTrackRefreshMs = 300000;
    static constexpr qint64 mapReadyMoveDelayMs = 100;
    static constexpr qint64 passAlertBlinkMs = 500;
    static constexpr qint64 locationPollMs = 1000;
    static constexpr qint64 firstFixLimitMs = 15000;
    static constexpr qint64 pollFixLimitMs = 10000;
    static constexpr qint64 groundTrackAfterStartMs = 500;
    static constexpr qint64 groundTrackAfterSelectMs = 300;
    static constexpr int failuresBeforeStop = 5;
    static constexpr double elevationRequeryMetres = 150.0;
    static inline const QString noSatellitesText = QStringLiteral("No satellites. Check Settings or Validate N2YO API key.");
    static inline const QString trackingFailedText =
        QStringLiteral("Satellite tracking failed. Check ISS enablement or N2YO API key.");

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

    // Satellite tracking.
    QCoro::Task<> toggleISS();
    QCoro::Task<> updateSatellitePositions();
    QCoro::Task<> updateGroundTrack();
    void refreshTick();
    void selectDefaultSatellite();
    void selectSatellite(const QString &name);
    void toggleGroundTrack();
    void updateAllSatelliteFeatures();
    void updateFootprint(const QString &name, const SatellitePosition &position);
    void calculateISSData();
    void performInitialISSZoom();
    void checkUpcomingFootprintPass(const SatellitePosition &position);
    void startPassAlert();
    void stopPassAlert();
    const SatellitePosition *positionOf(const QString &satellite) const;
    const SatellitePosition *selectedPosition() const;
    // Footprint rings are computed off the UI thread; true while that runs.
    bool footprintsPending() const { return m_footprintJobRunning; }

    // Home and device position.
    QCoro::Task<> getCurrentLocation();
    // Asking for the device position loads the platform's position plugin and
    // may wait on its service: the shell holds the first ask (hold before
    // initState) until its first frame is painted. Released also by dispose.
    void holdLocation();
    void releaseLocation();
    bool locationHeld() const { return m_locationHeld; }
    void startLocationUpdateTimer();
    QCoro::Task<> locationTick();
    QCoro::Task<> resolveElevation(double latitude, double longitude, double altitudeM);
    // The geolocation seam; the platform's source unless a test sets one.
    DeviceLocationSource &locationSource();
    void setLocationSource(std::shared_ptr<DeviceLocationSource> source) { m_locationSource = std::move(source); }
    // What new pages use instead of the platform's source (tests, the screens program); empty: the platform's.
    using LocationSourceFactory = std::function<std::shared_ptr<DeviceLocationSource>()>;
    static void setDefaultLocationSourceFactory(LocationSourceFactory factory);
    // Ellipsoidal (WGS 84) distance in whole metres.
    static double geodesicDistanceMetres(const LatLng &a, const LatLng &b);

    // The APRS session (grid_locator_state_aprs.cpp).
    static constexpr qint64 aprsRedrawMs = 1000;
    static constexpr qint64 aprsHistoricalMs = 60000;
    static constexpr qint64 aprsPulseMs = 50;
    static constexpr qint64 aprsMaxAgeSeconds = 3600;
    static inline const QString aprsNoCallText = QStringLiteral("Set your APRS callsign in Settings to enable APRS.");
    static inline const QString aprsCallClearedText = QStringLiteral("APRS callsign cleared — APRS layer disabled.");
    QCoro::Task<> toggleAprs();
    QCoro::Task<> shutdownAprs(bool clearStations = true);
    QCoro::Task<> pauseAprsForNavigation();
    QCoro::Task<> resumeAprsAfterNavigation();
    QCoro::Task<> onAprsCallsignChangedTask();
    void onAprsCallsignChanged();
    void applyStoredSsidFilter();
    QCoro::Task<> setAprsSsidFilter(AprsSsidFilter filter);
    void attachAprsMessaging(AprsIsSource *client, const QString &callsign);
    void detachAprsMessaging();
    void onAprsStation(const AprsStation &station);
    void onAprsAuxiliary(const AprsAuxiliary &record);
    void onAprsError(const QString &text);
    void onAprsMessage(const AprsMessage &message);
    QCoro::Task<> seedFromHistorical(QString callsign);
    void startAprsHistoricalRefreshTimer();
    void scheduleHeardByLookups(const QStringList &callsigns, const QDateTime &heardAt);
    void startAprsRedrawTimer();
    void stopAprsRedrawTimer();
    void startAprsPulseTimer();
    void stopAprsPulseTimer();
    void aprsRedrawTick();
    static AprsStation heardByStationFor(const HeardByEntry &entry);
    bool isOwnAprsStation(const QString &callsign) const;
    QList<AprsStation> filteredAprsStations() const;
    void selectAprsStation(const AprsStation &station);
    void selectHeardByEntry(const HeardByEntry &entry);
    bool isInSelectedRfHeardBy(const HeardByEntry &entry) const;
    const AprsStation *findAprsStation(const QString &callsign) const;
    const HeardByEntry *findHeardBy(const QString &callsign) const;
    // The station of the open card, when its call sign is still held.
    std::optional<AprsStation> selectedStation() const;
    AprsIsSource *aprsClient() const { return aprsSource.data(); }
    // Runs an APRS step without waiting; what escapes it goes to diagnostics.
    static void runAprsDetached(QCoro::Task<> task);
    AprsMessenger *messenger() const { return aprsMessenger.data(); }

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

    // The Maidenhead grid and the grid entry.
    static constexpr qint64 gridInputSettleMs = 200;
    static constexpr double gridInputZoomWithoutDevice = 8.0;
    void generateGridLines();
    void toggleGrid();
    void handleGridInput(const QString &text);
    // Where the grid entry moves the camera: the pin at max(zoom, 8) without a
    // usable device position, else the midpoint of device and pin (the short
    // way round in longitude) at a zoom that shows both.
    static std::pair<LatLng, double> gridInputCamera(const LatLng &pin, const std::optional<LatLng> &device, double zoom);
    static double zoomForSpan(double distanceKm);

    // The button column.
    static constexpr double minButtonZoom = 0.5;
    static constexpr double maxButtonZoom = 15.0;
    static constexpr double goToZoom = 10.0;
    // One zoom step in or out; false when refused (map not ready, beyond the limits).
    bool zoomStep(int direction);
    void goTo(const LatLng &position);
    void centerToNorth();
    bool hasPrePinView() const { return zoomBeforePin.has_value() && centerBeforePin.has_value(); }

    // Grid hunting.
    void setupQsoSaveListener();
    QCoro::Task<> refreshWorkedGridsFromFile();
    void fitToWorkedGrids();
    void selectWorkedGrid(const QString &square, const LatLng &centre);
    void clearWorkedGridSelection();
    QCoro::Task<> onZaroZeroduzSettingsChangedAsync();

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
    std::optional<ElevationResult> deviceElevation;
    std::optional<LatLng> lastElevationQueryPoint;
    ClockTimer locationTimer{this};
    bool locationRequestInFlight = false;
    int locationFailures = 0;
    int locationSkipTicks = 0;

    bool isTracking = false;
    QStringList enabledSatellites;
    // Name → latest position, in the order of the fetch (the catalogue order).
    QList<std::pair<QString, SatellitePosition>> satellitePositions;
    std::optional<QString> selectedSatelliteName;
    ClockTimer positionTimer{this};
    bool isFetchingPositions = false;
    int positionFailures = 0;
    bool noSatellitesWarned = false;
    bool showGroundTrack = false;
    std::optional<GroundTrack> groundTrack;
    ClockTimer groundTrackTimer{this};
    std::optional<qint64> groundTrackFetchedAtMs;
    QHash<QString, QList<MapPolygon>> footprints;
    double slantRangeKm = 0.0;
    double elevationDeg = 0.0;
    double bearingDeg = 0.0;
    QList<MapPolyline> directionArrow;
    double lastStableElevation = 0.0;
    QList<double> elevationHistory;
    bool passAlertActive = false;
    bool passAlertBlinkOn = false;
    ClockTimer passAlertTimer{this};
    bool initialZoomPending = false;
    bool initialZoomDone = false;
    ISSTrajectoryPredictor predictor;

    bool trackingBeforePause = false;
    bool groundTrackBeforePause = false;
    bool pausedByTab = false;
    bool pausedByRoute = false;
    bool aprsPausedByTab = false;
    bool aprsPausedByRoute = false;

    std::optional<LatLng> pinLocation;
    std::optional<double> zoomBeforePin;
    std::optional<LatLng> centerBeforePin;
    QList<MapPolyline> distanceLinePolylines;
    double distanceToPinKm = 0.0;
    bool showGrid = false;
    QList<MapPolyline> gridLinePolylines;
    QList<maidenhead_grid::GridLabel> gridLabels;
    QList<MapMarker> gridLabelMarkers;
    std::optional<double> zoomBeforeGridFit;
    std::optional<LatLng> centerBeforeGridFit;

    ZaroZeroduzManager *zaroZeroduzManager = &ZaroZeroduzManager::instance();
    std::optional<QString> selectedWorkedGrid;
    std::optional<LatLng> selectedWorkedGridCenter;
    QStringList selectedWorkedGridCallsigns;

    bool isSharingMap = false;

    bool aprsOn = false;
    bool aprsBusy = false;
    QPointer<AprsIsSource> aprsSource;
    QList<QMetaObject::Connection> aprsStreamSubs; // stations, errors, auxiliary
    QList<QMetaObject::Connection> aprsMessageSubs; // messages, verification
    QPointer<AprsMessenger> aprsMessenger;
    std::optional<QString> aprsCallsignInUse;
    QString aprsPasscodeInUse;
    // Insertion order is kept: the layers draw in it.
    QList<AprsStation> aprsStations;
    QList<HeardByEntry> heardBy;
    QSet<QString> heardByPending;
    AprsSsidFilter aprsSsidFilter = AprsSsidFilter::all;
    // Selections by call sign: the card follows the live record.
    std::optional<QString> selectedAprsStation;
    std::optional<QString> selectedHeardByCall;
    ClockTimer aprsRedrawTimer{this};
    ClockTimer aprsHistoricalTimer{this};
    ClockTimer aprsPulseTimer{this};
    double aprsPulse = 1.0;
    bool aprsPulseRising = false;

Q_SIGNALS:
    // A state update: the page redraws from the fields.
    void changed();
    void snackRequested(const QString &message);
    // One position refresh has ended, with or without positions.
    void positionsRefreshed();
    // The tower button's pulse moved: a repaint, no rebuild.
    void aprsPulseChanged();
    // A new APRS message: the page shows its bar with the action that opens the messages.
    void aprsMessageArrived(const QString &from);
    void aprsMessagesRequested();
    // A warning bar (the APRS texts).
    void warningRequested(const QString &message);

private:
    void onSatelliteSettingsChanged();
    void onLocationSettingsChanged();
    void onZaroZeroduzSettingsChanged();
    AprsIsSource *makeAprsClient();
    QCoro::Task<> releaseAprsClient();
    // Opens a new client for the call sign; true once it is connected and still
    // the page's own. A failure shuts the layer down; a client overtaken
    // meanwhile is let go. False also when the state went away.
    QCoro::Task<bool> connectAprsClient(QString call);
    void disposeAprs();

    struct FootprintRing {
        LatLng centre;
        double altitudeKm = 0.0;
        QList<LatLng> ring;
    };
    void startFootprintJob();
    // updateFootprint, telling whether the satellite has a footprint shown.
    bool footprintUpdated(const QString &name, const SatellitePosition &position);
    // Puts the satellite's footprint polygon from ring into footprints.
    void showFootprint(const QString &name, const QList<LatLng> &ring);
    void applySelectionCheck(const QStringList &names);
    // Runs fn after the next frame if the page is still there.
    void afterFrame(std::function<void()> fn);

    bool m_mounted = false;
    std::unique_ptr<MapOptionsCache> m_optionsCache;
    std::shared_ptr<DeviceLocationSource> m_locationSource;
    bool m_locationHeld = false;
    Completer<bool> m_locationRelease;
    QHash<QString, FootprintRing> m_footprintRings;
    QHash<QString, FootprintRing> m_footprintWanted;
    bool m_footprintJobRunning = false;
    quint64 m_footprintEpoch = 0;
    QList<QMetaObject::Connection> m_listeners;
};
