#pragma once

#include "rig_control/codec/rig_codec.h"
#include "rig_control/model/rig_connection.h"
#include "rig_control/model/vfo.h"
#include "rig_control/protocol/rig_client.h"
#include "rig_control/transport/rig_byte_transport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

// Owns the one client of one profile for a pass or a connection test, mirrors
// its status and adds the radio's VFO names to the split and tone calls.
class RigController : public QObject {
    Q_OBJECT
public:
    // A controller, or why none could be built for the profile.
    struct Built {
        std::unique_ptr<RigController> controller;
        QString error;
        // The failure was a link that cannot tell its CAT protocol without a
        // catalogue radio; the rig service words its own message for that.
        bool unknownProfile = false;
    };

    // Builds the controller for the profile; fails when no codec can be chosen
    // for it, or its codec or link is not available yet.
    static Built build(const RigConnectionProfile &profile);
    // Tests replace the client the factory makes; nullptr restores the real one.
    using ClientFactory = std::function<RigClient *(const RigConnectionProfile &)>;
    static void setClientFactoryForTests(ClientFactory factory);

    ~RigController() override;

    const RigConnectionProfile &profile() const { return m_profile; }
    RigClient *client() const { return m_client; }
    RigConnectionStatus status() const { return m_client ? m_client->status() : RigConnectionStatus::off; }
    VfoTokenMap vfoTokens() const { return VfoTokenMap::forProfileId(m_profile.profileId); }

    QCoro::Task<bool> start();
    QCoro::Task<std::optional<RigState>> readState();
    QCoro::Task<bool> setMode(QString mode);
    QCoro::Task<bool> setSplitMode(QString mode);
    QCoro::Task<bool> setSplit();
    QCoro::Task<bool> setCtcssTone(double toneHz);
    QCoro::Task<bool> setToneEncoder(bool on);
    QCoro::Task<> stop();
    // Disposes the client once; later calls do nothing.
    QCoro::Task<> dispose();

Q_SIGNALS:
    // The client's status, mirrored until dispose.
    void statusChanged(RigConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);

private:
    RigController(RigConnectionProfile profile, RigClient *client);

    const RigConnectionProfile m_profile;
    QPointer<RigClient> m_client;
    bool m_disposed = false;
};

namespace rig_controller {

// The codec the factory chose for a profile, before anything is built.
struct RigCodecChoice {
    QString codecClass; // "CivCodec", "KenwoodCodec", …
    RigCodecProtocol protocol = RigCodecProtocol::civ;
    // The codec's variant in its text form ("YaesuLegacyModel.ft857",
    // "RigCodecProtocol.elecraft"); empty for codecs without one.
    QString variant;
    // The effective profile, from which CivCodec takes its address and model.
    RigConnectionProfile profile;
};

// The byte transport the factory chose for a profile, before anything is built.
struct RigTransportChoice {
    QString transportClass; // "RigByteTcpTransport", "KnsTransport", …
    QString host;
    std::optional<int> port; // absent for links without a port
    QString username;        // Icom network and KNS logins
    QString password;        // Icom network and KNS logins; never shown or logged
    bool fullRights = true;  // KNS: administrator account
    QString variant;         // KNS: "ts890" or "ts990"
    int stopBits = 1;        // USB serial
    RigConnectionProfile profile; // effective
};

// A codec, or why none was built.
struct BuiltCodec {
    std::unique_ptr<RigCodec> codec;
    std::optional<RigCodecChoice> choice;
    QString error;
    bool unknownProfile = false;
};

// A byte transport (owned by the caller), or why none was built.
struct BuiltTransport {
    std::unique_ptr<RigByteTransport> transport;
    RigTransportChoice choice;
    QString error;
};

// The profile with its absent CI-V address, USB driver, USB port and baud
// filled from its catalogue radio; the operator's values win.
RigConnectionProfile effectiveProfile(const RigConnectionProfile &profile);

// Which codec a profile needs; absent with *error set when none can be chosen
// (rigctld, or a shared cable without a catalogue radio: *unknownProfile).
std::optional<RigCodecChoice> chooseRigCodec(const RigConnectionProfile &profile, QString *error,
                                             bool *unknownProfile = nullptr);
// Which byte transport a profile's link needs, with its address and login.
RigTransportChoice chooseRigByteTransport(const RigConnectionProfile &profile);

BuiltCodec buildRigCodec(const RigConnectionProfile &profile);
BuiltTransport buildRigByteTransport(const RigConnectionProfile &profile);

// The codec and transport classes this version can build; the others answer
// "not available yet".
bool isCodecAvailable(const QString &codecClass);
bool isTransportAvailable(const QString &transportClass);

// Tests build their own codec for a choice; an empty function restores the real ones.
using CodecBuilder = std::function<std::unique_ptr<RigCodec>(const RigCodecChoice &)>;
void setCodecBuilderForTests(CodecBuilder builder);

// The password a KNS login uses when the operator left theirs empty: the
// configured default, which start-up points at its setting (the radio's
// factory password unless changed). Empty until a provider is set.
QString defaultKnsPassword();
using KnsPasswordProvider = std::function<QString()>;
void setDefaultKnsPasswordProvider(KnsPasswordProvider provider);
// A fixed default (tests).
void setDefaultKnsPassword(const QString &password);

// Variants chosen from a profile id.
YaesuModel yaesuModelForProfileId(const QString &profileId);
YaesuLegacyModel yaesuLegacyModelForProfileId(const QString &profileId);
TenTecDialect tenTecDialectForProfileId(const QString &profileId);
AlincoDialect alincoDialectForProfileId(const QString &profileId);

} // namespace rig_controller
