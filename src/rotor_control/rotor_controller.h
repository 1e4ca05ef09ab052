#pragma once

#include "rig_control/transport/reconnect_ladder.h"
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class CodecRotorClient;
class RotctldClient;
class RotorCodec;

namespace rotor_controller {
// The codec and variant for a profile's protocol; null for rotctld, which is
// spoken by RotctldClient and never asked for a codec.
std::unique_ptr<RotorCodec> buildRotorCodec(const RotorConnectionProfile &profile);
} // namespace rotor_controller

// The one object through which the rotor service talks to a rotator: it picks
// the protocol client for the profile and forwards to it, and settles which
// limits are in force, whether movement can be verified and how a park is sent.
// One controller serves one pass or one connection test.
//
// The operations are virtual so the service can be driven by a scripted
// controller in tests.
class RotorController : public QObject {
    Q_OBJECT
public:
    // A rotctld profile gets a rotctld client over the rigctld line transport;
    // every other protocol a codec client over a TCP byte transport.
    static RotorController *create(const RotorConnectionProfile &profile, ReconnectLadder ladder = ReconnectLadder());

    // Takes ownership of client (may be null).
    RotorController(RotorConnectionProfile profile, RotctldClient *client, QObject *parent = nullptr);
    // A controller over a codec client; takes ownership of client (may be null).
    static RotorController *forCodecClient(RotorConnectionProfile profile, CodecRotorClient *client);
    ~RotorController() override;

    const RotorConnectionProfile &profile() const { return m_profile; }
    // The client's status now; statusNotified() follows it one step later.
    virtual RotorConnectionStatus status() const;
    RotorConnectionStatus statusNotified() const { return m_statusNotified; }

    virtual QCoro::Task<bool> start();
    virtual QCoro::Task<RotorError> setPosition(double az, double el);
    virtual QCoro::Task<RotorError> stopRotor();
    // rotctld's own park; when its backend cannot park, a move to az/el instead.
    // Codec protocols have no park command: a move to az/el.
    virtual QCoro::Task<RotorError> park(double az, double el);
    virtual QCoro::Task<std::optional<RotorPosition>> getPosition();
    virtual bool canVerifyMovement() const;
    // Declared, else read from the daemon or the codec's own travel box, else
    // the conservative default.
    virtual RotorLimits limits() const;
    virtual bool limitsDiscovered() const;
    // Stops the client's link and any reconnect loop, keeping the controller.
    virtual void stopClient();
    virtual void dispose();

    RotctldClient *rotctldClient() const;
    CodecRotorClient *codecClient() const;

Q_SIGNALS:
    void statusChanged(RotorConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);

protected:
    RotorController(RotorConnectionProfile profile, RotctldClient *rotctld, CodecRotorClient *codec, QObject *parent);
    void relayStatus(RotorConnectionStatus status);

private:
    const RotorConnectionProfile m_profile;
    QPointer<RotctldClient> m_rotctld;
    QPointer<CodecRotorClient> m_codec;
    RotorConnectionStatus m_statusNotified = RotorConnectionStatus::off;
    bool m_disposed = false;
};
