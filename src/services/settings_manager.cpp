/*
 * Reads and writes the app's preferences through a shared preference store, using each key's
 * default when it is absent, and writes secrets through AppSecrets instead. A settings save is
 * bracketed: beginAtomicSave stores an in-flight flag together with a JSON record of the page's
 * values, and endAtomicSave clears both. If a save was cut short, recoverFromSnapshotIfNeeded
 * replays the record on the next start. A one-time migration switches on a fixed list of
 * satellites for installs found to be in use. It runs either at once or, when held for the first
 * frame, after a later keychain read that satellite-switch readers wait for.
 */
#include "services/settings_manager.h"

#include "globaldata.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "services/app_secrets.h"
#include "settings/settings_keys.h"

#include <cmath>
#include <limits>
#include <vector>

namespace settings_manager_detail {

// In this file the flag and the record are only written or cleared together, in single change
// calls (beginAtomicSave and closeBracket).
const QString kInFlightKey = QStringLiteral("settings_save_in_flight");
const QString kSnapshotKey = QStringLiteral("settings_atomic_snapshot");
// Once true, startSatelliteDefaultOff returns without writing anything.
const QString kDefaultOffAppliedKey = QStringLiteral("satellites_default_off_applied");

// True only for a stored bool true. A missing key, or a value of another type such as a string,
// reads as false.
bool storedTrue(const PreferenceStore &store, const QString &key)
{
    const auto v = store.value(key);
    const bool *b = v ? std::get_if<bool>(&*v) : nullptr;
    return b && *b;
}

// Gives an empty text for a missing key or a value that is not text, so storeShowsUse reads both
// as no sign of use.
QString storedText(const PreferenceStore &store, const QString &key)
{
    const auto v = store.value(key);
    const QString *s = v ? std::get_if<QString>(&*v) : nullptr;
    return s ? *s : QString();
}

// The callers in this file check is_string before calling it.
QString toQString(const SettingsSnapshot &j)
{
    return QString::fromStdString(j.get<std::string>());
}

// A JSON number cut toward zero; nullopt when it has no integer value in range.
std::optional<qint64> truncatedInteger(const SettingsSnapshot &j)
{
    // An unsigned value is checked against qint64's maximum first. For example, 2^64-1 gives
    // nullopt instead of wrapping to -1.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (j.is_number_integer())
        return j.get<std::int64_t>();
    // Examples: 3.9 becomes 3 and -3.9 becomes -3. NaN and infinities come through trunc unchanged
    // and are refused below.
    const double d = std::trunc(j.get<double>());
    // Beyond this range the conversion would be undefined.
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    // The bounds are ±2^63. The upper bound is excluded because 2^63 is one past the largest
    // qint64.
    return static_cast<qint64>(d);
}

// Flag down and record gone, in one write.
QCoro::Task<bool> closeBracket(PreferenceStore &store)
{
    // The flag is stored as false rather than removed, and the record key is given no value.
    // storedTrue and the recovery both read that as nothing to replay.
    std::vector<PrefChange> close;
    close.push_back({kInFlightKey, PrefValue(false)});
    close.push_back({kSnapshotKey, std::nullopt});
    return store.change(std::move(close));
}

void checkWritten(bool ok, const char *what)
{
    // Turns a refused write into a PrefStoreError that names the item, so the save and recovery
    // steps fail with an exception rather than a false result.
    if (!ok)
        throw PrefStoreError(std::string("the preference store refused to write ") + what);
}

} // namespace settings_manager_detail


// A function-local static: built on first use and shared by every caller for the rest of the
// process.
SettingsManager &SettingsManager::instance()
{
    static SettingsManager manager;
    return manager;
}

QCoro::Task<> SettingsManager::initPrefs()
{
    // The shared store hands out one handle for the life of the process; ask
    // again only when the held one is no longer the shared one (tests swap it).
    if (m_prefs && m_prefs == PreferenceStore::current())
        co_return;
    // Replacing the held handle here is also how a store swapped in by a test gets picked up.
    m_prefs = co_await PreferenceStore::instance();
}

QCoro::Task<std::shared_ptr<PreferenceStore>> SettingsManager::prefs()
{
    co_await initPrefs();
    // If the store cannot be opened the handle stays null. Every read and write that goes through
    // prefs() then throws instead of returning a default.
    if (!m_prefs)
        throw PrefStoreError("the preference store is not open");
    // A copy: QCoro 0.8 moves out of a non-const lvalue given to co_return.
    co_return std::shared_ptr<PreferenceStore>(m_prefs);
}

QCoro::Task<QString> SettingsManager::readText(const char *name)
{
    auto store = co_await prefs();
    // The name is used both as the store key and to look up its default in settings_keys, so an
    // absent key gives that default.
    co_return store->getString(QString::fromLatin1(name)).value_or(settings_keys::fallbackText(name));
}

QCoro::Task<bool> SettingsManager::readBool(const char *name)
{
    auto store = co_await prefs();
    co_return store->getBool(QString::fromLatin1(name)).value_or(settings_keys::fallbackBool(name));
}

QCoro::Task<int> SettingsManager::readInt(const char *name)
{
    auto store = co_await prefs();
    const QString key = QString::fromLatin1(name);
    const auto v = store->getInt(key);
    if (!v)
        co_return int(settings_keys::fallbackInt(name));
    // A value that does not fit is treated like a value of another type rather than wrapped.
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        throw PrefTypeError(key, "32-bit integer");
    // For example, a stored 70000 comes back as is, while 3000000000 goes past int and raises the
    // type error above.
    co_return static_cast<int>(*v);
}

QCoro::Task<double> SettingsManager::readDouble(const char *name)
{
    auto store = co_await prefs();
    co_return store->getDouble(QString::fromLatin1(name)).value_or(settings_keys::fallbackDouble(name));
}

// Returns the store's own success flag. Trimming and case changes are done by the setters, not
// here.
QCoro::Task<bool> SettingsManager::writeText(const char *name, QString v)
{
    auto store = co_await prefs();
    co_return co_await store->setString(QString::fromLatin1(name), v);
}

QCoro::Task<bool> SettingsManager::writeBool(const char *name, bool v)
{
    auto store = co_await prefs();
    co_return co_await store->setBool(QString::fromLatin1(name), v);
}

QCoro::Task<bool> SettingsManager::writeInt(const char *name, qint64 v)
{
    auto store = co_await prefs();
    co_return co_await store->setInt(QString::fromLatin1(name), v);
}

QCoro::Task<bool> SettingsManager::writeDouble(const char *name, double v)
{
    auto store = co_await prefs();
    co_return co_await store->setDouble(QString::fromLatin1(name), v);
}

// ---- getters ----

QCoro::Task<QString> SettingsManager::getDefaultCallsign() { return readText("default_callsign"); }
// Each getter only wraps a read: its key text is both the store key and the name of its default.
QCoro::Task<QString> SettingsManager::getDefaultGridLocation() { return readText("default_grid_location"); }
QCoro::Task<QString> SettingsManager::getDefaultEmail() { return readText("default_email"); }

QCoro::Task<bool> SettingsManager::getRigEnabled() { return readBool("rig_enabled"); }
QCoro::Task<bool> SettingsManager::getRigAutoTune() { return readBool("rig_auto_tune"); }
QCoro::Task<QString> SettingsManager::getRigHost() { return readText("rig_host"); }
QCoro::Task<int> SettingsManager::getRigPort() { return readInt("rig_port"); }
QCoro::Task<QString> SettingsManager::getRigProfileId() { return readText("rig_profile_id"); }
QCoro::Task<int> SettingsManager::getRigMinFreqChange() { return readInt("rig_min_freq_change"); }
QCoro::Task<QString> SettingsManager::getRigTransportKind() { return readText("rig_transport_kind"); }
QCoro::Task<QString> SettingsManager::getRigCivAddress() { return readText("rig_civ_address"); }
QCoro::Task<QString> SettingsManager::getRigUsbDriverHint() { return readText("rig_usb_driver_hint"); }
QCoro::Task<int> SettingsManager::getRigUsbPortIndex() { return readInt("rig_usb_port_index"); }
QCoro::Task<int> SettingsManager::getRigSerialBaud() { return readInt("rig_serial_baud"); }
QCoro::Task<QString> SettingsManager::getRigBleServiceUuid() { return readText("rig_ble_service_uuid"); }
QCoro::Task<QString> SettingsManager::getRigBleTxCharUuid() { return readText("rig_ble_tx_char_uuid"); }
QCoro::Task<QString> SettingsManager::getRigBleRxCharUuid() { return readText("rig_ble_rx_char_uuid"); }
QCoro::Task<QString> SettingsManager::getRigUsername() { return readText("rig_username"); }
QCoro::Task<bool> SettingsManager::getRigKnsUser() { return readBool("rig_kns_user"); }
// No checks here: whatever double is stored, 0 and negatives included, is returned.
QCoro::Task<double> SettingsManager::getRigGeoTxLoMHz() { return readDouble("rig_geo_tx_lo_mhz"); }
QCoro::Task<double> SettingsManager::getRigGeoRxLoMHz() { return readDouble("rig_geo_rx_lo_mhz"); }

QCoro::Task<bool> SettingsManager::getRotorEnabled() { return readBool("rotor_enabled"); }
QCoro::Task<QString> SettingsManager::getRotorHost() { return readText("rotor_host"); }
QCoro::Task<int> SettingsManager::getRotorPort() { return readInt("rotor_port"); }
QCoro::Task<QString> SettingsManager::getRotorProtocol() { return readText("rotor_protocol"); }
QCoro::Task<bool> SettingsManager::getRotorLimitsDeclared() { return readBool("rotor_limits_declared"); }
QCoro::Task<double> SettingsManager::getRotorMinAz() { return readDouble("rotor_min_az"); }
QCoro::Task<double> SettingsManager::getRotorMaxAz() { return readDouble("rotor_max_az"); }
QCoro::Task<double> SettingsManager::getRotorMinEl() { return readDouble("rotor_min_el"); }
QCoro::Task<double> SettingsManager::getRotorMaxEl() { return readDouble("rotor_max_el"); }
QCoro::Task<int> SettingsManager::getRotorSouthZero() { return readInt("rotor_south_zero"); }
QCoro::Task<bool> SettingsManager::getRotorNoEndStop() { return readBool("rotor_no_end_stop"); }
QCoro::Task<double> SettingsManager::getRotorParkAz() { return readDouble("rotor_park_az"); }
QCoro::Task<double> SettingsManager::getRotorParkEl() { return readDouble("rotor_park_el"); }
QCoro::Task<QString> SettingsManager::getRotorProsistelAxis() { return readText("rotor_prosistel_axis"); }

// ---- setters ----

QCoro::Task<bool> SettingsManager::setRigEnabled(bool v) { return writeBool("rig_enabled", v); }
QCoro::Task<bool> SettingsManager::setRigAutoTune(bool v) { return writeBool("rig_auto_tune", v); }
// Host, address, UUID and user-name texts are trimmed before they are stored. Profile, transport
// and protocol texts are stored exactly as given.
QCoro::Task<bool> SettingsManager::setRigHost(const QString &v) { return writeText("rig_host", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigPort(int v) { return writeInt("rig_port", v); }
QCoro::Task<bool> SettingsManager::setRigProfileId(const QString &v) { return writeText("rig_profile_id", v); }
QCoro::Task<bool> SettingsManager::setRigMinFreqChange(int v) { return writeInt("rig_min_freq_change", v); }
QCoro::Task<bool> SettingsManager::setRigTransportKind(const QString &v) { return writeText("rig_transport_kind", v); }
QCoro::Task<bool> SettingsManager::setRigCivAddress(const QString &v) { return writeText("rig_civ_address", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigUsbDriverHint(const QString &v) { return writeText("rig_usb_driver_hint", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigUsbPortIndex(int v) { return writeInt("rig_usb_port_index", v); }
QCoro::Task<bool> SettingsManager::setRigSerialBaud(int v) { return writeInt("rig_serial_baud", v); }
QCoro::Task<bool> SettingsManager::setRigBleServiceUuid(const QString &v) { return writeText("rig_ble_service_uuid", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigBleTxCharUuid(const QString &v) { return writeText("rig_ble_tx_char_uuid", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigBleRxCharUuid(const QString &v) { return writeText("rig_ble_rx_char_uuid", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigUsername(const QString &v) { return writeText("rig_username", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRigKnsUser(bool v) { return writeBool("rig_kns_user", v); }
QCoro::Task<bool> SettingsManager::setRigGeoTxLoMHz(double v) { return writeDouble("rig_geo_tx_lo_mhz", v); }
QCoro::Task<bool> SettingsManager::setRigGeoRxLoMHz(double v) { return writeDouble("rig_geo_rx_lo_mhz", v); }

QCoro::Task<bool> SettingsManager::setRotorEnabled(bool v) { return writeBool("rotor_enabled", v); }
QCoro::Task<bool> SettingsManager::setRotorHost(const QString &v) { return writeText("rotor_host", v.trimmed()); }
QCoro::Task<bool> SettingsManager::setRotorPort(int v) { return writeInt("rotor_port", v); }
QCoro::Task<bool> SettingsManager::setRotorProtocol(const QString &v) { return writeText("rotor_protocol", v); }
QCoro::Task<bool> SettingsManager::setRotorLimitsDeclared(bool v) { return writeBool("rotor_limits_declared", v); }
QCoro::Task<bool> SettingsManager::setRotorMinAz(double v) { return writeDouble("rotor_min_az", v); }
QCoro::Task<bool> SettingsManager::setRotorMaxAz(double v) { return writeDouble("rotor_max_az", v); }
QCoro::Task<bool> SettingsManager::setRotorMinEl(double v) { return writeDouble("rotor_min_el", v); }
QCoro::Task<bool> SettingsManager::setRotorMaxEl(double v) { return writeDouble("rotor_max_el", v); }
QCoro::Task<bool> SettingsManager::setRotorSouthZero(int v) { return writeInt("rotor_south_zero", v); }
QCoro::Task<bool> SettingsManager::setRotorNoEndStop(bool v) { return writeBool("rotor_no_end_stop", v); }
QCoro::Task<bool> SettingsManager::setRotorParkAz(double v) { return writeDouble("rotor_park_az", v); }
QCoro::Task<bool> SettingsManager::setRotorParkEl(double v) { return writeDouble("rotor_park_el", v); }
QCoro::Task<bool> SettingsManager::setRotorProsistelAxis(const QString &v) { return writeText("rotor_prosistel_axis", v); }

QCoro::Task<bool> SettingsManager::setAprsEnabled(bool v) { return writeBool("aprs_enabled", v); }
// Stored trimmed and upper-cased: for example, " ab1cd " becomes "AB1CD".
QCoro::Task<bool> SettingsManager::setAprsCallsign(const QString &v) { return writeText("aprs_callsign", v.trimmed().toUpper()); }
QCoro::Task<bool> SettingsManager::setCollapsibleQsoList(bool v) { return writeBool("collapsible_qso_list", v); }

QCoro::Task<bool> SettingsManager::setLanguageCode(const QString &code)
{
    const QString value = code; // the caller's text may change while the write is under way
    const bool ok = co_await writeText("language_code", value);
    // GlobalData changes only after the store has accepted the value, so a refused write leaves
    // the in-memory language as it was.
    if (ok)
        GlobalData::languageCode = value;
    co_return ok;
}

QCoro::Task<bool> SettingsManager::setAprsIsPasscode(const QString &v)
{
    // Secrets skip the preference store entirely. The result is whatever AppSecrets::write
    // reports.
    return AppSecrets::write(QStringLiteral("aprs_is_passcode"), v.trimmed());
}

QCoro::Task<bool> SettingsManager::setVelloxApiKey(const QString &v)
{
    return AppSecrets::write(QStringLiteral("vellox_api_key"), v.trimmed());
}

QCoro::Task<bool> SettingsManager::setRigBleClientIdentity(const QString &uuid, const QString &name)
{
    const QString u = uuid.trimmed();
    const QString n = name.trimmed();
    // Both writes run in turn even if the first fails. The result is true only when both succeed,
    // so a failure can leave one written without the other.
    const bool uuidOk = co_await writeText("rig_ble_client_uuid", u);
    const bool nameOk = co_await writeText("rig_ble_client_name", n);
    co_return uuidOk && nameOk;
}

// ---- satellite switches ----

bool SettingsManager::satelliteEnabledIn(const PreferenceStore &store, const QString &name)
{
    // A satellite with no stored switch counts as off.
    return store.getBool(settings_keys::satelliteKey(name)).value_or(false);
}

QCoro::Task<bool> SettingsManager::getSatelliteEnabled(const QString &name)
{
    // Copied before the first await, because the caller's string is held by reference and may not
    // outlive the suspension.
    const QString n = name;
    // Waits for a held default-off migration to reach memory, so a read during the first frame
    // does not miss switches it is about to turn on.
    co_await satelliteSwitchesSettled();
    co_await initPrefs();
    // Unlike prefs(), a store that is not open gives false here instead of throwing.
    if (!m_prefs)
        co_return false;
    co_return satelliteEnabledIn(*m_prefs, n);
}

QCoro::Task<QStringList> SettingsManager::getEnabledSatellites()
{
    QStringList enabled;
    // The switches are queried one at a time in the app's satellite order, so the result keeps
    // that order.
    for (const QString &name : SatelliteData::appSatellites()) {
        if (co_await getSatelliteEnabled(name))
            enabled.append(name);
    }
    co_return enabled;
}

// ---- crash-safe save ----

const QStringList &SettingsManager::snapshotKeys()
{
    // Built once: every key shown on the settings page except the per-satellite switches, which
    // the record carries separately under sat_selections.
    static const QStringList keys = [] {
        QStringList k;
        for (const settings_keys::Key &r : settings_keys::all())
            if (r.has(settings_keys::onPage) && r.kind != settings_keys::Kind::satelliteSwitches)
                k.append(r.key());
        return k;
    }();
    return keys;
}

// Writes the page's values under their store key names. It adds v, the format version that
// recovery requires to be 1, and ts, taken from Clock in milliseconds.
SettingsSnapshot SettingsManager::buildSnapshot(const SnapshotValues &s)
{
    auto text = [](const QString &v) { return v.toStdString(); };
    SettingsSnapshot j = SettingsSnapshot::object();
    j["v"] = 1;
    j["ts"] = Clock::instance().nowMs();
    j["default_email"] = text(s.defaultEmail);
    j["default_grid_location"] = text(s.defaultGridLocation);
    j["default_callsign"] = text(s.defaultCallsign);
    SettingsSnapshot previous = SettingsSnapshot::array();
    for (const QString &c : s.previousCallsigns)
        previous.push_back(text(c));
    j["previous_callsigns"] = std::move(previous);
    j["min_pass_angle"] = s.minPassAngle;
    // API keys and passcodes go into the record here. beginAtomicSave removes every key that
    // AppSecrets lists before anything is stored.
    j["n2yo_api_key"] = text(s.n2yoApiKey);
    j["skedwire_api_key"] = text(s.skedwireApiKey);
    j["aprs_enabled"] = s.aprsEnabled;
    j["vellox_api_key"] = text(s.velloxApiKey);
    j["aprs_callsign"] = text(s.aprsCallsign);
    j["aprs_is_passcode"] = text(s.aprsIsPasscode);
    j["notif_enabled"] = s.notifEnabled;
    j["notif_sound_enabled"] = s.notifSoundEnabled;
    j["notif_vibration_enabled"] = s.notifVibrationEnabled;
    j["notif_minutes_before"] = s.notifMinutesBefore;
    j["grid_hunting_enabled"] = s.gridHuntingEnabled;
    j["place_worked_grids"] = s.placeWorkedGrids;
    j["place_worked_grid_rectangles"] = s.placeWorkedGridRectangles;
    j["place_coverage_circles"] = s.placeCoverageCircles;
    j["place_grid_lines"] = s.placeGridLines;
    j["dark_mode_enabled"] = s.darkModeEnabled;
    j["font_scale"] = s.fontScale;
    j["tips_enabled"] = s.tipsEnabled;
    j["language_code"] = text(s.languageCode);
    // The satellite switches become one object keyed by satellite name, such as {"ISS": true}.
    // Recovery maps each entry back to its switch key.
    SettingsSnapshot sats = SettingsSnapshot::object();
    for (auto it = s.satSelections.cbegin(); it != s.satSelections.cend(); ++it)
        sats[text(it.key())] = it.value();
    j["sat_selections"] = std::move(sats);
    j["rig_enabled"] = s.rigEnabled;
    j["rig_auto_tune"] = s.rigAutoTune;
    j["rig_host"] = text(s.rigHost);
    j["rig_port"] = s.rigPort;
    j["rig_password"] = text(s.rigPassword);
    j["rig_profile_id"] = text(s.rigProfileId);
    j["rig_min_freq_change"] = s.rigMinFreqChange;
    j["rig_transport_kind"] = text(s.rigTransportKind);
    j["rig_civ_address"] = text(s.rigCivAddress);
    j["rig_usb_driver_hint"] = text(s.rigUsbDriverHint);
    j["rig_usb_port_index"] = s.rigUsbPortIndex;
    j["rig_serial_baud"] = s.rigSerialBaud;
    j["rig_ble_service_uuid"] = text(s.rigBleServiceUuid);
    j["rig_ble_tx_char_uuid"] = text(s.rigBleTxCharUuid);
    j["rig_ble_rx_char_uuid"] = text(s.rigBleRxCharUuid);
    j["rig_username"] = text(s.rigUsername);
    j["rig_kns_user"] = s.rigKnsUser;
    j["rig_geo_tx_lo_mhz"] = s.rigGeoTxLoMHz;
    j["rig_geo_rx_lo_mhz"] = s.rigGeoRxLoMHz;
    j["rotor_enabled"] = s.rotorEnabled;
    j["rotor_host"] = text(s.rotorHost);
    j["rotor_port"] = s.rotorPort;
    j["rotor_password"] = text(s.rotorPassword);
    j["rotor_protocol"] = text(s.rotorProtocol);
    j["rotor_limits_declared"] = s.rotorLimitsDeclared;
    j["rotor_min_az"] = s.rotorMinAz;
    j["rotor_max_az"] = s.rotorMaxAz;
    j["rotor_min_el"] = s.rotorMinEl;
    j["rotor_max_el"] = s.rotorMaxEl;
    j["rotor_south_zero"] = s.rotorSouthZero;
    j["rotor_no_end_stop"] = s.rotorNoEndStop;
    j["rotor_park_az"] = s.rotorParkAz;
    j["rotor_park_el"] = s.rotorParkEl;
    j["rotor_prosistel_axis"] = text(s.rotorProsistelAxis);
    return j;
}

QCoro::Task<> SettingsManager::beginAtomicSave(SettingsSnapshot record)
{
    auto store = co_await prefs();
    // Secrets are written through AppSecrets alone and never land in the record.
    if (record.is_object()) {
        for (const QString &secret : AppSecrets::keys())
            record.erase(secret.toStdString());
    }
    // A compact dump. The replace handler puts a replacement character in place of invalid UTF-8
    // instead of throwing, so one bad character in a text field does not stop the save.
    const std::string text = record.dump(-1, ' ', false, SettingsSnapshot::error_handler_t::replace);
    // Flag and record in one write: a flag beside the record of an earlier save
    // would replay that save over everything written since.
    std::vector<PrefChange> open;
    open.push_back({settings_manager_detail::kInFlightKey, PrefValue(true)});
    open.push_back({settings_manager_detail::kSnapshotKey, PrefValue(QString::fromStdString(text))});
    // A refused write throws, so the caller does not go on to write settings while the bracket is
    // not open.
    settings_manager_detail::checkWritten(co_await store->change(std::move(open)), "the save record");
}

QCoro::Task<> SettingsManager::endAtomicSave()
{
    auto store = co_await prefs();
    // A refused close throws. If the flag is still set at the next start,
    // recoverFromSnapshotIfNeeded replays the record.
    settings_manager_detail::checkWritten(co_await settings_manager_detail::closeBracket(*store), "the save record");
}

QCoro::Task<bool> SettingsManager::recoverFromSnapshotIfNeeded()
{
    using Kind = settings_keys::Kind;
    auto store = co_await prefs();
    // No flag means no save was cut short. Nothing is replayed and the bracket keys are left
    // alone.
    if (!settings_manager_detail::storedTrue(*store, settings_manager_detail::kInFlightKey))
        co_return false;

    const auto stored = store->value(settings_manager_detail::kSnapshotKey);
    const QString *recordText = stored ? std::get_if<QString>(&*stored) : nullptr;
    // A flag with no text record cannot be replayed, so the bracket is closed and the next start
    // does not try again.
    if (!recordText) {
        co_await settings_manager_detail::closeBracket(*store);
        co_return false;
    }

    bool replayed = false;
    try {
        const std::string bytes = recordText->toStdString();
        // A parse failure throws and lands in the catch below. The bracket is still closed
        // afterwards and the result is false.
        const SettingsSnapshot record = SettingsSnapshot::parse(bytes);
        const auto version = record.is_object() ? record.find("v") : record.end();
        // A record that is not an object with a numeric v equal to 1 is dropped the same way. For
        // example, v given as the string "1", or v equal to 2, is not replayed.
        if (!record.is_object() || version == record.end() || !version->is_number() || version->get<double>() != 1.0) {
            co_await settings_manager_detail::closeBracket(*store);
            co_return false;
        }

        // Only page keys are replayed, in snapshotKeys order. Record members outside that list,
        // such as ts, are ignored, and a member of the wrong JSON type is skipped rather than
        // failing the replay.
        for (const QString &key : snapshotKeys()) {
            const settings_keys::Key &entry = settings_keys::row(key.toLatin1().constData());
            const auto it = record.find(entry.name);
            if (it == record.end())
                continue;
            const SettingsSnapshot &member = *it;
            bool ok = true;
            if (entry.secret) {
                if (!member.is_string())
                    continue;
                // A refused secret is not a store error of the replay; the rest goes on.
                co_await AppSecrets::write(key, settings_manager_detail::toQString(member));
                continue;
            }
            switch (entry.kind) {
            case Kind::text:
                if (!member.is_string())
                    continue;
                ok = co_await store->setString(key, settings_manager_detail::toQString(member));
                break;
            case Kind::boolean:
                if (!member.is_boolean())
                    continue;
                ok = co_await store->setBool(key, member.get<bool>());
                break;
            case Kind::integer: {
                if (!member.is_number())
                    continue;
                // Fractions are cut, so 14.7 stores 14. A number beyond the qint64 range is
                // skipped.
                const auto n = settings_manager_detail::truncatedInteger(member);
                if (!n)
                    continue;
                ok = co_await store->setInt(key, *n);
                break;
            }
            case Kind::real:
                if (!member.is_number())
                    continue;
                ok = co_await store->setDouble(key, member.get<double>());
                break;
            case Kind::textList: {
                if (!member.is_array())
                    continue;
                // Elements that are not strings are dropped instead of failing the list. For
                // example, ["a", 3, "b"] stores ["a", "b"].
                QStringList list;
                for (const auto &e : member)
                    if (e.is_string())
                        list.append(settings_manager_detail::toQString(e));
                ok = co_await store->setStringList(key, list);
                break;
            }
            // snapshotKeys leaves out this kind, so the switches are replayed from sat_selections
            // below.
            case Kind::satelliteSwitches:
                break;
            }
            // A refused store write throws here and abandons the keys that remain.
            settings_manager_detail::checkWritten(ok, entry.name);
        }

        const auto sats = record.find("sat_selections");
        if (sats != record.end() && sats->is_object()) {
            for (auto it = sats->begin(); it != sats->end(); ++it) {
                // Only boolean entries are written, each under the switch key built from its
                // satellite name.
                if (!it->is_boolean())
                    continue;
                const QString key = settings_keys::satelliteKey(QString::fromStdString(it.key()));
                settings_manager_detail::checkWritten(co_await store->setBool(key, it->get<bool>()), "a satellite switch");
            }
        }
        // Reached only when every checked write above succeeded.
        replayed = true;
    } catch (const std::exception &) {
        replayed = false;
    }
    // The bracket is closed whether the replay finished or an exception was caught.
    co_await settings_manager_detail::closeBracket(*store);
    co_return replayed;
}

const QStringList &SettingsManager::formerDefaultOnSatellites()
{
    // The satellites that the migration switches on for an install found in use, for each one that
    // has no stored switch.
    static const QStringList names = {
        QStringLiteral("ISS"), QStringLiteral("AO-7"), QStringLiteral("FO-29"), QStringLiteral("RS-44"),
        QStringLiteral("NO-44"), QStringLiteral("SO-50"), QStringLiteral("AO-73"), QStringLiteral("IO-86"),
        QStringLiteral("AO-91"), QStringLiteral("JO-97"), QStringLiteral("PO-101"), QStringLiteral("AO-123"),
        QStringLiteral("SONATE-2"), QStringLiteral("QMR-KWT-2"), QStringLiteral("TO-108 (CAS-6)"), QStringLiteral("GRBBeta"),
        QStringLiteral("Foresail-1p"), QStringLiteral("BALKAN-1"), QStringLiteral("Flamingo-1"), QStringLiteral("OTP-2"),
        QStringLiteral("T.MicroSat-1"), QStringLiteral("T.MicroSat-2"), QStringLiteral("Out of the Box"), QStringLiteral("TEVEL2-1"),
        QStringLiteral("TEVEL2-2"), QStringLiteral("TEVEL2-3"), QStringLiteral("TEVEL2-4"), QStringLiteral("TEVEL2-5"),
        QStringLiteral("TEVEL2-6"), QStringLiteral("TEVEL2-7"), QStringLiteral("TEVEL2-8"), QStringLiteral("TEVEL2-9"),
        QStringLiteral("LILACSAT-2 (CAS-3H)"), QStringLiteral("UmKA-1 (RS40S)"), QStringLiteral("VIZARD-METEO (RS38S)"),
        QStringLiteral("GALAPAGOS-UTE-SWSU (HC1PX)"), QStringLiteral("MONITOR-3 (RS58S)"), QStringLiteral("MONITOR-4 (RS57S)"),
        QStringLiteral("UTMN-2 (RS27S)"), QStringLiteral("Sakhacube (RS18S)"), QStringLiteral("Lobachevsky (RS83S)"),
        QStringLiteral("Tiangong (CSS)"), QStringLiteral("239Alferov (RS61S)"), QStringLiteral("Luca (RS90S)"),
        QStringLiteral("CroCube"), QStringLiteral("LASARsat"), QStringLiteral("GEOSCAN-1 (RS92S1)"), QStringLiteral("GEOSCAN-2 (RS92S2)"),
        QStringLiteral("GEOSCAN-3 (RS92S3)"), QStringLiteral("GEOSCAN-4 (RS92S4)"), QStringLiteral("GEOSCAN-5 (RS92S5)"),
        QStringLiteral("GEOSCAN-6 (RS92S6)"), QStringLiteral("Vizard Ion (RS68S)"), QStringLiteral("INNOSAT16 (RS92S7)"),
        QStringLiteral("INNOSAT3 (RS92S0)"), QStringLiteral("KNACKSAT-2 (HS0K)"), QStringLiteral("SPIRONE"), QStringLiteral("STARS (JR5YBO)"),
        QStringLiteral("Ten-Koh 2 (JS1YKI)"), QStringLiteral("HADES-SA (SO-127)"), QStringLiteral("PARUS-6U1 (BN0TIT)"),
        QStringLiteral("MAGNARO-II Piscis (JJ2YXG)"), QStringLiteral("ARICA-2 (JS1YSD)"), QStringLiteral("FSI-SAT2 (JS1YQU)"),
        QStringLiteral("WASEDA-SAT-ZERO-II (JK1UDE)"), QStringLiteral("OrigamiSat-2 (FO-126)"), QStringLiteral("Meteor-M N2-3"),
        QStringLiteral("Meteor-M N2-4"), QStringLiteral("OOV-Cube"), QStringLiteral("POLYTECH-UNIVERSE-3"), QStringLiteral("KUZGTU-1 (RS47S)"),
        QStringLiteral("COLIBRI-S (RS67S)"), QStringLiteral("HORS 3 (RS81S)"), QStringLiteral("HORS 4 (RS82S)"),
        QStringLiteral("SVYATOBOR-1 (RS60S)"), QStringLiteral("MONITOR-2 (RS39S)"), QStringLiteral("Scorpion (RS89S)"),
        QStringLiteral("SamSat-Ionosphere (RS75S)"), QStringLiteral("CubeSX-HSE-3 (RS42S)"), QStringLiteral("Silent-Ghost"),
        QStringLiteral("Gemini-Pollux"), QStringLiteral("EMISAR"), QStringLiteral("OPTISAT"), QStringLiteral("UVSQ-SAT-NG"),
        QStringLiteral("MARINA (OM9MAR)"), QStringLiteral("KOSTKA (OK0KST)"), QStringLiteral("Replicator-2"), QStringLiteral("QO-100"),
    };
    return names;
}

QCoro::Task<bool> SettingsManager::installWasInUse(std::shared_ptr<PreferenceStore> store)
{
    // Checks the store first. The keychain is read only when the store shows no sign of use.
    if (storeShowsUse(*store))
        co_return true;
    co_return !(co_await AppSecrets::read(QStringLiteral("n2yo_api_key"))).isEmpty();
}

bool SettingsManager::storeShowsUse(const PreferenceStore &store)
{
    // A stored false for first_time_launch shows an earlier launch. A true, missing or non-bool
    // value shows nothing.
    if (const auto first = store.value(QStringLiteral("first_time_launch"))) {
        if (const bool *b = std::get_if<bool>(&*first); b && !*b)
            return true;
    }
    if (!settings_manager_detail::storedText(store, QStringLiteral("default_callsign")).isEmpty())
        return true;
    if (!settings_manager_detail::storedText(store, QStringLiteral("default_grid_location")).isEmpty())
        return true;
    // Any key with the satellite-switch prefix counts, whatever its value. The prefix is
    // satelliteKey of an empty name.
    for (const QString &key : store.keys())
        if (key.startsWith(settings_keys::satelliteKey(QString())))
            return true;
    return false;
}

QCoro::Task<int> SettingsManager::applySatelliteDefaultOffOnce()
{
    // Runs the whole migration with startSatelliteDefaultOff's default look, then waits for its
    // disk writes.
    auto writes = co_await startSatelliteDefaultOff();
    auto finishing = finishSatelliteDefaultOff(std::move(writes));
    co_return co_await std::move(finishing);
}

QCoro::Task<std::shared_ptr<SettingsManager::DefaultOffWrites>> SettingsManager::startSatelliteDefaultOff(KeychainLook look)
{
    co_await initPrefs();
    auto store = m_prefs;
    // With no store, or with the migration already flagged, the result is null and
    // finishSatelliteDefaultOff returns 0 for it.
    if (!store)
        co_return std::shared_ptr<DefaultOffWrites>();
    if (settings_manager_detail::storedTrue(*store, settings_manager_detail::kDefaultOffAppliedKey))
        co_return std::shared_ptr<DefaultOffWrites>();
    bool inUse = storeShowsUse(*store);
    if (!inUse && look == KeychainLook::heldForFirstFrame) {
        // Only the keychain can tell: what the store showed holds, the look waits.
        if (!m_heldDefaultOff)
            m_heldDefaultOff = HeldDefaultOff{store, Completer<bool>()};
        // A held run returns no writes; settleHeldSatelliteDefaultOff does them later. A hold
        // already recorded is kept, so every waiter shares one completer.
        co_return std::shared_ptr<DefaultOffWrites>();
    }
    if (!inUse)
        inUse = !(co_await AppSecrets::read(QStringLiteral("n2yo_api_key"))).isEmpty();
    // The migration is flagged done whether or not any switch is written. A fresh install
    // therefore records the flag with no switches.
    co_return writeSatelliteDefaultOff(*store, inUse);
}

std::shared_ptr<SettingsManager::DefaultOffWrites> SettingsManager::writeSatelliteDefaultOff(PreferenceStore &store, bool inUse)
{
    // A store write takes its value into memory at once and then waits for the disk.
    auto writes = std::make_shared<DefaultOffWrites>();
    // An install not in use gets only the flag, and every satellite stays off.
    if (inUse) {
        const QStringList &formerOn = formerDefaultOnSatellites();
        for (const QString &name : SatelliteData::appSatellites()) {
            const QString key = settings_keys::satelliteKey(name);
            // An existing bool switch is the user's own setting and is kept, whether on or off.
            const auto v = store.value(key);
            if (v) {
                // Another type under a switch fails the run; it is tried again at the next start.
                if (!std::holds_alternative<bool>(*v))
                    throw PrefTypeError(key, "boolean");
                continue;
            }
            if (!formerOn.contains(name))
                continue;
            // The write task is kept rather than awaited. Every value reaches memory now, and
            // finishSatelliteDefaultOff waits for the disk later.
            writes->switches.push_back(store.setBool(key, true));
            ++writes->count;
        }
    }
    // The file is written whole each time: once the flag is on disk, so are the switches.
    writes->flag.emplace(store.setBool(settings_manager_detail::kDefaultOffAppliedKey, true));
    return writes;
}

QCoro::Task<int> SettingsManager::settleHeldSatelliteDefaultOff()
{
    // The settling mark stops a second call from starting another run while the first waits on the
    // keychain read.
    if (!m_heldDefaultOff || m_heldDefaultOff->settling)
        co_return 0;
    m_heldDefaultOff->settling = true;
    // A copy, because the hold can be reset or replaced while the keychain read is suspended.
    const HeldDefaultOff held = *m_heldDefaultOff;
    std::shared_ptr<DefaultOffWrites> writes;
    try {
        const bool inUse = !(co_await AppSecrets::read(QStringLiteral("n2yo_api_key"))).isEmpty();
        writes = writeSatelliteDefaultOff(*held.store, inUse);
    } catch (...) {
        // As at the start: a failed run is tried again at the next start, and
        // the readers go on with what the store holds.
    }
    // The hold is cleared only if it still belongs to the same store, so a hold taken on a newer
    // store survives.
    if (m_heldDefaultOff && m_heldDefaultOff->store == held.store)
        m_heldDefaultOff.reset();
    Completer<bool> inMemory = held.inMemory;
    // Releases readers waiting in satelliteSwitchesSettled whether or not the run threw. They then
    // read whatever the store holds.
    inMemory.complete(true);
    // If the run threw, writes is null and this finishes with 0.
    co_return co_await finishSatelliteDefaultOff(std::move(writes));
}

bool SettingsManager::satelliteDefaultOffHeld() const
{
    // A hold counts only while the store it was taken on is still the current shared store.
    return m_heldDefaultOff && m_heldDefaultOff->store == PreferenceStore::current();
}

QCoro::Task<> SettingsManager::satelliteSwitchesSettled()
{
    if (!satelliteDefaultOffHeld())
        co_return;
    // The completer is copied before the await, because settling resets the hold while this is
    // waiting.
    const Completer<bool> inMemory = m_heldDefaultOff->inMemory;
    co_await inMemory.future();
}

QCoro::Task<int> SettingsManager::finishSatelliteDefaultOff(std::shared_ptr<DefaultOffWrites> writes)
{
    if (!writes)
        co_return 0;
    bool allWritten = true;
    for (auto &w : writes->switches)
        allWritten = (co_await std::move(w)) && allWritten;
    settings_manager_detail::checkWritten(allWritten, "a satellite switch");
    // Reached only after all switch writes have succeeded, so the count is returned only when both
    // the switches and the flag were written.
    settings_manager_detail::checkWritten(co_await std::move(*writes->flag), "the migration flag");
    co_return writes->count;
}
