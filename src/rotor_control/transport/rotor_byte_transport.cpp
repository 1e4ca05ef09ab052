/*
 * Carries raw bytes to and from one TCP peer through tcp_socket_link, and hands bytes and error
 * text to listeners only from the event loop, through queued invocations. Each connection has a
 * generation number. connect, closeConnection, dispose, a reported loss and the destructor raise
 * it, and every socket callback and pending connect compares its captured generation with the
 * current one, so work from an older socket is dropped. A separate byte epoch is raised by
 * deliberate closes but not by a loss, and decides whether queued bytes are still delivered.
 */
#include "rotor_control/transport/rotor_byte_transport.h"

#include "platform/bounded_reader.h"
#include "rig_control/transport/tcp_socket_link.h"

#include <QTcpSocket>

// Named, not anonymous: unity builds join this file with its neighbours.
namespace rotor_byte_transport_detail {
const QString kUsedAfterDispose = QStringLiteral("RotorByteTransport used after dispose()");
const QString kOvertaken = QStringLiteral("connect() overtaken by teardown");
const QString kNotConnected = QStringLiteral("send() while not connected");
} // namespace rotor_byte_transport_detail

RotorByteTransport::RotorByteTransport(QString host, int port, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port)
{
}

// The generation is raised first so any socket callback still pending becomes a no-op before the
// socket is destroyed.
RotorByteTransport::~RotorByteTransport()
{
    ++m_generation;
    tcp_socket_link::destroySocket(m_socket.data());
}

QCoro::Task<RotorTransportResult> RotorByteTransport::connect()
{
    if (m_disposed)
        co_return RotorTransportResult::failure(rotor_byte_transport_detail::kUsedAfterDispose);
    // The old link is dropped before the new generation is counted, so its callbacks and queued
    // bytes are already stale when the open begins.
    closeConnection();
    const quint64 generation = ++m_generation;

    // The open suspends; the guard tells whether this object was deleted meanwhile, and the
    // generation whether a close, dispose or newer connect came first.
    QPointer<RotorByteTransport> self(this);
    const tcp_socket_link::Opened opened = co_await tcp_socket_link::open(m_host, m_port, kConnectTimeoutMs);
    const QString &failure = opened.failure;
    const QPointer<QTcpSocket> socket = opened.socket;

    const bool overtaken = !self || self->m_disposed || self->m_generation != generation;
    // A failed open is posted to listeners only when it was not overtaken, but the caller always
    // gets the failure text.
    if (!failure.isEmpty()) {
        if (!overtaken)
            post(QStringLiteral("Could not reach rotator control at %1:%2.").arg(m_host, QString::number(m_port)));
        co_return RotorTransportResult::failure(failure);
    }
    // A socket that opened after the connect was overtaken is destroyed here instead of attached,
    // so it cannot feed a newer connection.
    if (overtaken || !socket) {
        tcp_socket_link::destroySocket(socket.data());
        co_return RotorTransportResult::failure(rotor_byte_transport_detail::kOvertaken);
    }
    attach(socket.data(), generation);
    co_return RotorTransportResult::success();
}

void RotorByteTransport::attach(QTcpSocket *socket, quint64 generation)
{
    m_socket = socket;
    m_connected = true;

    // Each callback carries the generation it was attached under, so a later connect or loss
    // silences it.
    tcp_socket_link::attach(
        socket, this, [this, generation] { onReadable(generation); }, [this, generation] { onPeerClosed(generation); },
        [this, generation] { reportLoss(generation, QStringLiteral("Rotator connection error.")); });
}

void RotorByteTransport::onReadable(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    // takeSlice is handed this same handler, with the same generation, as its callback.
    const QByteArray chunk =
        bounded_reader::takeSlice(m_socket, this, [this, generation] { onReadable(generation); });
    if (!chunk.isEmpty())
        postBytes(chunk);
}

qsizetype RotorByteTransport::bufferedBytes() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

void RotorByteTransport::onPeerClosed(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    // The socket holds at most one slice once the peer has finished.
    if (const QByteArray rest = m_socket->readAll(); !rest.isEmpty())
        postBytes(rest);
    reportLoss(generation, QStringLiteral("Rotator connection closed."));
}

void RotorByteTransport::postBytes(const QByteArray &chunk)
{
    // The epoch is captured now and checked at delivery, so a closeConnection or connect in
    // between drops the chunk.
    const quint64 epoch = m_bytesEpoch;
    QMetaObject::invokeMethod(this, [this, chunk, epoch] {
        if (epoch == m_bytesEpoch && !m_disposed)
            Q_EMIT bytes(chunk);
    }, Qt::QueuedConnection);
}

RotorTransportResult RotorByteTransport::send(const QByteArray &bytes)
{
    if (!m_connected || !m_socket)
        return RotorTransportResult::failure(rotor_byte_transport_detail::kNotConnected);
    // A short write closes the link through the loss path and posts an error; the caller learns of
    // it only through errors.
    if (m_socket->write(bytes) != bytes.size())
        reportLoss(m_generation, QStringLiteral("Rotator connection write failed."));
    return RotorTransportResult::success();
}

void RotorByteTransport::closeConnection()
{
    // Raising both counters retires pending socket callbacks and queued bytes alike, and no
    // message is posted.
    ++m_generation;
    ++m_bytesEpoch;
    m_connected = false;
    releaseSocket();
}

void RotorByteTransport::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void RotorByteTransport::reportLoss(quint64 generation, const QString &message)
{
    // Only the first loss of a generation gets through: it raises the generation, so a second
    // callback from the same socket returns here.
    if (generation != m_generation || m_disposed)
        return;
    ++m_generation;
    m_connected = false;
    releaseSocket();
    post(message);
}

void RotorByteTransport::releaseSocket()
{
    // destroySocket gets the raw pointer, which is null when the socket is already gone; the guard
    // is then cleared.
    tcp_socket_link::destroySocket(m_socket.data());
    m_socket.clear();
}

void RotorByteTransport::post(const QString &message)
{
    // Queued so listeners run after the current step; a dispose before delivery suppresses the
    // message.
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

#include "moc_rotor_byte_transport.cpp"
