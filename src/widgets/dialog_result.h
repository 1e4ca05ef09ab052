#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>

namespace dialog_result {

// Awaits the answer of an open dialog, even one that deletes itself on close.
// QCoro's signal awaiter queues its resumption on the dialog, so a dialog with
// WA_DeleteOnClose takes the resumption down with it; this keeps the answer in
// state of its own and resumes through the application. `read` runs when the
// dialog finishes, while it and its fields still exist. A dialog destroyed
// without an answer counts as rejected.
class Finished {
public:
    explicit Finished(QDialog *dialog, std::function<void(int)> read = {})
        : m_dialog(dialog), m_state(std::make_shared<State>())
    {
        m_state->read = std::move(read);
    }
    bool await_ready() const noexcept { return m_dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        m_state->waiter = h;
        auto st = m_state;
        QObject::connect(m_dialog.data(), &QDialog::finished, QCoreApplication::instance(), [st](int result) {
            if (st->answered)
                return;
            st->answered = true;
            st->result = result;
            if (st->read)
                st->read(result);
            resumeLater(st);
        });
        QObject::connect(m_dialog.data(), &QObject::destroyed, QCoreApplication::instance(), [st] { resumeLater(st); });
    }
    int await_resume() const noexcept { return m_state->result; }

private:
    struct State {
        int result = QDialog::Rejected;
        bool answered = false;
        bool resumeQueued = false;
        std::function<void(int)> read;
        std::coroutine_handle<> waiter;
    };
    static void resumeLater(const std::shared_ptr<State> &st)
    {
        if (st->resumeQueued)
            return;
        st->resumeQueued = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [st] {
                if (auto w = std::exchange(st->waiter, {}))
                    w.resume();
            },
            Qt::QueuedConnection);
    }

    QPointer<QDialog> m_dialog;
    std::shared_ptr<State> m_state;
};

} // namespace dialog_result
