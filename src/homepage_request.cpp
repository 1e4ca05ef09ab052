/*
 * Loads the saved inputs, runs the pass search and drives the countdown that drops ended passes.
 * loadSavedSettings waits for the satellite switches to settle, then reads the default grid,
 * minimum angle and enabled satellites. submitRequest checks the satellite, location and window.
 * It answers geostationary satellites locally with a look angle; otherwise it asks N2YO for
 * passes, keeps those inside the window and starts the countdown. After each await the page is
 * checked for destruction or disposal before state is written. Each tick removes expired passes,
 * rebuilds the list when any were removed, and stops the timer once the list is empty.
 */
#include "homepage.h"

#include "homepage_style.h"

#include "compass_dialog.h"
#include "desk/desk_tracking_page.h"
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
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "services/settings_manager.h"
#include "satellite_settings_notifier.h"
#include "services/n2yo_request.h"
#include "services/diagnostics_service.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/geo_look_card.h"
#include "widgets/material_icons.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QCompleter>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The page's state: saved inputs, the pass request and the countdown that drops ended passes.

QCoro::Task<> HomePage::loadSavedSettings()
{
    const QPointer<HomePage> self(this);
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        // The code waits for the satellite switches so that the "sat_" preferences read below are
        // settled.
        co_await SettingsManager::instance().satelliteSwitchesSettled();
        if (!self)
            co_return;
        const QString grid = store->getString(QStringLiteral("default_grid_location")).value_or(QString());
        const double minAngle = store->getDouble(QStringLiteral("min_pass_angle")).value_or(0.0);
        QStringList enabled;
        // A satellite counts as enabled only if its "sat_<name>" flag is stored as true; a missing
        // flag counts as off.
        for (const QString &name : SatelliteData::appSatellites())
            if (store->getBool(QStringLiteral("sat_") + name).value_or(false))
                enabled << name;

        // An empty satellite field takes the first enabled satellite; text already present is
        // kept.
        if (m_satelliteText.isEmpty() && !enabled.isEmpty())
            m_satelliteText = enabled.first();
        // A form not built yet takes the default when it is: nobody can have typed in it.
        const QString field = m_gridField ? m_gridField->text().trimmed() : QString();
        // With an earlier default known and a non-empty field, the field follows only if it still
        // holds that default. For example, with old default "FN31", field "FN31" and new default
        // "FN20", the field becomes "FN20"; a typed "JO62" stays. An empty field, or no earlier
        // default, takes the new default.
        if (m_loadedDefaultGrid && !field.isEmpty()) {
            // Follow a new default only while the operator kept the previous one.
            if (grid != *m_loadedDefaultGrid && field == *m_loadedDefaultGrid)
                m_gridField->setText(grid);
        } else if (m_gridField) {
            m_gridField->setText(grid);
        }
        // The default is remembered even when the field wasn't changed, so the next load compares
        // against the latest default.
        m_loadedDefaultGrid = grid;
        m_minPassAngle = minAngle;
        m_enabledSatellites = enabled;
    } catch (const std::exception &) {
        // On a read failure the angle and the enabled list are reset; the grid field and the
        // remembered default stay as they were.
        if (!self)
            co_return;
        m_minPassAngle = 0.0;
        m_enabledSatellites.clear();
    }
    // This runs on both paths, so the satellite text and the button label match whatever state was
    // loaded.
    setSatelliteText(m_satelliteText);
    if (m_requestButton)
        m_requestButton->setText(requestButtonText(m_minPassAngle));
}

QCoro::Task<> HomePage::loadScheduledNotifications()
{
    const QPointer<HomePage> self(this);
    const QList<ScheduledNotification> alerts = co_await NotificationService::instance().getScheduledNotifications();
    if (!self)
        co_return;
    QSet<QString> keys;
    // The keys use the same passAlertKey as alertKeyFor, so a card's bell lights when a scheduled
    // alert has its satellite name and AOS.
    for (const ScheduledNotification &n : alerts)
        keys.insert(notification_service::passAlertKey(n.satelliteName, n.aosTime));
    m_alertKeys = keys;
    refreshCards();
}

bool HomePage::showsNoResults() const
{
    // A shown geostationary look angle also counts as a result, even though the pass list is empty
    // then.
    return !m_isLoading && m_passes.isEmpty() && !m_geoLookAngle;
}

void HomePage::followClockIfStartUntouched()
{
    if (m_window)
        m_window->followClockIfStartUntouched();
}

void HomePage::setError(const QString &text)
{
    m_errorMessage = text;
    refreshResultArea();
}

void HomePage::showSnackBar(const QString &text)
{
    AppSnackBar::autoTone(this, text);
}

QCoro::Task<> HomePage::submitRequest()
{
    const QPointer<HomePage> self(this);
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    followClockIfStartUntouched();

    const QString typed = m_satelliteText.trimmed();
    const QString grid = m_gridField->text().trimmed();
    if (typed.isEmpty() || grid.isEmpty()) {
        setError(globallables::tr(LabelKey::homeErrorNoSatOrGrid));
        co_return;
    }
    QString name;
    // The typed name is matched case-insensitively against enabled satellites only, and the stored
    // spelling is used from here on.
    for (const QString &candidate : std::as_const(m_enabledSatellites)) {
        if (candidate.toUpper() == typed.toUpper()) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty()) {
        setError(QStringLiteral("Satellite \"") + typed + QStringLiteral("\" is not enabled in Settings or not supported"));
        co_return;
    }
    const std::optional<GridConverter::LatLon> position = GridConverter::parseLocation(grid);
    if (!position) {
        setError(QStringLiteral("Invalid location format. Please use a grid square (e.g., HF25ab12) or coordinates "
                                "(e.g., 40.7128,-74.0060)"));
        co_return;
    }
    // A geostationary satellite needs no request: its look angle is computed locally, and the name
    // and position are kept for navigateToGeoAr. When no look angle comes back, the not-supported
    // error is set instead.
    if (SatelliteData::isGeostationary(name)) {
        m_geoLookAngle = geo_look_angle::geoLookAngleFor(name, position->latitude, position->longitude);
        m_geoSatelliteName = name;
        m_geoLocationText = grid;
        m_geoLatitude = position->latitude;
        m_geoLongitude = position->longitude;
        m_passes.clear();
        m_isLoading = false;
        m_errorMessage = m_geoLookAngle ? QString()
                                        : QStringLiteral("Satellite \"") + name + QStringLiteral("\" is not supported");
        rebuildPassList();
        co_return;
    }
    const QDateTime start = m_window->windowStart();
    if (!start.isValid()) {
        setError(QStringLiteral("Please enter valid date (DD-MM-YYYY) and time (HH:MM) formats"));
        co_return;
    }
    // The window end is the start plus whole hours; for example, 18:00 with 6 hours ends at 00:00
    // the next day.
    const QDateTime windowEnd = start.addSecs(qint64(m_window->durationHours()) * 3600);
    const QDateTime now = Clock::instance().nowLocal();
    // The list is cleared and rebuilt in the loading state before any await, so earlier passes
    // don't stay on screen during the request.
    m_isLoading = true;
    m_errorMessage.clear();
    m_passes.clear();
    m_geoLookAngle.reset();
    rebuildPassList();

    try {
        // The number of days is counted from now, not from the window start, because the request
        // begins at the present.
        const int days = pass_readers::requestDays(now, windowEnd);
        const QDateTime horizon = now.addMSecs(pass_readers::horizonMs);
        const QString horizonText =
            pass_readers::formatDateForInput(horizon) + QLatin1Char(' ') + pass_readers::formatTimeForInput(horizon);
        const QString daysText = QString::number(pass_readers::horizonDays);
        // A window starting at or after the horizon can't be served, so no request is made; the
        // error names the horizon in days and as a date.
        if (!(start < horizon)) {
            m_errorMessage = globallables::tr(LabelKey::homeErrorPastN2yoHorizon)
                                 .replace(QStringLiteral("{days}"), daysText)
                                 .replace(QStringLiteral("{date}"), horizonText);
            m_isLoading = false;
            refreshResultArea();
            co_return;
        }
        // A window reaching past the horizon is still requested but marked as cut. The note goes
        // into the no-pass error, or into an 8000 ms info snack bar when passes were found.
        const bool cut = windowEnd > horizon;
        const QString note = globallables::tr(LabelKey::homeNoteCutAtN2yoHorizon)
                                 .replace(QStringLiteral("{days}"), daysText)
                                 .replace(QStringLiteral("{date}"), horizonText);

        // Named, not temporaries of the co_await: g++ 12 may destroy those twice.
        std::function<bool()> stillWanted = [self] { return self && !self->m_disposed; };
        auto counting = n2yo_request::countRequest(this, std::move(stillWanted));
        // A false result ends the search without touching the page.
        const bool wanted = co_await std::move(counting);
        if (!wanted)
            co_return;
        const QList<PassRecord> records = co_await m_n2yoService.fetchRadioPasses(
            days, position->latitude, position->longitude, static_cast<int>(std::trunc(m_minPassAngle)), name);
        if (!self || self->m_disposed)
            co_return;
        m_passes = pass_readers::passesInWindow(records, start, windowEnd);
        m_isLoading = false;
        rebuildPassList();
        // The countdown starts even for an empty list; each tick then returns early.
        startCountdownTimer();
        // Alert keys are reloaded so the new cards show their bells, and the page is checked again
        // after that await.
        co_await loadScheduledNotifications();
        if (!self || self->m_disposed)
            co_return;

        if (m_passes.isEmpty()) {
            QString text;
            // The message depends on the minimum angle. A positive angle such as 10.0 gives the
            // above-angle text with "10.0" and a hint to lower it; zero gives the no-passes text
            // and a hint to lengthen the window.
            if (m_minPassAngle > 0) {
                text = globallables::tr(LabelKey::homeErrorNoPassesAboveAngle)
                           .replace(QStringLiteral("{sat}"), name)
                           .replace(QStringLiteral("{angle}"), QString::number(m_minPassAngle, 'f', 1))
                    + QStringLiteral("\n\n") + globallables::tr(LabelKey::homeErrorTryLowerElevation);
            } else {
                text = globallables::tr(LabelKey::homeErrorNoPassesPeriod).replace(QStringLiteral("{sat}"), name)
                    + QStringLiteral("\n\n") + globallables::tr(LabelKey::homeErrorTryLongerDuration);
            }
            if (cut)
                text += QStringLiteral("\n\n") + note;
            setError(text);
        } else if (cut) {
            AppSnackBar::info(this, note, 8000);
        }
    } catch (const std::exception &error) {
        if (!self || self->m_disposed)
            co_return;
        // The exception is mapped to text for the user, and loading ends so the result area leaves
        // the loading view.
        m_errorMessage = N2YOService::mapErrorMessage(error);
        m_isLoading = false;
        refreshResultArea();
    }
}

void HomePage::startCountdownTimer()
{
    // The timer is stopped before it is restarted, so a repeated call leaves only one schedule
    // running.
    m_countdownTimer.stop();
    m_countdownTimer.start(1000, true, [this] { onCountdownTick(); });
}

void HomePage::onCountdownTick()
{
    if (m_passes.isEmpty())
        return;
    const QDateTime now = Clock::instance().nowLocal();
    const qsizetype before = m_passes.size();
    // Every pass is judged against the same clock reading for this tick.
    m_passes.removeIf([&now](const PassRecord &pass) { return pass_readers::isPassExpired(pass, now); });
    // Only a change in count triggers a full rebuild; otherwise the cards refresh their countdowns
    // and bells in place.
    if (m_passes.size() != before) {
        rebuildPassList();
        if (m_passes.isEmpty())
            m_countdownTimer.stop();
        return;
    }
    refreshCards();
}

