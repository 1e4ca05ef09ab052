/*
 * Finds times when a chosen satellite is usable from two Maidenhead grids at once. It fetches
 * passes over both locations through N2YOService, keeps the overlaps found by satmatch_search, and
 * shows them as cards with compass, alert, calendar and share actions, plus an export of all
 * matches as one image. rebuild re-renders the whole page from member state, and rebuildResults
 * recreates only the cards. Coroutines hold a QPointer to the page and check m_disposed after each
 * await before touching members. The search inputs and results are copied into SatMatchCache when
 * the page is destroyed, and loadDefaults restores them on the next visit.
 */
#include "satmatch_page.h"

#include "api_hit_counter.h"
#include "compass_dialog.h"
#include "homepage_style.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "n2yo_service.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_calendar.h"
#include "pass_readers.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "services/settings_manager.h"
#include "satellite_defaults.h"
#include "satmatch_search.h"
#include "platform/share_sheet.h"
#include "services/diagnostics_service.h"
#include "services/image_export_helper.h"
#include "services/save_instead_of_share.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/api_hit_counter_bar.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/background.h"
#include "widgets/material_icons.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"
#include "widgets/picker_field.h"
#include "widgets/pushed_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace satmatch_page_detail {

// Returns an empty string when the record is not an object, lacks the key, or holds a non-string
// there. Numbers are not converted.
QString textAt(const PassRecord &r, const char *key)
{
    if (!r.is_object())
        return QString();
    const auto it = r.find(key);
    return it != r.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Returns a value only for a numeric field. A missing key, a non-object record, or a string like
// "12" all give std::nullopt.
std::optional<double> numberAt(const PassRecord &r, const char *key)
{
    if (!r.is_object())
        return std::nullopt;
    const auto it = r.find(key);
    return it != r.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
}

QString matchDuration(const PassRecord &r)
{
    return pass_calendar::durationText(static_cast<qint64>(numberAt(r, "match_seconds").value_or(0)));
}

// An empty ISO string is passed on as std::nullopt, so the formatter handles absence itself
// instead of parsing "".
QString localTime(const QString &iso)
{
    return pass_readers::formatTime(iso.isEmpty() ? std::nullopt : std::optional<QString>(iso));
}

// Gives an empty string rather than a placeholder when the elevation is unknown.
QString elevationText(std::optional<double> el)
{
    return el ? pass_readers::formatElevation(*el) : QString();
}

// Material Icons glyphs of the page.
constexpr char16_t exportAllGlyph = 0xE80D;
constexpr char16_t hintErrorGlyph = 0xE000;
constexpr char16_t hintNoMatchGlyph = 0xEA76;

// Reads GlobalData::darkModeEnabled on every call, so each rebuild picks up the current theme.
QColor textColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
}

QColor mutedColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFB0BEC5) : QColor::fromRgba(0xFF455A64);
}

} // namespace satmatch_page_detail

using namespace satmatch_page_detail;

// buildUi must run first, because both loaders, the prune timer and rebuild all write to its
// widgets.
SatMatchPage::SatMatchPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("satMatchPage"));
    setProperty(PushedPage::keepsLeftToRight, true);
    buildUi();
    // Both loads finish later. The rebuild below therefore paints the empty start state first, and
    // loadDefaults rebuilds again once settings are read.
    runDetached([this] { return loadDefaults(); }, QStringLiteral("SatMatchPage.loadDefaults"));
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("SatMatchPage.loadAlerts"));
    // Drops matches that have already ended; see pruneExpired.
    m_pruneTimer.start(satmatch_search::pruneIntervalMs, true, [this] { pruneExpired(); });
    // Any change to scheduled notifications reloads the followed-pass keys, so the bell icons on
    // the cards stay in step.
    connect(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("SatMatchPage.onAlertsChanged"));
    });
    rebuild();
}

SatMatchPage::~SatMatchPage()
{
    // Set before anything else, so suspended coroutines that resume later see the page is going
    // away and leave members alone.
    m_disposed = true;
    m_pruneTimer.stop();
    // Stores the current state into the process-wide cache, which loadDefaults reads back on the
    // next visit.
    saveToCache();
    // The actions live in the app bar once taken; they go with the page.
    delete m_actions.data();
}

// Hands out the action row without giving up ownership: the destructor still deletes it, wherever
// the app bar has placed it.
QWidget *SatMatchPage::takeAppBarActions()
{
    return m_actions;
}

// Errors from the detached task never reach the user. They are recorded in diagnostics under the
// given source label.
void SatMatchPage::runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

// Copies the whole page state into the process-wide cache. loadDefaults restores it only when
// saved is true.
void SatMatchPage::saveToCache()
{
    SatMatchCache &c = SatMatchCache::instance();
    c.saved = true;
    c.homeGridText = m_homeField->text();
    c.destGridText = m_destField->text();
    c.selectedSatellite = m_selectedSatellite;
    // Closed during a search: its outcome is dropped, so the next visit starts
    // from the hint rather than claiming that nothing matched.
    c.hasSearched = m_hasSearched && !m_isChecking;
    c.errorText = m_errorText;
    c.searchedHomeGrid = m_searchedHomeGrid;
    c.searchedDestGrid = m_searchedDestGrid;
    c.results = m_results;
}

// Creates the widget tree once. Texts, fonts, colours and the satellite menu are applied in
// rebuild, so they follow the current theme and language.
void SatMatchPage::buildUi()
{
    // Parented to the page so it exists even before an app bar takes it.
    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("satMatchActions"));
    m_actions->hide(); // shown by the app bar that takes it
    auto *actionRow = new QHBoxLayout(m_actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    auto *usage = new ApiHitCounterBar(m_actions);
    usage->setFixedWidth(60);
    actionRow->addWidget(usage);
    m_exportAll = new QToolButton(m_actions);
    m_exportAll->setObjectName(QStringLiteral("exportAllButton"));
    m_exportAll->setText(QString(QChar(exportAllGlyph)));
    m_exportAll->setFont(material_icons::font(24));
    m_exportAll->setAutoRaise(true);
    m_exportAll->setCursor(Qt::PointingHandCursor);
    m_exportAll->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; } QToolButton:disabled { color: rgba(255,255,255,90); }"));
    connect(m_exportAll, &QToolButton::clicked, this, [this] {
        runDetached([this] { return exportAllAsImage(); }, QStringLiteral("SatMatchPage.exportAllAsImage"));
    });
    actionRow->addWidget(m_exportAll);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    outer->addWidget(new Background(body, this));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *grids = new QHBoxLayout();
    grids->setSpacing(12);
    m_homeLabel = new QLabel(QStringLiteral("Grid 1"), body);
    m_destLabel = new QLabel(QStringLiteral("Grid 2"), body);
    m_homeField = new QLineEdit(body);
    m_homeField->setObjectName(QStringLiteral("homeGridField"));
    m_destField = new QLineEdit(body);
    m_destField->setObjectName(QStringLiteral("destGridField"));
    // Both grid fields share this setup, and pressing Enter in either starts the same check as the
    // button.
    for (auto [label, field] : {std::pair{m_homeLabel, m_homeField}, std::pair{m_destLabel, m_destField}}) {
        field->setPlaceholderText(QStringLiteral("e.g. HF25ab"));
        field->setValidator(new MaidenheadGridFormatter(field));
        connect(field, &QLineEdit::returnPressed, this, [this] {
            runDetached([this] { return checkMatchings(); }, QStringLiteral("SatMatchPage.check"));
        });
        auto *box = new QVBoxLayout();
        box->setSpacing(2);
        box->addWidget(label);
        box->addWidget(field);
        grids->addLayout(box, 1);
    }
    column->addLayout(grids);

    auto *line = new QHBoxLayout();
    line->setSpacing(10);
    m_satButton = new QToolButton(body);
    m_satButton->setObjectName(QStringLiteral("satelliteButton"));
    // The menu opens on a single click. Its items are refilled by every rebuild from
    // m_enabledSatellites.
    m_satButton->setPopupMode(QToolButton::InstantPopup);
    m_satButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_satButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_satButton->setMinimumHeight(40);
    m_satButton->setCursor(Qt::PointingHandCursor);
    auto *menu = new QMenu(m_satButton);
    menu->setMaximumHeight(320);
    // One scrolling column rather than the columns a tall menu otherwise spreads into.
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    m_satButton->setMenu(menu);
    picker_field::openMenuOnListKey(m_satButton);
    m_checkButton = new QPushButton(body);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_checkButton->setMinimumHeight(40);
    m_checkButton->setMinimumWidth(110);
    m_checkButton->setCursor(Qt::PointingHandCursor);
    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        runDetached([this] { return checkMatchings(); }, QStringLiteral("SatMatchPage.check"));
    });
    m_checkBusy = new QProgressBar(body);
    m_checkBusy->setObjectName(QStringLiteral("checkBusy"));
    // A 0..0 range makes QProgressBar show an indeterminate busy animation. It stands in for the
    // check button while a search runs.
    m_checkBusy->setRange(0, 0);
    m_checkBusy->setTextVisible(false);
    m_checkBusy->setFixedSize(110, 6);
    m_checkBusy->hide();
    line->addWidget(m_satButton, 1);
    line->addWidget(m_checkButton);
    line->addWidget(m_checkBusy, 0, Qt::AlignVCenter);
    column->addLayout(line);

    // Page 0 is the hint page (icon or spinner plus text) and page 1 is the scrolling list of
    // match cards. rebuild switches between them.
    m_area = new QStackedWidget(body);
    auto *hintPage = new QWidget(m_area);
    auto *hintColumn = new QVBoxLayout(hintPage);
    hintColumn->addStretch(1);
    m_hintIcon = new QLabel(hintPage);
    m_hintIcon->setObjectName(QStringLiteral("satMatchHintIcon"));
    m_hintIcon->setFont(material_icons::font(56));
    m_hintIcon->setAlignment(Qt::AlignCenter);
    m_searching = new QProgressBar(hintPage);
    m_searching->setObjectName(QStringLiteral("satMatchSearching"));
    m_searching->setRange(0, 0);
    m_searching->setTextVisible(false);
    m_searching->setMaximumWidth(160);
    m_hint = new QLabel(hintPage);
    m_hint->setObjectName(QStringLiteral("satMatchHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    hintColumn->addWidget(m_hintIcon);
    hintColumn->addWidget(m_searching, 0, Qt::AlignHCenter);
    hintColumn->addWidget(m_hint);
    hintColumn->addStretch(2);
    m_area->addWidget(hintPage);
    auto *scroll = new QScrollArea(m_area);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    m_listHolder = new QWidget();
    m_listHolder->setAttribute(Qt::WA_TranslucentBackground);
    m_listLayout = new QVBoxLayout(m_listHolder);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    // This stretch must stay last: rebuildResults inserts each card at count() - 1, so cards stack
    // from the top.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listHolder);
    // setWidget switches background filling on; the page gradient shows through instead.
    m_listHolder->setAutoFillBackground(false);
    m_area->addWidget(scroll);
    column->addWidget(m_area, 1);
}

// Waits for the preference store and for the satellite switches to settle, so the enabled list
// reflects the saved choices.
QCoro::Task<> SatMatchPage::loadDefaults()
{
    const QPointer<SatMatchPage> self(this);
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        co_await SettingsManager::instance().satelliteSwitchesSettled();
        if (!self || m_disposed)
            co_return;
        const QString grid = store->getString(QStringLiteral("default_grid_location")).value_or(QString()).trimmed();
        QStringList enabled;
        // Keeps the order of appSatellites. Geostationary satellites are left out, as are those
        // whose "sat_" preference is unset or false.
        for (const QString &name : SatelliteData::appSatellites()) {
            if (!SatelliteData::isGeostationary(name) && store->getBool(QStringLiteral("sat_") + name).value_or(false))
                enabled << name;
        }
        m_enabledSatellites = enabled;
        const SatMatchCache &c = SatMatchCache::instance();
        if (c.saved) {
            m_homeField->setText(c.homeGridText);
            m_destField->setText(c.destGridText);
            // A cached selection is reused even if that satellite is no longer enabled. With
            // nothing cached and nothing enabled, value(0) gives an empty name, and the button
            // shows "Select Satellite".
            m_selectedSatellite = !c.selectedSatellite.isEmpty() ? c.selectedSatellite : enabled.value(0);
            m_hasSearched = c.hasSearched;
            m_errorText = c.errorText;
            m_searchedHomeGrid = c.searchedHomeGrid;
            m_searchedDestGrid = c.searchedDestGrid;
            m_results = c.results;
        } else {
            m_homeField->setText(grid);
            m_selectedSatellite = enabled.value(0);
        }
        rebuild();
    } catch (...) {
        // An unreadable store leaves the page empty, silently.
    }
}

// Runs a search for the two grids and the selected satellite. A second call while one is in flight
// returns at once.
QCoro::Task<> SatMatchPage::checkMatchings()
{
    if (m_isChecking)
        co_return;
    const QPointer<SatMatchPage> self(this);
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const QString home = m_homeField->text().trimmed();
    const QString dest = m_destField->text().trimmed();
    const auto refuse = [this](LabelKey key) { AppSnackBar::warn(this, globallables::tr(key), 3000); };
    // Checks run in a fixed order: home grid, satellite, destination grid, then whether each grid
    // parses. The first failure shows a three-second warning and changes no state.
    if (home.isEmpty())
        co_return refuse(LabelKey::satmatchNoHomeGrid);
    if (m_selectedSatellite.isEmpty())
        co_return refuse(LabelKey::satmatchNoSat);
    if (dest.isEmpty())
        co_return refuse(LabelKey::satmatchNoDestGrid);
    const std::optional<GridConverter::LatLon> homePos = GridConverter::parseLocation(home);
    if (!homePos)
        co_return refuse(LabelKey::satmatchHomeGridInvalid);
    const std::optional<GridConverter::LatLon> destPos = GridConverter::parseLocation(dest);
    if (!destPos)
        co_return refuse(LabelKey::satmatchDestGridInvalid);

    // State is set before the first await, so a second click returns at the guard above while the
    // spinner shows.
    m_isChecking = true;
    m_errorText.reset();
    m_results.clear();
    m_hasSearched = true;
    // The searched grids are kept apart from the editable fields, so cards, calendar files and
    // share images keep naming the grids actually searched even after the fields are edited.
    m_searchedHomeGrid = home;
    m_searchedDestGrid = dest;
    rebuild();

    auto *http = new HttpClient();
    // Copied so that changing the selection during the fetch cannot make the two requests ask
    // about different satellites.
    const QString satellite = m_selectedSatellite;
    std::optional<QString> error;
    QList<PassRecord> matches;
    try {
        N2YOService service(http);
        co_await ApiHitCounter::checkAndResetIfNeeded();
        const QList<PassRecord> homePasses = co_await service.fetchRadioPasses(
            satmatch_search::searchDays, homePos->latitude, homePos->longitude, 0, satellite);
        // The usage counter is bumped after each of the two fetches, and only while the page still
        // exists.
        if (self && !m_disposed)
            co_await ApiHitCounter::incrementAndCheck(this);
        const QList<PassRecord> destPasses = co_await service.fetchRadioPasses(
            satmatch_search::searchDays, destPos->latitude, destPos->longitude, 0, satellite);
        if (self && !m_disposed)
            co_await ApiHitCounter::incrementAndCheck(this);
        // If either fetch throws, matches stays empty and only the mapped error is shown.
        matches = satmatch_search::computeMatches(homePasses, destPasses);
    } catch (const std::exception &e) {
        error = N2YOService::mapErrorMessage(e);
    } catch (...) {
        error = N2YOService::mapErrorMessage(QStringLiteral("unknown"));
    }
    // The client is closed and scheduled for deletion on every path, including failure and a
    // closed page.
    http->close();
    http->deleteLater();
    // If the page is gone, the result is dropped. m_isChecking is not reset, which is why
    // saveToCache treats a search in flight as never run.
    if (!self || m_disposed)
        co_return;
    m_errorText = error;
    m_results = matches;
    m_isChecking = false;
    rebuild();
}

// Builds the set of keys for all scheduled alerts. Cards show their bell as active when their
// matchKey is in this set.
QCoro::Task<> SatMatchPage::loadScheduledNotifications()
{
    const QPointer<SatMatchPage> self(this);
    const QList<ScheduledNotification> alerts = co_await NotificationService::instance().getScheduledNotifications();
    if (!self || m_disposed)
        co_return;
    // Keys are built with passAlertKey from satellite name and AOS time, the same recipe matchKey
    // uses, so the two sides compare equal.
    QSet<QString> keys;
    for (const ScheduledNotification &n : alerts)
        keys.insert(notification_service::passAlertKey(n.satelliteName, n.aosTime));
    m_followedKeys = keys;
    rebuildResults();
}

// Empty when the start time does not parse or the record has no satellite name. Such matches can
// never be followed.
QString SatMatchPage::matchKey(const PassRecord &match)
{
    const std::optional<QDateTime> aos = satmatch_search::parseUtc(match.is_object() && match.contains("start") ? &match["start"] : nullptr);
    const QString name = pass_readers::getSatelliteName(match);
    if (!aos || name.isEmpty())
        return QString();
    return notification_service::passAlertKey(name, *aos);
}

// The match is taken by value because the coroutine outlives the card's reference to it.
QCoro::Task<> SatMatchPage::toggleFollow(PassRecord match)
{
    const QString key = matchKey(match);
    if (key.isEmpty())
        co_return;
    const QPointer<SatMatchPage> self(this);
    const QString name = pass_readers::getSatelliteName(match);
    // The current followed state decides the direction: a followed key is cancelled, and any other
    // is scheduled.
    const pass_alert_toggle::Result result = co_await pass_alert_toggle::toggle(m_togglingKeys, key, m_followedKeys.contains(key));
    if (!self || m_disposed)
        co_return;
    switch (result.outcome) {
    case pass_alert_toggle::Outcome::ignored:
        break;
    case pass_alert_toggle::Outcome::cancelled:
        // The key is removed at once, so the bell updates without waiting for the notification
        // reload.
        m_followedKeys.remove(key);
        rebuildResults();
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::lblSuccess) + QStringLiteral(": ") + name);
        break;
    case pass_alert_toggle::Outcome::refused:
        AppSnackBar::warn(this, notification_service::passAlertBlockedText(result.block, GlobalData::languageCode), 6000);
        break;
    case pass_alert_toggle::Outcome::failed:
        AppSnackBar::warn(this, globallables::tr(LabelKey::snackOpFailed), 3000);
        break;
    }
}

// Writes an ICS file covering the match window, naming both searched grids.
void SatMatchPage::addToCalendar(const PassRecord &match)
{
    const QString text = pass_calendar::downloadSatMatchIcsFile(match, pass_readers::getSatelliteName(match),
                                                                m_searchedHomeGrid, m_searchedDestGrid);
    // Success is judged by the prefix of the returned message. Any other text is shown as a
    // three-second warning.
    if (text.startsWith(QStringLiteral("Calendar file saved")))
        AppSnackBar::autoTone(this, text);
    else
        AppSnackBar::warn(this, text, 3000);
}

// A full rebuild updates the button text and the checked menu item. Results from the previous
// satellite stay on screen until the next check.
void SatMatchPage::selectSatellite(const QString &name)
{
    m_selectedSatellite = name;
    rebuild();
}

// Timer callback that drops matches already over at the current UTC time.
void SatMatchPage::pruneExpired()
{
    if (m_disposed || m_results.isEmpty())
        return;
    const QDateTime now = Clock::instance().nowUtc();
    const qsizetype before = m_results.size();
    // isMatchExpired decides per record against the same now, so one pass removes every ended
    // match.
    m_results.removeIf([&now](const PassRecord &r) { return satmatch_search::isMatchExpired(r, now); });
    // Rebuilds only when something was removed, so quiet timer ticks do not recreate every card.
    if (m_results.size() != before)
        rebuild();
}

// Falls back to the current selection when the record carries no satellite name.
QString SatMatchPage::satelliteOf(const PassRecord &match) const
{
    const QString name = pass_readers::getSatelliteName(match);
    return name.isEmpty() ? m_selectedSatellite : name;
}

void SatMatchPage::showCompassDialog(const PassRecord &match)
{
    const auto [aosAz, losAz] = pass_readers::getAosLosAzimuth(match);
    std::optional<nlohmann::ordered_json> samples;
    // The dialog gets the sampled track only when pass.az_el_time is an array. Otherwise it has
    // just the AOS and LOS azimuths.
    if (const auto it = match.find("pass"); it != match.end() && it->is_object()) {
        if (const auto track = it->find("az_el_time"); track != it->end() && track->is_array())
            samples = *track;
    }
    std::optional<QDateTime> start;
    // The start time is shown in local time in the dialog, converted from the parsed UTC value.
    if (const std::optional<QDateTime> aos = satmatch_search::parseUtc(match.contains("start") ? &match["start"] : nullptr))
        start = aos->toLocalTime();
    auto *dialog = new CompassDialog(aosAz, losAz, pass_readers::getMaxElevation(match), samples, satelliteOf(match), start,
                                     m_searchedHomeGrid, this);
    // The dialog deletes itself when closed. open() shows it window-modal without blocking this
    // function.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The match window is formatted in UTC here, while the card strip in buildTile shows local times.
// The destination elevation text is left out when the record has none.
PassShareCard SatMatchPage::buildShareCardFor(const PassRecord &match, int index, bool showWatermark) const
{
    const std::optional<double> destMax = numberAt(match, "dest_max_elevation");
    const pass_card_share::MatchWindow window{
        .matchStartText = pass_readers::formatTimeUtc(textAt(match, "match_start")),
        .matchEndText = pass_readers::formatTimeUtc(textAt(match, "match_end")),
        .homeGrid = m_searchedHomeGrid,
        .destinationGrid = m_searchedDestGrid,
        .destinationMaxElevationText = destMax ? std::optional<QString>(pass_readers::formatElevation(*destMax)) : std::nullopt,
        .matchDurationText = matchDuration(match),
    };
    return pass_card_share::cardForPass(match, index, satelliteOf(match), window, showWatermark);
}

QCoro::Task<> SatMatchPage::shareOne(PassRecord match, int index)
{
    co_await pass_card_share::sharePassCardImage(QPointer<QWidget>(this), buildShareCardFor(match, index),
                                                 QStringLiteral("pelorin_satmatch"));
}

// Builds a layout of every match card, with a single watermark at the end, for image export. It is
// returned without a parent.
QWidget *SatMatchPage::buildAllMatchesView() const
{
    auto *view = new QWidget();
    view->setObjectName(QStringLiteral("satMatchAllView"));
    view->setLayoutDirection(Qt::LeftToRight);
    // The view is not inside a Background, so it fills itself with the first gradient colour
    // instead of rendering transparent.
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, ThemeColors::backgroundGradient()[0]);
    view->setPalette(pal);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    for (int i = 0; i < m_results.size(); ++i) {
        if (i > 0)
            column->addSpacing(12);
        // Each card is built with its own watermark off, because one shared watermark is added
        // after the loop.
        column->addWidget(buildShareCardFor(m_results.at(i), i, false).build(view));
    }
    column->addSpacing(14);
    column->addWidget(PassShareCard::buildWatermark(view));
    view->adjustSize();
    return view;
}

// Captures all matches as one PNG and offers it through the share sheet. It does nothing while an
// export is running or when there are no results.
QCoro::Task<> SatMatchPage::exportAllAsImage()
{
    if (m_isExporting || m_results.isEmpty())
        co_return;
    const QPointer<SatMatchPage> self(this);
    m_isExporting = true;
    m_exportAll->setEnabled(false);
    // Counted before any await, so the share subject names the number exported even if pruning
    // shrinks the list meanwhile. For example, 3 gives "Sat Match — 3 mutual passes".
    const qsizetype count = m_results.size();
    try {
        const std::optional<QString> file = co_await image_export_helper::captureWidgetToPngFile(
            this, buildAllMatchesView(), QStringLiteral("pelorin_satmatch_all"));
        // A capture that yields no file ends quietly with no message. Share statuses other than
        // success and dismissed also show nothing.
        if (file && self && !m_disposed) {
            ShareRequest request;
            request.filePaths = {*file};
            request.subject = QStringLiteral("Sat Match — ") + QString::number(count) + QStringLiteral(" mutual passes");
            request.origin = share_popover_origin::sharePopoverOrigin(this);
            request.context = this;
            const ShareResult result = co_await ShareSheet::instance()->share(std::move(request));
            if (self && !m_disposed) {
                if (result.status == ShareStatus::success)
                    AppSnackBar::success(this, save_instead_of_share::shareSuccessText(
                                                   result, globallables::tr(LabelKey::snackImageShared)));
                else if (result.status == ShareStatus::dismissed)
                    AppSnackBar::info(this, globallables::tr(LabelKey::snackExportCancelled));
            }
        }
    } catch (const std::exception &e) {
        if (self && !m_disposed)
            AppSnackBar::warn(this, QStringLiteral("Error: ") + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    }
    // Only the page's existence is checked here, not m_disposed, so the button state and
    // exportFinished signal are restored whenever the page object survives.
    if (!self)
        co_return;
    m_isExporting = false;
    // Re-enabled only if results remain, since pruning may have emptied the list during the
    // export.
    m_exportAll->setEnabled(!m_results.isEmpty());
    Q_EMIT exportFinished();
}

// Creates a parentless card. rebuildResults places it into the list layout.
PassCard *SatMatchPage::buildTile(const PassRecord &match, int index)
{
    const std::optional<double> homeMax = pass_readers::getMaxElevation(match);
    const std::optional<double> destMax = numberAt(match, "dest_max_elevation");
    const QString key = matchKey(match);
    // The card is labelled with the current selection, and its bell is marked only when the match
    // has a key found in m_followedKeys.
    auto *tile = new PassCard(match, index, m_selectedSatellite, !key.isEmpty() && m_followedKeys.contains(key), nullptr,
                              PassCard::Kind::match);
    tile->setObjectName(QStringLiteral("satMatchTile"));
    // The track action is left empty, so cards on this page offer compass, alert, calendar and
    // share only.
    tile->connectActions(this, {
        .compass = [this](const PassRecord &m) { showCompassDialog(m); },
        .bell = [this](const PassRecord &m) {
            runDetached([this, m] { return toggleFollow(m); }, QStringLiteral("SatMatchPage.toggleFollow"));
        },
        .calendar = [this](const PassRecord &m) { addToCalendar(m); },
        .share = [this](const PassRecord &m, int i) {
            runDetached([this, m, i] { return shareOne(m, i); }, QStringLiteral("SatMatchPage.shareOne"));
        },
        .track = {},
    });

    // The strip reads home grid with its maximum elevation, destination grid with the destination
    // maximum, the match window in local time, and its length. An unknown elevation leaves only
    // the grid.
    const QString strip = QStringLiteral("Match: ")
        + PassShareCard::gridWithEl(m_searchedHomeGrid, homeMax ? std::optional<QString>(elevationText(homeMax)) : std::nullopt)
        + QStringLiteral(" ⇄ ")
        + PassShareCard::gridWithEl(m_searchedDestGrid, destMax ? std::optional<QString>(elevationText(destMax)) : std::nullopt)
        + QStringLiteral("   ·   Match Duration: ") + localTime(textAt(match, "match_start")) + QStringLiteral("–")
        + localTime(textAt(match, "match_end")) + QStringLiteral("   ·   ") + matchDuration(match);
    auto *stripLabel = new QLabel(strip);
    stripLabel->setObjectName(QStringLiteral("matchStrip"));
    stripLabel->setAlignment(Qt::AlignCenter);
    stripLabel->setWordWrap(true);
    stripLabel->setLayoutDirection(Qt::LeftToRight);
    // An isolate keeps the grids and times in reading order under a right-to-left interface.
    stripLabel->setText(QChar(0x2066) + strip + QChar(0x2069));
    // Keeps the strip without the isolate marks added above, for readers that want the bare text.
    stripLabel->setProperty("plainText", strip);
    const bool dark = GlobalData::darkModeEnabled;
    stripLabel->setFont(FontConstants::tarn_GlobalFontStyle().withSize(12).withWeight(QFont::DemiBold).font());
    stripLabel->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 5px 8px; }")
                                  .arg(homepage_detail::css(dark ? QColor::fromRgba(0xFF1B3A4B) : QColor::fromRgba(0xFFE3F2FD)),
                                       homepage_detail::css(dark ? QColor::fromRgba(0xFF90CAF9) : QColor::fromRgba(0xFF0D47A1))));
    tile->addFooter(stripLabel);
    return tile;
}

// Recreates every card from m_results and m_followedKeys. Old cards are hidden at once and freed
// later from the event loop.
void SatMatchPage::rebuildResults()
{
    for (QWidget *t : std::as_const(m_tiles)) {
        t->hide();
        t->deleteLater();
    }
    m_tiles.clear();
    for (int i = 0; i < m_results.size(); ++i) {
        PassCard *tile = buildTile(m_results.at(i), i);
        // Inserts before the trailing stretch so the cards stay packed at the top.
        m_listLayout->insertWidget(m_listLayout->count() - 1, tile);
        m_tiles.append(tile);
    }
    // Disabled during an export so a second export cannot start, and when there is nothing to
    // export.
    m_exportAll->setEnabled(!m_isExporting && !m_results.isEmpty());
}

// Re-applies every text, font and colour, refills the satellite menu and picks what the result
// area shows. It ends by recreating all cards, so any state change that may affect the page can
// simply call it.
void SatMatchPage::rebuild()
{
    using homepage_detail::css;
    using namespace satmatch_page_detail;
    // Left to right in every language: two grids side by side read as home, then destination.
    setLayoutDirection(Qt::LeftToRight);
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    const QColor text = textColor();
    const QColor muted = mutedColor();

    m_exportAll->setToolTip(globallables::tr(LabelKey::satmatchExportAll));
    for (QLabel *l : {m_homeLabel, m_destLabel}) {
        l->setFont(base.withSize(12).withWeight(QFont::Medium).font());
        l->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted)));
    }
    for (QLineEdit *f : {m_homeField, m_destField}) {
        f->setFont(base.withSize(14).withWeight(QFont::Normal).font());
        f->setStyleSheet(homepage_detail::inputFieldCss(text));
    }

    // With no selection the button shows a plain placeholder in the muted colour. With one it
    // shows the name in medium weight.
    m_satButton->setText(m_selectedSatellite.isEmpty() ? QStringLiteral("Select Satellite") : m_selectedSatellite);
    m_satButton->setFont(base.withSize(14).withWeight(m_selectedSatellite.isEmpty() ? QFont::Normal : QFont::Medium).font());
    m_satButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 6px 10px;"
                       " text-align: left; } QToolButton::menu-indicator { subcontrol-position: right center; right: 8px; }")
            .arg(css(ThemeColors::inputBackgroundColor()), css(m_selectedSatellite.isEmpty() ? muted : text),
                 css(ThemeColors::dialogBorderColor())));
    QMenu *menu = m_satButton->menu();
    // Items are refilled on every rebuild, so the checked and bold item follows
    // m_selectedSatellite.
    menu->clear();
    if (m_enabledSatellites.isEmpty()) {
        menu->addAction(QStringLiteral("No satellites enabled"))->setEnabled(false);
    } else {
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const QString &name : std::as_const(m_enabledSatellites)) {
            QAction *a = menu->addAction(name);
            a->setCheckable(true);
            a->setActionGroup(group);
            const bool selected = name == m_selectedSatellite;
            a->setChecked(selected);
            if (selected) {
                QFont f = a->font();
                f.setBold(true);
                a->setFont(f);
            }
            connect(a, &QAction::triggered, this, [this, name] { selectSatellite(name); });
        }
    }

    m_checkButton->setText(globallables::tr(LabelKey::satmatchCheck));
    m_checkButton->setIcon(homepage_detail::glyphIcon(0xE8B6 /* search */, Qt::white, 20));
    m_checkButton->setFont(base.withSize(15).font());
    m_checkButton->setStyleSheet(homepage_detail::requestButtonCss());
    // During a check the button is hidden and the busy bar takes its place.
    m_checkButton->setEnabled(!m_isChecking);
    m_checkButton->setVisible(!m_isChecking);
    m_checkBusy->setVisible(m_isChecking);

    m_hint->setFont(base.withSize(14).font());
    m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
    // Without a glyph the spinner replaces the icon. An empty text hides the label. The area
    // switches to the hint page in every case.
    const auto showHint = [this](std::optional<char16_t> glyph, const QString &t, const QColor &iconColor) {
        m_hintIcon->setVisible(glyph.has_value());
        if (glyph)
            m_hintIcon->setText(QString(QChar(*glyph)));
        m_hintIcon->setStyleSheet(QStringLiteral("color: %1;").arg(css(iconColor)));
        m_searching->setVisible(!glyph.has_value());
        m_hint->setText(t);
        m_hint->setVisible(!t.isEmpty());
        m_area->setCurrentIndex(0);
    };
    // Priority: a running check, then an error, then the start hint before any search, then the
    // result list, then the no-match message.
    if (m_isChecking) {
        showHint(std::nullopt, QString(), muted);
    } else if (m_errorText) {
        showHint(hintErrorGlyph, *m_errorText, QColor::fromRgba(0xFFE53935));
    } else if (!m_hasSearched) {
        showHint(material_icons::satellite, globallables::tr(LabelKey::satmatchHintStart), ThemeColors::infoIconColor());
    } else if (!m_results.isEmpty()) {
        m_area->setCurrentIndex(1);
    } else {
        // The placeholders are filled in, e.g. {sat} with the selected satellite name and {days}
        // with satmatch_search::searchDays.
        QString t = globallables::tr(LabelKey::satmatchNoMatches);
        t.replace(QStringLiteral("{sat}"), m_selectedSatellite)
            .replace(QStringLiteral("{days}"), QString::number(satmatch_search::searchDays));
        showHint(hintNoMatchGlyph, t, muted);
    }
    // Runs even when the hint page is shown, so the cards and the export button state always match
    // m_results.
    rebuildResults();
}

#include "moc_satmatch_page.cpp"
