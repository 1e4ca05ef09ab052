/*
 * Accepts loopback connections, cuts the first ones a test asked for, and treats the newest
 * remaining one as the client. The client's bytes are recorded and split at LF into lines, and
 * each line goes to onLine. onLine either answers through the responder or ends the connection
 * when a cutWhenAsked line arrives. Sockets that are no longer m_client are read, but their bytes
 * are dropped. Tests drive all of this by spinning the event loop, for example with waitUntil.
 */
#include "support/loopback_line_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/socket.h>

LoopbackLinePeer::LoopbackLinePeer()
{
    // Port 0 lets the system pick a free port, which port() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Counted cuts come first and restart m_sinceCut, so a later connection inside the
            // busy window is cut too: with busyMs 200, a reconnect 50 ms after a counted cut is
            // also cut.
            if (m_cuts > 0) {
                --m_cuts;
                m_sinceCut.start();
                cut(socket);
                continue;
            }
            if (m_sinceCut.isValid() && m_sinceCut.elapsed() < m_busyMs) {
                cut(socket);
                continue;
            }
            m_open.append(socket);
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { m_open.removeAll(socket); });
            if (m_client && !m_keepEarlier) {
                // Closed while whole: a socket reports its close again while it is
                // being destroyed, when it is no longer a QTcpSocket to look at.
                m_client->abort();
                m_client->deleteLater();
            }
            m_client = socket;
            m_partial.clear();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // Drained even for a socket that is no longer the client, so a replaced
                // connection's bytes go nowhere.
                const QByteArray bytes = socket->readAll();
                if (socket != m_client)
                    return;
                m_received += bytes;
                m_partial += bytes;
                qsizetype nl;
                // Rechecked on each turn because onLine may end the client, and the lines still in
                // m_partial must then not be answered.
                while (socket == m_client && (nl = m_partial.indexOf('\n')) >= 0) {
                    const QByteArray line = m_partial.left(nl);
                    m_partial.remove(0, nl + 1);
                    onLine(line);
                }
            });
        }
    });
}

LoopbackLinePeer::~LoopbackLinePeer()
{
    // A copy: each abort reports its close, which takes the socket off the list.
    const QList<QPointer<QTcpSocket>> open = m_open;
    for (const QPointer<QTcpSocket> &socket : open)
        if (socket)
            socket->abort();
    if (m_client)
        m_client->abort();
}

int LoopbackLinePeer::liveConnections() const
{
    int n = 0;
    for (const QPointer<QTcpSocket> &socket : m_open)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

QList<QByteArray> LoopbackLinePeer::receivedLines() const
{
    // For "a\nb", split gives "a" and "b", and "b" is dropped; for "a\n", it gives "a" and an
    // empty last part.
    QList<QByteArray> out = m_received.split('\n');
    out.removeLast(); // the part after the last LF is not a line yet
    return out;
}

void LoopbackLinePeer::send(const QByteArray &bytes)
{
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();
    }
}

void LoopbackLinePeer::closeClient()
{
    if (m_client) {
        m_client->flush();
        m_client->disconnectFromHost();
    }
}

void LoopbackLinePeer::abortClient()
{
    if (m_client)
        m_client->abort();
}

void LoopbackLinePeer::cut(QTcpSocket *socket)
{
    if (m_cutHow == Cut::closeOnArrival) {
        socket->disconnectFromHost();
        socket->deleteLater();
        return;
    }
    // The socket is the context object, so this connection goes away with it; the client's first
    // write brings the reset, and that write stays unread.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { reset(socket); });
}

void LoopbackLinePeer::endClient(bool reset)
{
    QTcpSocket *socket = m_client.data();
    if (!socket)
        return;
    // Cleared first so that the read loop stops passing on this socket's lines and send() no
    // longer writes to it.
    m_client.clear();
    if (reset) {
        LoopbackLinePeer::reset(socket);
        return;
    }
    socket->flush();
    socket->disconnectFromHost();
    socket->deleteLater();
}

void LoopbackLinePeer::reset(QTcpSocket *socket)
{
    // What the client wrote is left unread, and the close does not linger.
    const linger none{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
    socket->abort();
    socket->deleteLater();
}

void LoopbackLinePeer::onLine(const QByteArray &line)
{
    const bool cutHere = m_lineCuts > 0 && line.startsWith(m_cutLine);
    // With Moment::answered the responder answers first and the close comes below; with the other
    // moments the connection ends in place of an answer.
    if (cutHere && m_cutMoment != Moment::answered) {
        --m_lineCuts;
        endClient(m_cutMoment == Moment::resetAsked);
        return;
    }
    if (m_responder)
        if (const std::optional<QByteArray> answer = m_responder(line))
            send(*answer);
    if (cutHere) {
        --m_lineCuts;
        endClient(false);
    }
}

bool LoopbackLinePeer::waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    // pred is checked before each 10 ms slice of events, so a pred that already holds returns true
    // without spinning.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

#include "moc_loopback_line_peer.cpp"
