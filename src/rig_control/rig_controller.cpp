#include "rig_control/rig_controller.h"

#include "rig_control/protocol/rigctld_client.h"
#include "rig_control/transport/rigctld_transport.h"

namespace {
RigController::ClientFactory &testFactory()
{
    static RigController::ClientFactory factory;
    return factory;
}
} // namespace

void RigController::setClientFactoryForTests(ClientFactory factory)
{
    testFactory() = std::move(factory);
}

RigController::Built RigController::build(const RigConnectionProfile &profile)
{
    Built built;
    RigClient *client = nullptr;
    if (testFactory()) {
        client = testFactory()(profile);
    } else if (profile.transportKind == QLatin1String("rigctld")) {
        auto *transport = new RigctldTransport(profile.host, profile.port);
        client = new RigctldClient(profile, transport);
    }
    if (!client) {
        built.error = rig_controller::buildRigCodecError(profile);
        return built;
    }
    built.controller.reset(new RigController(profile, client));
    return built;
}

RigController::RigController(RigConnectionProfile profile, RigClient *client)
    : m_profile(std::move(profile)), m_client(client)
{
    m_client->setParent(this);
    connect(m_client, &RigClient::statusChanged, this, [this](RigConnectionStatus s) {
        if (!m_disposed)
            Q_EMIT statusChanged(s);
    });
    connect(m_client, &RigClient::errors, this, &RigController::errors);
    connect(m_client, &RigClient::infos, this, &RigController::infos);
}

RigController::~RigController() = default;

QCoro::Task<bool> RigController::start()
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->start();
}

QCoro::Task<std::optional<RigState>> RigController::readState()
{
    if (!m_client)
        co_return std::nullopt;
    co_return co_await m_client->readState();
}

QCoro::Task<bool> RigController::setMode(QString mode)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setMode(std::move(mode));
}

QCoro::Task<bool> RigController::setSplitMode(QString mode)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setSplitMode(std::move(mode));
}

QCoro::Task<bool> RigController::setSplit()
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setSplit(true, vfoTokens().tx);
}

QCoro::Task<bool> RigController::setCtcssTone(double toneHz)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setCtcssTone(vfoTokens().tx, toneHz);
}

QCoro::Task<bool> RigController::setToneEncoder(bool on)
{
    if (!m_client)
        co_return false;
    co_return co_await m_client->setToneEncoder(on, vfoTokens().tx);
}

QCoro::Task<> RigController::stop()
{
    if (m_client)
        co_await m_client->stop();
}

QCoro::Task<> RigController::dispose()
{
    if (m_disposed)
        co_return;
    m_disposed = true;
    if (QPointer<RigClient> client = m_client)
        co_await client->dispose();
}

QString rig_controller::buildRigCodecError(const RigConnectionProfile &profile)
{
    if (profile.transportKind == QLatin1String("rigctld"))
        return QStringLiteral("rigctld is not a codec — use RigctldClient");
    return QStringLiteral("Unknown rig profile \"%1\" on transport \"%2\" — the codec cannot be inferred from a shared "
                          "serial/USB/BLE cable. Pick a catalog rig or a generic_* family profile (generic_icom_civ / "
                          "generic_kenwood / generic_elecraft / generic_yaesu_newcat / generic_yaesu_legacy).")
        .arg(profile.profileId, profile.transportKind);
}

#include "moc_rig_controller.cpp"
