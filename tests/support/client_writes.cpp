/*
 * Logs, for each TCP socket found under a client object, the running byte count and process-clock
 * time of every bytesWritten. Construction registers the watcher in a process-wide list and walks
 * the object tree, filtering events on every object so that sockets added later as children are
 * picked up too. writeHolding searches one connection's log, and anyHeldBack checks the sockets of
 * every live watcher.
 */
#include "support/client_writes.h"

#include "platform/clock.h"

#include <QChildEvent>
#include <QTcpSocket>

#include <algorithm>

namespace {

std::vector<ClientWrites *> &live()
{
    static std::vector<ClientWrites *> all;
    return all;
}

} // namespace

ClientWrites::ClientWrites(QObject *client)
{
    live().push_back(this);
    watchTree(client);
}

ClientWrites::~ClientWrites()
{
    // Erase-remove unregisters this watcher, so anyHeldBack never visits a destroyed one.
    live().erase(std::remove(live().begin(), live().end(), this), live().end());
}

std::optional<ClientWrites::Write> ClientWrites::writeHolding(quint16 localPort, qint64 offset) const
{
    // The newest connection on the port: a port can come round again.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        const Connection &c = **it;
        if (c.localPort != localPort)
            continue;
        // Finds the first write ending past offset. With ends 10 and 25, offset 10 gives the write
        // ending at 25 (byte 10 is its first byte), and offset 25 gives none.
        const auto write = std::upper_bound(c.writes.begin(), c.writes.end(), offset,
                                            [](qint64 at, const Write &w) { return at < w.end; });
        if (write == c.writes.end())
            return std::nullopt;
        return *write;
    }
    return std::nullopt;
}

bool ClientWrites::anyHeldBack()
{
    for (const ClientWrites *watch : live())
        for (const auto &c : watch->m_connections)
            if (c->socket && c->socket->bytesToWrite() > 0)
                return true;
    return false;
}

bool ClientWrites::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded)
        watchTree(static_cast<QChildEvent *>(event)->child());
    return QObject::eventFilter(watched, event);
}

void ClientWrites::watchTree(QObject *object)
{
    if (!object || object == this)
        return;
    // Filtering every object in the tree lets ChildAdded on any of them bring in sockets created
    // later.
    object->installEventFilter(this);
    if (auto *socket = qobject_cast<QTcpSocket *>(object))
        watchSocket(socket);
    for (QObject *child : object->children())
        watchTree(child);
}

void ClientWrites::watchSocket(QTcpSocket *socket)
{
    for (const auto &c : m_connections)
        if (c->socket == socket)
            return;
    // Each Connection sits behind a unique_ptr, so the raw pointer captured below stays valid when
    // m_connections grows.
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->localPort = socket->localPort();
    Connection *c = connection.get();
    m_connections.push_back(std::move(connection));
    connect(socket, &QTcpSocket::bytesWritten, this, [c](qint64 bytes) {
        // A socket seen before it connected has local port 0, so the port is taken at its first
        // write.
        if (!c->localPort && c->socket)
            c->localPort = c->socket->localPort();
        c->sent += bytes;
        c->writes.push_back({c->sent, Clock::instance().nowMs()});
    });
}
