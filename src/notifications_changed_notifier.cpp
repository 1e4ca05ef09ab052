#include "notifications_changed_notifier.h"

NotificationsChangedNotifier &NotificationsChangedNotifier::instance()
{
    static NotificationsChangedNotifier *notifier = new NotificationsChangedNotifier(); // lives as long as the process
    return *notifier;
}

#include "moc_notifications_changed_notifier.cpp"
