#pragma once

#include "platform/preference_store.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <variant>
#include <vector>

// The rig and rotator settings and the process-wide mirrors that hold their
// values, as the settings table lists them, for the code that wants them as a group.
namespace mirror_bindings {

struct Binding {
    const char *key;
    std::variant<bool *, int *, double *, QString *> mirror;
    // What the mirror holds when the store has no value.
    std::variant<bool, int, double, QString> fallback;
    // Kept by AppSecrets instead of the preference store.
    bool secret = false;
};

// In the order start-up reads them.
const std::vector<Binding> &rig();
const std::vector<Binding> &rotor();

// Fills the mirrors of bindings from the store (secrets from AppSecrets); a
// stored value of the wrong type throws and ends the copy there.
QCoro::Task<> loadFromStore(std::vector<Binding> bindings, std::shared_ptr<PreferenceStore> prefs);

// Sets the binding's mirror from a saved value of its kind (an integer may come as a number with a fraction).
void assign(const Binding &binding, const nlohmann::ordered_json &value);

} // namespace mirror_bindings
