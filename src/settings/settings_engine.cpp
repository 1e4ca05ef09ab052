/*
 * Turns a snapshot of the settings page into writes and mirror updates, and also loads and resets
 * the settings, all driven by the row table of settings_keys. A save first diffs the page against
 * the last saved snapshot. It then opens the manager's atomic bracket with a record of the changed
 * non-secret values and walks the table in order. Each changed row is written to the preference
 * store, the keychain or the tips service, and its GlobalData mirror is set. The rig or rotator
 * service is re-applied as each of those blocks of rows ends. Notifier bits are gathered for the
 * caller to fire, except the APRS callsign one, which fires during the walk.
 */
#include "settings/settings_engine.h"

#include "aprs/aprs_location_lookup.h"
#include "aprs_callsign_changed_notifier.h"
#include "callsign_changed_notifier.h"
#include "globaldata.h"
#include "location_settings_notifier.h"
#include "notification_service.h"
#include "platform/async_util.h"
#include "satellite_settings_notifier.h"
#include "services/app_secrets.h"
#include "services/diagnostics_service.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "settings/secret_mirrors.h"
#include "theme_notifier.h"
#include "tips_service.h"
#include "utils/error_sanitizer.h"
#include "utils/secret_redaction.h"
#include "zaro_zeroduz_notifier.h"

#include <algorithm>

namespace settings_engine {
namespace settings_engine_detail {

using settings_keys::Key;
using settings_keys::Kind;

// The time a pass-alert cancel may take before the save goes on without it.
constexpr qint64 cancelAlertsLimitMs = 10000;

// Turns a refused preference write into a PrefStoreError naming the key, so the running coroutine
// stops at the first write that fails instead of going on.
void checkWritten(bool ok, const QString &key)
{
    if (!ok)
        throw PrefStoreError(QStringLiteral("could not write %1").arg(key).toStdString());
}

// Any non-string value, null or a number included, gives an empty QString rather than throwing.
QString text(const SettingsSnapshot &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Accepts an integer stored as a float by dropping the fraction toward zero, so 2.9 gives 2 and
// -2.9 gives -2.
qint64 integer(const SettingsSnapshot &v)
{
    return v.is_number_float() ? qint64(v.get<double>()) : v.get<qint64>();
}

// Values of the endpoint texts: integers in decimal, flags as true/false.
QString asText(const SettingsSnapshot &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    // Seventeen significant digits keep two different doubles apart in the text, so a tiny change
    // to a real value still counts as an endpoint change.
    if (v.is_number_float())
        return QString::number(v.get<double>(), 'g', 17);
    // Anything else, a list or null, falls back to its JSON text.
    return QString::fromStdString(v.dump());
}

// Joins the values of every row carrying flag, in table order, with '|'. A key absent from map
// adds an empty field, so an absent key and an empty string compare equal. With host "a" and port
// 5 flagged, the text is "a|5".
QString endpointOf(const SettingsSnapshot &map, settings_keys::Flag flag)
{
    QStringList parts;
    for (const Key &k : settings_keys::all()) {
        if (!k.has(flag))
            continue;
        const auto it = map.find(k.name);
        parts << (it == map.end() ? QString() : asText(*it));
    }
    return parts.join(QLatin1Char('|'));
}

// Cancels the scheduled pass alerts; a cancel that takes too long counts none.
QCoro::Task<int> cancelAlerts()
{
    // Only the timeout is caught; any other error from the notification service goes on to the
    // caller.
    try {
        co_return co_await async_util::withTimeout(NotificationService::instance().cancelAllIfSwitchedOff(),
                                                   cancelAlertsLimitMs, "cancelling pass alerts took too long");
    } catch (const async_util::TimeoutError &) {
        co_return 0;
    }
}

// Writes one key's value to the store of its kind; false when a secret was refused.
QCoro::Task<bool> writeValue(const Key &k, const SettingsSnapshot &v, PreferenceStore &prefs, TipsService &tips)
{
    const QString key = k.key();
    // Secrets never touch the preference store. The keychain's answer is returned as is, and a
    // false here makes save list the key as refused instead of throwing.
    if (k.secret)
        co_return co_await AppSecrets::write(key, text(v));
    // The tips switch goes through TipsService, which does its own writing; this branch always
    // reports success.
    if (k.has(settings_keys::viaTips)) {
        if (v.get<bool>())
            co_await tips.enableTips();
        else
            co_await tips.disableTips();
        co_return true;
    }
    bool ok = false;
    switch (k.kind) {
    case Kind::boolean:
        ok = co_await prefs.setBool(key, v.get<bool>());
        break;
    case Kind::integer:
        ok = co_await prefs.setInt(key, integer(v));
        break;
    case Kind::real:
        ok = co_await prefs.setDouble(key, v.get<double>());
        break;
    case Kind::text:
        ok = co_await prefs.setString(key, text(v));
        break;
    case Kind::textList: {
        QStringList list;
        for (const auto &c : v)
            list << text(c);
        ok = co_await prefs.setStringList(key, list);
        break;
    }
    // Satellite switches are written one per name by save itself; this row carries no value of its
    // own.
    case Kind::satelliteSwitches:
        ok = true;
        break;
    }
    // A refused store write throws here, unlike a refused secret, which only returns false.
    checkWritten(ok, key);
    co_return true;
}

// Converts a table value into the snapshot's JSON form so one assignMirror serves both. A QString
// becomes a std::string, and anything that is not bool, qint64, double or QString is read as a
// QStringList.
SettingsSnapshot toJson(const settings_keys::Value &value)
{
    if (const auto *b = std::get_if<bool>(&value))
        return *b;
    if (const auto *i = std::get_if<qint64>(&value))
        return *i;
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *s = std::get_if<QString>(&value))
        return s->toStdString();
    SettingsSnapshot list = SettingsSnapshot::array();
    for (const QString &s : std::get<QStringList>(value))
        list.push_back(s.toStdString());
    return list;
}

// Fires the notifiers told inside a save when the run of keys that carries one ends.
void fireRunEnd(const std::vector<Key> &keys, size_t i, unsigned &pending)
{
    // pending holds the APRS callsign bit only while a row carrying it has been changed in this
    // save and its notifier has not fired yet.
    const unsigned inSave = pending & settings_keys::aprsCallsignChanged;
    if (!inSave)
        return;
    // In the table aprs_callsign and aprs_is_passcode sit next to each other, so when both change
    // the notifier waits for the second and fires once.
    const bool runGoesOn = i + 1 < keys.size() && (keys[i + 1].notifiers & settings_keys::aprsCallsignChanged);
    if (runGoesOn)
        return;
    // Clearing the bit before firing means the same run never fires twice and a later run starts
    // clean.
    pending &= ~unsigned(settings_keys::aprsCallsignChanged);
    AprsCallsignChangedNotifier::instance().notifyListeners();
}


// True when row i starts with prefix and is the last such row before a row without it or before
// the table's end. This relies on all rows of a prefix being contiguous in the table.
bool endsBlock(const std::vector<Key> &keys, size_t i, QLatin1String prefix)
{
    return keys[i].key().startsWith(prefix) && (i + 1 == keys.size() || !keys[i + 1].key().startsWith(prefix));
}

// Once the last rig (or rotator) key and its mirror are written, a running pass
// hears of the change: it ends when control is now off, reconnects when the
// endpoint changed. A change that touches neither (dead band, limits, park)
// leaves the pass alone. A failing re-apply never undoes the save.
QCoro::Task<> reapplyAfterBlock(const std::vector<Key> &keys, size_t i, const SaveResult &result)
{
    // The conditions read GlobalData, which assignMirror has already updated for every row of the
    // block, so they see the new values.
    try {
        // A rig pass is re-applied when control is now off, auto-tune is now off, or the endpoint
        // text changed. With the rig on, auto-tune on and only rig_min_freq_change changed,
        // nothing is called.
        if (result.rigChanged && endsBlock(keys, i, QLatin1String("rig_")) &&
            (!GlobalData::rigEnabled || !GlobalData::rigAutoTune || result.rigEndpointChanged))
            co_await RigService::instance().applySettings();
        if (result.rotorChanged && endsBlock(keys, i, QLatin1String("rotor_")) &&
            (!GlobalData::rotorEnabled || result.rotorEndpointChanged))
            co_await RotorService::instance().applySettings();
    } catch (const std::exception &e) {
        // The error goes to diagnostics only; the save carries on and its result is not touched.
        DiagnosticsService::instance().recordError(QString::fromUtf8(e.what()), QString(), QStringLiteral("zone"));
    }
}

} // namespace settings_engine_detail

using namespace settings_engine_detail;

Changes diff(const SettingsSnapshot &now, const SettingsSnapshot &saved)
{
    Changes c;
    for (const Key &k : settings_keys::all()) {
        // Only rows shown on the page are compared; satellite switches are compared separately
        // below, from sat_selections.
        if (!k.has(settings_keys::onPage) || k.kind == Kind::satelliteSwitches)
            continue;
        const auto it = now.find(k.name);
        if (it == now.end())
            continue;
        const auto s = saved.find(k.name);
        // A key missing from saved counts as changed; one missing from now is skipped, so a page
        // that does not send a key never writes it.
        if (s == saved.end() || !(*s == *it))
            c.keys << k.key();
    }
    const auto nowSats = now.find("sat_selections");
    if (nowSats == now.end() || !nowSats->is_object())
        return c;
    const auto savedSats = saved.find("sat_selections");
    // A switch differs when saved has no sat_selections object, no entry for it, a non-boolean
    // entry or the opposite value. Now {X: true} against saved {X: false, Y: true} yields just (X,
    // true); a Y dropped from now is not reported.
    for (auto it = nowSats->begin(); it != nowSats->end(); ++it) {
        const bool on = it.value().get<bool>();
        bool differs = true;
        if (savedSats != saved.end() && savedSats->is_object()) {
            const auto s = savedSats->find(it.key());
            differs = s == savedSats->end() || !s->is_boolean() || s->get<bool>() != on;
        }
        if (differs)
            c.satellites.emplace_back(QString::fromStdString(it.key()), on);
    }
    return c;
}

QString rigEndpointOf(const SettingsSnapshot &map) { return endpointOf(map, settings_keys::rigEndpoint); }
QString rotorEndpointOf(const SettingsSnapshot &map) { return endpointOf(map, settings_keys::rotorEndpoint); }

QCoro::Task<SaveResult> save(SettingsSnapshot now, SettingsSnapshot saved, TipsService &tips)
{
    // A secret mirror held at start-up is filled first, so it can never overwrite a saved one.
    co_await secret_mirrors::filled();
    SaveResult result;
    result.changes = diff(now, saved);
    const Changes &changes = result.changes;
    // When nothing changed, the function returns before the bracket is opened, so no store work
    // happens and no notifier is owed.
    if (changes.empty())
        co_return result;

    // rigChanged and rotorChanged come from the changed keys' prefixes, while the endpoint flags
    // compare the whole endpoint texts of both snapshots.
    for (const QString &k : changes.keys) {
        result.rigChanged = result.rigChanged || k.startsWith(QLatin1String("rig_"));
        result.rotorChanged = result.rotorChanged || k.startsWith(QLatin1String("rotor_"));
    }
    result.rigEndpointChanged = rigEndpointOf(now) != rigEndpointOf(saved);
    result.rotorEndpointChanged = rotorEndpointOf(now) != rotorEndpointOf(saved);

    // The record handed to the bracket holds the version, the timestamp, each changed non-secret
    // value and the changed switches; secret values are kept out of it.
    SettingsSnapshot record = SettingsSnapshot::object();
    record["v"] = now["v"];
    record["ts"] = now["ts"];
    for (const QString &k : changes.keys)
        if (!settings_keys::row(k.toLatin1().constData()).secret)
            record[k.toStdString()] = now[k.toStdString()];
    if (!changes.satellites.empty()) {
        SettingsSnapshot sats = SettingsSnapshot::object();
        for (const auto &[name, on] : changes.satellites)
            sats[name.toStdString()] = on;
        record["sat_selections"] = std::move(sats);
    }

    auto &sm = SettingsManager::instance();
    unsigned pending = 0;
    try {
        auto prefs = co_await PreferenceStore::instance();
        co_await sm.beginAtomicSave(record);
        const auto &keys = settings_keys::all();
        for (size_t i = 0; i < keys.size(); ++i) {
            // Before row i is handled, row i-1 has been fully written and mirrored, so a rig or
            // rotor block that ended there is re-applied now.
            if (i > 0)
                co_await reapplyAfterBlock(keys, i - 1, result);
            const Key &k = keys[i];
            if (k.kind == Kind::satelliteSwitches) {
                for (const auto &[name, on] : changes.satellites) {
                    const QString key = settings_keys::satelliteKey(name);
                    // Only the changed switches are written, one key per name.
                    checkWritten(co_await prefs->setBool(key, on), key);
                }
                if (!changes.satellites.empty())
                    result.notifiers |= k.notifiers;
                continue;
            }
            const QString key = k.key();
            if (!changes.keys.contains(key))
                continue;
            const SettingsSnapshot &value = now[k.name];
            pending |= k.notifiers & settings_keys::aprsCallsignChanged;
            // A refused secret is listed and gets neither a mirror nor a notifier bit. It still
            // closes an APRS run, so that notifier is not lost.
            if (!co_await writeValue(k, value, *prefs, tips)) {
                result.refused << key;
                fireRunEnd(keys, i, pending);
                continue;
            }
            // The mirror is set only after its write succeeded.
            assignMirror(k, value);
            // The APRS callsign bit is left out because fireRunEnd fires that notifier itself
            // within this save.
            result.notifiers |= k.notifiers & ~unsigned(settings_keys::aprsCallsignChanged);
            // Turning a cancelsAlertsWhenOff row off cancels the scheduled alerts at once; the
            // count lands in the result.
            if (k.has(settings_keys::cancelsAlertsWhenOff) && !value.get<bool>())
                result.cancelledAlerts = co_await cancelAlerts();
            fireRunEnd(keys, i, pending);
        }
        // The loop re-applies only blocks that end before the row it is about to handle, so the
        // table's last row gets its check here.
        if (!keys.empty())
            co_await reapplyAfterBlock(keys, keys.size() - 1, result);
        // A throw from any write skips this close; the failure branch below closes the bracket
        // instead.
        co_await sm.endAtomicSave();
    } catch (const std::exception &e) {
        // Any exception becomes a sanitized failure text in the result, which is returned rather
        // than thrown.
        result.failure = error_sanitizer::sanitiseError(QString::fromUtf8(e.what()));
    }
    if (result.failure) {
        // The bracket closes whatever happened; its own failure changes nothing more.
        try {
            co_await sm.endAtomicSave();
        } catch (...) {
        }
    }
    co_return result;
}

// Fires each notifier whose bit is set, always in the order satellite, zaro, location, callsign,
// theme. The APRS callsign bit is not handled here, because save fires it itself.
void fireNotifiers(unsigned notifiers)
{
    if (notifiers & settings_keys::satelliteSettings)
        SatelliteSettingsNotifier::instance().notifyListeners();
    if (notifiers & settings_keys::zaroZeroduz)
        ZaroZeroduzNotifier::instance().notifyListeners();
    if (notifiers & settings_keys::locationSettings)
        LocationSettingsNotifier::instance().notifyListeners();
    if (notifiers & settings_keys::callsignChanged)
        CallsignChangedNotifier::instance().notifyListeners();
    if (notifiers & settings_keys::theme)
        ThemeNotifier::instance().notifyListeners();
}

void assignMirror(const Key &k, const SettingsSnapshot &value)
{
    // A secret's mirror (a factory default password included) is a secret held.
    if (k.secret && value.is_string())
        secret_redaction::remember(text(value));
    // The mirror's pointer type chooses the conversion. A row without a mirror, or with any other
    // pointer type, only gets the redaction step above.
    if (auto *m = std::get_if<bool *>(&k.mirror))
        **m = value.get<bool>();
    else if (auto *m = std::get_if<int *>(&k.mirror))
        **m = value.is_number_float() ? static_cast<int>(value.get<double>()) : static_cast<int>(value.get<qint64>());
    else if (auto *m = std::get_if<double *>(&k.mirror))
        **m = value.get<double>();
    else if (auto *m = std::get_if<QString *>(&k.mirror))
        **m = text(value);
}

void assignMirror(const Key &k, const settings_keys::Value &value)
{
    // Lets table fallbacks and typed store reads share the JSON path above.
    assignMirror(k, toJson(value));
}

namespace {

QCoro::Task<> fillSecretMirror(const Key &k)
{
    // An empty read and a stored empty string look the same here, so both give the fallback; every
    // secret row's fallback is a QString, which std::get requires.
    const QString value = co_await AppSecrets::read(k.key());
    // A secret never stored takes the row's fallback (a factory default).
    assignMirror(k, settings_keys::Value(value.isEmpty() ? std::get<QString>(k.fallback) : value));
}

} // namespace

QCoro::Task<> fillSecretMirrors()
{
    // Loads every secret row that has a start-up stage, whatever the stage; this pairs with
    // fillMirrors called with Secrets::later.
    for (const Key &k : settings_keys::all())
        if (k.secret && k.startup != settings_keys::Startup::none)
            co_await fillSecretMirror(k);
}

QCoro::Task<> fillMirrors(settings_keys::Startup stage, std::shared_ptr<PreferenceStore> prefs, Secrets secrets)
{
    for (const Key &k : settings_keys::all()) {
        // Rows of other stages are left for their own call.
        if (k.startup != stage)
            continue;
        const QString key = k.key();
        if (k.secret) {
            // With Secrets::later the secret is skipped, and fillSecretMirrors loads it
            // afterwards.
            if (secrets == Secrets::included)
                co_await fillSecretMirror(k);
            continue;
        }
        switch (k.kind) {
        case Kind::boolean:
            // A key missing from the store takes the row's fallback, which must hold the type of
            // the row's kind or std::get throws.
            assignMirror(k, settings_keys::Value(prefs->getBool(key).value_or(std::get<bool>(k.fallback))));
            break;
        case Kind::integer:
            assignMirror(k, settings_keys::Value(prefs->getInt(key).value_or(std::get<qint64>(k.fallback))));
            break;
        case Kind::real:
            assignMirror(k, settings_keys::Value(prefs->getDouble(key).value_or(std::get<double>(k.fallback))));
            break;
        case Kind::text:
            assignMirror(k, settings_keys::Value(prefs->getString(key).value_or(std::get<QString>(k.fallback))));
            break;
        // Lists and satellite switches have no mirror to fill at start-up.
        case Kind::textList:
        case Kind::satelliteSwitches:
            break;
        }
    }
}

namespace {

// The order a reset writes in: who the operator is, the satellite switches, the
// pass alerts, grid hunting and APRS, then tips and the display. A row this list
// does not name follows in table order, so a setting added later is reset too.
constexpr const char *resetOrder[] = {
    "default_email",       "default_grid_location",  "default_callsign",       "previous_callsigns",
    "min_pass_angle",      "n2yo_api_key",           "skedwire_api_key",       "sat_",
    "notif_enabled",       "notif_sound_enabled",    "notif_vibration_enabled", "notif_minutes_before",
    "grid_hunting_enabled", "place_worked_grids",    "place_worked_grid_rectangles", "place_coverage_circles",
    "place_grid_lines",    "aprs_enabled",           "vellox_api_key",         "aprs_callsign",
    "aprs_is_passcode",    "tips_enabled",           "dark_mode_enabled",      "font_scale",
};

bool resetByDefault(const Key &k)
{
    // A row is reset by default when it is on the page and not marked keptByReset; the rows named
    // in resetOrder are reset whatever this says.
    return k.has(settings_keys::onPage) && !k.has(settings_keys::keptByReset);
}

std::vector<const Key *> resetKeys()
{
    // Named rows come first, in resetOrder's order, then the remaining qualifying rows in table
    // order. The pointer comparison keeps a named row from appearing twice, and row throws if a
    // name is not in the table.
    std::vector<const Key *> out;
    for (const char *name : resetOrder)
        out.push_back(&settings_keys::row(name));
    for (const Key &k : settings_keys::all())
        if (resetByDefault(k) && std::find(out.begin(), out.end(), &k) == out.end())
            out.push_back(&k);
    return out;
}

// The keys the map's APRS connection is built from.
bool feedsAprsConnection(const Key &k)
{
    // In the table these are aprs_enabled and vellox_api_key by start-up stage, and aprs_callsign
    // and aprs_is_passcode by notifier bit.
    return (k.notifiers & settings_keys::aprsCallsignChanged) || k.startup == settings_keys::Startup::aprs;
}

} // namespace

QCoro::Task<QStringList> reset(QStringList satellites, bool tipsWereOn, TipsService &tips)
{
    // Waits for the start-up secret mirrors so that a late fill cannot overwrite the defaults set
    // below.
    co_await secret_mirrors::filled();
    auto prefs = co_await PreferenceStore::instance();
    const std::vector<const Key *> keys = resetKeys();

    // The map drops its APRS connection before anything is written, so it never
    // logs in again with what is being reset.
    for (const Key *k : keys)
        if (feedsAprsConnection(*k))
            assignMirror(*k, k->fallback);
    // Clearing the lookup and notifying now lets listeners rebuild from the fallback mirrors just
    // set.
    AprsLocationLookup::instance().clear();
    AprsCallsignChangedNotifier::instance().notifyListeners();

    // Every preference of the reset reaches the file in one write: a crash leaves
    // all of it or none. The secrets live in the keychain and follow it.
    std::vector<PrefChange> batch;
    // Secrets are written after the batch, one at a time, because they live in the keychain rather
    // than the file.
    std::vector<const Key *> secrets;
    bool alertsOff = false;
    bool tipsTurnedOn = false;
    for (const Key *k : keys) {
        if (k->kind == Kind::satelliteSwitches) {
            // Only the names passed in get a false switch; other stored switches stay as they are.
            for (const QString &name : satellites)
                batch.push_back({settings_keys::satelliteKey(name), PrefValue(false)});
            continue;
        }
        if (k->secret) {
            secrets.push_back(k);
            // A copy left from before the keychain goes in the same write.
            if (prefs->contains(k->key()))
                batch.push_back({k->key(), std::nullopt});
            continue;
        }
        if (k->has(settings_keys::viaTips)) {
            // Tips come back on only when they were off: turning them on resets what was seen.
            if (!tipsWereOn) {
                for (PrefChange &c : tips.enableTipsChanges())
                    batch.push_back(std::move(c));
                tipsTurnedOn = true;
            }
            continue;
        }
        // Every other row gets its fallback in the batch.
        batch.push_back({k->key(), PrefValue(k->fallback)});
        // Set when any reset row carries the flag, whatever fallback it writes; notif_enabled is
        // the one such row, and its fallback is false.
        alertsOff = alertsOff || k->has(settings_keys::cancelsAlertsWhenOff);
    }
    // Leftovers of the picture decoder's last run go with a reset too.
    for (const char *k : {"sstv_last_decode_method", "sstv_last_shift", "sstv_last_slant", "sstv_last_start_offset"})
        batch.push_back({QString::fromLatin1(k), std::nullopt});
    // A refused batch throws here, before any secret is written or any mirror other than the APRS
    // ones is set.
    checkWritten(co_await prefs->change(std::move(batch)), QStringLiteral("the default settings"));

    QStringList refused;
    // A refused secret is only reported; the loop goes on with the rest.
    for (const Key *k : secrets)
        if (!co_await AppSecrets::write(k->key(), std::get<QString>(k->fallback)))
            refused << k->key();
    // Mirrors are set for every reset row except switches and tips, secrets included, whether or
    // not the keychain took them.
    for (const Key *k : keys)
        if (k->kind != Kind::satelliteSwitches && !k->has(settings_keys::viaTips))
            assignMirror(*k, k->fallback);
    // The count of cancelled alerts is not used here.
    if (alertsOff)
        co_await cancelAlerts();
    // The tips notifier hears of it only when this reset turned tips on.
    if (tipsTurnedOn)
        TipsService::enabledNotifier().setValue(true);
    // The callsign notifier is not in this set, and the APRS callsign one already fired above.
    fireNotifiers(settings_keys::satelliteSettings | settings_keys::zaroZeroduz | settings_keys::locationSettings |
                  settings_keys::theme);
    co_return refused;
}

} // namespace settings_engine
