#pragma once

#include "utils/change_notifier.h"

// Fired by the settings page when the default call sign changed.
// Listeners reread the store or the mirrors they need.
class CallsignChangedNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static CallsignChangedNotifier &instance();

private:
    CallsignChangedNotifier() = default;
};
