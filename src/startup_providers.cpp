/*
 * Builds rig and rotator connection profiles from the GlobalData mirrors and installs these
 * builders, plus small lambdas, as the providers the rig and rotator services call. Nothing is
 * copied at install time; each call reads the mirrors as they are then. storeBleIdentity updates
 * the mirrors first and only then awaits the settings store.
 */
#include "startup_providers.h"

#include "globaldata.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "services/settings_manager.h"
#include "rig_control/rig_controller.h"
#include "settings/settings_keys.h"

namespace startup_providers {
namespace startup_providers_detail {

// A blank setting becomes an absent optional, so the profile reads it as not set rather than as an
// empty value.
std::optional<QString> unlessEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace startup_providers_detail

RigConnectionProfile rigProfileFromMirrors()
{
    using startup_providers_detail::unlessEmpty;
    RigConnectionProfile p;
    p.transportKind = GlobalData::rigTransportKind;
    p.host = GlobalData::rigHost;
    p.port = GlobalData::rigPort;
    p.password = GlobalData::rigPassword;
    p.username = unlessEmpty(GlobalData::rigUsername);
    // knsUser is only ever set to true here; when the mirror is false, the profile keeps its own
    // default.
    if (GlobalData::rigKnsUser)
        p.knsUser = true;
    // The poll interval is fixed at 1000 ms and is not read from any mirror.
    p.pollIntervalMs = 1000;
    p.profileId = GlobalData::rigProfileId;
    p.civAddress = unlessEmpty(GlobalData::rigCivAddress);
    p.usbDriverHint = unlessEmpty(GlobalData::rigUsbDriverHint);
    // A negative port index or a baud rate below 1 leaves the profile's default in place.
    if (GlobalData::rigUsbPortIndex >= 0)
        p.usbPortIndex = GlobalData::rigUsbPortIndex;
    if (GlobalData::rigSerialBaud >= 1)
        p.serialBaud = GlobalData::rigSerialBaud;
    p.bleServiceUuid = unlessEmpty(GlobalData::rigBleServiceUuid);
    p.bleTxCharUuid = unlessEmpty(GlobalData::rigBleTxCharUuid);
    p.bleRxCharUuid = unlessEmpty(GlobalData::rigBleRxCharUuid);
    p.bleClientUuid = unlessEmpty(GlobalData::rigBleClientUuid);
    // An empty stored client name falls back to a fixed name.
    p.bleClientName = GlobalData::rigBleClientName.isEmpty() ? QStringLiteral("Pelorin705") : GlobalData::rigBleClientName;
    return p;
}

RotorConnectionProfile rotorProfileFromMirrors()
{
    RotorConnectionProfile p;
    p.host = GlobalData::rotorHost;
    p.port = GlobalData::rotorPort;
    p.protocol = RotorProtocol::fromStorageId(GlobalData::rotorProtocol);
    p.password = GlobalData::rotorPassword;
    if (GlobalData::rotorLimitsDeclared) {
        // The declared limits are built only when the mirror says limits were declared. Their
        // south-zero flag is true only for mirror value 2.
        const RotorLimits declared{GlobalData::rotorMinAz, GlobalData::rotorMaxAz,
                                   GlobalData::rotorMinEl, GlobalData::rotorMaxEl,
                                   GlobalData::rotorSouthZero == 2, QStringLiteral("AzEl"),
                                   RotorLimitsSource::userDeclared};
        // A range the wrong way round would break every clamp: treat it as not declared.
        if (declared.isOrdered())
            p.declaredLimits = declared;
    }
    // Mirror value 0 means automatic (no value), 2 means south zero, and any other value means not
    // south zero.
    if (GlobalData::rotorSouthZero == 0)
        p.southZero = std::nullopt; // automatic
    else
        p.southZero = GlobalData::rotorSouthZero == 2;
    p.noEndStop = GlobalData::rotorNoEndStop;
    p.parkAz = GlobalData::rotorParkAz;
    p.parkEl = GlobalData::rotorParkEl;
    // Any text other than "elevation", including an empty one, selects the azimuth axis.
    p.prosistelAxis = GlobalData::rotorProsistelAxis == QLatin1String("elevation") ? ProsistelAxis::elevation
                                                                                   : ProsistelAxis::azimuth;
    return p;
}

bool bleIdentityStoredInMirrors()
{
    // Only the length is checked, so any 36-character string counts as a stored identity.
    return GlobalData::rigBleClientUuid.size() == 36;
}

QCoro::Task<> storeBleIdentity(QString clientUuid, QString clientName)
{
    // The mirrors change before the await, so the providers see the new identity while the store
    // is still pending, and also if it fails.
    GlobalData::rigBleClientUuid = clientUuid;
    GlobalData::rigBleClientName = clientName;
    co_await SettingsManager::instance().setRigBleClientIdentity(clientUuid, clientName);
}

void installRigProviders()
{
    RigService::enabledProvider = [] { return GlobalData::rigEnabled; };
    RigService::autoTuneProvider = [] { return GlobalData::rigAutoTune; };
    RigService::profileProvider = &rigProfileFromMirrors;
    RigService::bleIdentityStored = &bleIdentityStoredInMirrors;
    RigService::bleIdentityStore = &storeBleIdentity;
    // An empty default-password mirror falls back to the settings_keys fallback text for that key.
    rig_controller::setDefaultKnsPasswordProvider([] {
        return GlobalData::rigKnsDefaultPassword.isEmpty() ? settings_keys::fallbackText("rig_kns_default_password")
                                                           : GlobalData::rigKnsDefaultPassword;
    });
}

void installRotorProviders()
{
    RotorService::enabledProvider = [] { return GlobalData::rotorEnabled; };
    RotorService::profileProvider = &rotorProfileFromMirrors;
}

} // namespace startup_providers
