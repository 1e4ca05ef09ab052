/*
 * Carries raw bytes over one TCP connection, with every user-facing text taken from the Texts it
 * is built with. connect() makes a socket through the factory, bounds its reads, waits on a
 * Completer settled by connect, error, timeout or overtaking, then runs the virtual handshake; if
 * the attempt is still current, attach() wires the live handlers and calls attached(). Each
 * handler carries its attempt's generation, and closeConnection, lost and a taken-over close raise
 * m_generation so stale callbacks return early. Received bytes are emitted from the event loop and
 * dropped once m_dataEpoch has moved.
 */
#include "rig_control/transport/tcp_byte_transport.h"

#include "platform/bounded_reader.h"
#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/tcp_socket_link.h"

#include <QTcpSocket>

TcpByteTransport::TcpByteTransport(Texts texts, QString host, int port, QObject *parent)
    : RigByteTransport(parent), m_texts(std::move(texts)), m_host(std::move(host)), m_port(port),
      m_socketFactory([] { return new QTcpSocket(); })
{
}

TcpByteTransport::~TcpByteTransport()
{
    m_disposed = true;
    closeConnection();
}

QString TcpByteTransport::unreachableText() const
{
    return m_texts.unreachablePrefix + m_host + QLatin1Char(':') + QString::number(m_port) + QLatin1Char('.');
}

QCoro::Task<RigByteTransportResult> TcpByteTransport::connect()
{
    if (m_disposed)
        co_return RigByteTransportResult::failed(m_texts.className + QStringLiteral(" used after dispose()"));
    closeConnection();
    const quint64 generation = ++m_generation;

    QPointer<TcpByteTransport> self(this);
    QPointer<QTcpSocket> socket = m_socketFactory();
    bounded_reader::bound(socket);
    Completer<QString> opened; // empty text: connected
    QObject::connect(socket, &QTcpSocket::connected, socket, [opened]() mutable { opened.complete(QString()); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [opened, socket](QAbstractSocket::SocketError) mutable {
        opened.complete(socket ? socket->errorString() : QStringLiteral("Connection failed"));
    });
    // The time limit runs on the process clock, so tests need not wait 3 s.
    TimerHandle limit = Clock::instance().callLater(kConnectTimeoutMs, socket, [opened]() mutable {
        opened.complete(QStringLiteral("Socket operation timed out"));
    });
    // closeConnection calls this, so a close, dispose or newer connect resumes the waiting attempt
    // at once with kOvertaken.
    m_abortOpening = [opened]() mutable { opened.complete(RigByteTransport::kOvertaken); };
    socket->connectToHost(m_host, static_cast<quint16>(m_port));
    const QString failure = co_await opened.future();
    limit.cancel();

    auto current = [&] { return self && !self->m_disposed && self->m_generation == generation; };
    if (!current() || failure == RigByteTransport::kOvertaken) {
        tcp_socket_link::destroySocket(socket.data());
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    }
    // Cleared only for a current attempt; an overtaken one may find the hook already set by a
    // newer connect.
    m_abortOpening = {};
    if (!failure.isEmpty() || !socket) {
        tcp_socket_link::destroySocket(socket.data());
        postError(unreachableText());
        // The client takes the posted text as the reason of this failure.
        co_await yieldToEventLoop();
        co_return RigByteTransportResult::failed(failure.isEmpty() ? QStringLiteral("Connection failed") : failure);
    }
    // The transport can be closed or destroyed while the handshake runs, so currency and the
    // socket are checked again afterwards.
    const RigByteTransportResult shaken = co_await handshake(socket.data(), generation);
    if (!current() || !socket) {
        tcp_socket_link::destroySocket(socket.data());
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    }
    if (!shaken.ok) {
        tcp_socket_link::destroySocket(socket.data());
        // A failed handshake posts its own failure message when it has one, otherwise the
        // unreachable text, and returns the handshake's result.
        postError(shaken.failure ? shaken.failure->message : unreachableText());
        co_await yieldToEventLoop();
        co_return shaken;
    }
    attach(socket.data(), generation);
    co_return RigByteTransportResult::success();
}

QCoro::Task<RigByteTransportResult> TcpByteTransport::handshake(QTcpSocket *, quint64)
{
    co_return RigByteTransportResult::success();
}

void TcpByteTransport::attach(QTcpSocket *socket, quint64 generation)
{
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->setParent(this);
    m_socket = socket;
    m_connected = true;
    // A refusal of the option changes nothing that matters.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, generation] { onReadable(generation); });
    // Queued, so reads already signalled run before onPeerClosed takes the rest.
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, generation] { onPeerClosed(generation); },
                     Qt::QueuedConnection);
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError error) {
        // The peer's orderly close also arrives as disconnected, after its last bytes.
        if (error == QAbstractSocket::RemoteHostClosedError)
            return;
        // Bytes still queued when the socket fails were never written.
        const bool unwritten = m_socket && m_socket->bytesToWrite() > 0;
        lost(generation, unwritten ? m_texts.writeFailed : m_texts.error);
    }, Qt::QueuedConnection);
    // Bytes that came with the connection, before anyone listened.
    QMetaObject::invokeMethod(this, [this, generation] { onReadable(generation); }, Qt::QueuedConnection);
    // Hook for subclasses, run after the listeners are wired and before connect() returns success.
    attached(generation);
}

void TcpByteTransport::attached(quint64) {}

void TcpByteTransport::postBytes(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    const quint64 epoch = m_dataEpoch;
    QMetaObject::invokeMethod(this, [this, data, epoch] {
        if (epoch == m_dataEpoch && !m_disposed)
            Q_EMIT bytes(data);
    }, Qt::QueuedConnection);
}

void TcpByteTransport::onReadable(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    postBytes(bounded_reader::takeSlice(m_socket, this, [this, generation] { onReadable(generation); }));
}

qsizetype TcpByteTransport::bufferedBytes() const
{
    return m_socket ? m_socket->bytesAvailable() : 0;
}

void TcpByteTransport::onPeerClosed(quint64 generation)
{
    if (generation != m_generation || m_disposed || !m_socket)
        return;
    // The socket holds at most one slice once the peer has finished.
    postBytes(m_socket->readAll());
    // Without a takenOver text, a peer close is an ordinary loss posted on errors.
    if (m_texts.takenOver.isEmpty()) {
        lost(generation, m_texts.closed);
        return;
    }
    // The same teardown as lost(), but the notice goes to infos; m_dataEpoch stays, so the bytes
    // just posted still arrive.
    ++m_generation;
    m_connected = false;
    releaseSocket();
    const QString text = m_texts.takenOver;
    QMetaObject::invokeMethod(this, [this, text] {
        if (!m_disposed)
            Q_EMIT infos(text);
    }, Qt::QueuedConnection);
}

RigByteTransportResult TcpByteTransport::send(const QByteArray &data)
{
    if (!m_connected || !m_socket)
        return RigByteTransportResult::failed(RigByteTransport::kNotConnected);
    // A short or failed write ends the link as a loss on errors, while the call still returns
    // success.
    if (m_socket->write(data) != data.size())
        lost(m_generation, m_texts.writeFailed);
    return RigByteTransportResult::success();
}

void TcpByteTransport::closeConnection()
{
    ++m_generation;
    ++m_dataEpoch;
    m_connected = false;
    if (auto abort = std::exchange(m_abortOpening, {}))
        abort();
    releaseSocket();
}

void TcpByteTransport::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void TcpByteTransport::lost(quint64 generation, const QString &text)
{
    if (generation != m_generation || m_disposed)
        return;
    ++m_generation;
    m_connected = false;
    releaseSocket();
    postError(text);
}

void TcpByteTransport::releaseSocket()
{
    tcp_socket_link::destroySocket(m_socket.data());
    m_socket.clear();
}

void TcpByteTransport::postError(const QString &message)
{
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

#include "moc_tcp_byte_transport.cpp"
