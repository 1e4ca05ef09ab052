// The map page's APRS parts: its layers, the tower, bulletins and messages
// buttons, the filter chips and the station card.
#include "grid_locator/grid_locator_page.h"

#include "aprs/aprs_bulletins_panel.h"
#include "aprs/aprs_heardby_marker_builder.h"
#include "aprs/aprs_is_source.h"
#include "aprs/aprs_marker_builder.h"
#include "aprs/aprs_messages_panel.h"
#include "aprs/aprs_messenger.h"
#include "aprs/aprs_parser.h"
#include "aprs/aprs_ssid_filter_chips.h"
#include "aprs/aprs_tap_popup.h"
#include "aprs/aprs_track_layer.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/grid_locator_state.h"
#include "label_key.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "widgets/app_snackbar.h"
#include "widgets/material_icons.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace grid_locator_layers {

// Returns empty layers when the page's APRS toggle is off or APRS is disabled app-wide. Otherwise
// station trails and markers come from the filtered stations, and heard-by bearing lines and
// markers come from the heard-by list and the saved QTH.
AprsMapLayers buildAprsLayers(GridLocatorPageState &s, double zoom)
{
    AprsMapLayers out;
    if (!s.aprsOn || !GlobalData::aprsEnabled)
        return out;
    // The marker tap callbacks hold only this guarded pointer, so a marker tapped after the state
    // object is destroyed does nothing instead of touching a dead object.
    QPointer<GridLocatorPageState> state(&s);
    if (!s.aprsStations.isEmpty()) {
        // Filtered once and shared by trails and markers, so both layers follow the same SSID
        // filter.
        const QList<AprsStation> shown = s.filteredAprsStations();
        out.trails = AprsTrackLayer::build(s.selectedAprsStation, shown);
        out.stationMarkers = AprsMarkerBuilder::build(
            Clock::instance().nowUtc(),
            [state](const AprsStation &station) {
                if (state)
                    state->selectAprsStation(station);
            },
            s.selectedStation(), shown, zoom);
    }
    if (!s.heardBy.isEmpty()) {
        out.bearingLines = AprsHeardByMarkerBuilder::buildBearingLines(s.heardBy, s.savedQth);
        const std::optional<AprsStation> selected = s.selectedStation();
        // Lines from the selected station's position are drawn only to heard-by entries that
        // appear in that station's own rfHeardBy list; a station with an empty list gets no origin
        // lines.
        if (selected && !selected->rfHeardBy.isEmpty()) {
            QList<HeardByEntry> heard;
            for (const HeardByEntry &e : s.heardBy)
                if (s.isInSelectedRfHeardBy(e))
                    heard.append(e);
            out.originLines = AprsHeardByMarkerBuilder::buildLinesFromOrigin(LatLng{selected->lat, selected->lon}, heard);
        }
        out.heardByMarkers = AprsHeardByMarkerBuilder::buildMarkers(
            s.heardBy,
            [state](const HeardByEntry &entry) {
                if (state)
                    state->selectHeardByEntry(entry);
            },
            s.selectedHeardByCall, zoom);
    }
    return out;
}

} // namespace grid_locator_layers

namespace {

const QColor kPurple = QColor::fromRgba(0xFF9C27B0);
constexpr char16_t kTowerGlyph = 0xEBBA; // cell_tower
constexpr char16_t kChatGlyph = 0xE0B7;  // chat

QString rgbaCss(QColor c, double opacity)
{
    // Opacity is turned into a 0–255 alpha with rounding, e.g. 0.7 gives lround(178.5) = 179 and
    // 0.3 gives lround(76.5) = 77.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(std::lround(opacity * 255)));
}

QToolButton *aprsButton(const QString &name, char16_t glyph, QWidget *parent)
{
    // A 40×40 button whose 20 px radius in fill() makes it a circle, with a white 20 px glyph; the
    // object name lets the button be found by name.
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(material_icons::icon(glyph, Qt::white, 20));
    return b;
}

void fill(QToolButton *b, double opacity)
{
    const QString styleSheet =
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }").arg(rgbaCss(kPurple, opacity));
    // The same sheet again would only re-polish (and repaint) the button.
    if (b->styleSheet() != styleSheet)
        b->setStyleSheet(styleSheet);
}

} // namespace

namespace grid_locator_page_detail {
// Defined with the page's other overlay helpers.
void raiseIfCovered(QWidget *w);
} // namespace grid_locator_page_detail

void GridLocatorPage::buildAprsControls(QVBoxLayout *column)
{
    // The three buttons join the page's button column; the badge is a child of the messages
    // button, placed at x 24 so it sits over that 40 px button's top-right corner.
    m_aprsTower = aprsButton(QStringLiteral("aprs_tower"), kTowerGlyph, m_buttons);
    m_aprsBulletins = aprsButton(QStringLiteral("aprs_bulletins"), material_icons::megaphone, m_buttons);
    m_aprsMessages = aprsButton(QStringLiteral("aprs_messages"), kChatGlyph, m_buttons);
    m_aprsBadge = new QLabel(m_aprsMessages);
    m_aprsBadge->setObjectName(QStringLiteral("aprs_unread_badge"));
    m_aprsBadge->setAlignment(Qt::AlignCenter);
    m_aprsBadge->setStyleSheet(QStringLiteral("background: #E53935; color: white; border-radius: 8px; font-size: 10px;"
                                              " font-weight: bold; padding: 0 3px;"));
    m_aprsBadge->setMinimumSize(16, 16);
    m_aprsBadge->move(24, 0);
    column->addWidget(m_aprsTower);
    column->addWidget(m_aprsBulletins);
    column->addWidget(m_aprsMessages);
    // Click handlers check this guarded pointer before use, and runAprsDetached starts the
    // returned task without the click waiting for it.
    QPointer<GridLocatorPageState> state(m_state);
    connect(m_aprsTower, &QToolButton::clicked, this, [state] {
        if (state)
            GridLocatorPageState::runAprsDetached(state->toggleAprs());
    });
    // These capture the page, and the page as connection context drops them when the page is
    // destroyed.
    connect(m_aprsBulletins, &QToolButton::clicked, this, [this] { openAprsBulletins(); });
    connect(m_aprsMessages, &QToolButton::clicked, this, [this] { openAprsMessages(); });

    // Over the bottom edge: the filter chips, and under them the station card.
    m_aprsBottom = new QWidget(m_mapHost);
    // The bottom column is a child of the map host rather than the button column, and stays hidden
    // until refreshAprsOverlay finds chips or a card to show.
    m_aprsBottom->setObjectName(QStringLiteral("aprsBottomColumn"));
    auto *bottom = new QVBoxLayout(m_aprsBottom);
    bottom->setContentsMargins(8, 0, 8, 0);
    bottom->setSpacing(6);
    // The chips start from the state's current filter; a new choice goes back to the state as a
    // detached task.
    m_aprsChips = new AprsSsidFilterChips(m_state->aprsSsidFilter, [state](AprsSsidFilter filter) {
        if (state)
            GridLocatorPageState::runAprsDetached(state->setAprsSsidFilter(filter));
    }, m_aprsBottom);
    bottom->addWidget(m_aprsChips, 0, Qt::AlignHCenter);
    m_aprsBottom->hide();
}

void GridLocatorPage::connectAprs()
{
    connect(m_state, &GridLocatorPageState::aprsPulseChanged, this, &GridLocatorPage::refreshAprsPulse);
    connect(m_state, &GridLocatorPageState::warningRequested, this, [this](const QString &text) { AppSnackBar::warn(this, text); });
    connect(m_state, &GridLocatorPageState::aprsMessagesRequested, this, &GridLocatorPage::openAprsMessages);
    // {call} in the label is replaced by the sender; the snackbar's action holds a guarded page
    // pointer because it can be tapped after the page is gone.
    connect(m_state, &GridLocatorPageState::aprsMessageArrived, this, [this](const QString &from) {
        QString text = globallables::tr(LabelKey::aprsMsgFrom);
        text.replace(QStringLiteral("{call}"), from);
        QPointer<GridLocatorPage> self(this);
        AppSnackBar::show(this, text, 6000, AppSnackTone::info,
                          AppSnackAction{globallables::tr(LabelKey::aprsMsgTitle), [self] {
                                             if (self)
                                                 self->openAprsMessages();
                                         }});
    });
}

void GridLocatorPage::refreshAprsPulse()
{
    // Maps aprsPulse onto opacity 0.3–0.85, e.g. pulse 0.5 gives 0.3 + 0.55 × 0.5 = 0.575. It does
    // nothing until the tower button exists.
    if (m_state->aprsOn && m_aprsTower)
        fill(m_aprsTower, 0.3 + (0.85 - 0.3) * m_state->aprsPulse);
}

void GridLocatorPage::refreshAprsControls()
{
    const bool enabled = GlobalData::aprsEnabled;
    const bool on = m_state->aprsOn;
    // The tower shows whenever APRS is enabled app-wide. Bulletins show only when the layer is on
    // and a shown station has bulletins; messages show only when the layer is on and a messenger
    // exists.
    m_aprsTower->setVisible(enabled);
    m_aprsTower->setToolTip(on ? QStringLiteral("Hide APRS layer") : QStringLiteral("Show APRS layer"));
    if (on)
        refreshAprsPulse();
    else
        fill(m_aprsTower, 0.4);
    // When the layer is off, no filtering is done and the empty list hides the bulletins button.
    const QList<AprsStation> shown = on ? m_state->filteredAprsStations() : QList<AprsStation>{};
    m_aprsBulletins->setVisible(enabled && on && AprsBulletinsPanel::anyAvailable(shown));
    m_aprsBulletins->setToolTip(QStringLiteral("APRS Bulletins"));
    fill(m_aprsBulletins, 0.7);
    AprsMessenger *messenger = m_state->messenger();
    m_aprsMessages->setVisible(enabled && on && messenger);
    m_aprsMessages->setToolTip(globallables::tr(LabelKey::aprsMsgTitle));
    fill(m_aprsMessages, 0.7);
    const int unread = messenger ? messenger->unreadCount() : 0;
    m_aprsBadge->setVisible(unread > 0);
    m_aprsBadge->setText(QString::number(unread));
    // Sized only when it shows: measuring the hidden badge would build its bold
    // 10 px face before the first frame, which never draws it.
    if (unread > 0)
        m_aprsBadge->adjustSize();
}

void GridLocatorPage::refreshAprsOverlay()
{
    GridLocatorPageState &s = *m_state;
    const bool chips = GlobalData::aprsEnabled && s.aprsOn;
    m_aprsChips->setVisible(chips);
    m_aprsChips->setCurrent(s.aprsSsidFilter);
    // The card depends on the selection alone.
    std::optional<AprsStation> station = s.selectedStation();
    std::optional<QString> caption;
    std::optional<QColor> accent;
    // With no selected station, a selected heard-by call is turned into a station card with its
    // own accent and a caption that depends on whether the call is a space digipeater. If the call
    // is not found, there is no card.
    if (!station && s.selectedHeardByCall) {
        if (const HeardByEntry *entry = s.findHeardBy(*s.selectedHeardByCall)) {
            station = GridLocatorPageState::heardByStationFor(*entry);
            accent = QColor::fromRgba(0xFF4A148C);
            caption = AprsParser::isSpaceDigipeater(entry->callsign)
                          ? QStringLiteral("satellite digipeater that relayed your packet")
                          : QStringLiteral("iGate that RF-heard your beacon");
        }
    }
    if (station) {
        // The card is created on first use, below the chips in the bottom layout. When the
        // selection clears, it is hidden at once and deleted later, so it is not destroyed inside
        // an event it may be handling.
        if (!m_aprsPopup) {
            m_aprsPopup = new AprsTapPopup(m_aprsBottom);
            static_cast<QVBoxLayout *>(m_aprsBottom->layout())->addWidget(m_aprsPopup);
        }
        m_aprsPopup->setLayoutDirection(layoutDirection());
        // While the card is exporting, its content is left as it is, so a refresh cannot change
        // what is being exported.
        if (!m_aprsPopup->exporting())
            m_aprsPopup->setContent(*station, s.savedQth, caption, accent);
    } else if (m_aprsPopup) {
        m_aprsPopup->hide();
        m_aprsPopup->deleteLater();
        m_aprsPopup = nullptr;
    }
    // The column stays visible if either the chips or the card shows.
    m_aprsBottom->setVisible(chips || m_aprsPopup);
    placeAprsOverlay();
}

void GridLocatorPage::placeAprsOverlay()
{
    // Placement is skipped while the column would not show inside the map host.
    if (!m_aprsBottom || !m_aprsBottom->isVisibleTo(m_mapHost))
        return;
    // Full width, 16 pixels above the bottom edge; the button column stays clear.
    const int width = std::max(0, m_mapHost->width() - 60);
    m_aprsBottom->setFixedWidth(width);
    m_aprsBottom->adjustSize();
    // Like the button column, it keeps its physical side in both directions.
    m_aprsBottom->move(0, m_mapHost->height() - 16 - m_aprsBottom->height());
    grid_locator_page_detail::raiseIfCovered(m_aprsBottom);
}

void GridLocatorPage::openAprsMessages()
{
    QPointer<GridLocatorPage> self(this);
    QPointer<AprsMessenger> messenger(m_state->messenger());
    // Opens nothing without a messenger or while the state is not mounted.
    if (!messenger || !m_state->mounted())
        return;
    async_util::detach([self, messenger]() -> QCoro::Task<> {
        // The third argument tells the panel whether an APRS-IS passcode is set. Once the panel's
        // task finishes, a no-op safeSetState runs the state's update path if the page still
        // exists; errors from the task are ignored.
        co_await AprsMessagesPanel::show(self.data(), messenger.data(), !GlobalData::aprsIsPasscode.isEmpty());
        if (self)
            self->m_state->safeSetState([] {});
    }, [](const QString &) {});
}

void GridLocatorPage::openAprsBulletins()
{
    QPointer<GridLocatorPage> self(this);
    // The filtered stations are copied at click time, so the panel works on that snapshot even if
    // the station list changes while it is open.
    const QList<AprsStation> shown = m_state->filteredAprsStations();
    async_util::detach([self, shown]() -> QCoro::Task<> {
        co_await AprsBulletinsPanel::show(self.data(), shown);
    }, [](const QString &) {});
}
