#pragma once

#include "platform/clock.h"

#include <QPointer>

#include <map>

// Virtual time: nothing fires until advance() moves the clock past it.
class FakeClock : public Clock {
public:
    explicit FakeClock(qint64 startMs = 1767225600000); // 2026-01-01T00:00:00Z
    qint64 nowMs() const override { return m_now; }
    TimerHandle callLater(qint64 ms, QObject *ctx, std::function<void()> fn) override;

    // Moves time forward, running every callback that falls due, in time order.
    void advance(qint64 ms);
    void setNow(qint64 ms) { m_now = ms; }
    std::size_t pending() const;
    // Whether a callback not yet cancelled falls due at exactly this time.
    bool dueAt(qint64 ms) const;

private:
    struct Entry {
        std::shared_ptr<bool> cancelled;
        QPointer<QObject> ctx;
        bool hasCtx;
        std::function<void()> fn;
    };
    qint64 m_now;
    std::multimap<qint64, Entry> m_queue;
};

// Installs a FakeClock as the process clock for the life of this object.
class ScopedFakeClock {
public:
    explicit ScopedFakeClock(qint64 startMs = 1767225600000);
    ~ScopedFakeClock();
    FakeClock &operator*() { return *m_clock; }
    FakeClock *operator->() { return m_clock.get(); }

private:
    std::shared_ptr<FakeClock> m_clock;
};
