/*
 * Turns the settings table's rows into Binding records grouped by start-up stage, and copies
 * values into the process-wide variables those records point at. rig() and rotor() each build
 * their list once; loadFromStore walks a list and reads each value, and assign sets one mirror
 * from a saved JSON value. A row's mirror and fallback must be of matching kinds, since every
 * branch reads the fallback with std::get.
 */
#include "settings/mirror_bindings.h"

#include "globaldata.h"
#include "services/app_secrets.h"
#include "settings/settings_keys.h"

namespace mirror_bindings {

namespace {

// The bindings of one start-up stage, read off the settings table.
std::vector<Binding> bindingsOf(settings_keys::Startup stage)
{
    std::vector<Binding> out;
    for (const settings_keys::Key &k : settings_keys::all()) {
        if (k.startup != stage)
            continue;
        // The null bool pointer is only a starting value that each branch below replaces. std::get
        // throws std::bad_variant_access when the row's fallback is not of the mirror's kind.
        Binding b{k.name, static_cast<bool *>(nullptr), false, k.secret};
        if (auto *m = std::get_if<bool *>(&k.mirror)) {
            b.mirror = *m;
            b.fallback = std::get<bool>(k.fallback);
        } else if (auto *m = std::get_if<int *>(&k.mirror)) {
            b.mirror = *m;
            // Integer fallbacks are held as qint64 in the table and are narrowed to int here.
            b.fallback = int(std::get<qint64>(k.fallback));
        } else if (auto *m = std::get_if<double *>(&k.mirror)) {
            b.mirror = *m;
            b.fallback = std::get<double>(k.fallback);
        } else {
            b.mirror = std::get<QString *>(k.mirror);
            b.fallback = std::get<QString>(k.fallback);
        }
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace

const std::vector<Binding> &rig()
{
    // Built on the first call and kept for the life of the process, so every later call returns
    // the same vector.
    static const std::vector<Binding> bindings = bindingsOf(settings_keys::Startup::rig);
    return bindings;
}

const std::vector<Binding> &rotor()
{
    static const std::vector<Binding> bindings = bindingsOf(settings_keys::Startup::rotor);
    return bindings;
}

// Both parameters are taken by value, so the coroutine frame keeps its own list and its own share
// of the store across each co_await.
QCoro::Task<> loadFromStore(std::vector<Binding> bindings, std::shared_ptr<PreferenceStore> prefs)
{
    for (const Binding &b : bindings) {
        const QString key = QString::fromLatin1(b.key);
        if (b.secret) {
            QString value = co_await AppSecrets::read(key);
            // A secret never stored takes the row's fallback (a factory default).
            *std::get<QString *>(b.mirror) = value.isEmpty() ? std::get<QString>(b.fallback) : value;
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

// A fractional number reaching an int mirror is truncated toward zero (2.9 gives 2). A non-string
// value for a QString mirror gives an empty string.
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
