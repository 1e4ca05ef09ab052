#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QTcpSocket;

// The socket handling the line transport to the hamlib daemons and the byte
// transport to a rotator's serial bridge share: opening one connection within
// a time limit, wiring it to its owner, and letting it go.
namespace tcp_socket_link {

// A connection attempt: the connected socket (no parent, nothing wired to it),
// or none and the socket's reason.
struct Opened {
    QPointer<QTcpSocket> socket;
    QString failure;
};

// Connects to host:port with its unread bytes bounded (bounded_reader); past timeoutMs the attempt fails with "Socket
// operation timed out". A failed socket is already let go.
QCoro::Task<Opened> open(QString host, int port, qint64 timeoutMs);

// Makes the owner the socket's parent and sends it the socket's events: bytes
// to read (taken with bounded_reader::takeSlice), the peer's close (queued, after its last bytes) and any error other
// than the peer's orderly close (queued). A first read is queued for bytes that
// came with the connection, before anyone listened.
void attach(QTcpSocket *socket, QObject *owner, std::function<void()> onReadable, std::function<void()> onPeerClosed,
            std::function<void()> onError);

// Cuts the socket off from everything, aborts it and deletes it later; null is fine.
void destroySocket(QTcpSocket *socket);

} // namespace tcp_socket_link
