#pragma once

#include "rig_control/transport/rig_byte_transport.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class QWebSocket;

// A TCI server's WebSocket: each text message is one block of bytes; binary
// messages (audio, spectrum) are not ours and are ignored.
class TciWebSocketTransport : public RigByteTransport {
    Q_OBJECT
public:
    static constexpr qint64 kOpenTimeoutMs = 3000;
    // Commands are a few dozen bytes and the audio and spectrum blocks a few
    // kilobytes; a message or frame beyond this is a broken or hostile server.
    static constexpr quint64 kMaxMessageBytes = 256 * 1024;
    static inline const QString kClosed = QStringLiteral("TCI connection closed.");
    static inline const QString kError = QStringLiteral("TCI connection error.");
    static inline const QString kWriteFailed = QStringLiteral("TCI connection write failed.");

    TciWebSocketTransport(QString host, int port, QObject *parent = nullptr);
    ~TciWebSocketTransport() override;

    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString unreachableText() const;

    // The opening handshake, all of it, within 3 s of the process Clock.
    QCoro::Task<RigByteTransportResult> connect() override;
    bool isConnected() const override { return m_connected; }
    RigByteTransportResult send(const QByteArray &bytes) override;
    void closeConnection() override;
    void dispose() override;

private:
    void attach(QWebSocket *socket, quint64 generation, const QStringList &early);
    void lost(quint64 generation, const QString &text);
    void releaseSocket();
    void postError(const QString &message);

    const QString m_host;
    const int m_port;
    QPointer<QWebSocket> m_socket;
    std::function<void()> m_abortOpening;
    bool m_connected = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    quint64 m_dataEpoch = 0;
};
