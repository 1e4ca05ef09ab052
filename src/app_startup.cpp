#include "app_startup.h"

#include "globaldata.h"
#include "notification_service.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "services/app_secrets.h"
#include "services/settings_manager.h"
#include "startup_providers.h"

#include <vector>

namespace app_startup {
namespace app_startup_detail {

struct HeavyState {
    bool done = false;
    std::vector<std::function<void()>> waiting;
};

HeavyState &heavy()
{
    static HeavyState s;
    return s;
}

QCoro::Task<std::shared_ptr<PreferenceStore>> openStoreWithin8s()
{
    co_return co_await async_util::withTimeout(PreferenceStore::instance(), 8000, "The settings store did not open within 8 s");
}

template <typename T>
T orDefault(const std::optional<T> &v, T fallback)
{
    return v ? *v : fallback;
}

// Copies the critical settings into the mirrors, in their fixed order; a value
// of the wrong type throws and ends the load there.
QCoro::Task<> copyMirrors(std::shared_ptr<PreferenceStore> prefs)
{
    GlobalData::darkModeEnabled = orDefault(prefs->getBool(QStringLiteral("dark_mode_enabled")), false);
    GlobalData::fontScale = orDefault(prefs->getDouble(QStringLiteral("font_scale")), 1.0);
    GlobalData::aprsEnabled = orDefault(prefs->getBool(QStringLiteral("aprs_enabled")), false);
    GlobalData::velloxApiKey = co_await AppSecrets::read(QStringLiteral("vellox_api_key"));
    GlobalData::aprsIsPasscode = co_await AppSecrets::read(QStringLiteral("aprs_is_passcode"));
    GlobalData::rigEnabled = orDefault(prefs->getBool(QStringLiteral("rig_enabled")), false);
    GlobalData::rigAutoTune = orDefault(prefs->getBool(QStringLiteral("rig_auto_tune")), true);
    GlobalData::rigHost = orDefault(prefs->getString(QStringLiteral("rig_host")), QString());
    GlobalData::rigPort = static_cast<int>(orDefault<qint64>(prefs->getInt(QStringLiteral("rig_port")), 4532));
    GlobalData::rigPassword = co_await AppSecrets::read(QStringLiteral("rig_password"));
    GlobalData::rigProfileId = orDefault(prefs->getString(QStringLiteral("rig_profile_id")), QStringLiteral("icom_ic9700"));
    GlobalData::rigMinFreqChange = static_cast<int>(orDefault<qint64>(prefs->getInt(QStringLiteral("rig_min_freq_change")), 0));
    GlobalData::rigTransportKind = orDefault(prefs->getString(QStringLiteral("rig_transport_kind")), QStringLiteral("rigctld"));
    GlobalData::rigCivAddress = orDefault(prefs->getString(QStringLiteral("rig_civ_address")), QString());
    GlobalData::rigUsbDriverHint = orDefault(prefs->getString(QStringLiteral("rig_usb_driver_hint")), QString());
    GlobalData::rigUsbPortIndex = static_cast<int>(orDefault<qint64>(prefs->getInt(QStringLiteral("rig_usb_port_index")), -1));
    GlobalData::rigSerialBaud = static_cast<int>(orDefault<qint64>(prefs->getInt(QStringLiteral("rig_serial_baud")), 0));
    GlobalData::rigBleServiceUuid = orDefault(prefs->getString(QStringLiteral("rig_ble_service_uuid")), QString());
    GlobalData::rigBleTxCharUuid = orDefault(prefs->getString(QStringLiteral("rig_ble_tx_char_uuid")), QString());
    GlobalData::rigBleRxCharUuid = orDefault(prefs->getString(QStringLiteral("rig_ble_rx_char_uuid")), QString());
    GlobalData::rigUsername = orDefault(prefs->getString(QStringLiteral("rig_username")), QString());
    GlobalData::rigKnsUser = orDefault(prefs->getBool(QStringLiteral("rig_kns_user")), false);
    GlobalData::rigBleClientUuid = orDefault(prefs->getString(QStringLiteral("rig_ble_client_uuid")), QString());
    GlobalData::rigBleClientName = orDefault(prefs->getString(QStringLiteral("rig_ble_client_name")), QString());
    GlobalData::rigGeoTxLoMHz = orDefault(prefs->getDouble(QStringLiteral("rig_geo_tx_lo_mhz")), 0.0);
    GlobalData::rigGeoRxLoMHz = orDefault(prefs->getDouble(QStringLiteral("rig_geo_rx_lo_mhz")), 0.0);

    startup_providers::installRigProviders();

    GlobalData::rotorEnabled = orDefault(prefs->getBool(QStringLiteral("rotor_enabled")), false);
    GlobalData::rotorHost = orDefault(prefs->getString(QStringLiteral("rotor_host")), QString());
    GlobalData::rotorPort = static_cast<int>(orDefault<qint64>(prefs->getInt(QStringLiteral("rotor_port")), 4533));
    GlobalData::rotorPassword = co_await AppSecrets::read(QStringLiteral("rotor_password"));
    GlobalData::rotorProtocol = orDefault(prefs->getString(QStringLiteral("rotor_protocol")), QStringLiteral("rotctld"));
    GlobalData::rotorLimitsDeclared = orDefault(prefs->getBool(QStringLiteral("rotor_limits_declared")), false);
    GlobalData::rotorMinAz = orDefault(prefs->getDouble(QStringLiteral("rotor_min_az")), 0.0);
    GlobalData::rotorMaxAz = orDefault(prefs->getDouble(QStringLiteral("rotor_max_az")), 360.0);
    GlobalData::rotorMinEl = orDefault(prefs->getDouble(QStringLiteral("rotor_min_el")), 0.0);
    GlobalData::rotorMaxEl = orDefault(prefs->getDouble(QStringLiteral("rotor_max_el")), 90.0);
    GlobalData::rotorSouthZero = static_cast<int>(orDefault<qint64>(prefs->getInt(QStringLiteral("rotor_south_zero")), 0));
    GlobalData::rotorNoEndStop = orDefault(prefs->getBool(QStringLiteral("rotor_no_end_stop")), false);
    GlobalData::rotorParkAz = orDefault(prefs->getDouble(QStringLiteral("rotor_park_az")), 0.0);
    GlobalData::rotorParkEl = orDefault(prefs->getDouble(QStringLiteral("rotor_park_el")), 0.0);
    GlobalData::rotorProsistelAxis = orDefault(prefs->getString(QStringLiteral("rotor_prosistel_axis")), QStringLiteral("azimuth"));

    startup_providers::installRotorProviders();

    GlobalData::languageCode = orDefault(prefs->getString(QStringLiteral("language_code")), QStringLiteral("en"));
}

QString describe(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace app_startup_detail

using namespace app_startup_detail;

QCoro::Task<> loadCriticalPrefs()
{
    try {
        std::shared_ptr<PreferenceStore> prefs;
        bool firstAttemptFailed = false;
        try {
            prefs = co_await openStoreWithin8s();
        } catch (const std::exception &) {
            firstAttemptFailed = true;
        }
        if (firstAttemptFailed) {
            co_await Clock::instance().sleep(200);
            prefs = co_await openStoreWithin8s();
        }

        co_await AppSecrets::purgeIfFreshInstall();

        // Neither repair may stop the start: the next start tries again.
        try {
            co_await SettingsManager::instance().recoverFromSnapshotIfNeeded();
        } catch (const std::exception &) {
        }
        try {
            co_await SettingsManager::instance().applySatelliteDefaultOffOnce();
        } catch (const std::exception &) {
        }

        co_await AppSecrets::migrate();
        co_await copyMirrors(prefs);
    } catch (...) {
        GlobalData::startupErrorText = describe(std::current_exception());
    }
}

QCoro::Task<> initializeHeavyServices()
{
    try {
        co_await NotificationService::instance().initialize();
        co_await NotificationService::instance().cancelAllIfSwitchedOff();
    } catch (...) {
        GlobalData::startupErrorText = describe(std::current_exception());
    }
    auto &h = heavy();
    h.done = true;
    auto waiting = std::move(h.waiting);
    h.waiting.clear();
    for (auto &fn : waiting)
        fn();
}

bool heavyServicesDone()
{
    return heavy().done;
}

void whenHeavyServicesDone(std::function<void()> fn)
{
    if (heavy().done)
        fn();
    else
        heavy().waiting.push_back(std::move(fn));
}

void resetForTests()
{
    heavy() = HeavyState{};
}

} // namespace app_startup
