#pragma once

#include "utils/change_notifier.h"

// Fired by the settings page when grid hunting, its map layers, APRS or the call sign changed, and after
// changes of the QSO log; the map reloads its grid-hunting settings and worked grids.
class ZaroZeroduzNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static ZaroZeroduzNotifier &instance();
    // The same listeners: the QSO import calls it after adding contacts, so
    // the map's worked grids follow.
    void notifySettingsChanged() { notifyListeners(); }

private:
    ZaroZeroduzNotifier() = default;
};
