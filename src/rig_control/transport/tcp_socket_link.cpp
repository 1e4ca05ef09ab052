/*
 * Opens, wires up and tears down TCP sockets for the transports. open starts a connection and
 * waits on one Completer that one of three things fills: the connected signal, an error, or the
 * timer. It then either hands back the bare socket or destroys it. attach puts a socket under its
 * owner and routes its reads, close and errors to callbacks. destroySocket is the common exit for
 * a failed attempt and a finished link.
 */
#include "rig_control/transport/tcp_socket_link.h"

#include "platform/bounded_reader.h"
#include "platform/clock.h"
#include "platform/completer.h"

#include <QTcpSocket>

namespace tcp_socket_link {

QCoro::Task<Opened> open(QString host, int port, qint64 timeoutMs)
{
    // A QPointer becomes null once the socket is deleted, so the error and timer lambdas can test
    // it before using it.
    QPointer<QTcpSocket> socket = new QTcpSocket();
    bounded_reader::bound(socket);
    Completer<QString> opened; // empty text: connected
    QObject::connect(socket, &QTcpSocket::connected, socket, [opened]() mutable { opened.complete(QString()); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [opened, socket](QAbstractSocket::SocketError) mutable {
        opened.complete(socket ? socket->errorString() : QStringLiteral("Connection failed"));
    });
    // The socket is the timer's context object. Aborting after the timeout text is set stops the
    // pending connect.
    TimerHandle limit = Clock::instance().callLater(timeoutMs, socket, [opened, socket]() mutable {
        opened.complete(QStringLiteral("Socket operation timed out"));
        if (socket)
            socket->abort();
    });
    socket->connectToHost(host, static_cast<quint16>(port));
    const QString failure = co_await opened.future();
    // The limit is cancelled whichever way the attempt ended, so the timer cannot reach a finished
    // attempt.
    limit.cancel();
    if (!failure.isEmpty()) {
        destroySocket(socket.data());
        co_return Opened{nullptr, failure};
    }
    co_return Opened{socket, QString()};
}

void attach(QTcpSocket *socket, QObject *owner, std::function<void()> onReadable, std::function<void()> onPeerClosed,
            std::function<void()> onError)
{
    // Drops every signal connection made during open, so that attempt's lambdas no longer run on
    // this socket.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->setParent(owner);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(socket, &QTcpSocket::readyRead, owner, onReadable);
    QObject::connect(socket, &QTcpSocket::disconnected, owner, std::move(onPeerClosed), Qt::QueuedConnection);
    QObject::connect(socket, &QTcpSocket::errorOccurred, owner, [onError = std::move(onError)](QAbstractSocket::SocketError error) {
        // The peer's orderly close also arrives as disconnected, after its last bytes.
        if (error != QAbstractSocket::RemoteHostClosedError)
            onError();
    }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(owner, std::move(onReadable), Qt::QueuedConnection);
}

void destroySocket(QTcpSocket *socket)
{
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

} // namespace tcp_socket_link
