#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

// When the client under test wrote to its TCP connections, in the process
// clock's time. The sockets under the client are watched from their first
// byte: those it holds now and those it takes on later (a transport becomes
// the parent of the socket it opened before it writes). Each write is stamped
// when the socket hands it to the system, and runVirtual keeps the clock still
// until every watched socket has, so the stamp is the time of the write itself
// however late the peer gets round to reading it.
class ClientWrites : public QObject {
public:
    // One write as the socket handed it over: the offset just past it on its
    // connection, and when.
    struct Write {
        qint64 end;
        qint64 atMs;
    };

    explicit ClientWrites(QObject *client);
    ~ClientWrites() override;

    // The write that holds the byte at offset of the connection whose local
    // port is localPort; none when no watched socket has handed it over.
    std::optional<Write> writeHolding(quint16 localPort, qint64 offset) const;

    // Whether a socket of any client watched now still holds bytes it has not
    // handed to the system.
    static bool anyHeldBack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        quint16 localPort = 0;
        qint64 sent = 0;
        std::vector<Write> writes;
    };

    void watchTree(QObject *object);
    void watchSocket(QTcpSocket *socket);

    std::vector<std::unique_ptr<Connection>> m_connections;
};
