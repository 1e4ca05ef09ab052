/*
 * Keeps a rig link alive around the subclass's handshake, closeLink, teardownPending and
 * releaseLink steps. start runs one handshake itself; a plain failure hands over to a detached
 * reconnect loop driven by the ladder. Every start and stop bumps m_generation, and each step
 * resumed after an await compares against it, so outdated work ends quietly. m_loopGeneration
 * records which generation already has a loop, so only one runs per generation. Status, error and
 * info signals go out through queued calls and are dropped once the client is disposed.
 */
#include "rig_control/protocol/reconnecting_rig_client.h"

#include "platform/async_util.h"

#include <QPointer>

namespace reconnecting_rig_client_detail {
const QString kRestored = QStringLiteral("Rig connection restored.");
} // namespace reconnecting_rig_client_detail

ReconnectingRigClient::ReconnectingRigClient(ReconnectLadder ladder, QObject *parent)
    : RigClient(parent), m_ladder(std::move(ladder))
{
}

bool ReconnectingRigClient::linkUp() const
{
    // Only these three statuses count as an open link; any other, such as connecting or off, does
    // not.
    return m_status == RigConnectionStatus::connected || m_status == RigConnectionStatus::stale
        || m_status == RigConnectionStatus::readOnly;
}

QCoro::Task<bool> ReconnectingRigClient::start()
{
    if (m_disposed)
        co_return false;
    // A second start while running reports the current state instead of starting another
    // handshake.
    if (m_running)
        co_return linkUp();
    m_running = true;
    m_everConnected = false;
    // The generation taken here tells, after the handshake, whether a stop or another start came
    // meanwhile.
    const quint64 generation = ++m_generation;
    setStatus(RigConnectionStatus::connecting);

    QPointer<ReconnectingRigClient> self(this);
    const ReconnectLadder::Attempt result = co_await handshake();
    if (!self)
        co_return false;
    if (generation != m_generation || m_disposed) {
        // Only drop the link when nobody started again on it meanwhile.
        if (result == ReconnectLadder::Attempt::connected && !m_running)
            closeLink();
        co_return false;
    }
    if (result == ReconnectLadder::Attempt::connected) {
        m_everConnected = true;
        linkEstablished();
        setStatus(RigConnectionStatus::connected);
        co_return true;
    }
    if (result == ReconnectLadder::Attempt::rejected) {
        postError(rejectionText());
        m_running = false;
        setStatus(RigConnectionStatus::off);
        co_return false;
    }
    // A plain failure leaves m_running set and moves retries to the background; start still
    // answers false.
    startReconnectLoop();
    co_return false;
}

QCoro::Task<> ReconnectingRigClient::stop()
{
    // Bumping first makes a suspended start, the ladder's current check and any running loop treat
    // their work as outdated.
    const quint64 generation = ++m_generation;
    m_running = false;
    teardownPending();
    closeLink();
    if (generation == m_generation && !m_disposed)
        setStatus(RigConnectionStatus::off);
    co_return;
}

QCoro::Task<> ReconnectingRigClient::dispose()
{
    if (m_disposed)
        co_return;
    // stop runs while m_disposed is still false, so it can still set the status to off;
    // releaseLink then frees the link.
    co_await stop();
    m_disposed = true;
    releaseLink();
}

void ReconnectingRigClient::linkLost()
{
    // No loop starts when stopped, when disposed, or when one already runs for this generation.
    if (!m_running || m_disposed || m_loopGeneration == m_generation)
        return;
    teardownPending();
    startReconnectLoop();
}

void ReconnectingRigClient::startReconnectLoop()
{
    if (!m_running || m_disposed || m_loopGeneration == m_generation)
        return;
    const quint64 generation = m_generation;
    // Recorded before detaching, so a second linkLost before the loop starts is ignored.
    m_loopGeneration = generation;
    setStatus(RigConnectionStatus::connecting);
    QPointer<ReconnectingRigClient> self(this);
    async_util::detach(
        [self, generation]() -> QCoro::Task<> {
            if (self)
                co_await self->runReconnectLoop(generation);
        },
        [self, generation](const QString &error) {
            // If the loop throws, its mark is cleared so a later linkLost can start a new one.
            if (self && self->m_loopGeneration == generation)
                self->m_loopGeneration.reset();
            diagnosticsSink(error, QStringLiteral("zone"));
        });
}

QCoro::Task<> ReconnectingRigClient::runReconnectLoop(quint64 generation)
{
    QPointer<ReconnectingRigClient> self(this);
    ReconnectLadder::Steps steps;
    // The ladder goes on only while this client lives, is not disposed, and no start or stop
    // bumped the generation.
    steps.current = [self, generation] { return self && !self->m_disposed && self->m_generation == generation; };
    steps.attempt = [self]() -> QCoro::Task<ReconnectLadder::Attempt> {
        if (!self)
            co_return ReconnectLadder::Attempt::failed;
        // Each attempt closes the previous link first, so the handshake opens the transport anew.
        self->closeLink();
        co_return co_await self->handshake();
    };
    steps.dropConnection = [self] {
        // Closes the link only when the client was stopped meanwhile.
        if (self && !self->m_running)
            self->closeLink();
    };
    steps.failedAttempt = [self](int attempt) {
        if (self)
            self->reportFailedAttempt(attempt);
    };
    const ReconnectLadder::Outcome outcome = co_await m_ladder.run(std::move(steps));
    if (!self)
        co_return;
    // Cleared only when the mark still names this loop.
    if (m_loopGeneration == generation)
        m_loopGeneration.reset();
    if (outcome == ReconnectLadder::Outcome::connected) {
        setStatus(RigConnectionStatus::connected);
        // Restored is posted only when a link had worked before.
        if (m_everConnected)
            postInfo(reconnecting_rig_client_detail::kRestored);
        m_everConnected = true;
        linkEstablished();
    } else if (outcome == ReconnectLadder::Outcome::rejected) {
        postError(rejectionText());
        m_running = false;
        setStatus(RigConnectionStatus::off);
    }
}

void ReconnectingRigClient::setStatus(RigConnectionStatus status)
{
    // Repeated statuses are not emitted; the queued emission checks m_disposed again, since
    // disposal can come before delivery.
    if (m_disposed || status == m_status)
        return;
    m_status = status;
    QMetaObject::invokeMethod(this, [this, status] {
        if (!m_disposed)
            Q_EMIT statusChanged(status);
    }, Qt::QueuedConnection);
}

void ReconnectingRigClient::postError(const QString &message)
{
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

void ReconnectingRigClient::postInfo(const QString &message)
{
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT infos(message);
    }, Qt::QueuedConnection);
}
