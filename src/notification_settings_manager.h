#pragma once

#include <QCoroTask>

// Reads and writes the pass-alert settings (the notif_* keys). A store failure or a value
// of another type reaches the caller.
class NotificationSettingsManager {
public:
    static NotificationSettingsManager &instance();

    QCoro::Task<bool> isNotificationEnabled(); // notif_enabled, false when unset
    QCoro::Task<bool> isSoundEnabled();        // notif_sound_enabled, true when unset
    QCoro::Task<bool> isVibrationEnabled();    // notif_vibration_enabled, true when unset
    QCoro::Task<int> getMinutesBefore();       // notif_minutes_before, 5 when unset

    // Each finishes when the value is written.
    QCoro::Task<> setNotificationEnabled(bool value);
    QCoro::Task<> setSoundEnabled(bool value);
    QCoro::Task<> setVibrationEnabled(bool value);
    QCoro::Task<> setMinutesBefore(int value);

private:
    NotificationSettingsManager() = default;
};
