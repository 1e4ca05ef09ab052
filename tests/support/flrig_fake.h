#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// flrig's XML-RPC server on 127.0.0.1 with one radio behind it. It reads the
// HTTP requests on its own (header, length, method name, first parameter) and
// answers them from the radio's state; switches make it answer the awkward
// ways real servers and proxies do.
class FlrigFake : public QObject {
    Q_OBJECT
public:
    FlrigFake();
    ~FlrigFake() override;

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

    // The radio.
    QString xcvr = QStringLiteral("IC-9700");
    QStringList modes = {QStringLiteral("LSB"), QStringLiteral("USB"), QStringLiteral("AM"), QStringLiteral("CW"),
                         QStringLiteral("FM"), QStringLiteral("DIGU"), QStringLiteral("DIGL")};
    qint64 freqA = 145'000'000;
    qint64 freqB = 435'000'000;
    QString mode = QStringLiteral("USB");
    bool split = false;
    bool ptt = false;

    // How it answers.
    QByteArray lengthHeader = "Content-Length"; // written in this letter case
    bool omitLength = false;
    QByteArray garbageBeforeEach;
    int chunkSize = 0;                // > 0: each response goes out in pieces this long
    QSet<QString> faultingMethods;    // answered with a fault
    QString multicallFault;           // non-empty: the whole multicall is refused with this text

    struct Request {
        QByteArray raw;
        QString method;
        QString param; // the first parameter's inner text
    };
    QList<Request> requests;
    QStringList methods() const;

private:
    void onData();
    void handle(const Request &request);
    void respond(const QString &xml);
    QString getter(const QString &name) const;
    void pump();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    int m_connections = 0;
    QByteArray m_pending;
    bool m_pumping = false;
};
