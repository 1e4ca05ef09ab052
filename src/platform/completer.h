#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A value that arrives later, awaited by any number of coroutines. The first
// complete() wins; waiters resume from the event loop, after the completing
// step has finished, so a waiter can never re-enter the code that completed it.
template <typename T>
class Completer {
public:
    bool isCompleted() const { return m_state->value.has_value(); }

    void complete(T value)
    {
        if (m_state->value)
            return;
        m_state->value = std::move(value);
        for (auto h : std::exchange(m_state->waiters, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    QCoro::Task<T> future() const
    {
        auto st = m_state;
        // Named, not a temporary of the co_await (g++ 12 destroys those twice).
        Awaiter waiting{st};
        co_await waiting;
        co_return *st->value;
    }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> st;
        bool await_ready() const noexcept { return st->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { st->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
