/*
 * Keeps a mutex-guarded list of registered thread pools so that `finish` can block at shutdown
 * until they, and then Qt's global pool, have no work left.
 */
#include "platform/background_work.h"

#include <QList>
#include <QMutex>
#include <QThreadPool>

namespace background_work {
namespace {

struct Registry {
    QMutex mutex;
    QList<QThreadPool *> pools;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void registerPool(QThreadPool *pool)
{
    QMutexLocker lock(&registry().mutex);
    if (!registry().pools.contains(pool))
        registry().pools.append(pool);
}

void finish()
{
    QList<QThreadPool *> pools;
    {
        QMutexLocker lock(&registry().mutex);
        // The list is copied and the lock released before waiting, so a task that calls
        // `registerPool` cannot deadlock.
        pools = registry().pools;
    }
    // Writers first: what they save is what the user would miss.
    for (QThreadPool *pool : pools)
        pool->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace background_work
