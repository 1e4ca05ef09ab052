/*
 * Builds the protocol client a connection profile asks for and fronts it. A rotctld profile gets a
 * RotctldClient over a RigctldTransport; any other protocol with a codec gets a CodecRotorClient
 * that wraps the codec from buildRotorCodec over a RotorByteTransport. The controller owns the
 * client it holds as a Qt child and relays its statusChanged, errors and infos signals. Each
 * operation goes to the rotctld client first, then the codec client, and the constructor keeps at
 * most one of them. Status repeats are filtered out, and nothing is relayed once dispose() has
 * run, which the destructor also calls.
 */
#include "rotor_control/rotor_controller.h"

#include "rig_control/transport/rigctld_transport.h"
#include "rotor_control/codec/dcu1_codec.h"
#include "rotor_control/codec/easycomm_codec.h"
#include "rotor_control/codec/gs232_codec.h"
#include "rotor_control/codec/prosistel_codec.h"
#include "rotor_control/codec/rc2800_codec.h"
#include "rotor_control/codec/spid_codec.h"
#include "rotor_control/protocol/codec_rotor_client.h"
#include "rotor_control/protocol/rotctld_client.h"
#include "rotor_control/transport/rotor_byte_transport.h"

namespace rotor_controller {
// Maps each protocol value to a codec set to its dialect, revision, model or generation; only the
// prosistel codec takes a field from the profile, its axis.
std::unique_ptr<RotorCodec> buildRotorCodec(const RotorConnectionProfile &profile)
{
    switch (profile.protocol) {
    // rotctld is spoken by RotctldClient itself, so there is no codec to build.
    case RotorProtocol::rotctld:
        return nullptr;
    case RotorProtocol::gs232Auto:
        return std::make_unique<Gs232Codec>(Gs232Dialect::auto_);
    case RotorProtocol::gs232a:
        return std::make_unique<Gs232Codec>(Gs232Dialect::a);
    case RotorProtocol::gs232b:
        return std::make_unique<Gs232Codec>(Gs232Dialect::b);
    case RotorProtocol::easycomm1:
        return std::make_unique<EasycommCodec>(EasycommRevision::one);
    case RotorProtocol::easycomm2:
        return std::make_unique<EasycommCodec>(EasycommRevision::two);
    case RotorProtocol::easycomm3:
        return std::make_unique<EasycommCodec>(EasycommRevision::three);
    case RotorProtocol::spidRot1Prog:
        return std::make_unique<SpidCodec>(SpidModel::rot1Prog);
    case RotorProtocol::spidRot2Prog:
        return std::make_unique<SpidCodec>(SpidModel::rot2Prog);
    case RotorProtocol::spidMd01:
        return std::make_unique<SpidCodec>(SpidModel::md01);
    case RotorProtocol::dcu1:
        return std::make_unique<Dcu1Codec>(Dcu1Model::dcu1);
    case RotorProtocol::rt21:
        return std::make_unique<Dcu1Codec>(Dcu1Model::rt21);
    case RotorProtocol::prosistelD:
        return std::make_unique<ProsistelCodec>(profile.prosistelAxis);
    case RotorProtocol::rc2800:
        return std::make_unique<M2Rc2800Codec>(Rc2800Generation::current);
    case RotorProtocol::rc2800Early:
        return std::make_unique<M2Rc2800Codec>(Rc2800Generation::early);
    }
    // Reached only for a protocol value outside the listed enumerators, which create() turns into
    // a controller with no client.
    return nullptr;
}
} // namespace rotor_controller

RotorController *RotorController::create(const RotorConnectionProfile &profile, ReconnectLadder ladder)
{
    // Leading and trailing spaces are cut from the host before either transport sees it; the port
    // is passed as given.
    const QString host = profile.host.trimmed();
    if (profile.protocol == RotorProtocol::rotctld)
        return new RotorController(profile, new RotctldClient(profile, new RigctldTransport(host, profile.port),
                                                              std::move(ladder)));
    std::unique_ptr<RotorCodec> codec = rotor_controller::buildRotorCodec(profile);
    // Null here means the protocol matched no codec: the controller then has no client, reports
    // off, and its operations answer false, other or nullopt.
    if (!codec)
        return new RotorController(profile, static_cast<RotctldClient *>(nullptr));
    return forCodecClient(profile, new CodecRotorClient(std::move(codec), profile,
                                                        new RotorByteTransport(host, profile.port),
                                                        std::move(ladder)));
}

RotorController *RotorController::forCodecClient(RotorConnectionProfile profile, CodecRotorClient *client)
{
    // rotctld is passed as null so the protected constructor keeps the codec client.
    return new RotorController(std::move(profile), nullptr, client, nullptr);
}

RotorController::RotorController(RotorConnectionProfile profile, RotctldClient *client, QObject *parent)
    : RotorController(std::move(profile), client, nullptr, parent)
{
}

// When both clients are given, the rotctld one wins and the codec pointer is neither stored nor
// parented.
RotorController::RotorController(RotorConnectionProfile profile, RotctldClient *rotctld, CodecRotorClient *codec,
                                 QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_rotctld(rotctld), m_codec(rotctld ? nullptr : codec)
{
    // Parenting makes the Qt object tree delete the client with the controller; the QPointer
    // members read null if the client is deleted first.
    if (rotctld) {
        rotctld->setParent(this);
        // Status goes through relayStatus so repeats are filtered, while errors and infos are
        // forwarded signal to signal.
        connect(rotctld, &RotctldClient::statusChanged, this, &RotorController::relayStatus);
        connect(rotctld, &RotctldClient::errors, this, &RotorController::errors);
        connect(rotctld, &RotctldClient::infos, this, &RotorController::infos);
    } else if (codec) {
        codec->setParent(this);
        connect(codec, &CodecRotorClient::statusChanged, this, &RotorController::relayStatus);
        connect(codec, &CodecRotorClient::errors, this, &RotorController::errors);
        connect(codec, &CodecRotorClient::infos, this, &RotorController::infos);
    }
}

RotorController::~RotorController()
{
    // dispose() returns at once after its first run, so an earlier explicit call makes this a
    // no-op.
    dispose();
}

void RotorController::relayStatus(RotorConnectionStatus status)
{
    // m_statusNotified starts at off, so a client whose first report is off emits nothing, and
    // reporting connected twice emits once.
    if (m_disposed || status == m_statusNotified)
        return;
    m_statusNotified = status;
    Q_EMIT statusChanged(status);
}

RotctldClient *RotorController::rotctldClient() const
{
    return m_rotctld.data();
}

CodecRotorClient *RotorController::codecClient() const
{
    return m_codec.data();
}

RotorConnectionStatus RotorController::status() const
{
    // Reads the client's live status, which can be a step ahead of statusNotified().
    if (m_rotctld)
        return m_rotctld->status();
    return m_codec ? m_codec->status() : RotorConnectionStatus::off;
}

QCoro::Task<bool> RotorController::start()
{
    // The client is copied into a local guard before the call and only its result is returned, so
    // no controller state is read after the await.
    if (QPointer<RotctldClient> client = m_rotctld)
        co_return co_await client->start();
    if (QPointer<CodecRotorClient> client = m_codec)
        co_return co_await client->start();
    co_return false;
}

QCoro::Task<RotorError> RotorController::setPosition(double az, double el)
{
    if (QPointer<RotctldClient> client = m_rotctld)
        co_return co_await client->setPosition(az, el);
    if (QPointer<CodecRotorClient> client = m_codec)
        co_return co_await client->setPosition(az, el);
    co_return RotorError::other();
}

QCoro::Task<RotorError> RotorController::stopRotor()
{
    if (QPointer<RotctldClient> client = m_rotctld)
        co_return co_await client->stopRotor();
    if (QPointer<CodecRotorClient> client = m_codec)
        co_return co_await client->stopRotor();
    co_return RotorError::other();
}

QCoro::Task<RotorError> RotorController::park(double az, double el)
{
    if (QPointer<RotctldClient> client = m_rotctld) {
        // Any answer except notAvailable, success included, is final. A client deleted while the
        // park was in flight also ends here, so the fallback never calls through a null guard.
        const RotorError parked = co_await client->park();
        if (parked.kind != RotorErrorKind::notAvailable || !client)
            co_return parked;
        // The daemon's backend cannot park: point at our park position instead.
        co_return co_await client->setPosition(az, el);
    }
    // Codec protocols have no park command: the park position is a plain set.
    if (QPointer<CodecRotorClient> client = m_codec)
        co_return co_await client->setPosition(az, el);
    co_return RotorError::other();
}

QCoro::Task<std::optional<RotorPosition>> RotorController::getPosition()
{
    if (QPointer<RotctldClient> client = m_rotctld)
        co_return co_await client->getPosition();
    if (QPointer<CodecRotorClient> client = m_codec)
        co_return co_await client->getPosition();
    co_return std::nullopt;
}

bool RotorController::canVerifyMovement() const
{
    // A rotctld client always counts as able to verify; a codec client can verify only when its
    // codec's caps say it reports position.
    if (m_rotctld)
        return true;
    return m_codec && m_codec->codec().caps().canReportPosition;
}

RotorLimits RotorController::limits() const
{
    // For rotctld, limits typed into the profile come before those read from the daemon. With
    // neither, m_codec is null for a rotctld controller, so the conservative default is returned.
    if (m_rotctld) {
        if (auto declared = m_profile.usableDeclaredLimits())
            return *declared;
        if (auto read = m_rotctld->discoveredLimits())
            return *read;
    }
    // A codec client supplies its own limits; the profile's declared limits are not consulted on
    // this path.
    if (m_codec)
        return m_codec->limits();
    return RotorLimits::conservativeDefault;
}

bool RotorController::limitsDiscovered() const
{
    // Declared limits win over what the daemon reports: the limits in force
    // were then typed by the operator, not read, and must not be shown as read.
    return m_rotctld && !m_profile.usableDeclaredLimits() && m_rotctld->limitsDiscovered();
}

void RotorController::stopClient()
{
    // Both clients are checked although the constructor keeps at most one.
    if (m_rotctld)
        m_rotctld->stop();
    if (m_codec)
        m_codec->stop();
}

void RotorController::dispose()
{
    // m_disposed is set first, and the signals are disconnected before each client's dispose(), so
    // nothing the client emits while shutting down is relayed.
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_rotctld) {
        disconnect(m_rotctld, nullptr, this, nullptr);
        m_rotctld->dispose();
    }
    if (m_codec) {
        disconnect(m_codec, nullptr, this, nullptr);
        m_codec->dispose();
    }
}

#include "moc_rotor_controller.cpp"
