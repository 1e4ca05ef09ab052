#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <optional>

// Starts a coroutine and keeps its outcome, so a test can drive virtual time
// (or the event loop) and look at the result afterwards.
template <typename T>
class TaskProbe {
public:
    explicit TaskProbe(QCoro::Task<T> task)
    {
        run(std::move(task), m_state);
    }
    bool done() const { return m_state->done; }
    const T &value() const { return *m_state->value; }
    bool failed() const { return m_state->error.has_value(); }
    QString error() const { return m_state->error.value_or(QString()); }

    // Spins the event loop until the task ends or timeoutMs of real time pass.
    bool wait(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_state->done && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return m_state->done;
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::optional<QString> error;
    };
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> st)
    {
        try {
            st->value = co_await std::move(task);
        } catch (const std::exception &e) {
            st->error = QString::fromUtf8(e.what());
        }
        st->done = true;
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Runs a task to its end on the real event loop and returns its value (rethrows).
template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000);

#include <QElapsedTimer>
#include <stdexcept>

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs)
{
    TaskProbe<T> probe(std::move(task));
    if (!probe.wait(timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (probe.failed())
        throw std::runtime_error(probe.error().toStdString());
    return probe.value();
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 10000)
{
    runTask<bool>([](QCoro::Task<> t) -> QCoro::Task<bool> { co_await std::move(t); co_return true; }(std::move(task)), timeoutMs);
}
