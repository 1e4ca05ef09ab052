#pragma once

#include "utils/change_notifier.h"

// Fired by the settings page when the home position changed; the map reloads it.
// Listeners reread the store or the mirrors they need.
class LocationSettingsNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static LocationSettingsNotifier &instance();

private:
    LocationSettingsNotifier() = default;
};
