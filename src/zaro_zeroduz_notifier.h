#pragma once

#include "utils/change_notifier.h"

// Fired by the settings page when grid hunting, its map layers, APRS or the call sign changed; the map reloads its grid-hunting settings.
class ZaroZeroduzNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static ZaroZeroduzNotifier &instance();

private:
    ZaroZeroduzNotifier() = default;
};
