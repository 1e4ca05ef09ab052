#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/reconnect_ladder.h"
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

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
class RotctldClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 replyTimeoutMs = 2000;

    // Where programming errors of the link go (text, source); the rotor service
    // points it at the diagnostics record. This floor cannot reach that itself.
    static inline std::function<void(const QString &, const QString &)> diagnosticsSink =
        [](const QString &, const QString &) {};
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

    RotorConnectionStatus status() const { return m_status; }
    std::optional<RotorLimits> discoveredLimits() const { return m_discoveredLimits; }
    bool limitsDiscovered() const { return m_limitsDiscovered; }

    // Connects and runs the handshake; true once connected. A failure other
    // than a rejected password leaves a reconnect loop at work.
    QCoro::Task<bool> start();
    QCoro::Task<std::optional<RotorPosition>> getPosition();
    // Clamped into the limits in force before it is sent.
    QCoro::Task<RotorError> setPosition(double az, double el);
    QCoro::Task<RotorError> park();
    QCoro::Task<RotorError> stopRotor();
    void stop();
    // Stops for good and releases the transport; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    // All three are delivered after the step that posted them.
    void statusChanged(RotorConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);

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

        void finish(const Reply &reply)
        {
            for (Completer<Reply> &w : waiters)
                w.complete(reply);
        }
    };
    using CmdPtr = std::shared_ptr<Cmd>;

    QCoro::Task<Reply> submit(QString text, Framing framing, int expectValueLines = 0, bool handshake = false,
                              bool isSet = false);
    QCoro::Task<bool> handshake();
    QCoro::Task<RotorError> simpleWrite(QString text);
    void pump();
    void onLine(const QString &raw);
    void onTransportError();
    void complete(const CmdPtr &cmd, Reply reply);
    void onReplyTimeout(const CmdPtr &cmd);
    void failureStep();
    void tearDownPending();
    void startReconnectLoop();
    QCoro::Task<> runReconnectLoop(quint64 generation);
    void noteWriteOutcome(const RotorError &error);
    bool linkUsable() const;
    RotorLimits limitsInForce() const;

    void setStatus(RotorConnectionStatus s);
    void postError(const QString &message);
    void postInfo(const QString &message);

    const RotorConnectionProfile m_profile;
    QPointer<RigctldTransport> m_transport;
    const ReconnectLadder m_ladder;

    RotorConnectionStatus m_status = RotorConnectionStatus::off;
    bool m_running = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    std::optional<quint64> m_loopGeneration;
    bool m_everConnected = false;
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
