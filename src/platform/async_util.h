#pragma once

#include "platform/clock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace async_util {

// Thrown by withTimeout when the time limit passed first.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
template <typename T>
struct RaceState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
    TimerHandle timer;

    void finish()
    {
        done = true;
        timer.cancel();
        if (auto w = std::exchange(waiter, {}))
            w.resume();
    }
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> st)
{
    try {
        T v = co_await std::move(task);
        if (!st->done) {
            st->value = std::move(v);
            st->finish();
        }
    } catch (...) {
        if (!st->done) {
            st->error = std::current_exception();
            st->finish();
        }
    }
}

template <typename T>
struct RaceAwaiter {
    std::shared_ptr<RaceState<T>> st;
    bool await_ready() const noexcept { return st->done; }
    void await_suspend(std::coroutine_handle<> h) { st->waiter = h; }
    void await_resume() const noexcept {}
};
} // namespace detail

// Awaits task, but gives up after ms milliseconds of the process Clock with
// TimeoutError(message). The abandoned task runs on and its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, qint64 ms, std::string message)
{
    auto st = std::make_shared<detail::RaceState<T>>();
    st->timer = Clock::instance().callLater(ms, nullptr, [st, message] {
        if (st->done)
            return;
        st->error = std::make_exception_ptr(TimeoutError(message));
        st->finish();
    });
    detail::runInto<T>(std::move(task), st);
    // A named awaiter: g++ 12 destroys an aggregate temporary of a co_await
    // full-expression twice, which would release the shared state once too often.
    detail::RaceAwaiter<T> finished{st};
    co_await finished;
    if (st->error)
        std::rethrow_exception(st->error);
    co_return std::move(*st->value);
}

// Starts a coroutine without awaiting it; an escaping exception goes to onError.
template <typename Fn, typename OnError>
void detach(Fn fn, OnError onError)
{
    [](Fn f, OnError e) -> QCoro::Task<> {
        try {
            co_await f();
        } catch (const std::exception &ex) {
            e(QString::fromUtf8(ex.what()));
        } catch (...) {
            e(QStringLiteral("unknown error"));
        }
    }(std::move(fn), std::move(onError));
}

// Resumes once the object is gone (a pushed page is deleted when popped), on
// the next turn of the event loop, outside the destructor that announced it.
// QCoro's signal awaiter cannot wait for destroyed: it queues the resumption
// on the object itself, which is discarded with it.
class DestroyedAwaiter {
public:
    explicit DestroyedAwaiter(QObject *object) : m_object(object) {}
    bool await_ready() const noexcept { return m_object.isNull(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        QObject::connect(m_object.data(), &QObject::destroyed, QCoreApplication::instance(), [h] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}

private:
    QPointer<QObject> m_object;
};

} // namespace async_util
