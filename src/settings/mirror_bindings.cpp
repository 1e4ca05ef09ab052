#include "settings/mirror_bindings.h"

#include "globaldata.h"
#include "services/app_secrets.h"

namespace mirror_bindings {

const std::vector<Binding> &rig()
{
    static const std::vector<Binding> bindings{
        {"rig_enabled", &GlobalData::rigEnabled, false},
        {"rig_auto_tune", &GlobalData::rigAutoTune, true},
        {"rig_host", &GlobalData::rigHost, QString()},
        {"rig_port", &GlobalData::rigPort, 4532},
        {"rig_password", &GlobalData::rigPassword, QString(), true},
        {"rig_profile_id", &GlobalData::rigProfileId, QStringLiteral("icom_ic9700")},
        {"rig_min_freq_change", &GlobalData::rigMinFreqChange, 0},
        {"rig_transport_kind", &GlobalData::rigTransportKind, QStringLiteral("rigctld")},
        {"rig_civ_address", &GlobalData::rigCivAddress, QString()},
        {"rig_usb_driver_hint", &GlobalData::rigUsbDriverHint, QString()},
        {"rig_usb_port_index", &GlobalData::rigUsbPortIndex, -1},
        {"rig_serial_baud", &GlobalData::rigSerialBaud, 0},
        {"rig_ble_service_uuid", &GlobalData::rigBleServiceUuid, QString()},
        {"rig_ble_tx_char_uuid", &GlobalData::rigBleTxCharUuid, QString()},
        {"rig_ble_rx_char_uuid", &GlobalData::rigBleRxCharUuid, QString()},
        {"rig_username", &GlobalData::rigUsername, QString()},
        {"rig_kns_user", &GlobalData::rigKnsUser, false},
        {"rig_ble_client_uuid", &GlobalData::rigBleClientUuid, QString()},
        {"rig_ble_client_name", &GlobalData::rigBleClientName, QString()},
        {"rig_geo_tx_lo_mhz", &GlobalData::rigGeoTxLoMHz, 0.0},
        {"rig_geo_rx_lo_mhz", &GlobalData::rigGeoRxLoMHz, 0.0},
    };
    return bindings;
}

const std::vector<Binding> &rotor()
{
    static const std::vector<Binding> bindings{
        {"rotor_enabled", &GlobalData::rotorEnabled, false},
        {"rotor_host", &GlobalData::rotorHost, QString()},
        {"rotor_port", &GlobalData::rotorPort, 4533},
        {"rotor_password", &GlobalData::rotorPassword, QString(), true},
        {"rotor_protocol", &GlobalData::rotorProtocol, QStringLiteral("rotctld")},
        {"rotor_limits_declared", &GlobalData::rotorLimitsDeclared, false},
        {"rotor_min_az", &GlobalData::rotorMinAz, 0.0},
        {"rotor_max_az", &GlobalData::rotorMaxAz, 360.0},
        {"rotor_min_el", &GlobalData::rotorMinEl, 0.0},
        {"rotor_max_el", &GlobalData::rotorMaxEl, 90.0},
        {"rotor_south_zero", &GlobalData::rotorSouthZero, 0},
        {"rotor_no_end_stop", &GlobalData::rotorNoEndStop, false},
        {"rotor_park_az", &GlobalData::rotorParkAz, 0.0},
        {"rotor_park_el", &GlobalData::rotorParkEl, 0.0},
        {"rotor_prosistel_axis", &GlobalData::rotorProsistelAxis, QStringLiteral("azimuth")},
    };
    return bindings;
}

QCoro::Task<> loadFromStore(std::vector<Binding> bindings, std::shared_ptr<PreferenceStore> prefs)
{
    for (const Binding &b : bindings) {
        const QString key = QString::fromLatin1(b.key);
        if (b.secret) {
            QString value = co_await AppSecrets::read(key);
            *std::get<QString *>(b.mirror) = value;
            continue;
        }
        if (auto *m = std::get_if<bool *>(&b.mirror))
            **m = prefs->getBool(key).value_or(std::get<bool>(b.fallback));
        else if (auto *m = std::get_if<int *>(&b.mirror))
            **m = static_cast<int>(prefs->getInt(key).value_or(std::get<int>(b.fallback)));
        else if (auto *m = std::get_if<double *>(&b.mirror))
            **m = prefs->getDouble(key).value_or(std::get<double>(b.fallback));
        else
            *std::get<QString *>(b.mirror) = prefs->getString(key).value_or(std::get<QString>(b.fallback));
    }
}

void assign(const Binding &binding, const nlohmann::ordered_json &value)
{
    if (auto *m = std::get_if<bool *>(&binding.mirror))
        **m = value.get<bool>();
    else if (auto *m = std::get_if<int *>(&binding.mirror))
        **m = value.is_number_float() ? static_cast<int>(value.get<double>()) : static_cast<int>(value.get<qint64>());
    else if (auto *m = std::get_if<double *>(&binding.mirror))
        **m = value.get<double>();
    else
        *std::get<QString *>(binding.mirror) = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace mirror_bindings
