#pragma once

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// Every preference the settings engine loads, saves, resets and mirrors, in one
// table. A new setting is one row here (plus its field on the page).
namespace settings_keys {

enum class Kind { boolean, integer, real, text, textList, satelliteSwitches };

using Value = std::variant<bool, qint64, double, QString, QStringList>;
// The process-wide copy a service reads synchronously, if the key has one.
using Mirror = std::variant<std::monostate, bool *, int *, double *, QString *>;

// Listeners told once a save that changed the key has closed.
enum Notifier : unsigned {
    noNotifier = 0,
    satelliteSettings = 1u << 0,
    zaroZeroduz = 1u << 1,
    locationSettings = 1u << 2,
    callsignChanged = 1u << 3,
    theme = 1u << 4,
    // Told inside the save, right after its run of keys was written.
    aprsCallsignChanged = 1u << 5,
};

enum Flag : unsigned {
    noFlag = 0,
    // Shown by the settings page and part of its saves.
    onPage = 1u << 0,
    // Left as it is by a reset to defaults.
    keptByReset = 1u << 1,
    // Part of the address the rig or rotator service connects to.
    rigEndpoint = 1u << 3,
    rotorEndpoint = 1u << 4,
    // Stored through the tips service rather than written directly.
    viaTips = 1u << 5,
    // Switching it off cancels the scheduled pass alerts.
    cancelsAlertsWhenOff = 1u << 6,
};

// When the start-up load copies the key into its mirror (none: only the page does).
enum class Startup { none, display, aprs, rig, rotor, language };

struct Key {
    const char *name;
    Kind kind;
    Value fallback;
    // Kept by AppSecrets, never in the preference store or a save record.
    bool secret = false;
    Mirror mirror = std::monostate{};
    unsigned notifiers = noNotifier;
    unsigned flags = onPage;
    Startup startup = Startup::none;

    QString key() const { return QString::fromLatin1(name); }
    bool has(Flag f) const { return (flags & f) != 0; }
};

// Every key in the order a save record lists them and a save writes them.
const std::vector<Key> &all();
// The row of a key, or null.
const Key *find(const QString &key);
// The row of a key the table must have (a misspelt name is a programming error).
const Key &row(const char *key);

// The row's fallback as a value of its kind.
bool fallbackBool(const char *key);
qint64 fallbackInt(const char *key);
double fallbackDouble(const char *key);
QString fallbackText(const char *key);

// Preference-store name of a satellite's switch.
QString satelliteKey(const QString &name);

} // namespace settings_keys
