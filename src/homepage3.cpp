/*
 * Lets the operator enter a location and a time window, then lists the coming passes of every
 * enabled satellite as cards under a summary, with geostationary satellites shown as computed look
 * angles instead. Settings and scheduled alerts load in the background at construction and again
 * whenever their notifiers signal a change. The form may be built only on first show, so code that
 * touches widgets first checks m_window, m_locationField or m_searchButton. A search fills
 * m_passes and m_geoLooks, rebuildResults turns them into cards, and refreshResultArea picks the
 * view to show. A one-second timer then removes passes as they end. Every coroutine checks the
 * QPointer self and m_disposed after each await.
 */
#include "homepage3.h"

#include "homepage_style.h"

#include "api_hit_counter.h"
#include "compass_dialog.h"
#include "field_trip_search.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "myapp.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_calendar.h"
#include "pass_list_csv.h"
#include "pass_list_picture.h"
#include "pass_readers.h"
#include "pass_timeline_page.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "services/settings_manager.h"
#include "satellite_settings_notifier.h"
#include "services/diagnostics_service.h"
#include "services/n2yo_request.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/page_scroll.h"
#include "widgets/geo_look_card.h"
#include "widgets/late_form.h"
#include "widgets/pass_result_stack.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"
#include "widgets/pass_window_fields.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Loading runs detached, so the constructor returns before any setting arrives; loadSettings fills
// the field later, or showEvent does if the form is still unbuilt. The closing rebuild() sets the
// layout direction, restyles only a built form, and starts another alert load.
PrepareFieldTripPage::PrepareFieldTripPage(QWidget *parent, Build when)
    : QWidget(parent), m_http(new HttpClient(this)), m_n2yoService(m_http)
{
    if (when == Build::now)
        buildUi();
    // Left-over exports of earlier runs; not awaited, and silent.
    pass_list_csv::cleanupOldMultiTempFiles();
    // A failure in a detached task reaches DiagnosticsService under this source label, which tells
    // the call sites apart in the log.
    runDetached([this] { return loadSettings(); }, QStringLiteral("PrepareFieldTripPage.loadSettings"));
    runDetached([this] { return loadScheduledNotifications(); },
                QStringLiteral("PrepareFieldTripPage.loadScheduledNotifications"));
    connect(&SatelliteSettingsNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadSettings(); }, QStringLiteral("PrepareFieldTripPage.onSettingsChanged"));
    });
    connect(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadScheduledNotifications(); },
                    QStringLiteral("PrepareFieldTripPage.onNotificationsChanged"));
    });
    // The scope taken here is disposed in the destructor.
    m_amsatScope = AmsatStatusService::instance().attachPageScope();
    // When the app comes back to the foreground with nothing on screen, an untouched window start
    // catches up with the clock.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && showsNoResults())
            followClockIfStartUntouched();
    });
    rebuild();
}

PrepareFieldTripPage::~PrepareFieldTripPage()
{
    // Closing the client ends a running request at once; it must find the page gone.
    m_disposed = true;
    // Stopping the timer first means no tick can run on a page that is being torn down.
    m_countdownTimer.stop();
    m_amsatScope.dispose();
    m_http->close();
}

// The task starts at once and nobody waits for it; only its error text is kept, recorded with
// source so the failing call site can be found.
void PrepareFieldTripPage::runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

// Export and calendar helpers can return empty text, and this shows nothing for it.
void PrepareFieldTripPage::showSnackBar(const QString &text)
{
    if (!text.isEmpty())
        AppSnackBar::autoTone(this, text);
}

void PrepareFieldTripPage::setPagePusher(PagePusher pusher)
{
    // The pusher is copied into the member before it is moved to the desk opener, so openTimeline
    // and desk tracking push pages the same way.
    m_pagePusher = pusher;
    m_deskOpener.setPagePusher(std::move(pusher));
}

// Builds the body in order: the location field, the window fields, the search button, the holder
// for geostationary cards, and the result stack. Only showEvent or a constructor with Build::now
// calls it, and it runs once, since m_window is set here.
void PrepareFieldTripPage::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    outer->addWidget(new Background(page_scroll::verticalPage(body), this));

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *locationBox = new QVBoxLayout();
    locationBox->setSpacing(2);
    m_locationLabel = new QLabel(body);
    m_locationField = new QLineEdit(body);
    m_locationField->setObjectName(QStringLiteral("locationField"));
    m_locationField->setPlaceholderText(QStringLiteral("e.g. HF25ab12 or 40.7128,-74.0060"));
    locationBox->addWidget(m_locationLabel);
    locationBox->addWidget(m_locationField);
    column->addLayout(locationBox);

    m_window = new PassWindowFields(body);
    column->addWidget(m_window);

    m_searchButton = new QPushButton(body);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setMinimumHeight(40);
    m_searchButton->setCursor(Qt::PointingHandCursor);
    connect(m_searchButton, &QPushButton::clicked, this, [this] {
        runDetached([this] { return fetchAllSatellitePasses(); }, QStringLiteral("PrepareFieldTripPage.search"));
    });
    column->addWidget(m_searchButton);

    // The look cards of geostationary satellites sit above whichever body shows.
    m_geoHolder = new QWidget(body);
    m_geoLayout = new QVBoxLayout(m_geoHolder);
    m_geoLayout->setContentsMargins(0, 0, 0, 0);
    m_geoLayout->setSpacing(8);
    m_geoHolder->hide();
    column->addWidget(m_geoHolder);

    m_results = new PassResultStack(body);
    // Labels and pages from the result stack are cached in members so refreshResultArea and
    // buildSummaryStats can reach them without asking the stack again.
    m_loadingText = m_results->loadingText();
    m_resultMessage = m_results->messageLabel();
    m_geoOnlyView = m_results->geoPage();
    m_listPage = m_results->listPage();
    m_listLayout = m_results->listLayout();
    m_noDataText = m_results->noDataText();
    // buildSummaryStats parents the summary to m_listPage, so it must run after m_listPage is read
    // just above.
    buildSummaryStats();
    m_results->summaryLayout()->addWidget(m_summary);
    column->addWidget(m_results, 1);
}

QString PrepareFieldTripPage::searchButtonText(double minElevation)
{
    // The button label carries the minimum pass angle as a suffix, so a new angle from the
    // settings needs this text set again.
    return homepage_detail::withMinAngleSuffix(globallables::tr(LabelKey::homeMultiBtnGetBundlePasses), minElevation);
}

// ---- Settings, alerts and the clock -----------------------------------------

QCoro::Task<> PrepareFieldTripPage::loadSettings()
{
    // Waits for the preference store and for the satellite switches to settle, then reads the
    // default grid, the minimum angle and one sat_ flag per app satellite. Missing values become
    // an empty grid, 0.0 and off. If an exception is thrown, the angle and the enabled list are
    // reset, but the remembered grid is kept.
    const QPointer<PrepareFieldTripPage> self(this);
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        co_await SettingsManager::instance().satelliteSwitchesSettled();
        if (!self || m_disposed)
            co_return;
        const QString grid = store->getString(QStringLiteral("default_grid_location")).value_or(QString());
        const double minElevation = store->getDouble(QStringLiteral("min_pass_angle")).value_or(0.0);
        QStringList enabled;
        for (const QString &name : SatelliteData::appSatellites())
            if (store->getBool(QStringLiteral("sat_") + name).value_or(false))
                enabled << name;

        // A form not built yet takes the default when it is: nobody can have typed in it.
        if (m_locationField) {
            const QString field = m_locationField->text().trimmed();
            // Example: the old default is "HF25" and the field still reads "HF25"; a new default
            // "JN58" replaces it. Had the operator typed "KM72", the second branch would not match
            // and the field would keep "KM72".
            if (!m_lastDefaultGrid || field.isEmpty()) {
                m_locationField->setText(grid);
            } else if (grid != *m_lastDefaultGrid && field == *m_lastDefaultGrid) {
                // The operator kept the old default: follow the new one.
                m_locationField->setText(grid);
            }
        }
        // The default is remembered even while the form is unbuilt, and showEvent writes it into
        // the field at build time.
        m_lastDefaultGrid = grid;
        m_minElevation = minElevation;
        m_enabledSatellites = enabled;
    } catch (const std::exception &) {
        if (!self || m_disposed)
            co_return;
        m_minElevation = 0.0;
        m_enabledSatellites.clear();
    }
    // Without a built form there is no button to label; restyle sets the text when the form
    // appears.
    if (!m_searchButton)
        co_return;
    m_searchButton->setText(searchButtonText(m_minElevation));
    buildSummaryStats();
    refreshResultArea();
}

// Replaces the whole set of alert keys, each made of a satellite name and an AOS time, then
// refreshes every card's bell. There is no catch here, so a failed fetch goes to the caller:
// runDetached's error handler, or the outer catch of the search.
QCoro::Task<> PrepareFieldTripPage::loadScheduledNotifications()
{
    const QPointer<PrepareFieldTripPage> self(this);
    const QList<ScheduledNotification> alerts = co_await NotificationService::instance().getScheduledNotifications();
    if (!self || m_disposed)
        co_return;
    QSet<QString> keys;
    for (const ScheduledNotification &n : alerts)
        keys.insert(notification_service::passAlertKey(n.satelliteName, n.aosTime));
    m_alertKeys = keys;
    refreshCards();
}

// A shown error message still counts as no results here, so the clock-following in showEvent and
// restyle also happens after a failed search.
bool PrepareFieldTripPage::showsNoResults() const
{
    return !m_isLoading && m_passes.isEmpty() && m_geoLooks.isEmpty();
}

void PrepareFieldTripPage::followClockIfStartUntouched()
{
    if (m_window)
        m_window->followClockIfStartUntouched();
}

void PrepareFieldTripPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A null m_window marks a form that was built late and is not built yet, so this branch runs
    // on the first show only.
    if (!m_window) {
        buildUi();
        // The settings read before the form was built show with it.
        m_locationField->setText(m_lastDefaultGrid.value_or(QString()));
        restyle();
        late_form::showBuiltForm(this);
    }
    if (showsNoResults())
        followClockIfStartUntouched();
}

// This leaves m_isLoading untouched. Every validation caller runs before loading starts, while the
// other error paths clear the flag themselves.
void PrepareFieldTripPage::setError(const QString &text)
{
    m_errorText = text;
    refreshResultArea();
}

// ---- The search --------------------------------------------------------------

QCoro::Task<> PrepareFieldTripPage::fetchAllSatellitePasses()
{
    // Validates the input, saves the location, clears the old results and shows loading. It then
    // computes geostationary look angles, requests each other satellite in turn and keeps the
    // passes inside the window. Results are written only after every request has finished, and
    // then a snackbar or a message reports partial or total failure.
    const QPointer<PrepareFieldTripPage> self(this);
    // A second press while a search runs does nothing, and refreshResultArea also disables the
    // button meanwhile. This return comes before EndSignal, so an ignored press emits no
    // searchEnded.
    if (m_isLoading)
        co_return;
    // Its destructor emits searchEnded on every later exit, whether an early co_return, the end of
    // the method or a thrown exception, unless the page is gone by then.
    struct EndSignal {
        QPointer<PrepareFieldTripPage> page;
        ~EndSignal()
        {
            if (page && !page->m_disposed)
                Q_EMIT page->searchEnded();
        }
    } endSignal{self};
    // Focus leaves any field of this page before the location and window are read.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    followClockIfStartUntouched();

    // The checks run in this order: an empty location, then no enabled satellite, then an
    // unparsable location. Each one stops with a message before any old result is cleared.
    const QString location = m_locationField->text().trimmed();
    if (location.isEmpty()) {
        setError(QStringLiteral("Please enter a grid location or coordinates (e.g., HF25ab12 or 40.7128,-74.0060)"));
        co_return;
    }
    if (m_enabledSatellites.isEmpty()) {
        setError(QStringLiteral("No satellites are enabled. Please enable at least one satellite in Settings"));
        co_return;
    }
    const std::optional<GridConverter::LatLon> position = GridConverter::parseLocation(location);
    if (!position) {
        setError(QStringLiteral("Invalid location format. Please use a grid square (e.g., HF25ab12) or coordinates "
                                "(e.g., 40.7128,-74.0060)"));
        co_return;
    }
    // The await can outlast the page, which is why self and m_disposed are checked right after
    // this block.
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        co_await store->setString(QStringLiteral("grid_location"), location);
    } catch (...) {
        // Nothing reads it back; a failed write changes nothing here.
    }
    if (!self || m_disposed)
        co_return;
    const QDateTime start = m_window->windowStart();
    if (!start.isValid()) {
        setError(QStringLiteral("Please enter valid date (DD-MM-YYYY) and time (HH:MM) formats"));
        co_return;
    }
    // Example: a start of 10:00 and a duration of 6 hours give an end of 16:00 on the same day.
    const QDateTime windowEnd = start.addSecs(qint64(m_window->durationHours()) * 3600);
    const QDateTime now = Clock::instance().nowLocal();
    // From here on the previous results are gone and the loading view shows.
    m_isLoading = true;
    m_errorText.clear();
    m_passes.clear();
    m_geoLooks.clear();
    rebuildResults();

    try {
        const int days = pass_readers::requestDays(now, windowEnd);
        const QDateTime horizon = now.addMSecs(pass_readers::horizonMs);
        const QString horizonText =
            pass_readers::formatDateForInput(horizon) + QLatin1Char(' ') + pass_readers::formatTimeForInput(horizon);
        const QString daysText = QString::number(pass_readers::horizonDays);

        QStringList requested; // the list N, fixed before the first request
        for (const QString &name : std::as_const(m_enabledSatellites))
            if (!SatelliteData::isGeostationary(name))
                requested << name;
        // A window that starts at or after the horizon cannot be answered for any requested
        // satellite, so the search stops with the horizon message. A search with only
        // geostationary satellites goes on, since it needs no request.
        if (!(start < horizon) && !requested.isEmpty()) {
            m_errorText = globallables::tr(LabelKey::homeErrorPastN2yoHorizon)
                              .replace(QStringLiteral("{days}"), daysText)
                              .replace(QStringLiteral("{date}"), horizonText);
            m_isLoading = false;
            refreshResultArea();
            co_return;
        }
        // With the end past the horizon, the passes shown are cut at the horizon; the note built
        // here is shown once the results are in.
        const bool cut = windowEnd > horizon;
        const QString note = globallables::tr(LabelKey::homeNoteCutAtN2yoHorizon)
                                 .replace(QStringLiteral("{days}"), daysText)
                                 .replace(QStringLiteral("{date}"), horizonText);

        // Geostationary satellites: a computed look angle, no request.
        QList<GeoLook> looks;
        for (const QString &name : std::as_const(m_enabledSatellites)) {
            if (!SatelliteData::isGeostationary(name))
                continue;
            if (const std::optional<double> sub = geo_look_angle::geoSubLongitudeFor(name)) {
                const GeoLookAngle look = geo_look_angle::geoLookAngle(position->latitude, position->longitude, *sub);
                // Only satellites above the local horizon, with elevation over zero, get a look
                // card.
                if (look.elevationDeg() > 0)
                    looks.append({name, look});
            }
        }

        // The key is read once: without one nothing is sent, so nothing is counted.
        std::optional<QString> key;
        if (!requested.isEmpty()) {
            key = co_await N2YOService::getApiKey();
            if (!self || m_disposed)
                co_return;
        }
        QList<PassRecord> merged;
        QStringList failed;
        // Satellites are requested one after another. A failure adds its name to failed and the
        // loop goes on. Without a key, each requested satellite throws and is listed as failed, so
        // the search ends in the all-failed message.
        for (const QString &name : std::as_const(requested)) {
            try {
                if (!key)
                    throw N2YOError(QStringLiteral("N2YO API key not configured. Please add your API key in Settings."));
                std::function<bool()> stillWanted = [self] { return self && !self->m_disposed; };
                auto counting = n2yo_request::countRequest(this, std::move(stillWanted));
                // A false result ends the search here without writing any results.
                const bool wanted = co_await std::move(counting);
                if (!wanted)
                    co_return;
                // The day count is capped at horizonDays. The angle is truncated to an integer for
                // the request (12.7 becomes 12), and the exact value is applied again by
                // passesElevationFilter below.
                const QList<PassRecord> records = co_await m_n2yoService.fetchRadioPasses(
                    std::min(days, pass_readers::horizonDays), position->latitude, position->longitude,
                    static_cast<int>(std::trunc(m_minElevation)), name);
                if (!self || m_disposed)
                    co_return;
                // Each pass is tagged with the requested name, so the cards and the summary can
                // tell satellites apart in the merged list.
                for (PassRecord pass : pass_readers::passesInWindow(records, start, windowEnd)) {
                    pass["satellite_name"] = name.toStdString();
                    if (field_trip_search::passesElevationFilter(pass, m_minElevation))
                        merged.append(std::move(pass));
                }
            } catch (const std::exception &) {
                failed << name;
            }
            if (!self || m_disposed)
                co_return;
        }
        field_trip_search::sortByStart(merged);
        if (!self || m_disposed)
            co_return;
        // The results are committed together: the loading flag is cleared, cards are built, the
        // countdown starts and the alerts reload so the bells show their state.
        m_passes = merged;
        m_geoLooks = looks;
        m_searchedLocation = location;
        m_searchedLat = position->latitude;
        m_searchedLon = position->longitude;
        m_isLoading = false;
        rebuildResults();
        startCountdownTimer();
        co_await loadScheduledNotifications();
        if (!self || m_disposed)
            co_return;

        // Example: with 3 satellites requested, all 3 failing and no passes, the all-failed
        // message shows; with 1 of 3 failing and no passes, the no-passes message shows. When
        // there are passes, a partial failure wins over the horizon note.
        if (!m_passes.isEmpty() || requested.isEmpty()) {
            if (!failed.isEmpty())
                AppSnackBar::autoTone(this, field_trip_search::partialFailureText(failed));
            else if (!requested.isEmpty() && cut)
                AppSnackBar::info(this, note, 8000);
        } else if (failed.size() == requested.size()) {
            setError(field_trip_search::allFailedText());
        } else {
            setError(field_trip_search::noPassesText(m_minElevation, cut ? note : QString()));
        }
    } catch (const std::exception &error) {
        if (!self || m_disposed)
            co_return;
        m_errorText = N2YOService::mapErrorMessage(error);
        m_isLoading = false;
        refreshResultArea();
    }
}

// ---- Countdown -----------------------------------------------------------------

void PrepareFieldTripPage::startCountdownTimer()
{
    // Stopping first means a repeated search never leaves two timers running.
    m_countdownTimer.stop();
    m_countdownTimer.start(1000, true, [this] { onCountdownTick(); });
}

void PrepareFieldTripPage::onCountdownTick()
{
    // A tick with no passes, or one on a disposed page, changes nothing.
    if (m_disposed || m_passes.isEmpty())
        return;
    const QDateTime now = Clock::instance().nowLocal();
    // Drops the ended cards alone; the others keep their widgets and are renumbered.
    bool dropped = false;
    // The loop walks backward so removeAt never shifts an index still to be visited. Example: with
    // passes 0 to 3 and 1 and 3 ended, it removes 3 and then 1; the cards that were 0 and 2 become
    // 0 and 1.
    for (int i = static_cast<int>(m_passes.size()) - 1; i >= 0; --i) {
        if (!pass_readers::isPassExpired(m_passes.at(i), now))
            continue;
        m_passes.removeAt(i);
        // The card list can be shorter than the pass list, so a card is taken only when one exists
        // at that index.
        if (i < m_cards.size()) {
            PassCard *card = m_cards.takeAt(i);
            card->hide();
            card->deleteLater();
        }
        dropped = true;
    }
    if (dropped) {
        for (int i = 0; i < m_cards.size(); ++i)
            m_cards.at(i)->setIndex(i);
        buildSummaryStats();
        refreshResultArea();
        // With no passes left the timer stops, and the next search restarts it.
        if (m_passes.isEmpty())
            m_countdownTimer.stop();
    }
    // Runs on every tick, dropped or not, so each card's countdown text stays current.
    refreshCards();
}

// ---- Results -----------------------------------------------------------------

QString PrepareFieldTripPage::alertKeyFor(const PassRecord &pass) const
{
    // The key is made from the summary name and the local AOS time. It is empty when either one is
    // missing, and such a pass never shows its bell as set.
    const QDateTime aos = homepage_detail::localTime(pass_readers::aosText(pass));
    const QString name = field_trip_search::summaryName(pass);
    if (!aos.isValid() || name.isEmpty())
        return QString();
    return notification_service::passAlertKey(name, aos);
}

// The bell state is read from m_alertKeys when the card is built; refreshCards updates it
// afterwards. Actions that run coroutines go through runDetached.
PassCard *PrepareFieldTripPage::buildPassCard(const PassRecord &pass, int index)
{
    const QString key = alertKeyFor(pass);
    auto *card = new PassCard(pass, index, field_trip_search::summaryName(pass), !key.isEmpty() && m_alertKeys.contains(key));
    card->connectActions(this, {
        .compass = [this](const PassRecord &pass) { showCompassDialog(pass); },
        .bell = [this](const PassRecord &pass) {
            runDetached([this, pass] { return toggleNotification(pass); }, QStringLiteral("PrepareFieldTripPage.toggleNotification"));
        },
        .calendar = [this](const PassRecord &pass) { addToCalendar(pass); },
        .share = [this](const PassRecord &pass, int index) {
            runDetached([this, pass, index] { return sharePassCard(pass, index); }, QStringLiteral("PrepareFieldTripPage.sharePassCard"));
        },
        .track = [this](const PassRecord &pass) {
            runDetached([this, pass] { return navigateToARTracking(pass); }, QStringLiteral("PrepareFieldTripPage.navigateToARTracking"));
        },
    });
    return card;
}

void PrepareFieldTripPage::refreshCards()
{
    for (PassCard *card : std::as_const(m_cards)) {
        card->refreshCountdown();
        const QString key = alertKeyFor(card->pass());
        card->setAlertSet(!key.isEmpty() && m_alertKeys.contains(key));
    }
}

void PrepareFieldTripPage::rebuildResults()
{
    // Old cards are hidden before deleteLater so they disappear at once instead of at the next
    // event loop turn.
    for (PassCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (int i = 0; i < m_passes.size(); ++i) {
        PassCard *card = buildPassCard(m_passes.at(i), i);
        // Each card is inserted before the last item of the list layout, so whatever sits last
        // stays below the cards. A card's index matches its place in m_passes.
        m_listLayout->insertWidget(m_listLayout->count() - 1, card);
        m_cards.append(card);
    }
    for (GeoLookCard *card : std::as_const(m_geoCards)) {
        card->hide();
        card->deleteLater();
    }
    m_geoCards.clear();
    for (const GeoLook &entry : std::as_const(m_geoLooks)) {
        const QString name = entry.satelliteName;
        auto *card = new GeoLookCard(
            name, entry.look, m_minElevation, m_searchedLocation,
            [this, name] {
                runDetached([this, name] { return navigateToGeoAr(name); },
                            QStringLiteral("PrepareFieldTripPage.navigateToGeoAr"));
            },
            QStringLiteral("Track"), m_geoHolder);
        // The direction comes from the language, the same rule rebuild applies to the page.
        card->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
        m_geoLayout->addWidget(card);
        m_geoCards.append(card);
    }
    buildSummaryStats();
    refreshResultArea();
}

QWidget *PrepareFieldTripPage::currentResultView() const
{
    return m_results->currentWidget();
}

// The view is chosen in this order: loading, then an error, then geostationary results only, then
// passes, then no data. Example: with no passes and two look angles, the geo view shows. The
// holder above the views shows the geo cards whenever the page is not loading.
void PrepareFieldTripPage::refreshResultArea()
{
    m_searchButton->setEnabled(!m_isLoading);
    m_geoHolder->setVisible(!m_isLoading && !m_geoCards.isEmpty());
    if (m_isLoading) {
        // The count includes geostationary satellites, though they need no request.
        m_loadingText->setText(m_enabledSatellites.isEmpty()
                                   ? globallables::tr(LabelKey::homeMultiLoadingAll)
                                   : globallables::tr(LabelKey::homeMultiLoadingPasses)
                                         .replace(QStringLiteral("{n}"), QString::number(m_enabledSatellites.size())));
        m_results->show(PassResultStack::loadingView);
    } else if (!m_errorText.isEmpty()) {
        m_resultMessage->setText(m_errorText);
        m_results->show(PassResultStack::messageView);
    } else if (m_passes.isEmpty() && !m_geoLooks.isEmpty()) {
        m_results->show(PassResultStack::geoView);
    } else if (!m_passes.isEmpty()) {
        m_results->show(PassResultStack::listView);
    } else {
        m_results->show(PassResultStack::noDataView);
    }
}

void PrepareFieldTripPage::buildSummaryStats()
{
    using homepage_detail::css;
    // The widgets are made on the first call only; every call after that refills texts, fonts and
    // colours. The many callers rely on that, so the method must stay safe to repeat.
    if (!m_summary) {
        auto *block = new QFrame(m_listPage);
        block->setObjectName(QStringLiteral("fieldTripSummary"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(4);
        auto *top = new QHBoxLayout();
        top->setSpacing(6);
        m_summaryTitle = new QLabel(block);
        m_summaryTitle->setObjectName(QStringLiteral("summaryTitle"));
        const auto smallButton = [block](const QString &name) {
            auto *b = new QToolButton(block);
            b->setObjectName(name);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setCursor(Qt::PointingHandCursor);
            return b;
        };
        m_timelineButton = smallButton(QStringLiteral("timelineButton"));
        m_screenshotButton = smallButton(QStringLiteral("screenshotButton"));
        m_exportCsvButton = smallButton(QStringLiteral("exportCsvButton"));
        connect(m_timelineButton, &QToolButton::clicked, this, &PrepareFieldTripPage::openTimeline);
        connect(m_screenshotButton, &QToolButton::clicked, this, [this] {
            runDetached([this] { return shareAsImage(); }, QStringLiteral("PrepareFieldTripPage.shareAsImage"));
        });
        connect(m_exportCsvButton, &QToolButton::clicked, this, [this] {
            runDetached([this] { return exportPassPredictions(); },
                        QStringLiteral("PrepareFieldTripPage.exportPassPredictions"));
        });
        top->addWidget(m_summaryTitle, 1);
        top->addWidget(m_timelineButton);
        top->addWidget(m_screenshotButton);
        top->addWidget(m_exportCsvButton);
        column->addLayout(top);
        const auto row = [&](QLabel *&left, QLabel *&right, const QString &leftName, const QString &rightName) {
            auto *line = new QHBoxLayout();
            line->setSpacing(16);
            left = new QLabel(block);
            left->setObjectName(leftName);
            right = new QLabel(block);
            right->setObjectName(rightName);
            line->addWidget(left);
            line->addWidget(right);
            line->addStretch(1);
            column->addLayout(line);
        };
        row(m_summaryTotal, m_summaryUnique, QStringLiteral("summaryTotal"), QStringLiteral("summaryUnique"));
        row(m_summaryEnabled, m_summaryMostActive, QStringLiteral("summaryEnabled"), QStringLiteral("summaryMostActive"));
        m_summary = block;
    }

    const field_trip_search::Summary stats = field_trip_search::summarise(m_passes);
    // The summary is hidden whenever no pass is listed, also when geostationary results exist.
    m_summary->setVisible(!m_passes.isEmpty());
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    const QColor value = PassCard::valueColor();
    m_summary->setStyleSheet(
        QStringLiteral("QFrame#fieldTripSummary { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(css(ThemeColors::cardBackgroundColor()), css(ThemeColors::dialogBorderColor())));
    m_summaryTitle->setText(QStringLiteral("<<<  Summary  >>>"));
    m_summaryTitle->setFont(base.withSize(15).withWeight(QFont::Bold).font());
    m_summaryTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(value)));

    m_timelineButton->setText(QStringLiteral("Timeline"));
    m_timelineButton->setIcon(homepage_detail::glyphIcon(0xE922 /* timeline */, Qt::white, 16));
    m_timelineButton->setStyleSheet(homepage_detail::smallActionCss(QStringLiteral("#FF00897B")));
    m_screenshotButton->setText(QStringLiteral("Screenshot"));
    m_screenshotButton->setIcon(homepage_detail::glyphIcon(0xE3F4 /* image */, Qt::white, 16));
    m_screenshotButton->setStyleSheet(homepage_detail::smallActionCss(QStringLiteral("#FF5E35B1")));
    m_exportCsvButton->setText(QStringLiteral("Export CSV"));
    m_exportCsvButton->setIcon(homepage_detail::glyphIcon(0xE80D /* share */, Qt::white, 16));
    m_exportCsvButton->setStyleSheet(homepage_detail::smallActionCss(QStringLiteral("#FF1976D2")));
    // The screenshot button stays disabled while a picture is being made, even when the summary is
    // refreshed meanwhile.
    m_screenshotButton->setEnabled(!m_isSharingImage);
    for (QToolButton *b : {m_timelineButton, m_screenshotButton, m_exportCsvButton})
        b->setFont(base.withSize(12).withWeight(QFont::DemiBold).font());

    m_summaryTotal->setText(QStringLiteral("Total Passes: ") + QString::number(stats.total));
    m_summaryUnique->setText(QStringLiteral("Unique Satellites: ") + QString::number(stats.uniqueSatellites));
    // Shown only with fewer than ten satellites enabled: with 9, the label reads "Enabled
    // Satellites: 9/" and the app's total.
    m_summaryEnabled->setVisible(m_enabledSatellites.size() < 10);
    m_summaryEnabled->setText(QStringLiteral("Enabled Satellites: ") + QString::number(m_enabledSatellites.size())
                              + QStringLiteral("/") + QString::number(SatelliteData::appSatellites().size()));
    // An empty most-active name hides the label, and that label gets its own colour for each
    // theme.
    m_summaryMostActive->setVisible(!stats.mostActive.isEmpty());
    m_summaryMostActive->setText(QStringLiteral("Most Active: ") + stats.mostActive);
    for (QLabel *l : {m_summaryTotal, m_summaryUnique, m_summaryEnabled}) {
        l->setFont(base.withSize(13).withWeight(QFont::DemiBold).font());
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(value)));
    }
    m_summaryMostActive->setFont(base.withSize(13).withWeight(QFont::DemiBold).font());
    m_summaryMostActive->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                           .arg(GlobalData::darkModeEnabled ? QStringLiteral("#FF81C784")
                                                                            : QStringLiteral("#FF2E7D32")));
}

// ---- Timeline and desk tracking ----------------------------------------------

void PrepareFieldTripPage::openTimeline()
{
    // Needs listed passes and a valid start. The end is computed from the window fields as they
    // read now, which may differ from the searched window if the operator has edited them since.
    if (m_passes.isEmpty()) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::passesNoPassesToDisplay));
        return;
    }
    const QDateTime start = m_window->windowStart();
    if (!start.isValid()) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::snackInvalidInput));
        return;
    }
    const QDateTime end = start.addSecs(qint64(m_window->durationHours()) * 3600);
    auto *page = new PassTimelinePage(m_passes, m_locationField->text().trimmed(), start, end);
    const QString title = globallables::tr(LabelKey::navManySats);
    // The page is pushed through the set pusher or the app; when neither exists it is deleted so
    // it does not leak.
    if (m_pagePusher)
        m_pagePusher(page, title);
    else if (MyApp *app = MyApp::instance())
        app->push(page, title);
    else
        delete page;
}

QCoro::Task<> PrepareFieldTripPage::navigateToGeoAr(QString satelliteName)
{
    // A name with no NORAD id opens nothing. The request uses the coordinates of the last search,
    // not the text now in the field.
    const std::optional<int> id = SatelliteData::getNoradId(satelliteName);
    if (!id || m_disposed)
        co_return;
    DeskTrackingOpener::Request request{*id, satelliteName, m_searchedLat, m_searchedLon, std::nullopt, std::nullopt};
    co_await m_deskOpener.open(std::move(request));
}

// ---- Card actions ------------------------------------------------------------

void PrepareFieldTripPage::showCompassDialog(const PassRecord &pass)
{
    // Track samples come from pass["pass"]["az_el_time"] only when that is an array. The start is
    // tried under four field names, and an invalid time leaves it unset.
    const auto [aosAz, losAz] = pass_readers::getAosLosAzimuth(pass);
    std::optional<nlohmann::ordered_json> samples;
    if (const auto it = pass.find("pass"); it != pass.end() && it->is_object()) {
        if (const auto track = it->find("az_el_time"); track != it->end() && track->is_array())
            samples = *track;
    }
    std::optional<QDateTime> start;
    const QDateTime t = homepage_detail::localTime(pass_readers::getPassText(
        pass, {QStringLiteral("startUTC"), QStringLiteral("start_utc"), QStringLiteral("aos"), QStringLiteral("start")}));
    if (t.isValid())
        start = t;
    auto *dialog = new CompassDialog(aosAz, losAz, pass_readers::getMaxElevation(pass), samples,
                                     pass_readers::getSatelliteName(pass), start, m_locationField->text().trimmed(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<> PrepareFieldTripPage::navigateToARTracking(PassRecord pass)
{
    // The plan reads the pass and the raw location text. A plan without a request shows its
    // warning for the time the plan gives.
    const DeskTrackingOpener::PassPlan plan = DeskTrackingOpener::planForPass(pass, m_locationField->text());
    if (!plan.request) {
        AppSnackBar::warn(this, plan.warning, plan.warningMs);
        co_return;
    }
    if (m_disposed)
        co_return;
    co_await m_deskOpener.open(*plan.request);
}

QCoro::Task<> PrepareFieldTripPage::sharePassCard(PassRecord pass, int index)
{
    // No field names the satellite here: the card reads it from the pass alone.
    co_await pass_card_share::sharePass(QPointer<QWidget>(this), std::move(pass), index, QString());
}

void PrepareFieldTripPage::addToCalendar(const PassRecord &pass)
{
    // Any exception from writing the file becomes the generic failure snackbar.
    try {
        // The pass's own name, also when empty: the page has no satellite field to fall back to.
        showSnackBar(pass_calendar::downloadIcsFile(pass, QString(), m_locationField->text()));
    } catch (...) {
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
    }
}

QCoro::Task<> PrepareFieldTripPage::toggleNotification(PassRecord pass)
{
    // A pass without an AOS text is ignored silently; one whose time cannot be read shows the
    // failure snackbar.
    const std::optional<QString> aosText = pass_readers::aosText(pass);
    if (!aosText)
        co_return;
    const QPointer<PrepareFieldTripPage> self(this);
    const QDateTime aos = homepage_detail::localTime(aosText);
    const QString name = field_trip_search::summaryName(pass);
    if (!aos.isValid()) {
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
        co_return;
    }
    const QString key = notification_service::passAlertKey(name, aos);
    // m_togglingAlertKeys is passed to the toggle along with whether the key is set now. After the
    // await the page may be gone, hence the check below.
    const pass_alert_toggle::Result result =
        co_await pass_alert_toggle::toggle(m_togglingAlertKeys, key, m_alertKeys.contains(key));
    if (!self || m_disposed)
        co_return;
    switch (result.outcome) {
    case pass_alert_toggle::Outcome::ignored:
        break;
    case pass_alert_toggle::Outcome::cancelled:
        // A cancelled alert loses its key here, and the cards' bells update at once.
        m_alertKeys.remove(key);
        refreshCards();
        showSnackBar(globallables::tr(LabelKey::lblSuccess) + QStringLiteral(": ") + name);
        break;
    case pass_alert_toggle::Outcome::refused:
        AppSnackBar::warn(this, notification_service::passAlertBlockedText(result.block, GlobalData::languageCode), 6000);
        break;
    case pass_alert_toggle::Outcome::failed:
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
        break;
    }
}

// ---- Exports -----------------------------------------------------------------

QCoro::Task<> PrepareFieldTripPage::exportPassPredictions()
{
    const QPointer<PrepareFieldTripPage> self(this);
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
    // Exports the passes listed when the export starts; the resulting text is shown only if the
    // page still exists.
    const QString text = co_await pass_list_csv::exportMultiSatellitePredictions(m_passes, QPointer<QObject>(this), origin);
    if (self && !m_disposed)
        showSnackBar(text);
}

QCoro::Task<> PrepareFieldTripPage::shareAsImage()
{
    // m_isSharingImage blocks a second share and keeps the button disabled until the picture is
    // done.
    if (m_isSharingImage)
        co_return;
    if (m_passes.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::passesNoPassesToDisplay));
        co_return;
    }
    const QPointer<PrepareFieldTripPage> self(this);
    m_isSharingImage = true;
    m_screenshotButton->setEnabled(false);
    pass_list_picture::ExportInput input;
    input.passes = m_passes;
    input.multiSatellite = true;
    const QDateTime start = m_window->windowStart();
    // The window start is passed only when valid; the duration is always passed.
    if (start.isValid())
        input.windowStartLocal = start;
    input.durationHours = m_window->durationHours();
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
    const QString text = co_await pass_list_picture::exportPassListPicture(std::move(input), QPointer<QWidget>(this), origin);
    if (!self || m_disposed)
        co_return;
    showSnackBar(text);
    m_isSharingImage = false;
    m_screenshotButton->setEnabled(true);
}

// ---- Look --------------------------------------------------------------------

void PrepareFieldTripPage::rebuild()
{
    // Can run before the form exists. Only the layout direction and the alert reload apply then;
    // restyle waits for the build.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    // A form not built yet reads the theme and language when it is.
    if (m_window)
        restyle();
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("PrepareFieldTripPage.rebuild"));
}

// Dereferences the form's widgets, so it must run only once the form is built. It sets label
// texts, fonts and colours; the location label and field are styled together with the window's own
// labels and fields.
void PrepareFieldTripPage::restyle()
{
    using homepage_detail::css;
    const bool dark = GlobalData::darkModeEnabled;
    const QColor text = dark ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
    const QColor muted = dark ? QColor::fromRgba(0xFFB0BEC5) : QColor::fromRgba(0xFF455A64);
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();

    m_locationLabel->setText(QStringLiteral("Grid Location"));
    m_window->retranslate();
    QList<QLabel *> labels = m_window->labels();
    labels.prepend(m_locationLabel);
    for (QLabel *l : std::as_const(labels)) {
        l->setFont(base.withSize(12).withWeight(QFont::Medium).font());
        l->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted)));
    }
    const QString fieldCss = homepage_detail::inputFieldCss(text);
    QList<QLineEdit *> fields = m_window->fields();
    fields.prepend(m_locationField);
    for (QLineEdit *f : std::as_const(fields)) {
        f->setFont(base.withSize(14).withWeight(QFont::Normal).font());
        f->setStyleSheet(fieldCss);
    }

    // The text is set again because the minimum angle in it may have changed since the last call.
    m_searchButton->setText(searchButtonText(m_minElevation));
    m_searchButton->setIcon(homepage_detail::glyphIcon(0xE8B6 /* search */, Qt::white, 20));
    m_searchButton->setFont(base.withSize(15).font());
    m_searchButton->setStyleSheet(homepage_detail::requestButtonCss());

    m_results->restyle();
    for (GeoLookCard *card : std::as_const(m_geoCards))
        card->setLayoutDirection(layoutDirection());
    buildSummaryStats();
    refreshResultArea();

    // A rebuild by the shell follows the clock, as long as nothing is shown.
    if (showsNoResults())
        followClockIfStartUntouched();
}

#include "moc_homepage3.cpp"
