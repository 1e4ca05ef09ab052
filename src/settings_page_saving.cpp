/*
 * Runs the settings page's save loop. start begins one loop per Core; if a loop is already running
 * it only marks that loop to run once more and returns the same loop state, which waitForLoop can
 * wait on. Each pass of saveOnce takes the values from the live page, or from the frozen map once
 * the page is gone, and hands them with the last saved state to the settings engine. It then
 * records in savedState only the keys that reached the stores, tells the other live pages to
 * reload, fires the notifiers and reports the outcome through say. When the loop ends it leaves
 * runningCores, may ask about remembering the previous callsign, and then resumes every waiter.
 */
#include "settings_page_state.h"

#include "aprs_callsign_changed_notifier.h"
#include "callsign_changed_notifier.h"
#include "globaldata.h"
#include "globallables.h"
#include "location_settings_notifier.h"
#include "notification_service.h"
#include "notification_settings_manager.h"
#include "platform/async_util.h"
#include "platform/preference_store.h"
#include "rig_control/geo_transverter.h"
#include "satellite_settings_notifier.h"
#include "services/app_secrets.h"
#include "settings/settings_engine.h"
#include "settings/satellite_modes.h"
#include "settings/settings_dialogs.h"
#include "theme_notifier.h"
#include "tips_service.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"
#include "zaro_zeroduz_notifier.h"
#include "widgets/background.h"
#include "widgets/dialog_text.h"
#include "widgets/material_icons.h"
#include "widgets/settings_panel.h"
#include "widgets/settings_section_header.h"
#include "widgets/tick_row.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <coroutine>
#include <stdexcept>

// ---------------------------------------------------------------------------
// State that outlives the widget: a save that started when the page closed
// still finishes, reports to the remembered messenger, and can be waited for.

namespace settings_page_detail {

// Returns at once when st is null or already finished; otherwise it suspends until
// SaveLoopState::finish resumes it.
QCoro::Task<> waitForLoop(std::shared_ptr<settings_page_detail::SaveLoopState> st)
{
    using namespace settings_page_detail;
    SaveLoopAwaiter a{st};
    co_await a;
}

// The names a "not saved" warning gives the secret fields.
QString secretFieldName(const QString &key)
{
    using namespace settings_page_detail;
    if (key == QLatin1String("n2yo_api_key"))
        return QStringLiteral("N2YO API Key");
    if (key == QLatin1String("skedwire_api_key"))
        return QStringLiteral("Skedwire API Key");
    if (key == QLatin1String("vellox_api_key"))
        return QStringLiteral("Vellox API Key");
    if (key == QLatin1String("aprs_is_passcode"))
        return QStringLiteral("APRS-IS Passcode");
    if (key == QLatin1String("rig_password"))
        return QStringLiteral("Rig Password");
    return QStringLiteral("Rotator Password");
}

// Fills every {field} and {reason} placeholder in the translated template, for example the name
// from secretFieldName and "the keychain refused it".
QString fieldNotSaved(const QString &name, const QString &reason)
{
    using namespace settings_page_detail;
    QString t = globallables::tr(LabelKey::settingsFieldNotSaved);
    t.replace(QStringLiteral("{field}"), name);
    t.replace(QStringLiteral("{reason}"), reason);
    return t;
}

// Gives an empty string when the key is absent or its value is not a JSON string, so a null or
// numeric callsign reads as empty.
QString str(const SettingsSnapshot &j, const char *key)
{
    using namespace settings_page_detail;
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Turns a failed store write into a PrefStoreError that names the key.
void checkWritten(bool ok, const QString &key)
{
    using namespace settings_page_detail;
    if (!ok)
        throw PrefStoreError(QStringLiteral("could not write %1").arg(key).toStdString());
}

// While set, runSaves skips the previous-callsign prompt after its loop ends.
bool s_exiting = false;

} // namespace settings_page_detail



namespace settings_page_detail {
// A function-local static, so the list is built on first use.
QList<SettingsPage *> &aliveList()
{
    using namespace settings_page_detail;
    static QList<SettingsPage *> list;
    return list;
}
// Cores whose save loops are running, for the exit to wait on.
QList<std::shared_ptr<SettingsPage::Core>> &runningCores()
{
    using namespace settings_page_detail;
    static QList<std::shared_ptr<SettingsPage::Core>> list;
    return list;
}
} // namespace settings_page_detail

// ---------------------------------------------------------------------------
// Save pipeline.


void SettingsPageSaving::say(const std::shared_ptr<Core> &core, QPointer<SettingsPage> page, const QString &text,
                              std::optional<AppSnackTone> tone, qint64 ms)
{
    // While the page lives it shows the message itself.
    if (page) {
        page->say(text, tone, ms);
        return;
    }
    // Without its page the save runs as the page goes away, maybe inside the
    // teardown of the window that shows the messages: show it from the loop,
    // and not at all when that window went away with the page.
    if (QPointer<AppSnackBarHost> host = core->messenger)
        QTimer::singleShot(0, host, [host, text, tone, ms] { AppSnackBar::showOn(host, text, tone, std::nullopt, ms); });
}

// Returns null when the core never loaded, so a waitForLoop on the result returns at once.
std::shared_ptr<settings_page_detail::SaveLoopState> SettingsPageSaving::start(const std::shared_ptr<Core> &core, QPointer<SettingsPage> page)
{
    using namespace settings_page_detail;
    if (!core->loaded)
        return nullptr;
    // A request during a save only asks for one more pass, and the caller gets the running state,
    // so its wait also covers that extra pass.
    if (core->saving) {
        core->saveAgain = true;
        return core->running;
    }
    auto st = std::make_shared<settings_page_detail::SaveLoopState>();
    core->running = st;
    core->saving = true;
    // Kept here until runSaves removes it, so the exit can find cores that are still saving.
    runningCores().append(core);
    runSaves(core, page, st);
    return st;
}

QCoro::Task<> SettingsPageSaving::runSaves(std::shared_ptr<Core> core, QPointer<SettingsPage> page, std::shared_ptr<settings_page_detail::SaveLoopState> st)
{
    using namespace settings_page_detail;
    for (;;) {
        // Cleared before each pass, so any number of requests during a pass give exactly one more
        // pass.
        core->saveAgain = false;
        if (!core->loaded)
            break;
        co_await saveOnce(core, page);
        if (!core->saveAgain)
            break;
    }
    core->saving = false;
    runningCores().removeAll(core);
    // std::exchange clears the pending change, so it is acted on at most once.
    const auto pending = std::exchange(core->pendingCallsignChange, std::nullopt);
    if (pending && page && !s_exiting) {
        try {
            co_await SettingsPage::maybeRememberPreviousCallsign(page, pending->first, pending->second);
        } catch (const std::exception &e) {
            say(core, page, globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ") +
                                error_sanitizer::sanitiseError(QString::fromUtf8(e.what())),
                AppSnackTone::warn);
        }
    }
    // Waiters resume only after savedState is updated and the callsign prompt has finished.
    st->finish();
}

QCoro::Task<> SettingsPageSaving::saveOnce(std::shared_ptr<Core> core, QPointer<SettingsPage> page)
{
    using namespace settings_page_detail;
    // Steps up to the first wait take every value now, so a page that
    // closes meanwhile still saves what it showed.
    SettingsSnapshot map;
    std::optional<QString> warning;
    // Validates first, so newlyInvalidField reflects the form as it will be saved.
    if (page) {
        page->validateForm();
        map = page->pageState();
        warning = page->newlyInvalidField();
    } else if (core->frozenMap) {
        map = *core->frozenMap;
    } else {
        // With neither a page nor a frozen map there is nothing to save.
        co_return;
    }
    // A copy taken before the engine's wait, so oldCall is the callsign from before this save.
    const SettingsSnapshot saved = core->savedState;
    const QString oldCall = str(saved, "default_callsign");

    const settings_engine::SaveResult result = co_await settings_engine::save(map, saved, core->tips);
    const settings_engine::Changes &changes = result.changes;
    // With nothing changed, only a pending validation warning is shown, and nothing is written or
    // announced.
    if (changes.empty()) {
        if (warning)
            say(core, page, *warning, AppSnackTone::warn);
        co_return;
    }
    // On failure nothing enters savedState, so the next pass finds the same changes again.
    if (result.failure) {
        say(core, page, globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ") + *result.failure, AppSnackTone::warn);
        co_return;
    }

    // Only what reached the stores counts as saved; a refused secret is tried again next time.
    for (const QString &k : changes.keys)
        if (!result.refused.contains(k))
            core->savedState[k.toStdString()] = map[k.toStdString()];
    // Makes sure sat_selections is an object before satellite names are written into it.
    if (!core->savedState.contains("sat_selections") || !core->savedState["sat_selections"].is_object())
        core->savedState["sat_selections"] = SettingsSnapshot::object();
    for (const auto &[name, on] : changes.satellites)
        core->savedState["sat_selections"][name.toStdString()] = on;

    // Without the page, tellOthers(nullptr) reloads every live page.
    if (page)
        page->tellTheOtherPages();
    else
        tellOthers(nullptr);

    // If a notifier throws, the pass stops there: no refused-secret warnings, no success message,
    // no view update and no callsign prompt.
    try {
        settings_engine::fireNotifiers(result.notifiers);
    } catch (const std::exception &e) {
        say(core, page, globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ") +
                            error_sanitizer::sanitiseError(QString::fromUtf8(e.what())),
            AppSnackTone::warn);
        co_return;
    }

    for (const QString &k : result.refused)
        say(core, page, fieldNotSaved(secretFieldName(k), QStringLiteral("the keychain refused it")), AppSnackTone::warn);
    // The validation warning wins over any success message, and success is shown only when nothing
    // was refused; for example, 3 cancelled alerts put "3" in place of {n}.
    if (warning)
        say(core, page, *warning, AppSnackTone::warn);
    else if (result.refused.isEmpty() && result.cancelledAlerts > 0)
        say(core, page, globallables::tr(LabelKey::snackSavedPassAlertsCancelled).replace(QStringLiteral("{n}"), QString::number(result.cancelledAlerts)),
            AppSnackTone::success);
    else if (result.refused.isEmpty())
        say(core, page, globallables::tr(LabelKey::snackSettingsSaved), AppSnackTone::success);

    if (page)
        page->updateView();

    const QString newCall = str(map, "default_callsign");
    // The callsign prompt is queued only when the callsign changed from a non-empty value, the
    // page is alive, and the old call is not already remembered; runSaves runs it after the loop.
    if (changes.keys.contains(QLatin1String("default_callsign")) && !oldCall.isEmpty() && page &&
        !page->m_previousCallsigns.contains(oldCall))
        core->pendingCallsignChange = std::make_pair(oldCall, newCall);
}

void SettingsPageSaving::tellOthers(SettingsPage *except)
{
    using namespace settings_page_detail;
    // Iterates a copy, so pages added or removed during a reload do not disturb the loop.
    const auto pages = aliveList();
    for (SettingsPage *p : pages)
        if (p != except)
            p->reloadFromStore();
}

