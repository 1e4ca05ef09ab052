#include "location_settings_notifier.h"

LocationSettingsNotifier &LocationSettingsNotifier::instance()
{
    // Never destroyed: listeners may still disconnect while the process ends.
    static auto *notifier = new LocationSettingsNotifier();
    return *notifier;
}

#include "moc_location_settings_notifier.cpp"
