#include "grid_locator/grid_locator_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/grid_locator_state.h"
#include "widgets/app_snackbar.h"
#include "widgets/map_attribution.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace grid_locator_page_detail {

// A round badge with a short white label, as the home and "You" markers are drawn.
MapMarker badgeMarker(const LatLng &at, QRgb fill, const QString &label)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(25, 35);
    m.paint = [fill, label](QPainter &p, const QRectF &box) {
        const QRectF circle(box.center().x() - 10, box.center().y() - 10, 20, 20);
        QColor f = QColor::fromRgba(fill);
        f.setAlphaF(0.7f);
        QColor border(Qt::white);
        border.setAlphaF(0.5f);
        p.setPen(QPen(border, 2));
        p.setBrush(f);
        p.drawEllipse(circle);
        QFont font = p.font();
        font.setBold(true);
        font.setPointSizeF(6);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, label);
    };
    return m;
}

MapMarker pinMarker(const LatLng &at)
{
    MapMarker m;
    m.point = at;
    m.size = QSizeF(20, 20);
    m.paint = [](QPainter &p, const QRectF &box) {
        QColor f(0xFF, 0x98, 0x00);
        f.setAlphaF(0.7f);
        QColor border(Qt::white);
        border.setAlphaF(0.5f);
        p.setPen(QPen(border, 1));
        p.setBrush(f);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(box.center().x() - 3, box.center().y() - 3, 6, 6));
    };
    return m;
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
    m_stack->addWidget(m_mapHost);

    connect(m_state, &GridLocatorPageState::changed, this, &GridLocatorPage::refresh);
    connect(m_state, &GridLocatorPageState::snackRequested, this, [this](const QString &text) { AppSnackBar::autoTone(this, text); });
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
    m_map->setPolylines(m_state->distanceLinePolylines);
    // Later markers lie on top: home, pin, then the device.
    QList<MapMarker> markers;
    if (m_state->savedQth)
        markers.append(badgeMarker(*m_state->savedQth, 0xFFF44336, QStringLiteral("QTH")));
    if (m_state->pinLocation)
        markers.append(pinMarker(*m_state->pinLocation));
    if (const auto you = grid_locator_page::trackingObserver(m_state->deviceLocation, std::nullopt))
        markers.append(badgeMarker(*you, 0xFF3665F4, QStringLiteral("You")));
    m_map->setMarkers(markers);
    map_attribution::applyTheme(m_attribution, dark);
    m_stack->setCurrentWidget(m_mapHost);
    placeAttribution();
}

void GridLocatorPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAttribution();
}

void GridLocatorPage::placeAttribution()
{
    m_attribution->adjustSize();
    m_attribution->move(0, m_mapHost->height() - m_attribution->height());
    m_attribution->raise();
}

#include "moc_grid_locator_page.cpp"
