#pragma once

#include "grid_locator/grid_locator_page_layers.h"
#include "utils/rebuild_all_descendants.h"

#include <QTimer>
#include <QWidget>

class AprsSsidFilterChips;
class AprsTapPopup;
class GridLocatorPageState;
class QVBoxLayout;
class QFrame;
class QLabel;
class QVariantAnimation;
class QToolButton;
class QStackedLayout;
class SlippyMapView;

// The map tab: "Loading map…" while the page starts, then the slippy map with
// the theme's tiles and credit. Its state object lives as long as the page.
class GridLocatorPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    // When the device position is first asked for: at once, or once the shell
    // calls releaseDeviceLocation() after its first frame.
    enum class FirstLocation { atOnce, whenReleased };
    // tileCacheDir empty: the application's tile cache.
    explicit GridLocatorPage(bool isActive = true, QWidget *parent = nullptr, const QString &tileCacheDir = {},
                             FirstLocation firstLocation = FirstLocation::atOnce);
    void releaseDeviceLocation();
    // Called by the shell once its first frame is painted: a page built before
    // it adds the overlays it kept back (credit, info panel, buttons), then asks
    // for the device position.
    void afterFirstFrame();
    ~GridLocatorPage() override;

    // Whether the map tab is the selected tab; a change pauses or resumes the page.
    bool visibleFlag() const { return m_isActive; }
    void setVisibleFlag(bool isActive);

    GridLocatorPageState *state() const { return m_state; }
    SlippyMapView *mapView() const { return m_map; }
    // The map with its credit and info panel: what a map picture shows.
    QWidget *mapBoundary() const { return m_boundary; }

    // The grid-entry button: the dialog, whose text goes to the state.
    void showGridInputDialog();
    // The share button: one picture of the map at a time.
    void shareMap();
    QToolButton *aprsTowerButton() const { return m_aprsTower; }
    QToolButton *aprsBulletinsButton() const { return m_aprsBulletins; }
    QToolButton *aprsMessagesButton() const { return m_aprsMessages; }
    QLabel *aprsUnreadBadge() const { return m_aprsBadge; }
    AprsSsidFilterChips *aprsFilterChips() const { return m_aprsChips; }
    AprsTapPopup *aprsPopup() const { return m_aprsPopup; }
    void rebuild() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The overlays over the map: the credit line, the info panel and the
    // button column with its APRS controls. Only the map shows them, never the
    // loading view, so a page built ahead of the first frame adds them after it.
    void buildOverlays();
    void placeAttribution();
    void buildInfoPanel();
    void refreshInfoPanel(bool dark);
    // The panel, the buttons and the credit over the map.
    void refreshOverlays(bool dark);
    void buildControlButtons();
    void refreshControlButtons();
    // The satellite button's busy look: disabled, with its spinner.
    void showBusy(bool busy);
    void placeOverlays();
    void applyAlertOpacity(double opacity);
    // The APRS session's buttons, filter chips and station card (grid_locator_page_aprs.cpp).
    void buildAprsControls(QVBoxLayout *column);
    void connectAprs();
    void refreshAprsControls();
    void refreshAprsPulse();
    void refreshAprsOverlay();
    void placeAprsOverlay();
    void openAprsMessages();
    void openAprsBulletins();

    bool m_isActive;
    GridLocatorPageState *m_state;
    QTimer m_refreshSoon;
    Qt::Alignment m_satLineAlignment;
    bool m_overlaysWaiting = false;
    static constexpr int busyDelayMs = 250;
    QTimer m_busyDelay;
    bool m_busyShown = false;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QLabel *m_loadingText;
    QWidget *m_mapHost;
    QWidget *m_boundary;
    SlippyMapView *m_map;
    QLabel *m_attribution = nullptr;
    QFrame *m_panel = nullptr;
    QLabel *m_panelTitle = nullptr;
    QLabel *m_panelCentre = nullptr;
    QLabel *m_panelZoom = nullptr;
    QLabel *m_panelCells[4] = {};
    QLabel *m_panelWorked = nullptr;
    QFrame *m_clickedBox = nullptr;
    QLabel *m_clickedTitle = nullptr;
    QLabel *m_clickedCalls = nullptr;
    QLabel *m_clickedCells[3] = {};
    QLabel *m_panelPin = nullptr;
    QLabel *m_panelPinDistance = nullptr;
    QLabel *m_panelSatellite = nullptr;
    QLabel *m_panelElevation = nullptr;
    QLabel *m_panelBearing = nullptr;
    QLabel *m_panelAlert = nullptr;
    QVariantAnimation *m_alertFade = nullptr;
    double m_alertOpacity = 1.0;
    double m_alertTarget = 1.0;
    QWidget *m_satLine = nullptr;
    QWidget *m_buttons = nullptr;
    QToolButton *m_toggleIss = nullptr;
    QToolButton *m_toggleGroundTrack = nullptr;
    QLabel *m_fetchSpinner = nullptr;
    QToolButton *m_toggleGrid = nullptr;
    QToolButton *m_enterGrid = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_centerNorth = nullptr;
    QToolButton *m_goToQth = nullptr;
    QToolButton *m_goToCurrent = nullptr;
    QToolButton *m_shareMap = nullptr;
    grid_locator_layers::MapSpriteCache m_sprites;
    QToolButton *m_aprsTower = nullptr;
    QToolButton *m_aprsBulletins = nullptr;
    QToolButton *m_aprsMessages = nullptr;
    QLabel *m_aprsBadge = nullptr;
    QWidget *m_aprsBottom = nullptr;
    AprsSsidFilterChips *m_aprsChips = nullptr;
    AprsTapPopup *m_aprsPopup = nullptr;
};
