#pragma once

#include "rig_control/transport/rigctld_transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

// What a transport step came to: ok, or why it did not happen (the same value
// the rig's line transport answers).
using RotorTransportResult = RigctldTransportResult;

// Plain bytes over one TCP connection to a serial bridge in front of a rotator
// controller. It knows no protocol and never reconnects by itself: its client
// does, on the same object.
//
// bytes and errors are delivered from the event loop after the step that posted
// them. A connection reports at most one loss.
class RotorByteTransport : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 3000;

    RotorByteTransport(QString host, int port, QObject *parent = nullptr);
    ~RotorByteTransport() override;

    QString host() const { return m_host; }
    int port() const { return m_port; }

    // Drops any open connection quietly, then opens a new one within 3 s.
    // Fails with the socket's error (after posting "Could not reach rotator
    // control at host:port." on errors), with "connect() overtaken by teardown"
    // when a close, a newer connect or dispose came first, or with
    // "RotorByteTransport used after dispose()".
    QCoro::Task<RotorTransportResult> connect();
    // Writes the bytes as they are. Fails with "send() while not connected" and
    // writes nothing when there is no connection; a write the socket refuses is
    // reported as a loss and still answers ok.
    RotorTransportResult send(const QByteArray &bytes);
    bool isConnected() const { return m_connected; }
    // Drops the connection without a message; safe at any time.
    void closeConnection();
    // Ends the transport for good; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // What the link holds unread: at most one slice.
    qsizetype bufferedBytes() const;

Q_SIGNALS:
    // The bytes as they came, at most one slice per chunk.
    void bytes(const QByteArray &chunk);
    // Loss and reachability messages.
    void errors(const QString &message);

private:
    void attach(QTcpSocket *socket, quint64 generation);
    void onReadable(quint64 generation);
    void onPeerClosed(quint64 generation);
    void reportLoss(quint64 generation, const QString &message);
    void releaseSocket();
    void post(const QString &message);
    void postBytes(const QByteArray &chunk);

    const QString m_host;
    const int m_port;
    QPointer<QTcpSocket> m_socket;
    bool m_connected = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    // Raised by connect, closeConnection and dispose but not by a loss, so the
    // last bytes of a peer that closed still reach the listeners.
    quint64 m_bytesEpoch = 0;
};
