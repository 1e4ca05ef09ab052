#pragma once

#include "platform/preference_store.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// The start-up steps that run before and just after the root view appears.
namespace app_startup {

// Opens the preference store (8 s limit, one retry after 200 ms), repairs an
// interrupted settings save, runs the one-time migrations and fills the mirrors
// of GlobalData. Never throws: a failure is noted in GlobalData::startupErrorText.
// The secrets' mirrors and the keychain look of the satellite switch-on are
// held for the shell's first frame (secret_mirrors::fillHeld and
// SettingsManager::settleHeldSatelliteDefaultOff release them).
QCoro::Task<> loadCriticalPrefs();

// Starts the pass-alert service after the first frames. Never throws.
QCoro::Task<> initializeHeavyServices();

// True once initializeHeavyServices has finished (the shell waits for it).
bool heavyServicesDone();
// Calls fn when initializeHeavyServices has finished (at once if it has).
void whenHeavyServicesDone(std::function<void()> fn);
// Forgets the finished state (tests).
void resetForTests();

} // namespace app_startup
