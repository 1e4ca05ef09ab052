/*
 * Holds the link lifecycle shared by rotator clients: status, a running flag, and a generation
 * counter that each start and stop increments. A coroutine that began under an older generation
 * sees the mismatch and discards its result. start runs one handshake; a failure that is not a
 * permanent rejection launches a detached reconnect loop on the ladder, and m_loopGeneration
 * allows at most one loop per generation. Status changes, errors and infos are emitted through
 * queued invocations, so listeners see them only after the current step returns.
 */
#include "rotor_control/protocol/reconnecting_rotor_client.h"

#include "platform/async_util.h"

#include <QPointer>

namespace reconnecting_rotor_client_detail {
const QString connectionLost = QStringLiteral("Rotator connection lost — retrying in background.");
const QString couldNotReach = QStringLiteral("Could not reach rotator control — retrying in background.");
const QString restored = QStringLiteral("Rotator connection restored.");
} // namespace reconnecting_rotor_client_detail

ReconnectingRotorClient::ReconnectingRotorClient(ReconnectLadder ladder, QObject *parent)
    : QObject(parent), m_ladder(std::move(ladder))
{
}

// Stale and refused links still accept commands; only connecting and off do not.
bool ReconnectingRotorClient::linkUsable() const
{
    return m_status == RotorConnectionStatus::connected || m_status == RotorConnectionStatus::stale
           || m_status == RotorConnectionStatus::refused;
}

QCoro::Task<bool> ReconnectingRotorClient::start()
{
    if (m_disposed)
        co_return false;
    // A running client answers its current state without a second handshake.
    if (m_running)
        co_return linkUsable();
    m_running = true;
    m_everConnected = false;
    const quint64 generation = ++m_generation;
    setStatus(RotorConnectionStatus::connecting);

    QPointer<ReconnectingRotorClient> self(this);
    const bool ok = co_await handshake();
    if (!self)
        co_return false;
    // A stop or dispose happened during the handshake; a link that opened too late is closed
    // again.
    if (m_generation != generation || m_disposed) {
        if (ok)
            closeLink();
        co_return false;
    }
    if (ok) {
        m_everConnected = true;
        setStatus(RotorConnectionStatus::connected);
        co_return true;
    }
    // A permanent rejection turns the client off; anything else is retried in the background.
    if (const std::optional<QString> refused = rejection()) {
        postError(*refused);
        m_running = false;
        setStatus(RotorConnectionStatus::off);
    } else {
        startReconnectLoop();
    }
    co_return false;
}

// Incrementing the generation makes any handshake or loop still running treat itself as overtaken.
void ReconnectingRotorClient::stop()
{
    const quint64 generation = ++m_generation;
    m_running = false;
    tearDown();
    closeLink();
    if (m_generation == generation && !m_disposed)
        setStatus(RotorConnectionStatus::off);
}

void ReconnectingRotorClient::dispose()
{
    if (m_disposed)
        return;
    // stop runs before m_disposed is set, because setStatus ignores every change after disposal.
    stop();
    m_disposed = true;
    releaseLink();
}

void ReconnectingRotorClient::failureStep()
{
    // Ignored when a loop already runs for the current generation, so repeated failures start only
    // one loop.
    if (m_disposed || !m_running || m_loopGeneration == m_generation)
        return;
    tearDown();
    startReconnectLoop();
}

void ReconnectingRotorClient::startReconnectLoop()
{
    if (m_loopGeneration == m_generation || !m_running || m_disposed)
        return;
    m_loopGeneration = m_generation;
    setStatus(RotorConnectionStatus::connecting);
    const quint64 generation = m_generation;
    async_util::detach([this, generation] { return runReconnectLoop(generation); },
                       [](const QString &error) { diagnosticsSink(error, QStringLiteral("zone")); });
}

// The ladder's callbacks use self and the generation so the loop stops as soon as it is overtaken
// or the client is gone.
QCoro::Task<> ReconnectingRotorClient::runReconnectLoop(quint64 generation)
{
    using namespace reconnecting_rotor_client_detail;
    QPointer<ReconnectingRotorClient> self(this);
    ReconnectLadder::Steps steps;
    steps.current = [self, generation] { return self && !self->m_disposed && self->m_generation == generation; };
    steps.attempt = [self]() -> QCoro::Task<ReconnectLadder::Attempt> {
        if (!self)
            co_return ReconnectLadder::Attempt::failed;
        self->closeLink();
        const bool ok = co_await self->handshake();
        if (!self)
            co_return ReconnectLadder::Attempt::failed;
        if (ok)
            co_return ReconnectLadder::Attempt::connected;
        co_return self->rejection() ? ReconnectLadder::Attempt::rejected : ReconnectLadder::Attempt::failed;
    };
    steps.dropConnection = [self] {
        if (self)
            self->closeLink();
    };
    steps.firstFailure = [self, generation] {
        if (self && !self->m_disposed && self->m_generation == generation)
            self->postError(self->m_everConnected ? connectionLost : couldNotReach);
    };
    const ReconnectLadder::Outcome outcome = co_await m_ladder.run(std::move(steps));
    if (!self)
        co_return;
    // The loop slot is released only when this loop still owns it.
    if (m_loopGeneration == generation)
        m_loopGeneration.reset();
    if (m_generation != generation || m_disposed)
        co_return;
    switch (outcome) {
    case ReconnectLadder::Outcome::connected:
        setStatus(RotorConnectionStatus::connected);
        // "Restored" is posted only after an earlier connection; a first success through the loop
        // stays silent.
        if (m_everConnected)
            postInfo(restored);
        m_everConnected = true;
        break;
    case ReconnectLadder::Outcome::rejected:
        postError(rejection().value_or(QString()));
        m_running = false;
        setStatus(RotorConnectionStatus::off);
        break;
    case ReconnectLadder::Outcome::overtaken:
        break;
    }
}

// Repeated statuses and changes after disposal emit nothing.
void ReconnectingRotorClient::setStatus(RotorConnectionStatus s)
{
    if (s == m_status || m_disposed)
        return;
    m_status = s;
    QMetaObject::invokeMethod(this, [this, s] { Q_EMIT statusChanged(s); }, Qt::QueuedConnection);
}

void ReconnectingRotorClient::postError(const QString &message)
{
    if (m_disposed)
        return;
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errors(message); }, Qt::QueuedConnection);
}

void ReconnectingRotorClient::postInfo(const QString &message)
{
    if (m_disposed)
        return;
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT infos(message); }, Qt::QueuedConnection);
}

#include "moc_reconnecting_rotor_client.cpp"
