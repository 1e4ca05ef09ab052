#pragma once

#include "rig_control/model/rig_connection.h"
#include "rotor_control/model/rotor_connection.h"

#include <QCoroTask>
#include <QString>


// The functions start-up hands to the rig and rotator services. They read the
// GlobalData mirrors at each call, so a settings save reaches the next
// connection without wiring anything again.
namespace startup_providers {

// A rig profile from the rig_* mirrors as they are now.
RigConnectionProfile rigProfileFromMirrors();
// A rotator profile from the rotor_* mirrors as they are now.
RotorConnectionProfile rotorProfileFromMirrors();
// True when the stored Bluetooth LE client identity is a whole UUID (36 characters).
bool bleIdentityStoredInMirrors();
// Sets the two identity mirrors unchanged, then stores both (trimmed) through
// the settings store.
QCoro::Task<> storeBleIdentity(QString clientUuid, QString clientName);

// Replace the five rig providers / the two rotator providers.
void installRigProviders();
void installRotorProviders();

} // namespace startup_providers
