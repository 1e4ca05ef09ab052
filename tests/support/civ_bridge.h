#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// One CI-V radio: it answers reads from its state and acknowledges writes with
// FB, or with FA (NG) for what it does not know. It reads frames on its own,
// independently of the codec under test.
struct CivRadio {
    explicit CivRadio(quint8 radioAddress) : address(radioAddress) {}

    // The whole answer frame to a frame heard on the bus; empty when the frame
    // is not for this radio.
    QByteArray answerTo(const QByteArray &frame);

    quint8 address;
    qint64 freqA = 145'000'000;
    qint64 freqB = 435'000'000;
    bool vfoB = false; // the selected VFO
    quint8 mode = 0x01;
    bool data = false;
    bool split = false;
    bool refuseWrites = false; // FA for every write
};

// A serial-over-TCP bridge on 127.0.0.1 with one CI-V radio on its bus. Like a
// real bus it echoes every frame it hears.
class CivBridge : public QObject, public CivRadio {
    Q_OBJECT
public:
    explicit CivBridge(quint8 address);
    ~CivBridge() override;

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

    // Behaviour.
    int replyDelayMs = 0;
    QByteArray noiseBeforeReplies; // written before every answer
    bool echo = true;

    // Frames heard (FE FE … FD), in order.
    QList<QByteArray> heard;

    // The bridge drops its client, as when another program connects to it.
    void closeClient();
    void stopListening() { m_server.close(); }

private:
    void onData();
    void answer(const QByteArray &frame);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    int m_connections = 0;
};
