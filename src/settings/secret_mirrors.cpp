#include "settings/secret_mirrors.h"

#include "platform/completer.h"
#include "platform/preference_store.h"
#include "settings/settings_engine.h"

#include <memory>
#include <optional>

namespace secret_mirrors {
namespace {

struct Held {
    std::shared_ptr<PreferenceStore> store;
    Completer<bool> filled;
    bool filling = false;
};

std::optional<Held> &heldState()
{
    static std::optional<Held> state;
    return state;
}

} // namespace

void hold()
{
    if (!PreferenceStore::current())
        return; // no start-up load without a store
    auto &state = heldState();
    // A hold already waiting keeps its readers; it now stands for this store.
    if (state && !state->filling) {
        state->store = PreferenceStore::current();
        return;
    }
    state = Held{PreferenceStore::current(), Completer<bool>()};
}

bool held()
{
    const auto &state = heldState();
    return state && state->store == PreferenceStore::current();
}

QCoro::Task<> fillHeld()
{
    auto &state = heldState();
    if (!state || state->filling)
        co_return;
    state->filling = true;
    const Held mine = *state;
    try {
        co_await settings_engine::fillSecretMirrors();
    } catch (...) {
        // Each secret is read on its own and a failed read leaves it empty,
        // as a missing one is; the readers go on either way.
    }
    if (heldState() && heldState()->store == mine.store && heldState()->filling)
        heldState().reset();
    Completer<bool> done = mine.filled;
    done.complete(true);
}

QCoro::Task<> filled()
{
    if (!held())
        co_return;
    const Completer<bool> waiting = heldState()->filled;
    co_await waiting.future();
}

} // namespace secret_mirrors
