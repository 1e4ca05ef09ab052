#pragma once

#include <QCoroTask>

// The start-up secrets (APRS-IS passcode, lookup key, rig and rotator
// passwords) have mirrors in GlobalData like every other start-up setting, but
// reading them loads the keychain's libraries and asks its service, none of
// which the first frame needs. So the start-up can hold them: their mirrors
// stay empty until the shell has painted, and everything that reads or writes
// one waits for them first.
namespace secret_mirrors {

// Marks the mirrors as held for the current preference store.
void hold();
// True while held mirrors of the current preference store wait to be filled.
bool held();
// Fills held mirrors from the keychain and lets their readers go; ends at once
// when nothing is held. Never throws: an unreadable secret reads as missing.
QCoro::Task<> fillHeld();
// Ends at once unless held mirrors have yet to be filled.
QCoro::Task<> filled();

} // namespace secret_mirrors
