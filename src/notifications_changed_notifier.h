#pragma once

#include "utils/change_notifier.h"

// Fired whenever a pass alert is set, cancelled or cleared, by the page that
// made the change; the pages that mark passes with alerts listen.
class NotificationsChangedNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    static NotificationsChangedNotifier &instance();

private:
    NotificationsChangedNotifier() = default;
};
