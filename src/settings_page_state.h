#pragma once

// Shared by the settings page's files: the state that outlives the widget and
// the save loop that hands the page's values to the settings engine.

#include "settings_page.h"
#include "tips_service.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace settings_page_detail {

struct FieldSpec {
    const char *key;
    const char *initial;
};

// The typed fields in their order; the initial texts are the empty-store defaults.
const std::vector<FieldSpec> &fieldSpecs();

// One run of the save loop; any number of callers may wait for its end.
struct SaveLoopState {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto h : pending)
            h.resume();
    }
};

struct SaveLoopAwaiter {
    std::shared_ptr<settings_page_detail::SaveLoopState> st;
    bool await_ready() const noexcept { return !st || st->done; }
    void await_suspend(std::coroutine_handle<> h) { st->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

QCoro::Task<> waitForLoop(std::shared_ptr<SaveLoopState> st);
// The names a "not saved" warning gives the secret fields.
QString secretFieldName(const QString &key);
QString fieldNotSaved(const QString &name, const QString &reason);
QString str(const SettingsSnapshot &j, const char *key);
void checkWritten(bool ok, const QString &key);
extern bool s_exiting;
QList<SettingsPage *> &aliveList();
// Cores whose save loops are running, for the exit to wait on.
QList<std::shared_ptr<SettingsPage::Core>> &runningCores();

} // namespace settings_page_detail

struct SettingsPage::Core {
    SettingsSnapshot savedState = SettingsSnapshot::object();
    QHash<QString, QString> reportedInvalid;
    bool loaded = false;
    bool loadFailed = false;
    bool saveQueued = false;
    bool saving = false;
    bool saveAgain = false;
    bool reloading = false;
    bool reloadAgain = false;
    std::shared_ptr<settings_page_detail::SaveLoopState> running;
    std::optional<std::pair<QString, QString>> pendingCallsignChange;
    QPointer<AppSnackBarHost> messenger;
    // The page's values when it closed; saves after that point use them.
    std::optional<SettingsSnapshot> frozenMap;
    TipsService tips;
};

// The save loop: one save at a time per page, more requests give one more run.
struct SettingsPageSaving {
    using Core = SettingsPage::Core;

    static void say(const std::shared_ptr<Core> &core, QPointer<SettingsPage> page, const QString &text,
                    std::optional<AppSnackTone> tone, qint64 ms = AppSnackBarHost::defaultDurationMs);
    static std::shared_ptr<settings_page_detail::SaveLoopState> start(const std::shared_ptr<Core> &core, QPointer<SettingsPage> page);
    static QCoro::Task<> runSaves(std::shared_ptr<Core> core, QPointer<SettingsPage> page, std::shared_ptr<settings_page_detail::SaveLoopState> st);
    static QCoro::Task<> saveOnce(std::shared_ptr<Core> core, QPointer<SettingsPage> page);
    static void tellOthers(SettingsPage *except);
};
