#pragma once

#include "platform/preference_store.h"
#include "services/settings_manager.h"
#include "settings/settings_keys.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TipsService;

// Loads, saves and resets the settings by the one table of keys. Not a view:
// the settings page gathers its values into a snapshot and hands it here.
namespace settings_engine {

// What differs between the values on the page and the values last saved.
struct Changes {
    QStringList keys;                                  // in table order
    std::vector<std::pair<QString, bool>> satellites;  // switches, in the page's order
    bool empty() const { return keys.isEmpty() && satellites.empty(); }
};

Changes diff(const SettingsSnapshot &now, const SettingsSnapshot &saved);

// The outcome of one save.
struct SaveResult {
    // Set when the store refused a write: the bracket was closed and nothing counts as saved.
    std::optional<QString> failure;
    Changes changes;
    // Secrets the keychain refused; they stay unsaved and are tried again next time.
    QStringList refused;
    // Pass alerts cancelled because the alerts were switched off.
    int cancelledAlerts = 0;
    // A rig or rotator key was written.
    bool rigChanged = false;
    bool rotorChanged = false;
    // The address, credentials or transport the rig or rotator connects with changed:
    // the service must reconnect rather than just take the new values.
    bool rigEndpointChanged = false;
    bool rotorEndpointChanged = false;
    // Notifiers owed once the caller has taken the result in (settings_keys::Notifier bits).
    unsigned notifiers = 0;

    bool saved(const QString &key) const { return changes.keys.contains(key) && !refused.contains(key); }
};

// Writes what differs between now and saved, inside the crash-safe bracket, in
// table order; secrets through AppSecrets, mirrors after their write.
QCoro::Task<SaveResult> save(SettingsSnapshot now, SettingsSnapshot saved, TipsService &tips);
// Fires the notifiers a save owes, in their fixed order.
void fireNotifiers(unsigned notifiers);

// The endpoint texts a save compares.
QString rigEndpointOf(const SettingsSnapshot &map);
QString rotorEndpointOf(const SettingsSnapshot &map);

// Copies the start-up keys of one stage from the store into their mirrors (secrets
// from AppSecrets, unless left for fillSecretMirrors); a stored value of the
// wrong type throws and ends the copy there.
enum class Secrets { included, later };
QCoro::Task<> fillMirrors(settings_keys::Startup stage, std::shared_ptr<PreferenceStore> prefs,
                          Secrets secrets = Secrets::included);
// Copies every start-up secret from AppSecrets into its mirror.
QCoro::Task<> fillSecretMirrors();
// Sets a key's mirror from a saved value of its kind (an integer may come as a number with a fraction).
void assignMirror(const settings_keys::Key &key, const SettingsSnapshot &value);
void assignMirror(const settings_keys::Key &key, const settings_keys::Value &value);

// Writes the defaults of every key a reset does not keep (satellite switches
// for the given names) and removes the leftovers of other tools, all in one
// write of the preference store, then the secrets; the APRS connection is told
// before anything is written. Sets the mirrors and fires the notifiers. Throws
// PrefStoreError when the store refuses the write. Returns the secrets the
// keychain refused.
QCoro::Task<QStringList> reset(QStringList satellites, bool tipsWereOn, TipsService &tips);

} // namespace settings_engine
