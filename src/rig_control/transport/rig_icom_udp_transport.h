/*
 * Declares the radio's UDP transport and its timing. A connect resolves the host, binds a control
 * and a serial socket, runs probe and ready on each, logs in on control, then keeps the link up
 * with three timers. m_generation numbers each session; any callback or step whose captured
 * generation no longer matches stops, which is how closeConnection, lost and dispose cancel work
 * in flight. m_waits holds at most one pending reply matcher per channel.
 */
#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/icom_udp_transport.h"
#include "rig_control/transport/rig_byte_transport.h"

#include <QHostAddress>
#include <QPointer>

#include <functional>
#include <memory>

class QUdpSocket;

// Fixed by the radio; tests point them at a fake and run them in virtual time.
struct IcomUdpTiming {
    // The radio's ports. port() picks one per channel, and only datagrams from the matching port
    // are read.
    quint16 controlPort = icom_udp_transport::kControlPort;
    quint16 serialPort = icom_udp_transport::kSerialPort;
    // The limit for each handshake reply, in milliseconds.
    qint64 waitMs = 5000;
    qint64 pingMs = 3000;
    qint64 watchdogMs = 3000;
    // The watchdog, ticking every watchdogMs, reports a loss once nothing from the radio has been
    // read for longer than this.
    qint64 silenceMs = 5000;
    // How often a fresh login is sent on an open link; reloginWaitMs bounds its reply, and a
    // missing or refused reply ends the link.
    qint64 reloginMs = 60000;
    qint64 reloginWaitMs = 3000;
    // Random 16-bit values: the ids (two halves each) and token requests.
    std::function<quint16()> random16;
};

// CI-V over an Icom radio's own network server: a control channel for the
// login and keep-alives and a serial channel that carries CI-V frames. Only
// datagrams from the radio's address and the channel's radio port are read.
class RigIcomUdpTransport : public RigByteTransport {
    Q_OBJECT
public:
    static inline const QString kEstablished = QStringLiteral("Rig link established over Wi-Fi.");
    static inline const QString kRejected =
        QStringLiteral("Icom login was rejected (check the network username and password).");
    static inline const QString kTimedOut = QStringLiteral("Rig Wi-Fi link timed out.");
    static inline const QString kReauthenticated = QStringLiteral("Rig link re-authenticated.");
    static inline const QString kReauthFailed = QStringLiteral("Rig Wi-Fi re-authentication failed.");
    static inline const QString kWriteFailed = QStringLiteral("Rig connection write failed.");

    using Timing = IcomUdpTiming;

    RigIcomUdpTransport(QString host, QString password, QString userName, Timing timing = Timing(),
                        QObject *parent = nullptr);
    ~RigIcomUdpTransport() override;

    QString host() const { return m_host; }
    QString userName() const { return m_userName; }

    QCoro::Task<RigByteTransportResult> connect() override;
    bool isConnected() const override { return m_connected; }
    RigByteTransportResult send(const QByteArray &bytes) override;
    void closeConnection() override;
    void dispose() override;

private:
    enum Channel { control = 0, serial = 1 };
    // One pending reply matcher. The first datagram on its channel that accepts approves completes
    // done with it; every other ending completes it with nullopt.
    struct Wait {
        Completer<std::optional<QByteArray>> done;
        std::function<bool(const QByteArray &)> accepts;
    };

    QCoro::Task<std::optional<QByteArray>> await(Channel channel, std::function<bool(const QByteArray &)> accepts,
                                                 qint64 timeoutMs);
    QCoro::Task<RigByteTransportResult> failConnect(quint64 generation, RigByteTransportResult result);
    QCoro::Task<RigByteTransportResult> openChannel(Channel channel, quint64 generation);
    QCoro::Task<> relogin(quint64 generation);
    void onReadable(Channel channel, QUdpSocket *socket, quint64 generation);
    void handle(Channel channel, const QByteArray &datagram);
    void sendTo(Channel channel, const QByteArray &packet);
    void socketGone(Channel channel, quint64 generation);
    QString stepFailure(Channel channel) const;
    quint16 port(Channel channel) const { return channel == control ? m_timing.controlPort : m_timing.serialPort; }
    quint32 randomId();
    void teardown();
    void lost(quint64 generation, const QString &text);
    void post(bool error, const QString &message);
    QString genericFailure() const;

    const QString m_host;
    const QString m_password;
    const QString m_userName;
    Timing m_timing;

    QHostAddress m_radio;
    // Indexed by Channel. A QPointer, so a socket deleted elsewhere reads as null and the next
    // step fails as a gone socket.
    QPointer<QUdpSocket> m_sockets[2];
    quint32 m_localId[2] = {0, 0};
    quint32 m_radioId[2] = {0, 0};
    // Per-channel packet and ping counters, reset to zero on each connect; as quint16 they wrap
    // after 65535.
    quint16 m_sequence[2] = {0, 0};
    quint16 m_pingSequence[2] = {0, 0};
    icom_udp_transport::SequenceTracker m_received;
    QByteArray m_token;
    qint64 m_lastHeardMs = 0;
    std::shared_ptr<Wait> m_waits[2];
    ClockTimer m_pingTimer{this};
    ClockTimer m_watchdogTimer{this};
    ClockTimer m_reloginTimer{this};
    bool m_reloginRunning = false;
    bool m_connected = false;
    bool m_disposed = false;
    // Bumped by every connect, closeConnection and loss. Timers, socket lambdas and queued emits
    // capture it and do nothing once it has moved on.
    quint64 m_generation = 0;
};
