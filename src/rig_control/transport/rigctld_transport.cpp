/*
 * Keeps one newline-framed text connection to a daemon and turns what it receives into queued
 * lines and errors signals. connect() opens a socket through tcp_socket_link, and if the attempt
 * is still current, attach() wires readable, peer-closed and error callbacks that each carry the
 * generation they were made under. Every teardown path raises m_generation, so callbacks and
 * coroutine resumptions from an older socket see a mismatch and return. Lines go through m_lines,
 * bounded by kMaxLineBytes, and are emitted later from the event loop only while m_lineEpoch is
 * unchanged.
 */
#include "rig_control/transport/rigctld_transport.h"

#include "rig_control/transport/tcp_socket_link.h"

#include <QTcpSocket>

namespace {
const QString kUsedAfterDispose = QStringLiteral("RigctldTransport used after dispose()");
const QString kOvertaken = QStringLiteral("connect() overtaken by teardown");
const QString kNotConnected = QStringLiteral("sendLine() while not connected");
} // namespace

RigctldTransport::RigctldTransport(QString host, int port, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port)
{
}

RigctldTransport::~RigctldTransport()
{
    // Raising the generation before destroying the socket makes any callback still queued for it
    // return at its first check.
    ++m_generation;
    tcp_socket_link::destroySocket(m_socket.data());
}

QCoro::Task<RigctldTransportResult> RigctldTransport::connect()
{
    if (m_disposed)
        co_return RigctldTransportResult::failure(kUsedAfterDispose);
    // Dropping the old link raises both the generation and the line epoch, so no line queued from
    // it is emitted after this point.
    closeConnection();
    m_lostByPeer = false;
    const quint64 generation = ++m_generation;

    QPointer<RigctldTransport> self(this);
    const tcp_socket_link::Opened opened = co_await tcp_socket_link::open(m_host, m_port, kConnectTimeoutMs);
    const QString &failure = opened.failure;
    const QPointer<QTcpSocket> socket = opened.socket;

    // Example: a second connect() during the await raises m_generation from 5 to 6 while this
    // attempt holds 5, so this attempt is overtaken.
    const bool overtaken = !self || self->m_disposed || self->m_generation != generation;
    // A socket error wins over overtaking: the socket's text is returned either way, but the
    // message is posted only for a current attempt.
    if (!failure.isEmpty()) {
        if (!overtaken)
            post(QStringLiteral("Could not reach rig control at %1:%2.").arg(m_host, QString::number(m_port)));
        co_return RigctldTransportResult::failure(failure);
    }
    // The socket opened but belongs to a stale attempt, or was deleted during the await, so it is
    // destroyed rather than attached.
    if (overtaken || !socket) {
        tcp_socket_link::destroySocket(socket.data());
        co_return RigctldTransportResult::failure(kOvertaken);
    }
    attach(socket.data(), generation);
    co_return RigctldTransportResult::success();
}

void RigctldTransport::attach(QTcpSocket *socket, quint64 generation)
{
    m_socket = socket;
    m_lines.clear();
    m_connected = true;

    tcp_socket_link::attach(
        socket, this, [this, generation] { onReadable(generation); }, [this, generation] { onPeerClosed(generation); },
        [this, generation] { reportLoss(generation, QStringLiteral("Rig connection error.")); });
}

void RigctldTransport::onReadable(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    takeBytes(bounded_reader::takeSlice(m_socket, this, [this, generation] { onReadable(generation); }));
}

qsizetype RigctldTransport::bufferedBytes() const
{
    return (m_socket ? m_socket->bytesAvailable() : 0) + m_lines.heldBytes();
}

void RigctldTransport::onPeerClosed(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    // The socket holds at most one slice once the peer has finished.
    takeBytes(m_socket->readAll());
    // An unterminated last line still counts once the peer has finished.
    if (const QByteArray last = m_lines.takeUnfinished(); !last.isEmpty())
        postLine(last);
    // The lines posted above still arrive, because reportLoss raises the generation but not
    // m_lineEpoch.
    reportLoss(generation, QStringLiteral("Rig connection closed."));
}

void RigctldTransport::takeBytes(QByteArrayView bytes)
{
    m_lines.take(bytes, [this](QByteArray line) {
        postLine(std::move(line));
        return true;
    });
}

void RigctldTransport::postLine(QByteArray bytes)
{
    // Malformed UTF-8 becomes replacement characters; decoding never fails.
    const QString line = QString::fromUtf8(bytes);
    // The epoch at posting time travels with the line; a later connect or closeConnection raises
    // m_lineEpoch and the queued emission is dropped.
    const quint64 epoch = m_lineEpoch;
    QMetaObject::invokeMethod(this, [this, line, epoch] {
        if (epoch == m_lineEpoch && !m_disposed)
            Q_EMIT lines(line);
    }, Qt::QueuedConnection);
}

void RigctldTransport::addReplyLine(QStringList &body, qsizetype &held, const QString &line)
{
    // Example with the 65536 bound: held 65530 plus a 10-character line gives 65540, so held
    // becomes 65537; from then on even an empty line fails this test.
    if (held + line.size() > kMaxReplyChars) {
        held = kMaxReplyChars + 1; // the body ends here: no later line joins it
        return;
    }
    held += line.size();
    body << line;
}

RigctldTransportResult RigctldTransport::sendLine(const QString &text)
{
    if (!m_connected || !m_socket)
        return RigctldTransportResult::failure(kNotConnected);
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    // A short or failed write ends the link as a loss reported on errors, while the call itself
    // still returns success.
    if (m_socket->write(bytes) != bytes.size())
        reportLoss(m_generation, QStringLiteral("Rig connection write failed."));
    return RigctldTransportResult::success();
}

void RigctldTransport::closeConnection()
{
    ++m_generation;
    ++m_lineEpoch;
    m_connected = false;
    releaseSocket();
}

void RigctldTransport::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void RigctldTransport::reportLoss(quint64 generation, const QString &message)
{
    // Only the first report for a generation passes; it raises the generation, so a later close or
    // error from the same socket returns here.
    if (generation != m_generation || m_disposed)
        return;
    ++m_generation;
    m_connected = false;
    m_lostByPeer = true;
    releaseSocket();
    post(message);
}

void RigctldTransport::releaseSocket()
{
    m_lines.clear();
    tcp_socket_link::destroySocket(m_socket.data());
    m_socket.clear();
}

void RigctldTransport::post(const QString &message)
{
    // Emitted from the event loop after the current step, and dropped if dispose came in between.
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

#include "moc_rigctld_transport.cpp"
