#pragma once

#include <QString>

// What the host field of a transport kind holds.
enum class RigHostRole {
    network, // host name or address; needs the local-network permission
    mac,     // Bluetooth MAC address
    device,  // BLE device id or name (empty: the first matching radio)
    none,    // no host field
};

// Which profile fields a transport kind uses.
struct RigTransportFieldSpec {
    bool usesHost = true;
    bool usesPort = true;
    bool usesPassword = false;
    bool usesUsername = false;
    bool usesUsb = false;
    bool usesBleUuids = false;
    RigHostRole hostRole = RigHostRole::network;

    bool operator==(const RigTransportFieldSpec &) const = default;
};

namespace rig_profiles {

// The field layout of a transport kind id; any unknown id is a plain
// host-and-port network link.
RigTransportFieldSpec rigTransportFields(const QString &kind);

} // namespace rig_profiles
