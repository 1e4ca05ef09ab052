#include "platform/font_warmup.h"

#include <QMutex>
#include <QtConcurrent>

#ifdef PELORIN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace font_warmup {
namespace {

struct State {
    QMutex mutex;
    bool started = false;
    QFuture<void> reading;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void start()
{
    QMutexLocker lock(&state().mutex);
    if (state().started)
        return;
    state().started = true;
    state().reading = QtConcurrent::run([] {
#ifdef PELORIN_HAVE_FONTCONFIG
        // The library is thread-safe: a caller on another thread meanwhile
        // reads a copy of its own, and the one finished first is kept.
        FcInit();
#endif
    });
}

bool started()
{
    QMutexLocker lock(&state().mutex);
    return state().started;
}

QFuture<void> finished()
{
    QMutexLocker lock(&state().mutex);
    if (!state().started)
        return QtFuture::makeReadyFuture();
    return state().reading;
}

} // namespace font_warmup
