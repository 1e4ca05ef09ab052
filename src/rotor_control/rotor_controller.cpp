#include "rotor_control/rotor_controller.h"

#include "rig_control/transport/rigctld_transport.h"
#include "rotor_control/protocol/rotctld_client.h"

RotorController *RotorController::create(const RotorConnectionProfile &profile, ReconnectLadder ladder)
{
    RotctldClient *client = nullptr;
    if (profile.protocol == RotorProtocol::rotctld)
        client = new RotctldClient(profile, new RigctldTransport(profile.host.trimmed(), profile.port),
                                   std::move(ladder));
    return new RotorController(profile, client);
}

RotorController::RotorController(RotorConnectionProfile profile, RotctldClient *client, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_rotctld(client)
{
    if (!client)
        return;
    client->setParent(this);
    connect(client, &RotctldClient::statusChanged, this, &RotorController::relayStatus);
    connect(client, &RotctldClient::errors, this, &RotorController::errors);
    connect(client, &RotctldClient::infos, this, &RotorController::infos);
}

RotorController::~RotorController()
{
    dispose();
}

void RotorController::relayStatus(RotorConnectionStatus status)
{
    if (m_disposed || status == m_statusNotified)
        return;
    m_statusNotified = status;
    Q_EMIT statusChanged(status);
}

RotctldClient *RotorController::rotctldClient() const
{
    return m_rotctld.data();
}

RotorConnectionStatus RotorController::status() const
{
    return m_rotctld ? m_rotctld->status() : RotorConnectionStatus::off;
}

QCoro::Task<bool> RotorController::start()
{
    QPointer<RotctldClient> client = m_rotctld;
    if (!client)
        co_return false;
    co_return co_await client->start();
}

QCoro::Task<RotorError> RotorController::setPosition(double az, double el)
{
    QPointer<RotctldClient> client = m_rotctld;
    if (!client)
        co_return RotorError::other();
    co_return co_await client->setPosition(az, el);
}

QCoro::Task<RotorError> RotorController::stopRotor()
{
    QPointer<RotctldClient> client = m_rotctld;
    if (!client)
        co_return RotorError::other();
    co_return co_await client->stopRotor();
}

QCoro::Task<RotorError> RotorController::park(double az, double el)
{
    QPointer<RotctldClient> client = m_rotctld;
    if (!client)
        co_return RotorError::other();
    const RotorError parked = co_await client->park();
    if (parked.kind != RotorErrorKind::notAvailable || !client)
        co_return parked;
    // The daemon's backend cannot park: point at our park position instead.
    co_return co_await client->setPosition(az, el);
}

QCoro::Task<std::optional<RotorPosition>> RotorController::getPosition()
{
    QPointer<RotctldClient> client = m_rotctld;
    if (!client)
        co_return std::nullopt;
    co_return co_await client->getPosition();
}

bool RotorController::canVerifyMovement() const
{
    return m_rotctld != nullptr;
}

RotorLimits RotorController::limits() const
{
    if (m_rotctld) {
        if (auto declared = m_profile.usableDeclaredLimits())
            return *declared;
        if (auto read = m_rotctld->discoveredLimits())
            return *read;
    }
    return RotorLimits::conservativeDefault;
}

bool RotorController::limitsDiscovered() const
{
    return m_rotctld && m_rotctld->limitsDiscovered();
}

void RotorController::stopClient()
{
    if (m_rotctld)
        m_rotctld->stop();
}

void RotorController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_rotctld) {
        disconnect(m_rotctld, nullptr, this, nullptr);
        m_rotctld->dispose();
    }
}

#include "moc_rotor_controller.cpp"
