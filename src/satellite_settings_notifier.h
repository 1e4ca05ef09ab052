#pragma once

#include "utils/change_notifier.h"

// Fired by the settings page when the satellite switches, home grid, minimum elevation or N2YO key changed; pass views reload.
// Listeners reread the store or the mirrors they need.
class SatelliteSettingsNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static SatelliteSettingsNotifier &instance();

private:
    SatelliteSettingsNotifier() = default;
};
