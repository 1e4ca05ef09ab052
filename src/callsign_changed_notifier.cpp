#include "callsign_changed_notifier.h"

CallsignChangedNotifier &CallsignChangedNotifier::instance()
{
    // Never destroyed: listeners may still disconnect while the process ends.
    static auto *notifier = new CallsignChangedNotifier();
    return *notifier;
}

#include "moc_callsign_changed_notifier.cpp"
