#include "aprs_callsign_changed_notifier.h"

AprsCallsignChangedNotifier &AprsCallsignChangedNotifier::instance()
{
    // Never destroyed: listeners may still disconnect while the process ends.
    static auto *notifier = new AprsCallsignChangedNotifier();
    return *notifier;
}

#include "moc_aprs_callsign_changed_notifier.cpp"
