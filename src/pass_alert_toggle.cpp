/*
 * Carries out one tap of a pass's alert bell. toggle turns away a second tap on the same key, then
 * either cancels the stored alert that matches the key or asks the service whether a new alert may
 * be set. cancelStored finds the alert by rebuilding each stored record's key, cancels it, and
 * reads the store again to confirm it is gone. Listeners are told only when that confirmation
 * succeeds.
 */
#include "pass_alert_toggle.h"

#include "notifications_changed_notifier.h"

namespace pass_alert_toggle_detail {

bool isStored(const QList<ScheduledNotification> &alerts, const QString &key)
{
    for (const ScheduledNotification &n : alerts) {
        if (notification_service::passAlertKey(n.satelliteName, n.aosTime) == key)
            return true;
    }
    return false;
}

QCoro::Task<pass_alert_toggle::Result> cancelStored(QString key)
{
    using pass_alert_toggle::Outcome;
    NotificationService &service = NotificationService::instance();
    const QList<ScheduledNotification> stored = co_await service.getScheduledNotifications();
    for (const ScheduledNotification &n : stored) {
        // Only the first record whose rebuilt key matches is cancelled; the loop stops there.
        if (notification_service::passAlertKey(n.satelliteName, n.aosTime) == key) {
            co_await service.cancelNotification(n.id);
            break;
        }
    }
    // The service swallows a failed store write; only a second read tells.
    const QList<ScheduledNotification> after = co_await service.getScheduledNotifications();
    if (isStored(after, key))
        co_return pass_alert_toggle::Result{Outcome::failed};
    NotificationsChangedNotifier::instance().notifyListeners();
    co_return pass_alert_toggle::Result{Outcome::cancelled};
}

} // namespace pass_alert_toggle_detail

namespace pass_alert_toggle {

QCoro::Task<Result> toggle(InFlight inFlight, QString key, bool alertStored)
{
    // A missing set, an empty key or a key that is already running returns ignored without
    // touching the set.
    if (!inFlight || key.isEmpty() || inFlight->contains(key))
        co_return Result{};
    inFlight->insert(key);
    Result result{Outcome::failed};
    try {
        if (alertStored) {
            result = co_await pass_alert_toggle_detail::cancelStored(key);
        } else {
            const PassAlertBlock block = co_await NotificationService::instance().checkBeforeSettingAlert();
            // PassAlertBlock::none never comes on this computer: it has no alert
            // scheduler to hand a new alert to.
            result = Result{Outcome::refused, block};
        }
    } catch (...) {
        result = Result{Outcome::failed};
    }
    // Reached on every path because the catch above swallows failures, so the key never stays
    // blocked.
    inFlight->remove(key);
    co_return result;
}

} // namespace pass_alert_toggle
