#pragma once

#include "utils/change_notifier.h"

// Fired when grid hunting's inputs changed: the settings page after a save that
// touches grid hunting, its map layers, APRS or the call sign, and after a reset;
// the QSO pages after the log changed. The map reloads its worked squares.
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
