#pragma once

class QThreadPool;

// Worker pools whose jobs must be over before the process ends: a write still
// on its way to the disk, a picture still being drawn while the toolkit that
// draws it is torn down.
namespace background_work {

// A pool to wait for at the end. Pools live for the whole process.
void registerPool(QThreadPool *pool);

// Waits for every registered pool and the shared one. Called once the event
// loop is over and before the application object goes.
void finish();

} // namespace background_work
