#pragma once

#include "rig_control/transport/reconnect_ladder.h"
#include "rotor_control/model/rotor_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The life of a rotator link that the daemon client and the codec client
// share: start with one handshake, stop, dispose, and a lost link retried in
// the background on the reconnect ladder. Every call answers a value; nothing
// throws.
class ReconnectingRotorClient : public QObject {
    Q_OBJECT
public:
    // Where programming errors of the link go (text, source); the rotor service
    // points it at the diagnostics record. This floor cannot reach that itself.
    static inline std::function<void(const QString &, const QString &)> diagnosticsSink =
        [](const QString &, const QString &) {};

    ReconnectingRotorClient(ReconnectLadder ladder, QObject *parent = nullptr);

    RotorConnectionStatus status() const { return m_status; }

    // Connects and runs the handshake; true once connected. A failure that is
    // not refused for good leaves a reconnect loop at work.
    QCoro::Task<bool> start();
    void stop();
    // Stops for good and releases the transport; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    // All three are delivered after the step that posted them.
    void statusChanged(RotorConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);

protected:
    // Opens the link and shakes hands once; true when the controller answered.
    virtual QCoro::Task<bool> handshake() = 0;
    // Answers every waiting request with a failure and forgets what was buffered.
    virtual void tearDown() = 0;
    // Drops the connection quietly; the transport stays usable.
    virtual void closeLink() = 0;
    // Stops listening to the transport and ends it for good.
    virtual void releaseLink() = 0;
    // What the user is told when the last handshake was refused for good
    // (absent: it may be retried).
    virtual std::optional<QString> rejection() const { return std::nullopt; }

    bool linkUsable() const;
    // The link went away under a running client: retry it in the background.
    void failureStep();

    void setStatus(RotorConnectionStatus s);
    void postError(const QString &message);
    void postInfo(const QString &message);

    RotorConnectionStatus m_status = RotorConnectionStatus::off;
    bool m_running = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    std::optional<quint64> m_loopGeneration;
    bool m_everConnected = false;

private:
    void startReconnectLoop();
    QCoro::Task<> runReconnectLoop(quint64 generation);

    const ReconnectLadder m_ladder;
};
