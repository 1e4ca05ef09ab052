/*
 * Holds the one table of settings rows that the engine's load, save, diff and reset walk, plus the
 * lookups into it. Each row gives a stored name, a value kind, a fallback of that kind, and
 * whether the value lives in the keychain. It also gives an optional pointer to a GlobalData
 * mirror, notifier bits, flags and a start-up stage. The table is built once on first use and
 * lives for the rest of the program, so pointers and references handed out by all, find and row
 * stay valid. Its row order is itself behaviour: saves write in it, and rig or rotator blocks are
 * recognised by it.
 */
#include "settings/settings_keys.h"

#include "globaldata.h"

#include <stdexcept>

namespace settings_keys {

namespace {

using GD = GlobalData;
using S = Startup;
// page alone marks a row that the settings page sends, that diff compares and that reset restores.
constexpr unsigned page = onPage;
// kept adds keptByReset, so reset leaves such rows alone while the page still saves them.
constexpr unsigned kept = onPage | keptByReset;
// rigEnd also feeds rigEndpointOf, so a change in any such row makes a save reconnect the rig;
// rotorEnd does the same for the rotator.
constexpr unsigned rigEnd = onPage | keptByReset | rigEndpoint;
constexpr unsigned rotorEnd = onPage | keptByReset | rotorEndpoint;
// A short name for the zaroZeroduz notifier bit, used in the notifiers column.
constexpr unsigned zaro = zaroZeroduz;

// The empty-text fallback of text rows; secret rows need a QString fallback because
// fillSecretMirror reads it with std::get<QString>.
QString none() { return QString(); }

} // namespace

// Row order matters to the engine. Every rig_ row must stay together, as must every rotor_ row, or
// endsBlock re-applies a service in the middle of its block. aprs_callsign and aprs_is_passcode
// sit side by side so their notifier fires once per save, and the endpoint texts join flagged rows
// in this order. Rows that stop early take what Key's declaration gives the rest. A secret row
// with a non-empty fallback loads that fallback whenever the keychain holds nothing for it. Rows
// marked keptByReset without onPage, such as collapsible_qso_list, are neither compared on save
// nor reset.
const std::vector<Key> &all()
{
    // clang-format off
    static const std::vector<Key> keys{
        // key                            kind             fallback               secret mirror                      notifiers                                  flags                  start-up
        {"default_email",                 Kind::text,      none()},
        {"default_grid_location",         Kind::text,      none(),                false, {},                         satelliteSettings | locationSettings},
        {"default_callsign",              Kind::text,      none(),                false, {},                         zaro | callsignChanged},
        {"previous_callsigns",            Kind::textList,  QStringList()},
        {"min_pass_angle",                Kind::real,      0.0,                   false, {},                         satelliteSettings},
        {"n2yo_api_key",                  Kind::text,      none(),                true,  {},                         satelliteSettings},
        {"skedwire_api_key",              Kind::text,      none(),                true},
        {"aprs_enabled",                  Kind::boolean,   false,                 false, &GD::aprsEnabled,           zaro,                                      page,                  S::aprs},
        {"vellox_api_key",                Kind::text,      none(),                true,  &GD::velloxApiKey,          noNotifier,                                page,                  S::aprs},
        {"aprs_callsign",                 Kind::text,      none(),                false, &GD::aprsCallsign,          aprsCallsignChanged},
        {"aprs_is_passcode",              Kind::text,      none(),                true,  &GD::aprsIsPasscode,        aprsCallsignChanged,                       page,                  S::aprs},
        {"notif_enabled",                 Kind::boolean,   false,                 false, {},                         noNotifier,                                page | cancelsAlertsWhenOff},
        {"notif_sound_enabled",           Kind::boolean,   true},
        {"notif_vibration_enabled",       Kind::boolean,   true},
        {"notif_minutes_before",          Kind::integer,   qint64(5)},
        {"grid_hunting_enabled",          Kind::boolean,   false,                 false, {},                         zaro},
        {"place_worked_grids",            Kind::boolean,   false,                 false, {},                         zaro},
        {"place_worked_grid_rectangles",  Kind::boolean,   false,                 false, {},                         zaro},
        {"place_coverage_circles",        Kind::boolean,   false,                 false, {},                         zaro},
        {"place_grid_lines",              Kind::boolean,   false,                 false, {},                         zaro},
        {"dark_mode_enabled",             Kind::boolean,   false,                 false, &GD::darkModeEnabled,       theme,                                     page,                  S::display},
        {"font_scale",                    Kind::real,      1.0,                   false, &GD::fontScale,             theme,                                     page,                  S::display},
        {"tips_enabled",                  Kind::boolean,   true,                  false, {},                         noNotifier,                                page | viaTips},
        {"language_code",                 Kind::text,      QStringLiteral("en"),  false, &GD::languageCode,          theme,                                     kept,                  S::language},
        {"sat_",                          Kind::satelliteSwitches, false,         false, {},                         satelliteSettings},
        {"rig_enabled",                   Kind::boolean,   false,                 false, &GD::rigEnabled,            noNotifier,                                kept,                  S::rig},
        {"rig_auto_tune",                 Kind::boolean,   true,                  false, &GD::rigAutoTune,           noNotifier,                                kept,                  S::rig},
        {"rig_host",                      Kind::text,      none(),                false, &GD::rigHost,               noNotifier,                                rigEnd,                S::rig},
        {"rig_port",                      Kind::integer,   qint64(4532),          false, &GD::rigPort,               noNotifier,                                rigEnd,                S::rig},
        {"rig_password",                  Kind::text,      none(),                true,  &GD::rigPassword,           noNotifier,                                rigEnd,                S::rig},
        {"rig_profile_id",                Kind::text,      QStringLiteral("icom_ic9700"), false, &GD::rigProfileId,  noNotifier,                                rigEnd,                S::rig},
        {"rig_min_freq_change",           Kind::integer,   qint64(0),             false, &GD::rigMinFreqChange,      noNotifier,                                kept,                  S::rig},
        {"rig_transport_kind",            Kind::text,      QStringLiteral("rigctld"), false, &GD::rigTransportKind,  noNotifier,                                rigEnd,                S::rig},
        {"rig_civ_address",               Kind::text,      none(),                false, &GD::rigCivAddress,         noNotifier,                                rigEnd,                S::rig},
        {"rig_usb_driver_hint",           Kind::text,      none(),                false, &GD::rigUsbDriverHint,      noNotifier,                                rigEnd,                S::rig},
        {"rig_usb_port_index",            Kind::integer,   qint64(-1),            false, &GD::rigUsbPortIndex,       noNotifier,                                rigEnd,                S::rig},
        {"rig_serial_baud",               Kind::integer,   qint64(0),             false, &GD::rigSerialBaud,         noNotifier,                                rigEnd,                S::rig},
        {"rig_ble_service_uuid",          Kind::text,      none(),                false, &GD::rigBleServiceUuid,     noNotifier,                                rigEnd,                S::rig},
        {"rig_ble_tx_char_uuid",          Kind::text,      none(),                false, &GD::rigBleTxCharUuid,      noNotifier,                                rigEnd,                S::rig},
        {"rig_ble_rx_char_uuid",          Kind::text,      none(),                false, &GD::rigBleRxCharUuid,      noNotifier,                                rigEnd,                S::rig},
        {"rig_username",                  Kind::text,      none(),                false, &GD::rigUsername,           noNotifier,                                rigEnd,                S::rig},
        {"rig_kns_user",                  Kind::boolean,   false,                 false, &GD::rigKnsUser,            noNotifier,                                rigEnd,                S::rig},
        // The radio's factory password, used when the operator leaves the KNS password empty.
        {"rig_kns_default_password",      Kind::text,      QStringLiteral("vexto"), true, &GD::rigKnsDefaultPassword, noNotifier,                               keptByReset,           S::rig},
        {"rig_ble_client_uuid",           Kind::text,      none(),                false, &GD::rigBleClientUuid,      noNotifier,                                keptByReset,           S::rig},
        {"rig_ble_client_name",           Kind::text,      none(),                false, &GD::rigBleClientName,      noNotifier,                                keptByReset,           S::rig},
        {"rig_geo_tx_lo_mhz",             Kind::real,      0.0,                   false, &GD::rigGeoTxLoMHz,         noNotifier,                                kept,                  S::rig},
        {"rig_geo_rx_lo_mhz",             Kind::real,      0.0,                   false, &GD::rigGeoRxLoMHz,         noNotifier,                                kept,                  S::rig},
        {"rotor_enabled",                 Kind::boolean,   false,                 false, &GD::rotorEnabled,          noNotifier,                                kept,                  S::rotor},
        {"rotor_host",                    Kind::text,      none(),                false, &GD::rotorHost,             noNotifier,                                rotorEnd,              S::rotor},
        {"rotor_port",                    Kind::integer,   qint64(4533),          false, &GD::rotorPort,             noNotifier,                                rotorEnd,              S::rotor},
        {"rotor_password",                Kind::text,      none(),                true,  &GD::rotorPassword,         noNotifier,                                rotorEnd,              S::rotor},
        {"rotor_protocol",                Kind::text,      QStringLiteral("rotctld"), false, &GD::rotorProtocol,     noNotifier,                                rotorEnd,              S::rotor},
        {"rotor_limits_declared",         Kind::boolean,   false,                 false, &GD::rotorLimitsDeclared,   noNotifier,                                kept,                  S::rotor},
        {"rotor_min_az",                  Kind::real,      0.0,                   false, &GD::rotorMinAz,            noNotifier,                                kept,                  S::rotor},
        {"rotor_max_az",                  Kind::real,      360.0,                 false, &GD::rotorMaxAz,            noNotifier,                                kept,                  S::rotor},
        {"rotor_min_el",                  Kind::real,      0.0,                   false, &GD::rotorMinEl,            noNotifier,                                kept,                  S::rotor},
        {"rotor_max_el",                  Kind::real,      90.0,                  false, &GD::rotorMaxEl,            noNotifier,                                kept,                  S::rotor},
        {"rotor_south_zero",              Kind::integer,   qint64(0),             false, &GD::rotorSouthZero,        noNotifier,                                kept,                  S::rotor},
        {"rotor_no_end_stop",             Kind::boolean,   false,                 false, &GD::rotorNoEndStop,        noNotifier,                                kept,                  S::rotor},
        {"rotor_park_az",                 Kind::real,      0.0,                   false, &GD::rotorParkAz,           noNotifier,                                kept,                  S::rotor},
        {"rotor_park_el",                 Kind::real,      0.0,                   false, &GD::rotorParkEl,           noNotifier,                                kept,                  S::rotor},
        {"rotor_prosistel_axis",          Kind::text,      QStringLiteral("azimuth"), false, &GD::rotorProsistelAxis, noNotifier,                               kept,                  S::rotor},
        {"collapsible_qso_list",          Kind::boolean,   true,                  false, &GD::collapsibleQsoList,    noNotifier,                                keptByReset},
    };
    // clang-format on
    return keys;
}

// Searches by exact name, so the first row of a duplicated name wins and a per-satellite key such
// as sat_X finds nothing; an unknown name gives null.
const Key *find(const QString &key)
{
    for (const Key &k : all())
        if (key == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// Like find, but for names the code spells out: an unknown name throws std::logic_error naming it.
// resetKeys relies on this for every entry of resetOrder.
const Key &row(const char *key)
{
    if (const Key *k = find(QString::fromLatin1(key)))
        return *k;
    throw std::logic_error(std::string("no settings row for ") + key);
}

// Each of these throws std::bad_variant_access if the row's fallback holds another type;
// fallbackInt on min_pass_angle, whose fallback is 0.0, is one example.
bool fallbackBool(const char *key) { return std::get<bool>(row(key).fallback); }
qint64 fallbackInt(const char *key) { return std::get<qint64>(row(key).fallback); }
double fallbackDouble(const char *key) { return std::get<double>(row(key).fallback); }
QString fallbackText(const char *key) { return std::get<QString>(row(key).fallback); }

QString satelliteKey(const QString &name)
{
    // Builds the store key of one satellite switch by prefixing the sat_ row's name, so
    // satelliteKey("X") gives "sat_X", the key save and reset write with setBool.
    return QStringLiteral("sat_") + name;
}

} // namespace settings_keys
