#pragma once

#include "rig_control/transport/rig_byte_transport.h"

#include <QPointer>

#include <functional>

class QTcpSocket;

// CAT bytes over one bare TCP connection: no framing, login or keep-alive of
// its own. Every TCP link of the rig stack is one of these with its own texts;
// a link with a login runs it in handshake().
class TcpByteTransport : public RigByteTransport {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 3000;

    // The texts a link shows; the unreachable text is the prefix followed by
    // "host:port.".
    struct Texts {
        QString className;
        QString unreachablePrefix;
        QString closed = QStringLiteral("Rig connection closed.");
        QString error = QStringLiteral("Rig connection error.");
        QString writeFailed = QStringLiteral("Rig connection write failed.");
        // When set, the peer closing the link is not a loss but a notice on
        // infos: a bridge that serves one client drops the older one when
        // another program connects, and retrying would fight it.
        QString takenOver;
    };
    // Makes the socket of each attempt; tests give one that never completes.
    using SocketFactory = std::function<QTcpSocket *()>;

    TcpByteTransport(Texts texts, QString host, int port, QObject *parent = nullptr);
    ~TcpByteTransport() override;

    QString className() const { return m_texts.className; }
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString unreachableText() const;
    void setSocketFactory(SocketFactory factory) { m_socketFactory = std::move(factory); }

    // Opens within 3 s of the process Clock. Fails with the socket's own error
    // after posting the unreachable text, so the client keeps retrying.
    QCoro::Task<RigByteTransportResult> connect() override;
    bool isConnected() const override { return m_connected; }
    RigByteTransportResult send(const QByteArray &bytes) override;
    void closeConnection() override;
    void dispose() override;
    // What the link holds unread: at most one slice.
    qsizetype bufferedBytes() const;

protected:
    // A link with a login or registration runs it here, on the open socket,
    // before the link counts as connected. Nothing by default.
    virtual QCoro::Task<RigByteTransportResult> handshake(QTcpSocket *socket, quint64 generation);
    // Runs once the link counts as connected, with its listeners attached.
    virtual void attached(quint64 generation);
    // Posts received bytes as if they came from the open link.
    void postBytes(const QByteArray &data);
    quint64 generation() const { return m_generation; }
    bool isDisposed() const { return m_disposed; }
    // Reports the loss of the link opened under generation, at most once.
    void lost(quint64 generation, const QString &text);

private:
    void attach(QTcpSocket *socket, quint64 generation);
    void onReadable(quint64 generation);
    void onPeerClosed(quint64 generation);
    void releaseSocket();
    void postError(const QString &message);

    const Texts m_texts;
    const QString m_host;
    const int m_port;
    SocketFactory m_socketFactory;
    QPointer<QTcpSocket> m_socket;
    std::function<void()> m_abortOpening;
    bool m_connected = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    // Raised by connect, closeConnection and dispose but not by a loss, so the
    // last bytes of a peer that closed still reach the listeners.
    quint64 m_dataEpoch = 0;
};
