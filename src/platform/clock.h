#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <QObject>
#include <QPointer>
#include <QCoroTask>

#include <functional>
#include <memory>

// Time and timers behind one seam, so timing-heavy logic (time limits, ladders,
// countdowns) runs in virtual time under test.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() { if (m_cancelled) *m_cancelled = true; }
    bool isActive() const { return m_cancelled && !*m_cancelled; }

private:
    std::shared_ptr<bool> m_cancelled;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    // Runs fn once after ms milliseconds unless cancelled or ctx (when given) is gone.
    virtual TimerHandle callLater(qint64 ms, QObject *ctx, std::function<void()> fn) = 0;

    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
    QDateTime nowLocal() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Suspends the calling coroutine for ms milliseconds of this clock.
    QCoro::Task<> sleep(qint64 ms);

    static Clock &instance();
    // Replaces the process clock (tests); nullptr restores the system clock.
    static void setInstance(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    TimerHandle callLater(qint64 ms, QObject *ctx, std::function<void()> fn) override;
};

// A restartable single-shot or repeating timer on a Clock, owned by a QObject.
class ClockTimer {
public:
    explicit ClockTimer(QObject *owner) : m_owner(owner) {}
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;

    void start(qint64 intervalMs, bool repeating, std::function<void()> fn);
    void stop();
    bool isActive() const { return m_handle.isActive(); }

private:
    void arm();

    QObject *m_owner;
    qint64 m_interval = 0;
    bool m_repeating = false;
    std::function<void()> m_fn;
    TimerHandle m_handle;
};
