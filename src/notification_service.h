#pragma once

#include "utils/change_notifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One stored pass alert. The JSON keys are the field names, in this order.
struct ScheduledNotification {
    QString id; // decimal text of the alert's scheduler id
    QString satelliteName;
    QDateTime aosTime;          // local time
    QDateTime notificationTime; // local time: aosTime less minutesBefore
    double maxElevation = 0.0;
    double aosAzimuth = 0.0;
    double losAzimuth = 0.0;
    QString duration; // as the pass list shows it, e.g. "12m 5s", or "N/A"
    int minutesBefore = 0;

    nlohmann::ordered_json toJson() const;
    // Absent when a key is missing, a value has another type (an angle written
    // without a fraction part included) or a time does not parse.
    static std::optional<ScheduledNotification> fromJson(const nlohmann::ordered_json &j);
    // AOS in local time as DD-MM-YYYY HH:MM (the exports show it so).
    QString formattedAosTime() const;
};

// Why a new pass alert is refused.
enum class PassAlertBlock {
    none,
    notOnThisComputer,
    offInSettings,
    offOnDevice,
};

namespace notification_service {

// The key that ties an alert to a listed pass: the satellite name, "_" and the
// AOS in whole milliseconds since the epoch. It does not depend on the time zone.
QString passAlertKey(const QString &satelliteName, const QDateTime &aos);

// The user text for a refused alert, in the given language; empty for none.
QString passAlertBlockedText(PassAlertBlock block, const QString &languageCode);

} // namespace notification_service

// Keeps the operator's pass alerts: their records in the preference store
// (scheduled_notifications) beside the platform's local-notification scheduler.
// This desktop has no such scheduler, so no new alert is ever set; stored
// alerts are still read and cancelled. No operation fails towards its caller.
class NotificationService {
public:
    static NotificationService &instance();

    QCoro::Task<> initialize();
    QCoro::Task<int> cancelAllIfSwitchedOff();
    QCoro::Task<bool> openExactAlarmSettings();
    QCoro::Task<PassAlertBlock> checkBeforeSettingAlert();
    // The readable stored alerts whose AOS lies after now, earliest first; an
    // empty list on any failure.
    QCoro::Task<QList<ScheduledNotification>> getScheduledNotifications();
    // Cancels the platform alert with this id, then removes its record.
    QCoro::Task<> cancelNotification(QString id);
    // Cancels every platform alert, then removes the whole stored list.
    QCoro::Task<> cancelAllNotifications();

    // Fired when the platform had to fall back to inexact alarms; nothing fires
    // it on this desktop.
    ChangeNotifier &exactAlarmFallbackNotifier() { return m_exactAlarmFallback; }

private:
    NotificationService() = default;

    // One queued store write; later writes and reads wait for it.
    struct WriteStep {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct WriteStepAwaiter {
        std::shared_ptr<WriteStep> step;
        bool await_ready() const noexcept { return !step || step->done; }
        void await_suspend(std::coroutine_handle<> h) { step->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    QCoro::Task<> queueWrite(std::function<QCoro::Task<>()> write);

    static QCoro::Task<QList<ScheduledNotification>> loadFromPrefsDirect();
    static QCoro::Task<> writeAll(QList<ScheduledNotification> records);
    QCoro::Task<> saveAllNotifications();
    QCoro::Task<> removeNotification(QString id);
    QCoro::Task<> removeAllNotifications();

    static bool initialiseScheduler();
    static bool cancelScheduled(int id);
    static bool cancelAllScheduled();

    bool m_initialised = false;
    bool m_followUpDone = false;
    ChangeNotifier m_exactAlarmFallback;
    std::shared_ptr<WriteStep> m_writeTail;
};
