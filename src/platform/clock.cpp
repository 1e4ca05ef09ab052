/*
 * Keeps one process-wide Clock, a SystemClock unless replaced, and builds coroutine sleeps and
 * restartable timers on its callLater. callLater shares a cancel flag with the TimerHandle it
 * returns. ClockTimer asks Clock::instance() on each arming, so a clock set later drives its next
 * tick.
 */
#include "platform/clock.h"

#include <QTimer>

namespace {
std::shared_ptr<Clock> &clockSlot()
{
    static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
    return slot;
}
} // namespace

Clock &Clock::instance()
{
    return *clockSlot();
}

void Clock::setInstance(std::shared_ptr<Clock> clock)
{
    // A null replacement falls back to a fresh SystemClock, so instance() always has a clock to
    // return.
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

QCoro::Task<> Clock::sleep(qint64 ms)
{
    struct Awaiter {
        Clock *clock;
        qint64 ms;
        // A zero or negative wait finishes without suspending or touching the clock.
        bool await_ready() const noexcept { return ms <= 0; }
        void await_suspend(std::coroutine_handle<> h) { clock->callLater(ms, nullptr, [h] { h.resume(); }); }
        void await_resume() const noexcept {}
    };
    // Named, not a temporary of the co_await (g++ 12 destroys those twice).
    Awaiter awaiter{this, ms};
    co_await awaiter;
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

TimerHandle SystemClock::callLater(qint64 ms, QObject *ctx, std::function<void()> fn)
{
    auto cancelled = std::make_shared<bool>(false);
    QPointer<QObject> guard(ctx);
    const bool hasCtx = ctx != nullptr;
    auto *timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cancelled, guard, hasCtx, fn = std::move(fn)] {
        // The timer deletes itself whether or not fn runs; setting the flag before fn makes the
        // handle report inactive once it has fired.
        timer->deleteLater();
        if (*cancelled || (hasCtx && !guard))
            return;
        *cancelled = true;
        fn();
    });
    // Clamped to QTimer's int range: 5,000,000,000 ms becomes 2,147,483,647 ms, and a negative
    // wait fires at once.
    timer->start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return TimerHandle(cancelled);
}

void ClockTimer::start(qint64 intervalMs, bool repeating, std::function<void()> fn)
{
    stop();
    m_interval = intervalMs;
    m_repeating = repeating;
    m_fn = std::move(fn);
    arm();
}

void ClockTimer::stop()
{
    m_handle.cancel();
    m_handle = {};
}

void ClockTimer::arm()
{
    m_handle = Clock::instance().callLater(m_interval, m_owner, [this] {
        // Re-armed before fn runs, so a stop() or start() inside fn cancels or replaces this new
        // arming instead of being overwritten after fn returns.
        if (m_repeating)
            arm();
        else
            m_handle = {};
        if (m_fn)
            m_fn();
    });
}
