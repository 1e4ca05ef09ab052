#pragma once

#include "rig_control/protocol/rig_client.h"
#include "rig_control/transport/reconnect_ladder.h"

#include <QString>

#include <functional>
#include <optional>

// The life of a radio link that both the daemon client and the direct CAT
// client share: start with one handshake, stop, dispose, and a lost link
// retried in the background on the reconnect ladder. Status changes, errors and
// infos are posted to the event loop and dropped once the client is disposed.
class ReconnectingRigClient : public RigClient {
public:
    // Where a reconnect loop that failed unexpectedly is reported (text,
    // source); the rig service points it at the diagnostics record, which this
    // floor cannot reach itself.
    static inline std::function<void(const QString &, const QString &)> diagnosticsSink =
        [](const QString &, const QString &) {};

    explicit ReconnectingRigClient(ReconnectLadder ladder, QObject *parent = nullptr);

    RigConnectionStatus status() const override { return m_status; }
    QCoro::Task<bool> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;

protected:
    // Opens the link and shakes hands once.
    virtual QCoro::Task<ReconnectLadder::Attempt> handshake() = 0;
    // Answers every waiting request with "nothing" and forgets what was buffered.
    virtual void teardownPending() = 0;
    // Drops the connection quietly; the transport stays usable.
    virtual void closeLink() = 0;
    // Stops listening to the transport and ends it for good.
    virtual void releaseLink() = 0;
    // What the user is told when a handshake was refused for good.
    virtual QString rejectionText() const = 0;
    // After failed attempt n (1-based) of a reconnect loop, before its wait.
    virtual void reportFailedAttempt(int attempt) = 0;
    // After every handshake that connected, first or again.
    virtual void linkEstablished() {}

    bool linkUp() const;
    // The link went away under a running client: retry it in the background.
    void linkLost();
    void startReconnectLoop();

    void setStatus(RigConnectionStatus status);
    void postError(const QString &message);
    void postInfo(const QString &message);

    RigConnectionStatus m_status = RigConnectionStatus::off;
    bool m_running = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    std::optional<quint64> m_loopGeneration;
    bool m_everConnected = false;

private:
    QCoro::Task<> runReconnectLoop(quint64 generation);

    const ReconnectLadder m_ladder;
};
