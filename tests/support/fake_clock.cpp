/*
 * Runs timers in virtual time. callLater queues callbacks in a multimap keyed by due time, and
 * advance moves the clock forward, running due callbacks in time order with Qt events processed
 * between them.
 */
#include "support/fake_clock.h"

#include <QCoreApplication>

#include <algorithm>

FakeClock::FakeClock(qint64 startMs) : m_now(startMs) {}

TimerHandle FakeClock::callLater(qint64 ms, QObject *ctx, std::function<void()> fn)
{
    auto cancelled = std::make_shared<bool>(false);
    // Negative delays clamp to now, and equal due times keep their insertion order in the
    // multimap.
    m_queue.emplace(m_now + std::max<qint64>(ms, 0), Entry{cancelled, QPointer<QObject>(ctx), ctx != nullptr, std::move(fn)});
    return TimerHandle(cancelled);
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        QCoreApplication::processEvents();
        // The head is re-read on each pass, so a callback scheduled during advance still runs if
        // it falls due by target. At 0, advance(100) runs a callback at 50 that adds
        // callLater(30), then runs the new one at 80.
        auto it = m_queue.begin();
        if (it == m_queue.end() || it->first > target)
            break;
        m_now = std::max(m_now, it->first);
        Entry e = std::move(it->second);
        m_queue.erase(it);
        // Entries whose context object was deleted are dropped without running.
        if (*e.cancelled || (e.hasCtx && !e.ctx))
            continue;
        *e.cancelled = true;
        e.fn();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

std::size_t FakeClock::pending() const
{
    std::size_t n = 0;
    for (const auto &[t, e] : m_queue)
        if (!*e.cancelled)
            ++n;
    return n;
}

bool FakeClock::dueAt(qint64 ms) const
{
    const auto [first, last] = m_queue.equal_range(ms);
    return std::any_of(first, last, [](const auto &entry) { return !*entry.second.cancelled; });
}

ScopedFakeClock::ScopedFakeClock(qint64 startMs) : m_clock(std::make_shared<FakeClock>(startMs))
{
    Clock::setInstance(m_clock);
}

ScopedFakeClock::~ScopedFakeClock()
{
    Clock::setInstance(nullptr);
}
