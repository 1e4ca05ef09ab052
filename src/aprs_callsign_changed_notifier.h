#pragma once

#include "utils/change_notifier.h"

// Fired when the APRS call sign or passcode changed (or a reset cleared them); the APRS connection reconnects fresh.
class AprsCallsignChangedNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // The one instance of the process, created on first use.
    static AprsCallsignChangedNotifier &instance();

private:
    AprsCallsignChangedNotifier() = default;
};
