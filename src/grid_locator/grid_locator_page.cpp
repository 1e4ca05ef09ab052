/*
 * The live map page. A stacked layout shows a loading spinner while the page state is loading,
 * then a host holding the capture boundary (slippy map, attribution, info panel) with a column of
 * round control buttons outside it. GridLocatorPageState holds the data and the actions; its
 * changed signal starts a zero-interval single-shot timer, so changes made together give one
 * refresh. refresh hands the map its options, tiles, layer stack and markers. It holds back while
 * footprints are pending or sprites are still rendering, and it holds back the overlays while the
 * map's layer pictures run, until layerPicturesDrawn.
 */
#include "grid_locator/grid_locator_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/grid_input_dialog.h"
#include "grid_locator/grid_locator_page_layers.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_info_panel.h"
#include "platform/async_util.h"
#include "utils/font_constants.h"
#include "widgets/material_icons.h"
#include "widgets/app_snackbar.h"
#include "widgets/focus_ring.h"
#include "widgets/map_attribution.h"
#include "widgets/leading_edge.h"
#include "widgets/map_export.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace grid_locator_page_detail {

QString rgba(QColor c, double opacity)
{
    // The alpha is the opacity on a 0 to 255 scale, rounded: 0.5 gives lround(127.5) = 128.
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

void setStyleSheetIfChanged(QWidget *w, const QString &styleSheet)
{
    // A new style sheet re-polishes the widget and its children: only a real change pays for that.
    if (w->styleSheet() != styleSheet)
        w->setStyleSheet(styleSheet);
}

void setToolTipIfChanged(QWidget *w, const QString &tip)
{
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

void raiseIfCovered(QWidget *w)
{
    // Raising repaints the widget: only one that a later sibling lies over is raised.
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return;
    const QObjectList &siblings = parent->children();
    // Children after w in the list are stacked above it; only a visible, non-window widget among
    // them that overlaps w's geometry makes w rise.
    for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
        const auto *other = qobject_cast<const QWidget *>(siblings[i]);
        if (other && !other->isWindow() && other->isVisibleTo(parent) && other->geometry().intersects(w->geometry())) {
            w->raise();
            return;
        }
    }
}

void paintButton(QToolButton *b, char16_t glyph, QColor colour, double opacity)
{
    // A new icon repaints the button (and the map under it): only a real change sets one.
    const QVariant glyphKey = int(glyph);
    // The drawn glyph is kept in the dynamic property paintedGlyph; clearing that property makes
    // the next call set the icon again.
    if (b->property("paintedGlyph") != glyphKey) {
        b->setIcon(material_icons::icon(glyph, Qt::white, 20));
        b->setProperty("paintedGlyph", glyphKey);
    }
    setStyleSheetIfChanged(b, QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }"
                                             "QToolButton:disabled { background: %2; }")
                                  .arg(rgba(colour, opacity), rgba(colour, opacity * 0.6)));
}

// A white ring with a gap, 16 x 16, in place of the share icon while a picture is made.
QIcon spinnerIcon()
{
    // 32 device pixels at ratio 2 are 16 logical pixels; the painter draws in logical units.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are sixteenths of a degree: the arc starts at 90 degrees (the top) and runs
    // 270 degrees counter-clockwise, which leaves a quarter gap.
    p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, 270 * 16);
    return QIcon(pixmap);
}

// The pixels of a box whose corners a style sheet rounds by radius.
QRegion roundedRegion(const QRect &box, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(box), radius, radius);
    // The region follows the polygon of the rounded rectangle, so its corners are stepped rather
    // than smooth.
    return QRegion(path.toFillPolygon().toPolygon());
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

GridLocatorPage::GridLocatorPage(bool isActive, QWidget *parent, const QString &tileCacheDir, FirstLocation firstLocation)
    : QWidget(parent), m_isActive(isActive), m_state(new GridLocatorPageState(this))
{
    // Held, the state keeps back the device location until releaseDeviceLocation, which
    // afterFirstFrame calls.
    if (firstLocation == FirstLocation::whenReleased)
        m_state->holdLocation();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    // The platform's size in the application's own faces: the platform's
    // default family often names no installed face, and looking for its
    // stand-ins costs the first frame a sort of every installed font.
    QFont loadingFont = font();
    loadingFont.setFamilies(FontConstants::tarn_GlobalFontStyle().font().families());
    auto *spinner = new QProgressBar(m_loading);
    // A 0 to 0 range makes the bar an endless busy bar.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setFont(loadingFont);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(QStringLiteral("Loading map…"), m_loading);
    m_loadingText->setObjectName(QStringLiteral("mapLoadingText"));
    m_loadingText->setFont(loadingFont);
    loadingColumn->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(m_loading);

    m_mapHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(m_mapHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The map, its credit and the info panel sit in one boundary that a map
    // picture captures; the buttons stay outside it.
    m_boundary = new QWidget(m_mapHost);
    m_boundary->setObjectName(QStringLiteral("mapBoundary"));
    hostLayout->addWidget(m_boundary);
    auto *mapLayout = new QVBoxLayout(m_boundary);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    m_map = new SlippyMapView(m_state->mapController, m_boundary, tileCacheDir);
    mapLayout->addWidget(m_map);
    // Overlays that refresh held back while layer pictures ran are applied here, unless the page
    // has gone back to loading.
    connect(m_map, &SlippyMapView::layerPicturesDrawn, this, [this] {
        if (m_overlaysWaiting && !m_state->isLoading)
            refreshOverlays(GlobalData::darkModeEnabled);
    });
    m_stack->addWidget(m_mapHost);
    // With atOnce the overlays exist from the start; otherwise afterFirstFrame builds them.
    if (firstLocation == FirstLocation::atOnce)
        buildOverlays();

    // Changes made together (a position tick makes several) show in one refresh.
    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(0);
    connect(&m_refreshSoon, &QTimer::timeout, this, &GridLocatorPage::refresh);
    // A changed signal restarts the pending zero-interval shot, so every change made before
    // control returns to the event loop lands in one refresh.
    connect(m_state, &GridLocatorPageState::changed, &m_refreshSoon, qOverload<>(&QTimer::start));
    connect(m_state, &GridLocatorPageState::snackRequested, this, [this](const QString &text) { AppSnackBar::autoTone(this, text); });
    connectAprs();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_state, &GridLocatorPageState::onAppLifecycleChanged);
    // The page sits on the root view's route: pages and popups pushed over it pause it.
    map_route_observer::routeObserver().subscribe(m_state, MapRouteObserver::rootRoute());
    // The state is set up before the first refresh, which runs directly so the first frame already
    // shows the spinner or the map.
    m_state->initState();
    refresh();
}

void GridLocatorPage::releaseDeviceLocation()
{
    m_state->releaseLocation();
}

void GridLocatorPage::afterFirstFrame()
{
    // m_panel marks that the overlays exist; a loading page is not refreshed here because it would
    // only show the spinner again.
    if (!m_panel) {
        buildOverlays();
        if (!m_state->isLoading)
            refresh();
    }
    // The location is released even when the overlays were already built in the constructor.
    releaseDeviceLocation();
}

void GridLocatorPage::buildOverlays()
{
    // Building happens once; later calls return here.
    if (m_panel)
        return;
    m_attribution = map_attribution::mapAttributionLayer(GlobalData::darkModeEnabled, m_boundary);
    buildInfoPanel();
    buildControlButtons();
}

GridLocatorPage::~GridLocatorPage()
{
    // The state is disposed while the page's child widgets still exist; they are deleted after
    // this body runs.
    m_state->dispose();
}

void GridLocatorPage::setVisibleFlag(bool isActive)
{
    const bool was = m_isActive;
    m_isActive = isActive;
    // The state gets both the old and new flag to act on the change itself.
    m_state->didUpdateActive(was, isActive);
}

void GridLocatorPage::rebuild()
{
    refresh();
}

void GridLocatorPage::refresh()
{
    // A queued refresh is stopped: this run already covers every change made so far.
    m_refreshSoon.stop();
    const bool dark = GlobalData::darkModeEnabled;
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    // While loading, only the spinner and its text colour are touched; the map and overlays wait.
    if (m_state->isLoading) {
        m_loadingText->setStyleSheet(dark ? QStringLiteral("color: white;") : QString());
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // refresh can run before afterFirstFrame (from a state change), so the overlays are built on
    // demand here.
    buildOverlays();
    m_map->setOptions(m_state->mapOptionsFor(dark));
    m_map->setTileLayer(GridLocatorPageState::tileLayerOptions(dark));
    // New footprint rings are on their way (they tell when in): the map waits
    // for them rather than show the old ones at the new places first.
    if (m_state->isTracking && m_state->footprintsPending())
        return;
    grid_locator_layers::MapLayers layers = grid_locator_layers::buildMapLayers(*m_state, &m_sprites);
    // Either sprites wait to be drawn or a drawing is under way; in both cases the map keeps its
    // old layers until the sprites are ready.
    if (m_sprites.hasPending() || m_sprites.rendering()) {
        // Footprints that moved a pixel are drawn again off the UI thread
        // first; the page then shows them with everything else that changed
        // in one refresh, so a tick repaints the map once.
        QPointer<GridLocatorPage> self(this);
        // The QPointer keeps a callback that arrives after the page is gone from touching it.
        m_sprites.renderPending([self] {
            if (self && !self->m_state->isLoading)
                self->refresh();
        });
        return;
    }
    m_map->setLayerStack(std::move(layers.stack), grid_locator_layers::cachedLayers(layers));
    // Polylines are set empty on every refresh.
    m_map->setPolylines({});
    m_map->setMarkers(std::move(layers.markers));
    m_stack->setCurrentWidget(m_mapHost);
    // The panel and buttons lie over the map: changed, they repaint it under
    // them. They change with the map's own new pictures, so the map repaints
    // once for both.
    m_overlaysWaiting = m_map->layerPicturesRunning();
    if (!m_overlaysWaiting)
        refreshOverlays(dark);
}

void GridLocatorPage::refreshOverlays(bool dark)
{
    // Cleared first, so a later layerPicturesDrawn does not apply the same overlays again.
    m_overlaysWaiting = false;
    refreshInfoPanel(dark);
    refreshControlButtons();
    refreshAprsOverlay();
    map_attribution::applyTheme(m_attribution, dark);
    placeAttribution();
}

void GridLocatorPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Before the overlays are built there is nothing to place.
    if (!m_panel)
        return;
    placeAttribution();
    // The panel is refreshed because its cells' cut texts depend on their width.
    if (!m_state->isLoading)
        refreshInfoPanel(GlobalData::darkModeEnabled);
}

void GridLocatorPage::buildInfoPanel()
{
    m_panel = new QFrame(m_boundary);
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
        // An ignored horizontal size policy with a 10 px minimum lets the four columns share the
        // row by stretch alone, however long the texts; refreshInfoPanel cuts the texts to fit.
        m_panelCells[i]->setMinimumWidth(10);
        m_panelCells[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cells->addWidget(m_panelCells[i], 0, i);
        cells->setColumnStretch(i, 1);
    }
    column->addLayout(cells);
    m_panelWorked = panelLabel(QStringLiteral("panelWorkedGrids"), m_panel);
    column->addWidget(m_panelWorked);
    // The picked worked square: a red-tinted box with a close icon.
    m_clickedBox = new QFrame(m_panel);
    m_clickedBox->setObjectName(QStringLiteral("clickedGridBox"));
    auto *clickedColumn = new QVBoxLayout(m_clickedBox);
    clickedColumn->setContentsMargins(6, 3, 6, 3);
    clickedColumn->setSpacing(1);
    auto *clickedHead = new QHBoxLayout;
    m_clickedTitle = panelLabel(QStringLiteral("clickedGridTitle"), m_clickedBox);
    clickedHead->addWidget(m_clickedTitle, 1);
    auto *close = new QToolButton(m_clickedBox);
    close->setObjectName(QStringLiteral("clickedGridClose"));
    close->setFixedSize(18, 18);
    close->setIconSize(QSize(14, 14));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    clickedHead->addWidget(close, 0, Qt::AlignTrailing);
    clickedColumn->addLayout(clickedHead);
    m_clickedCalls = panelLabel(QStringLiteral("clickedGridCallsigns"), m_clickedBox);
    m_clickedCalls->setWordWrap(true);
    clickedColumn->addWidget(m_clickedCalls);
    auto *clickedCells = new QHBoxLayout;
    const char *clickedNames[] = {"clickedGridBearing", "clickedGridFurthest", "clickedGridQsos"};
    for (int i = 0; i < 3; ++i) {
        m_clickedCells[i] = panelLabel(QString::fromLatin1(clickedNames[i]), m_clickedBox);
        clickedCells->addWidget(m_clickedCells[i], 1);
    }
    clickedColumn->addLayout(clickedCells);
    column->addWidget(m_clickedBox);
    // A click after the state is gone does nothing.
    QPointer<GridLocatorPageState> panelState(m_state);
    connect(close, &QToolButton::clicked, this, [panelState] {
        if (panelState)
            panelState->clearWorkedGridSelection();
    });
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
    // This first alignment is replaced by the leading one in refreshInfoPanel.
    column->addWidget(satLine, 0, Qt::AlignAbsolute | Qt::AlignLeft);
    m_satLine = satLine;
    m_panelAlert = panelLabel(QStringLiteral("panelAlert"), m_panel);
    m_panelAlert->setAlignment(Qt::AlignCenter);
    m_panelAlert->setWordWrap(true);
    // The banner fades between full and 0.3 opacity in 200 ms with each blink.
    m_alertFade = new QVariantAnimation(m_panelAlert);
    m_alertFade->setDuration(200);
    // The animation is a child of the alert label, so it goes with the panel.
    connect(m_alertFade, &QVariantAnimation::valueChanged, m_panelAlert, [this](const QVariant &v) { applyAlertOpacity(v.toDouble()); });
    applyAlertOpacity(1.0);
    column->addWidget(m_panelAlert);
}

void GridLocatorPage::refreshInfoPanel(bool dark)
{
    const InfoPanelTexts t = map_info_panel::texts(*m_state);
    const QString ink = dark ? QStringLiteral("#ECEFF1") : QStringLiteral("#212121");
    // Every text at the operator's font scale.
    setStyleSheetIfChanged(m_panel, QStringLiteral("QFrame#mapInfoPanel { background: %1; border-radius: 8px; }"
                                          "QFrame#mapInfoPanel QLabel { color: %2; font-size: %4px; }"
                                          "QFrame#mapInfoPanel QLabel#panelTitle { font-weight: bold; font-size: %5px; }"
                                          "QFrame#mapInfoPanel QLabel#panelElevation { background: %3; border-radius: 3px; padding: 0 3px; }"
                                          "QFrame#clickedGridBox { background: rgba(244,67,54,46); border-radius: 6px; }"
                                          "QFrame#mapInfoPanel QLabel#clickedGridTitle { font-weight: bold; }"
                                          "QFrame#mapInfoPanel QLabel#panelAlert { font-weight: bold;"
                                          " font-size: %6pt; border-radius: 6px; padding: 4px; }")
                               .arg(dark ? QStringLiteral("rgba(17,24,39,215)") : QStringLiteral("rgba(255,255,255,215)"), ink,
                                    dark ? QStringLiteral("rgba(255,255,255,40)") : QStringLiteral("rgba(0,0,0,22)"))
                               .arg(FontConstants::scaledPixels(11))
                               .arg(FontConstants::scaledPixels(12))
                               .arg(QString::number(11 * FontConstants::scale(), 'f', 2)));
    const Qt::Alignment leading = leading_edge::alignment(this);
    for (QLabel *l : {m_panelTitle, m_panelCentre, m_panelCells[0], m_panelCells[1], m_panelCells[2], m_panelCells[3],
                      m_panelWorked, m_clickedTitle, m_clickedCalls, m_panelPin, m_panelPinDistance})
        l->setAlignment(leading | Qt::AlignVCenter);
    // A new alignment on the layout item re-lays the panel, so it is set only when the direction
    // changed.
    if (m_satLineAlignment != leading) {
        m_panel->layout()->setAlignment(m_satLine, leading);
        m_satLineAlignment = leading;
    }
    m_panelTitle->setText(t.title);
    m_panelCentre->setText(t.centre);
    m_panelZoom->setText(t.zoom);
    const QString cellTexts[] = {t.qth, t.distance, t.you, t.height};
    for (int i = 0; i < 4; ++i) {
        if (m_panelCells[i]->toolTip() != cellTexts[i])
            m_panelCells[i]->setToolTip(cellTexts[i]);
        // One line each, cut with an ellipsis to the cell's width; cut again
        // only when the text, the width or the font changed.
        QLabel *cell = m_panelCells[i];
        // The cut is keyed on width and font, e.g. "120|" followed by the font key; the floor of
        // 10 matches the cells' minimum width.
        const int width = std::max(10, cell->width());
        const QString cutFor = QStringLiteral("%1|%2").arg(width).arg(cell->font().key());
        // Eliding costs text measuring, so it runs only when the full text, width or font differ
        // from the last cut.
        if (cell->property("fullText").toString() != cellTexts[i] || cell->property("cutFor").toString() != cutFor) {
            cell->setText(cell->fontMetrics().elidedText(cellTexts[i], Qt::ElideRight, width));
            cell->setProperty("fullText", cellTexts[i]);
            cell->setProperty("cutFor", cutFor);
        }
    }
    m_panelWorked->setVisible(t.workedGrids.has_value());
    m_panelWorked->setText(t.workedGrids.value_or(QString()));
    m_clickedBox->setVisible(t.clickedGrid.has_value());
    if (t.clickedGrid) {
        // The close button was made in buildInfoPanel under this name; its icon is recoloured only
        // when the ink colour changes.
        auto *close = m_clickedBox->findChild<QToolButton *>(QStringLiteral("clickedGridClose"));
        if (close->property("paintedInk") != ink) {
            close->setIcon(material_icons::icon(material_icons::close, QColor(ink), 14));
            close->setProperty("paintedInk", ink);
        }
        m_clickedTitle->setText(t.clickedGrid->title);
        m_clickedCalls->setVisible(t.clickedGrid->callsigns.has_value());
        m_clickedCalls->setText(t.clickedGrid->callsigns.value_or(QString()));
        const std::optional<QString> cells[] = {t.clickedGrid->bearing, t.clickedGrid->furthest, t.clickedGrid->qsos};
        for (int i = 0; i < 3; ++i) {
            m_clickedCells[i]->setVisible(cells[i].has_value());
            m_clickedCells[i]->setText(cells[i].value_or(QString()));
        }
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
    // With no alert the target resets to -1, so the next alert animates whatever its opacity, and
    // the banner goes back to full.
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
    // Placed last, since the panel's height follows the texts and sections just shown or hidden.
    placeOverlays();
}

void GridLocatorPage::applyAlertOpacity(double opacity)
{
    m_alertOpacity = opacity;
    // Opacity is clamped to 0..1 and the same alpha is used for the green background and the white
    // text.
    const int a = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    setStyleSheetIfChanged(m_panelAlert, QStringLiteral("QLabel { background: rgba(46,125,50,%1); color: rgba(255,255,255,%1); }").arg(a));
}

void GridLocatorPage::buildControlButtons()
{
    m_buttons = new QWidget(m_mapHost);
    m_buttons->setObjectName(QStringLiteral("mapControlButtons"));
    auto *column = new QVBoxLayout(m_buttons);
    // Room for the keyboard focus ring around the outer buttons, which the column would cut off.
    const int room = focus_ring::outsideRoom;
    column->setContentsMargins(room, room, room, room);
    column->setSpacing(2);
    m_toggleIss = roundButton(QStringLiteral("toggle_iss"), m_buttons);
    m_toggleGroundTrack = roundButton(QStringLiteral("toggle_ground_track"), m_buttons);
    m_toggleGrid = roundButton(QStringLiteral("toggle_grid"), m_buttons);
    m_enterGrid = roundButton(QStringLiteral("enter_grid"), m_buttons);
    m_zoomIn = roundButton(QStringLiteral("zoom_in"), m_buttons);
    m_zoomOut = roundButton(QStringLiteral("zoom_out"), m_buttons);
    m_centerNorth = roundButton(QStringLiteral("center_north"), m_buttons);
    m_goToQth = roundButton(QStringLiteral("go_to_qth"), m_buttons);
    m_goToCurrent = roundButton(QStringLiteral("go_to_current"), m_buttons);
    m_shareMap = roundButton(QStringLiteral("share_map"), m_buttons);
    for (QToolButton *b : {m_toggleIss, m_toggleGroundTrack, m_toggleGrid, m_enterGrid, m_zoomIn, m_zoomOut})
        column->addWidget(b);
    buildAprsControls(column);
    // The group after the APRS buttons stands a little apart.
    column->addSpacing(2);
    for (QToolButton *b : {m_centerNorth, m_goToQth, m_goToCurrent, m_shareMap})
        column->addWidget(b);
    // A small green spinner at the icon's corner while a refresh runs.
    m_fetchSpinner = new QLabel(m_toggleIss);
    m_fetchSpinner->setObjectName(QStringLiteral("toggle_iss_spinner"));
    m_fetchSpinner->setFixedSize(8, 8);
    setStyleSheetIfChanged(m_fetchSpinner, QStringLiteral("background: #43A047; border-radius: 4px;"));
    // The 8 px dot sits at x 26 to 34 and y 6 to 14 of the 40 px button, over the icon's upper
    // corner.
    m_fetchSpinner->move(26, 6);
    m_fetchSpinner->hide();
    QPointer<GridLocatorPageState> state(m_state);
    m_busyDelay.setSingleShot(true);
    m_busyDelay.setInterval(busyDelayMs);
    // When the delay ends, the busy state is shown only if a fetch is still running.
    connect(&m_busyDelay, &QTimer::timeout, this, [this] { showBusy(m_state->isFetchingPositions); });
    connect(m_toggleIss, &QToolButton::clicked, this, [state] {
        // While a refresh runs the button is inert, busy shown or not yet.
        if (state && !state->isFetchingPositions)
            async_util::detach([state]() -> QCoro::Task<> {
                if (state)
                    co_await state->toggleISS();
            }, [](const QString &) {});
    });
    connect(m_toggleGroundTrack, &QToolButton::clicked, this, [state] {
        if (state)
            state->toggleGroundTrack();
    });
    connect(m_toggleGrid, &QToolButton::clicked, this, [state] {
        if (state)
            state->toggleGrid();
    });
    connect(m_enterGrid, &QToolButton::clicked, this, &GridLocatorPage::showGridInputDialog);
    connect(m_zoomIn, &QToolButton::clicked, this, [state] {
        if (state)
            state->zoomStep(+1);
    });
    connect(m_zoomOut, &QToolButton::clicked, this, [state] {
        if (state)
            state->zoomStep(-1);
    });
    connect(m_centerNorth, &QToolButton::clicked, this, [state] {
        if (state)
            state->centerToNorth();
    });
    connect(m_goToQth, &QToolButton::clicked, this, [state] {
        // Go to QTH does nothing without a saved QTH.
        if (state && state->savedQth)
            state->goTo(*state->savedQth);
    });
    connect(m_goToCurrent, &QToolButton::clicked, this, [state] {
        if (!state)
            return;
        // With no fallback, only a known device location is a target; the button is hidden
        // otherwise.
        if (const auto here = grid_locator_page::trackingObserver(state->deviceLocation, std::nullopt))
            state->goTo(*here);
    });
    connect(m_shareMap, &QToolButton::clicked, this, &GridLocatorPage::shareMap);
}

void GridLocatorPage::refreshControlButtons()
{
    const QColor grey(0x9E, 0x9E, 0x9E);
    // Filled and outlined satellites share one glyph in the icon font; the colour tells them apart.
    paintButton(m_toggleIss, material_icons::satellite, m_state->isTracking ? QColor(0x67, 0x3A, 0xB7) : grey,
                m_state->isTracking ? 0.8 : 0.5);
    // A refresh from the positions already held ends within a millisecond:
    // the button shows itself busy only for one still running a moment later,
    // so the twice-a-second tick does not repaint it and the map under it.
    if (!m_state->isFetchingPositions) {
        // An ended fetch cancels a waiting delay and clears any busy display at once.
        m_busyDelay.stop();
        showBusy(false);
    } else if (!m_busyShown && !m_busyDelay.isActive()) {
        m_busyDelay.start();
    }
    // The ground track button shows only while tracking a chosen satellite.
    m_toggleGroundTrack->setVisible(m_state->isTracking && m_state->selectedSatelliteName.has_value());
    paintButton(m_toggleGroundTrack, material_icons::timeline, m_state->showGroundTrack ? QColor(0x00, 0xBC, 0xD4) : grey,
                m_state->showGroundTrack ? 0.7 : 0.5);
    const QColor purple(0x9C, 0x27, 0xB0), amber(0xFF, 0xC1, 0x07), blue(0x21, 0x96, 0xF3), orange(0xFF, 0x98, 0x00),
        green(0x4C, 0xAF, 0x50), lightBlue(0x03, 0xA9, 0xF4), indigo(0x3F, 0x51, 0xB5);
    paintButton(m_toggleGrid, m_state->showGrid ? material_icons::gridOn : material_icons::gridOff,
                m_state->showGrid ? purple : grey, m_state->showGrid ? 0.7 : 0.5);
    paintButton(m_enterGrid, material_icons::editLocation, amber, 0.7);
    paintButton(m_zoomIn, material_icons::zoomIn, blue, 0.5);
    paintButton(m_zoomOut, material_icons::zoomOut, blue, 0.5);
    m_centerNorth->setVisible(m_state->pinLocation.has_value());
    const bool prePin = m_state->hasPrePinView();
    // With an earlier view saved before the pin, the button returns to it; otherwise it removes
    // the pin.
    paintButton(m_centerNorth, prePin ? material_icons::undo : material_icons::close, orange, 0.5);
    setToolTipIfChanged(m_centerNorth, prePin ? QStringLiteral("Return to previous view") : QStringLiteral("Remove pin"));
    m_goToQth->setVisible(m_state->savedQth.has_value());
    paintButton(m_goToQth, material_icons::home, green, 0.5);
    m_goToCurrent->setVisible(grid_locator_page::trackingObserver(m_state->deviceLocation, std::nullopt).has_value());
    paintButton(m_goToCurrent, material_icons::myLocation, lightBlue, 0.5);
    paintButton(m_shareMap, material_icons::share, indigo, 0.6);
    setToolTipIfChanged(m_shareMap, globallables::tr(LabelKey::tooltipShareMap));
    // The spinner replaces the share icon; clearing paintedGlyph makes paintButton draw the share
    // icon again on the first refresh after sharing ends.
    if (m_state->isSharingMap) {
        m_shareMap->setIcon(spinnerIcon());
        m_shareMap->setProperty("paintedGlyph", QVariant());
    }
    m_shareMap->setEnabled(!m_state->isSharingMap);
    refreshAprsControls();
    placeOverlays();
}

void GridLocatorPage::showBusy(bool busy)
{
    m_busyShown = busy;
    m_toggleIss->setEnabled(!busy);
    // The button is disabled whenever busy, but the dot shows only while tracking.
    m_fetchSpinner->setVisible(busy && m_state->isTracking);
}

void GridLocatorPage::showGridInputDialog()
{
    auto *dialog = new GridInputDialog(this);
    // The dialog deletes itself when closed; the page keeps no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<GridLocatorPageState> state(m_state);
    connect(dialog, &GridInputDialog::submitted, this, [state](const QString &text) {
        if (state)
            state->handleGridInput(text);
    });
    dialog->open();
    // The field is focused again once the dialog is open.
    dialog->field()->setFocus();
}

void GridLocatorPage::shareMap()
{
    // A second click while a picture is being made is ignored, as is the disabled button.
    if (m_state->isSharingMap)
        return;
    m_state->safeSetState([this] { m_state->isSharingMap = true; });
    QPointer<GridLocatorPage> self(this);
    async_util::detach(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await map_export::shareMapPicture(self.data(), self->m_boundary);
            // The page may be gone after the await; the success path and the error path below both
            // clear the flag.
            if (self)
                self->m_state->safeSetState([&] { self->m_state->isSharingMap = false; });
        },
        [self](const QString &) {
            if (self)
                self->m_state->safeSetState([&] { self->m_state->isSharingMap = false; });
        });
}

void GridLocatorPage::placeOverlays()
{
    // A 5 px margin on each side: a 400 px host gives a 390 px panel at (5, 5).
    m_panel->setFixedWidth(std::max(0, m_mapHost->width() - 10));
    m_panel->adjustSize();
    m_panel->move(5, 5);
    raiseIfCovered(m_panel);
    // The panel is read over the map: the map's layers leave its rounded box
    // (8 px corners, as its style sheet draws them) to the tiles alone.
    m_map->setLayerFreeArea(roundedRegion(QRect(m_map->mapFrom(m_boundary, m_panel->pos()), m_panel->size()), 8));
    m_buttons->adjustSize();
    // The column keeps the physical right corner in both directions.
    // The buttons themselves stand 10 px from the right and 20 px from the bottom; the ring's room lies beyond.
    const int room = focus_ring::outsideRoom;
    // The buttons' right edge is at width - 10 + room and the bottom at height - 20 + room, so the
    // ring's room lies outside the 10 and 20 px margins.
    m_buttons->move(m_mapHost->width() - 10 + room - m_buttons->width(),
                    m_mapHost->height() - 20 + room - m_buttons->height());
    raiseIfCovered(m_buttons);
    placeAprsOverlay();
}

void GridLocatorPage::placeAttribution()
{
    m_attribution->adjustSize();
    // The credit sits at the host's bottom left, over the map.
    m_attribution->move(0, m_mapHost->height() - m_attribution->height());
    raiseIfCovered(m_attribution);
}

#include "moc_grid_locator_page.cpp"
