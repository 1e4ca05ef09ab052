#pragma once

#include "notification_service.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>

// The bell of a listed pass, shared by every page that lists passes: an alert
// that is stored for the pass is cancelled, otherwise a new one is asked for
// (and refused on this computer). The page shows the outcome.
namespace pass_alert_toggle {

enum class Outcome {
    // No key, or a toggle of this key is still running.
    ignored,
    // The stored alert is gone (checked by reading the store again).
    cancelled,
    // A new alert was refused; block says why.
    refused,
    // Something failed, or the alert is still stored after its cancel.
    failed,
};

struct Result {
    Outcome outcome = Outcome::ignored;
    PassAlertBlock block = PassAlertBlock::none;
};

// The keys whose toggle runs; owned jointly by the page and its running toggles,
// so a toggle that outlives its page never touches freed memory.
using InFlight = std::shared_ptr<QSet<QString>>;

// Runs one tap of the bell of the pass with this key (passAlertKey).
// alertStored: the page shows the bell as set. Fires NotificationsChangedNotifier
// after a cancel. The key is in inFlight while the toggle runs. Never throws.
QCoro::Task<Result> toggle(InFlight inFlight, QString key, bool alertStored);

} // namespace pass_alert_toggle
