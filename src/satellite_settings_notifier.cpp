#include "satellite_settings_notifier.h"

SatelliteSettingsNotifier &SatelliteSettingsNotifier::instance()
{
    // Never destroyed: listeners may still disconnect while the process ends.
    static auto *notifier = new SatelliteSettingsNotifier();
    return *notifier;
}

#include "moc_satellite_settings_notifier.cpp"
