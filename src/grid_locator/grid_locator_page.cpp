#include "grid_locator/grid_locator_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/grid_locator_page_layers.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_info_panel.h"
#include "platform/async_util.h"
#include "widgets/material_icons.h"
#include "widgets/app_snackbar.h"
#include "widgets/map_attribution.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace grid_locator_page_detail {

QString rgba(QColor c, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(std::lround(opacity * 255)));
}

// A small round button with a white icon of 20 px.
QToolButton *roundButton(const QString &tag, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(tag);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void paintButton(QToolButton *b, char16_t glyph, QColor colour, double opacity)
{
    b->setIcon(material_icons::icon(glyph, Qt::white, 20));
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }"
                                    "QToolButton:disabled { background: %2; }")
                         .arg(rgba(colour, opacity), rgba(colour, opacity * 0.6)));
}

QLabel *panelLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return l;
}

} // namespace grid_locator_page_detail

using namespace grid_locator_page_detail;

GridLocatorPage::GridLocatorPage(bool isActive, QWidget *parent, const QString &tileCacheDir)
    : QWidget(parent), m_isActive(isActive), m_state(new GridLocatorPageState(this))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    auto *spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(QStringLiteral("Loading map…"), m_loading);
    m_loadingText->setObjectName(QStringLiteral("mapLoadingText"));
    loadingColumn->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(m_loading);

    m_mapHost = new QWidget(this);
    auto *mapLayout = new QVBoxLayout(m_mapHost);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    m_map = new SlippyMapView(m_state->mapController, m_mapHost, tileCacheDir);
    mapLayout->addWidget(m_map);
    m_attribution = map_attribution::mapAttributionLayer(GlobalData::darkModeEnabled, m_mapHost);
    buildInfoPanel();
    buildControlButtons();
    m_stack->addWidget(m_mapHost);

    connect(m_state, &GridLocatorPageState::changed, this, &GridLocatorPage::refresh);
    connect(m_state, &GridLocatorPageState::snackRequested, this, [this](const QString &text) { AppSnackBar::autoTone(this, text); });
    connectAprs();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_state, &GridLocatorPageState::onAppLifecycleChanged);
    // The page sits on the root view's route: pages and popups pushed over it pause it.
    map_route_observer::routeObserver().subscribe(m_state, MapRouteObserver::rootRoute());
    m_state->initState();
    refresh();
}

GridLocatorPage::~GridLocatorPage()
{
    m_state->dispose();
}

void GridLocatorPage::setVisibleFlag(bool isActive)
{
    const bool was = m_isActive;
    m_isActive = isActive;
    m_state->didUpdateActive(was, isActive);
}

void GridLocatorPage::rebuild()
{
    refresh();
}

void GridLocatorPage::refresh()
{
    const bool dark = GlobalData::darkModeEnabled;
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    if (m_state->isLoading) {
        m_loadingText->setStyleSheet(dark ? QStringLiteral("color: white;") : QString());
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_map->setOptions(m_state->mapOptionsFor(dark));
    m_map->setTileLayer(GridLocatorPageState::tileLayerOptions(dark));
    grid_locator_layers::MapLayers layers = grid_locator_layers::buildMapLayers(*m_state, &m_sprites);
    m_map->setLayerStack(std::move(layers.stack), grid_locator_layers::cachedLayers(layers));
    m_map->setPolylines({});
    m_map->setMarkers(std::move(layers.markers));
    // Footprints that moved a pixel are drawn again off the UI thread.
    QPointer<GridLocatorPage> self(this);
    m_sprites.renderPending([self] {
        if (self && !self->m_state->isLoading)
            self->refresh();
    });
    refreshInfoPanel(dark);
    refreshControlButtons();
    refreshAprsOverlay();
    map_attribution::applyTheme(m_attribution, dark);
    m_stack->setCurrentWidget(m_mapHost);
    placeAttribution();
}

void GridLocatorPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAttribution();
    if (!m_state->isLoading)
        refreshInfoPanel(GlobalData::darkModeEnabled);
}

void GridLocatorPage::buildInfoPanel()
{
    m_panel = new QFrame(m_mapHost);
    m_panel->setObjectName(QStringLiteral("mapInfoPanel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    m_panelTitle = panelLabel(QStringLiteral("panelTitle"), m_panel);
    column->addWidget(m_panelTitle);
    auto *centreRow = new QHBoxLayout;
    m_panelCentre = panelLabel(QStringLiteral("panelCentre"), m_panel);
    m_panelZoom = panelLabel(QStringLiteral("panelZoom"), m_panel);
    centreRow->addWidget(m_panelCentre, 1);
    centreRow->addWidget(m_panelZoom, 0, Qt::AlignTrailing);
    column->addLayout(centreRow);
    auto *cells = new QGridLayout;
    cells->setHorizontalSpacing(6);
    const char *cellNames[] = {"cellQth", "cellDistance", "cellYou", "cellHeight"};
    for (int i = 0; i < 4; ++i) {
        m_panelCells[i] = panelLabel(QString::fromLatin1(cellNames[i]), m_panel);
        m_panelCells[i]->setMinimumWidth(10);
        m_panelCells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cells->addWidget(m_panelCells[i], 0, i);
        cells->setColumnStretch(i, 1);
    }
    column->addLayout(cells);
    m_panelPin = panelLabel(QStringLiteral("panelPin"), m_panel);
    m_panelPinDistance = panelLabel(QStringLiteral("panelPinDistance"), m_panel);
    column->addWidget(m_panelPin);
    column->addWidget(m_panelPinDistance);
    // The satellite line is one fixed English sentence: it reads left to right,
    // and sits on the page's leading side like the other lines.
    auto *satLine = new QWidget(m_panel);
    satLine->setLayoutDirection(Qt::LeftToRight);
    auto *satRow = new QHBoxLayout(satLine);
    satRow->setContentsMargins(0, 0, 0, 0);
    satRow->setSpacing(0);
    m_panelSatellite = panelLabel(QStringLiteral("panelSatellite"), satLine);
    m_panelElevation = panelLabel(QStringLiteral("panelElevation"), satLine);
    m_panelBearing = panelLabel(QStringLiteral("panelBearing"), satLine);
    satRow->addWidget(m_panelSatellite);
    satRow->addWidget(m_panelElevation);
    satRow->addWidget(m_panelBearing);
    column->addWidget(satLine, 0, Qt::AlignAbsolute | Qt::AlignLeft);
    m_satLine = satLine;
    m_panelAlert = panelLabel(QStringLiteral("panelAlert"), m_panel);
    m_panelAlert->setAlignment(Qt::AlignCenter);
    m_panelAlert->setWordWrap(true);
    // The banner fades between full and 0.3 opacity in 200 ms with each blink.
    m_alertFade = new QVariantAnimation(m_panelAlert);
    m_alertFade->setDuration(200);
    connect(m_alertFade, &QVariantAnimation::valueChanged, m_panelAlert, [this](const QVariant &v) { applyAlertOpacity(v.toDouble()); });
    applyAlertOpacity(1.0);
    column->addWidget(m_panelAlert);
}

void GridLocatorPage::refreshInfoPanel(bool dark)
{
    const InfoPanelTexts t = map_info_panel::texts(*m_state);
    const QString ink = dark ? QStringLiteral("#ECEFF1") : QStringLiteral("#212121");
    m_panel->setStyleSheet(QStringLiteral("QFrame#mapInfoPanel { background: %1; border-radius: 8px; }"
                                          "QFrame#mapInfoPanel QLabel { color: %2; font-size: 11px; }"
                                          "QFrame#mapInfoPanel QLabel#panelTitle { font-weight: bold; font-size: 12px; }"
                                          "QFrame#mapInfoPanel QLabel#panelElevation { background: %3; border-radius: 3px; padding: 0 3px; }"
                                          "QFrame#mapInfoPanel QLabel#panelAlert { font-weight: bold;"
                                          " font-size: 11pt; border-radius: 6px; padding: 4px; }")
                               .arg(dark ? QStringLiteral("rgba(17,24,39,215)") : QStringLiteral("rgba(255,255,255,215)"), ink,
                                    dark ? QStringLiteral("rgba(255,255,255,40)") : QStringLiteral("rgba(0,0,0,22)")));
    // Labels align by their text's own direction, so English lines would sit
    // on the left of a right-to-left page: pin them to the page's leading side.
    const Qt::Alignment leading =
        Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    for (QLabel *l : {m_panelTitle, m_panelCentre, m_panelCells[0], m_panelCells[1], m_panelCells[2], m_panelCells[3],
                      m_panelPin, m_panelPinDistance})
        l->setAlignment(leading | Qt::AlignVCenter);
    m_panel->layout()->setAlignment(m_satLine, leading);
    m_panelTitle->setText(t.title);
    m_panelCentre->setText(t.centre);
    m_panelZoom->setText(t.zoom);
    const QString cellTexts[] = {t.qth, t.distance, t.you, t.height};
    for (int i = 0; i < 4; ++i) {
        m_panelCells[i]->setToolTip(cellTexts[i]);
        // One line each, cut with an ellipsis to the cell's width.
        m_panelCells[i]->setText(m_panelCells[i]->fontMetrics().elidedText(cellTexts[i], Qt::ElideRight,
                                                                           std::max(10, m_panelCells[i]->width())));
        m_panelCells[i]->setProperty("fullText", cellTexts[i]);
    }
    m_panelPin->setVisible(t.pin.has_value());
    m_panelPin->setText(t.pin.value_or(QString()));
    m_panelPinDistance->setVisible(t.pinDistance.has_value());
    m_panelPinDistance->setText(t.pinDistance.value_or(QString()));
    m_satLine->setVisible(t.satelliteLead.has_value());
    m_panelSatellite->setVisible(t.satelliteLead.has_value());
    m_panelSatellite->setText(t.satelliteLead.value_or(QString()));
    m_panelElevation->setVisible(t.satelliteElevation.has_value());
    m_panelElevation->setText(t.satelliteElevation.value_or(QString()));
    m_panelBearing->setVisible(t.satelliteBearing.has_value());
    m_panelBearing->setText(t.satelliteBearing.value_or(QString()));
    m_panelAlert->setVisible(t.alert.has_value());
    m_panelAlert->setText(t.alert.value_or(QString()));
    if (!t.alert) {
        m_alertTarget = -1.0;
        m_alertFade->stop();
        applyAlertOpacity(1.0);
    } else if (std::abs(m_alertTarget - t.alertOpacity) > 1e-6) {
        m_alertTarget = t.alertOpacity;
        m_alertFade->stop();
        m_alertFade->setStartValue(m_alertOpacity);
        m_alertFade->setEndValue(t.alertOpacity);
        m_alertFade->start();
    }
    placeOverlays();
}

void GridLocatorPage::applyAlertOpacity(double opacity)
{
    m_alertOpacity = opacity;
    const int a = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    m_panelAlert->setStyleSheet(QStringLiteral("QLabel { background: rgba(46,125,50,%1); color: rgba(255,255,255,%1); }").arg(a));
}

void GridLocatorPage::buildControlButtons()
{
    m_buttons = new QWidget(m_mapHost);
    m_buttons->setObjectName(QStringLiteral("mapControlButtons"));
    auto *column = new QVBoxLayout(m_buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_toggleIss = roundButton(QStringLiteral("toggle_iss"), m_buttons);
    m_toggleGroundTrack = roundButton(QStringLiteral("toggle_ground_track"), m_buttons);
    column->addWidget(m_toggleIss);
    column->addWidget(m_toggleGroundTrack);
    buildAprsControls(column);
    // A small green spinner at the icon's corner while a refresh runs.
    m_fetchSpinner = new QLabel(m_toggleIss);
    m_fetchSpinner->setObjectName(QStringLiteral("toggle_iss_spinner"));
    m_fetchSpinner->setFixedSize(8, 8);
    m_fetchSpinner->setStyleSheet(QStringLiteral("background: #43A047; border-radius: 4px;"));
    m_fetchSpinner->move(26, 6);
    QPointer<GridLocatorPageState> state(m_state);
    connect(m_toggleIss, &QToolButton::clicked, this, [state] {
        if (state)
            async_util::detach([state]() -> QCoro::Task<> {
                if (state)
                    co_await state->toggleISS();
            }, [](const QString &) {});
    });
    connect(m_toggleGroundTrack, &QToolButton::clicked, this, [state] {
        if (state)
            state->toggleGroundTrack();
    });
}

void GridLocatorPage::refreshControlButtons()
{
    const QColor grey(0x9E, 0x9E, 0x9E);
    // Filled and outlined satellites share one glyph in the icon font; the colour tells them apart.
    paintButton(m_toggleIss, material_icons::satellite, m_state->isTracking ? QColor(0x67, 0x3A, 0xB7) : grey,
                m_state->isTracking ? 0.8 : 0.5);
    m_toggleIss->setEnabled(!m_state->isFetchingPositions);
    m_fetchSpinner->setVisible(m_state->isTracking && m_state->isFetchingPositions);
    m_toggleGroundTrack->setVisible(m_state->isTracking && m_state->selectedSatelliteName.has_value());
    paintButton(m_toggleGroundTrack, material_icons::timeline, m_state->showGroundTrack ? QColor(0x00, 0xBC, 0xD4) : grey,
                m_state->showGroundTrack ? 0.7 : 0.5);
    refreshAprsControls();
    placeOverlays();
}

void GridLocatorPage::placeOverlays()
{
    m_panel->setFixedWidth(std::max(0, m_mapHost->width() - 10));
    m_panel->adjustSize();
    m_panel->move(5, 5);
    m_panel->raise();
    m_buttons->adjustSize();
    // The column keeps the physical right corner in both directions.
    m_buttons->move(m_mapHost->width() - 10 - m_buttons->width(), m_mapHost->height() - 20 - m_buttons->height());
    m_buttons->raise();
    placeAprsOverlay();
}

void GridLocatorPage::placeAttribution()
{
    m_attribution->adjustSize();
    m_attribution->move(0, m_mapHost->height() - m_attribution->height());
    m_attribution->raise();
}

#include "moc_grid_locator_page.cpp"
