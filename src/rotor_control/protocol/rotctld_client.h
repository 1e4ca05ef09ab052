#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"
#include "rotor_control/protocol/reconnecting_rotor_client.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>
#include <memory>
#include <optional>

class RigctldTransport;

// Drives a rotator through a hamlib rotctld daemon over the shared rigctld line
// transport: logs in, reads the travel limits, keeps one command in flight with
// writes ahead of reads, marks a silent daemon stale and reconnects on its own.
// Every call answers a value; nothing throws.
class RotctldClient : public ReconnectingRotorClient {
    Q_OBJECT
public:
    static constexpr qint64 replyTimeoutMs = 2000;
    static constexpr qint64 commandSpacingMs = 100;

    // How a command's answer ends.
    enum class Framing { rprtOnly, valueLines, untilDone };

    // One answer: the RPRT code when there was one and the value lines before it.
    struct Reply {
        std::optional<int> code;
        QStringList lines;
        bool timedOut = false;
        bool failed = false;

        bool ok() const { return !timedOut && !failed && (!code || *code >= 0); }
        RotorError error() const { return code ? RotorError::fromCode(*code) : RotorError::ok(); }
    };

    // Takes ownership of transport.
    RotctldClient(RotorConnectionProfile profile, RigctldTransport *transport,
                  ReconnectLadder ladder = ReconnectLadder(), QObject *parent = nullptr);
    ~RotctldClient() override;

    std::optional<RotorLimits> discoveredLimits() const { return m_discoveredLimits; }
    bool limitsDiscovered() const { return m_limitsDiscovered; }

    QCoro::Task<std::optional<RotorPosition>> getPosition();
    // Clamped into the limits in force before it is sent.
    QCoro::Task<RotorError> setPosition(double az, double el);
    QCoro::Task<RotorError> park();
    QCoro::Task<RotorError> stopRotor();

private:
    struct Cmd {
        QString text;
        Framing framing = Framing::rprtOnly;
        int expectValueLines = 0;
        bool isSet = false;
        bool countsMisses = true;
        // One per caller: equal reads share the exchange, each waits on its own.
        std::vector<Completer<Reply>> waiters;
        QStringList lines;
        qsizetype linesChars = 0;

        void finish(const Reply &reply)
        {
            for (Completer<Reply> &w : waiters)
                w.complete(reply);
        }
    };
    using CmdPtr = std::shared_ptr<Cmd>;

    QCoro::Task<Reply> submit(QString text, Framing framing, int expectValueLines = 0, bool handshake = false,
                              bool isSet = false);
    // One handshake, opened again once when the daemon cuts the link before it is done.
    QCoro::Task<bool> handshake() override;
    QCoro::Task<bool> openAndShakeHands();
    void tearDown() override;
    void closeLink() override;
    void releaseLink() override;
    std::optional<QString> rejection() const override;
    QCoro::Task<RotorError> simpleWrite(QString text);
    void pump();
    void onLine(const QString &raw);
    void onTransportError();
    void complete(const CmdPtr &cmd, Reply reply);
    void onReplyTimeout(const CmdPtr &cmd);
    void noteWriteOutcome(const RotorError &error);
    RotorLimits limitsInForce() const;

    const RotorConnectionProfile m_profile;
    QPointer<RigctldTransport> m_transport;

    bool m_authRejected = false;
    int m_misses = 0;
    std::optional<RotorLimits> m_discoveredLimits;
    bool m_limitsDiscovered = false;

    std::deque<CmdPtr> m_queue;
    CmdPtr m_inFlight;
    TimerHandle m_replyTimer;
    TimerHandle m_spacingTimer;
    std::optional<qint64> m_lastReplyAt;
};
