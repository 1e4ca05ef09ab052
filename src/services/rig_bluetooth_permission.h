#pragma once

#include "rig_control/model/rig_connection.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Whether the program may use Bluetooth for a rig link. This desktop asks for
// no such permission: never a refusal.
class RigBluetoothPermission {
public:
    // A refusal text for the user, or nothing when the link may go ahead.
    static QCoro::Task<std::optional<QString>> ensureFor(RigConnectionProfile) { co_return std::nullopt; }
};
