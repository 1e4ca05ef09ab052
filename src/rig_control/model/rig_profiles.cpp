#include "rig_control/model/rig_profiles.h"

namespace rig_profiles {

RigTransportFieldSpec rigTransportFields(const QString &kind)
{
    RigTransportFieldSpec s; // host and port on the network
    if (kind == QLatin1String("rigctld")) {
        s.usesPassword = true;
    } else if (kind == QLatin1String("icom_udp")) {
        s.usesPort = false;
        s.usesPassword = true;
        s.usesUsername = true;
    } else if (kind == QLatin1String("kns")) {
        s.usesPassword = true;
        s.usesUsername = true;
    } else if (kind == QLatin1String("usb")) {
        s.usesHost = false;
        s.usesPort = false;
        s.usesUsb = true;
        s.hostRole = RigHostRole::none;
    } else if (kind == QLatin1String("spp")) {
        s.usesPort = false;
        s.hostRole = RigHostRole::mac;
    } else if (kind == QLatin1String("ble")) {
        s.usesPort = false;
        s.hostRole = RigHostRole::device;
    } else if (kind == QLatin1String("ble_uart")) {
        s.usesPort = false;
        s.usesBleUuids = true;
        s.hostRole = RigHostRole::device;
    }
    return s;
}

} // namespace rig_profiles
