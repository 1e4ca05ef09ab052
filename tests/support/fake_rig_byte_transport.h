#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/rig_byte_transport.h"

#include <QList>

#include <deque>

// A byte link that plays a script: connect outcomes in order (success once the
// script runs out), every send recorded, received blocks, losses and notices
// posted on demand. It keeps the contract's rules: one text per failed connect,
// delivered before connect answers; at most one loss per link.
class FakeRigByteTransport : public RigByteTransport {
public:
    struct Outcome {
        bool ok = true;
        // Posted on errors when the attempt fails.
        QString text;
        // Raised by connect when set; else connect fails with a plain error.
        std::optional<RigTransportFailure> failure;
    };
    static Outcome succeeds() { return {}; }
    static Outcome unreachable(const QString &text) { return {false, text, std::nullopt}; }
    static Outcome refused(const QString &message, bool permanent)
    {
        return {false, message, RigTransportFailure{message, permanent}};
    }

    std::deque<Outcome> outcomes;
    QList<QByteArray> sent;
    int connects = 0;
    // The process clock's time at each connect.
    QList<qint64> connectTimes;
    int closes = 0;
    bool disposed = false;

    QCoro::Task<RigByteTransportResult> connect() override
    {
        if (disposed)
            co_return RigByteTransportResult::failed(QStringLiteral("FakeRigByteTransport used after dispose()"));
        closeConnection();
        ++connects;
        connectTimes << Clock::instance().nowMs();
        const Outcome outcome = outcomes.empty() ? succeeds() : outcomes.front();
        if (!outcomes.empty())
            outcomes.pop_front();
        if (!outcome.ok) {
            post([this, text = outcome.text] { Q_EMIT errors(text); });
            co_await yieldToEventLoop();
            if (outcome.failure)
                co_return RigByteTransportResult::failed(*outcome.failure);
            co_return RigByteTransportResult::failed(QStringLiteral("Connection refused"));
        }
        m_connected = true;
        co_return RigByteTransportResult::success();
    }
    bool isConnected() const override { return m_connected; }
    RigByteTransportResult send(const QByteArray &bytes) override
    {
        if (!m_connected)
            return RigByteTransportResult::failed(kNotConnected);
        sent << bytes;
        return RigByteTransportResult::success();
    }
    void closeConnection() override
    {
        ++closes;
        m_connected = false;
    }
    void dispose() override
    {
        if (disposed)
            return;
        disposed = true;
        closeConnection();
    }

    // The radio sends a block; it arrives from the event loop.
    void deliver(const QByteArray &block)
    {
        post([this, block] { Q_EMIT bytes(block); });
    }
    // The open link drops with this text.
    void lose(const QString &text)
    {
        if (!m_connected)
            return;
        m_connected = false;
        post([this, text] { Q_EMIT errors(text); });
    }
    // A notice; with dropLink the link is gone before the notice arrives.
    void notice(const QString &text, bool dropLink)
    {
        if (dropLink)
            m_connected = false;
        post([this, text] { Q_EMIT infos(text); });
    }
    QStringList sentText() const
    {
        QStringList out;
        for (const QByteArray &b : sent)
            out << QString::fromLatin1(b);
        return out;
    }

private:
    template <typename Fn>
    void post(Fn fn)
    {
        QMetaObject::invokeMethod(this, [this, fn] {
            if (!disposed)
                fn();
        }, Qt::QueuedConnection);
    }
    bool m_connected = false;
};
