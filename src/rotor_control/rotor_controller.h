#pragma once

#include "rig_control/transport/reconnect_ladder.h"
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class RotctldClient;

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
    // protocols spoken through a codec have no client here yet, so every call
    // answers the generic failure.
    static RotorController *create(const RotorConnectionProfile &profile, ReconnectLadder ladder = ReconnectLadder());

    // Takes ownership of client (may be null).
    RotorController(RotorConnectionProfile profile, RotctldClient *client, QObject *parent = nullptr);
    ~RotorController() override;

    const RotorConnectionProfile &profile() const { return m_profile; }
    // The client's status now; statusNotified() follows it one step later.
    virtual RotorConnectionStatus status() const;
    RotorConnectionStatus statusNotified() const { return m_statusNotified; }

    virtual QCoro::Task<bool> start();
    virtual QCoro::Task<RotorError> setPosition(double az, double el);
    virtual QCoro::Task<RotorError> stopRotor();
    // rotctld's own park; when its backend cannot park, a move to az/el instead.
    virtual QCoro::Task<RotorError> park(double az, double el);
    virtual QCoro::Task<std::optional<RotorPosition>> getPosition();
    virtual bool canVerifyMovement() const;
    // Declared, else read from the daemon, else the conservative default.
    virtual RotorLimits limits() const;
    virtual bool limitsDiscovered() const;
    // Stops the client's link and any reconnect loop, keeping the controller.
    virtual void stopClient();
    virtual void dispose();

    RotctldClient *rotctldClient() const;

Q_SIGNALS:
    void statusChanged(RotorConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);

protected:
    void relayStatus(RotorConnectionStatus status);

private:
    const RotorConnectionProfile m_profile;
    QPointer<RotctldClient> m_rotctld;
    RotorConnectionStatus m_statusNotified = RotorConnectionStatus::off;
    bool m_disposed = false;
};
