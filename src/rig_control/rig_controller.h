#pragma once

#include "rig_control/model/rig_connection.h"
#include "rig_control/model/vfo.h"
#include "rig_control/protocol/rig_client.h"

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
    };

    // Builds the controller for the profile; fails when no client can be
    // chosen for its link (the codec links come later).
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

// The codec a profile's link speaks; an error text until the codec links exist,
// and always for rigctld, which is not a codec.
QString buildRigCodecError(const RigConnectionProfile &profile);

} // namespace rig_controller
