#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A FlexRadio on 127.0.0.1 speaking the SmartSDR TCP API: it greets with its
// version and client handle, answers every command "R<seq>|<code>|", streams
// the status of every slice after "sub slice all", and mirrors each accepted
// tune or mode change into a later status line, as the radio does.
class SmartSdrFake : public QObject {
    Q_OBJECT
public:
    SmartSdrFake();
    ~SmartSdrFake() override;

    quint16 port() const { return m_server.serverPort(); }

    // Slice number → key → value; keys as the radio writes them.
    QMap<int, QMap<QString, QString>> slices;
    QMap<QString, QString> refusals; // command prefix → hexadecimal error code
    QList<QByteArray> commands;      // lines received, "C<seq>|" removed
    QStringList transmitCommands() const;

    // Pushes a status line to the client, as the radio does on its own.
    void sendStatus(const QString &status);
    void removeSlice(int number);
    void setTransmitting(bool on);

private:
    void onData();
    void handle(const QByteArray &seq, const QByteArray &command);
    void sliceStatus(int number);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
};
