#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>

// An SDR program's TCI server on 127.0.0.1 (plain ws://, a free port). It
// greets with its modulation list and state, answers "vfo:0,0;" with the dial,
// takes "vfo:" and "modulation:" sets, and records every text message.
class TciFake : public QObject {
    Q_OBJECT
public:
    TciFake();
    ~TciFake() override;

    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

    qint64 vfoHz = 14'074'000;
    QString modulation = QStringLiteral("usb");
    QStringList modulations = {QStringLiteral("am"), QStringLiteral("lsb"), QStringLiteral("usb"), QStringLiteral("cw"),
                               QStringLiteral("nfm"), QStringLiteral("digl"), QStringLiteral("digu")};
    QStringList received; // text messages, as they came
    int binaryReceived = 0;

    void sendText(const QString &text);
    void sendBinary(const QByteArray &bytes);
    void closeClient();
    void abortClient();

private:
    void onText(const QString &text);

    QWebSocketServer m_server;
    QPointer<QWebSocket> m_client;
};
