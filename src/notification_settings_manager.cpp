/*
 * Reads and writes four pass-alert settings in the shared preference store, one key each. Each
 * call first awaits the store instance; getters then turn an absent value into their default, and
 * setters finish once the store write completes.
 */
#include "notification_settings_manager.h"

#include "platform/preference_store.h"

NotificationSettingsManager &NotificationSettingsManager::instance()
{
    static NotificationSettingsManager manager;
    return manager;
}

QCoro::Task<bool> NotificationSettingsManager::isNotificationEnabled()
{
    auto prefs = co_await PreferenceStore::instance();
    const QString key = QStringLiteral("notif_enabled");
    // value_or fills in the default only when getBool returns no value.
    const bool value = prefs->getBool(key).value_or(false);
    co_return value;
}

QCoro::Task<bool> NotificationSettingsManager::isSoundEnabled()
{
    auto prefs = co_await PreferenceStore::instance();
    const QString key = QStringLiteral("notif_sound_enabled");
    const bool value = prefs->getBool(key).value_or(true);
    co_return value;
}

QCoro::Task<bool> NotificationSettingsManager::isVibrationEnabled()
{
    auto prefs = co_await PreferenceStore::instance();
    const QString key = QStringLiteral("notif_vibration_enabled");
    const bool value = prefs->getBool(key).value_or(true);
    co_return value;
}

QCoro::Task<int> NotificationSettingsManager::getMinutesBefore()
{
    auto prefs = co_await PreferenceStore::instance();
    const QString key = QStringLiteral("notif_minutes_before");
    // The stored integer is narrowed to int with static_cast.
    const int value = static_cast<int>(prefs->getInt(key).value_or(5));
    co_return value;
}

QCoro::Task<> NotificationSettingsManager::setNotificationEnabled(bool value)
{
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->setBool(QStringLiteral("notif_enabled"), value);
}

QCoro::Task<> NotificationSettingsManager::setSoundEnabled(bool value)
{
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->setBool(QStringLiteral("notif_sound_enabled"), value);
}

QCoro::Task<> NotificationSettingsManager::setVibrationEnabled(bool value)
{
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->setBool(QStringLiteral("notif_vibration_enabled"), value);
}

QCoro::Task<> NotificationSettingsManager::setMinutesBefore(int value)
{
    auto prefs = co_await PreferenceStore::instance();
    // No range check is made here: any int, including 0 or a negative value, is stored as given.
    co_await prefs->setInt(QStringLiteral("notif_minutes_before"), value);
}
