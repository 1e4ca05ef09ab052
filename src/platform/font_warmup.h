#pragma once

#include <QFuture>

// The system's font configuration (every rule file parsed, every font cache
// mapped) is read once per process before the first text can be measured.
// Read on a worker thread from the first line of main, it is ready by the
// time the user-interface thread fills its font database.
namespace font_warmup {

// Starts reading the configuration on a worker thread. Only the first call
// starts anything; the reading touches no Qt object.
void start();

// True once start() was called.
bool started();

// Finishes when the reading has; finished already when it was never started.
QFuture<void> finished();

} // namespace font_warmup
