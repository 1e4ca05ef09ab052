/*
 * Carries rig bytes over a TCI server's WebSocket, each text message becoming one block on bytes.
 * connect() builds a fresh socket and waits on a Completer that the connected, error,
 * disconnected, timer and overtaking paths all try to complete; only a current, successful attempt
 * reaches attach(). attach() moves the socket under this object, replays greetings caught during
 * the opening, and wires message, close and error handlers tagged with the attempt's generation.
 * closeConnection raises both m_generation and m_dataEpoch so queued blocks from an old link are
 * dropped, and lost() reports one error per link.
 */
#include "rig_control/transport/tci_websocket_transport.h"

#include "platform/bounded_reader.h"
#include "platform/clock.h"
#include "platform/completer.h"

#include <QStringDecoder>
#include <QUrl>
#include <QWebSocket>

namespace tci_websocket_transport_detail {
// Every signal is disconnected first, so abort() reaches no handler; the object is then deleted
// from the event loop rather than at once.
void destroyWebSocket(QWebSocket *socket)
{
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}
} // namespace tci_websocket_transport_detail

using tci_websocket_transport_detail::destroyWebSocket;

TciWebSocketTransport::TciWebSocketTransport(QString host, int port, QObject *parent)
    : RigByteTransport(parent), m_host(std::move(host)), m_port(port)
{
}

TciWebSocketTransport::~TciWebSocketTransport()
{
    // Marking disposed first makes queued emissions and a resumed opening find the transport
    // disposed.
    m_disposed = true;
    closeConnection();
}

QString TciWebSocketTransport::unreachableText() const
{
    return QStringLiteral("Could not reach the TCI server at ") + m_host + QLatin1Char(':') + QString::number(m_port)
           + QLatin1Char('.');
}

QCoro::Task<RigByteTransportResult> TciWebSocketTransport::connect()
{
    if (m_disposed)
        co_return RigByteTransportResult::failed(QStringLiteral("TciWebSocketTransport used after dispose()"));
    closeConnection();
    const quint64 generation = ++m_generation;

    QPointer<TciWebSocketTransport> self(this);
    // Unparented while opening: each failure path below destroys it explicitly, and attach gives
    // it this object as parent.
    QPointer<QWebSocket> socket = new QWebSocket();
    // A flooding server is read a slice at a time, and a message past the bound
    // closes the link instead of growing without end.
    socket->setReadBufferSize(bounded_reader::kSliceBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    Completer<QString> opened; // empty text: open
    QObject::connect(socket, &QWebSocket::connected, socket, [opened]() mutable { opened.complete(QString()); });
    // A server greets at once; what it says before this attempt resumes is kept for attach.
    auto early = std::make_shared<QStringList>();
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [early](const QString &m) { *early << m; });
    // Qt 6.4 names this signal error; errorOccurred came later.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [opened, socket](QAbstractSocket::SocketError) mutable {
                         // The guard may already be null when the error arrives, hence the fixed
                         // text.
                         opened.complete(socket ? socket->errorString() : QStringLiteral("Connection failed"));
                     });
    QObject::connect(socket, &QWebSocket::disconnected, socket,
                     [opened]() mutable { opened.complete(QStringLiteral("Connection closed during the opening")); });
    TimerHandle limit = Clock::instance().callLater(kOpenTimeoutMs, socket, [opened]() mutable {
        opened.complete(QStringLiteral("WebSocket opening timed out"));
    });
    // closeConnection calls this, so a close, dispose or newer connect ends the wait at once with
    // kOvertaken instead of at the timeout.
    m_abortOpening = [opened]() mutable { opened.complete(RigByteTransport::kOvertaken); };
    socket->open(QUrl(QStringLiteral("ws://") + m_host + QLatin1Char(':') + QString::number(m_port)));
    const QString failure = co_await opened.future();
    limit.cancel();

    auto current = [&] { return self && !self->m_disposed && self->m_generation == generation; };
    if (!current() || failure == RigByteTransport::kOvertaken) {
        destroyWebSocket(socket.data());
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    }
    // Cleared only for a current attempt; an overtaken one returned above, since the hook may
    // already belong to a newer attempt.
    m_abortOpening = {};
    if (!failure.isEmpty() || !socket) {
        // A handshake that finishes after the limit meets a closed socket.
        destroyWebSocket(socket.data());
        postError(unreachableText());
        // Lets the queued error reach listeners before the caller sees this failure.
        co_await yieldToEventLoop();
        co_return RigByteTransportResult::failed(failure.isEmpty() ? QStringLiteral("Connection failed") : failure);
    }
    attach(socket.data(), generation, *early);
    co_return RigByteTransportResult::success();
}

void TciWebSocketTransport::attach(QWebSocket *socket, quint64 generation, const QStringList &early)
{
    // Drops the opening handlers, including the one gathering early messages, before the live ones
    // are connected.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->setParent(this);
    m_socket = socket;
    m_connected = true;
    const quint64 epoch = m_dataEpoch;
    auto deliver = [this, generation, epoch](const QString &message) {
        // Each message is checked on arrival and its block again when the queued emission runs;
        // empty messages yield no block.
        if (generation != m_generation || m_disposed || epoch != m_dataEpoch)
            return;
        const QByteArray block = message.toUtf8();
        if (block.isEmpty())
            return;
        QMetaObject::invokeMethod(this, [this, block, epoch] {
            if (epoch == m_dataEpoch && !m_disposed)
                Q_EMIT bytes(block);
        }, Qt::QueuedConnection);
    };
    // Early greetings go first, keeping their order ahead of live messages.
    for (const QString &message : early)
        deliver(message);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, deliver);
    // Queued, so that messages that came before the close are delivered first.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, generation] { lost(generation, kClosed); },
                     Qt::QueuedConnection);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, generation](QAbstractSocket::SocketError error) {
                         // A remote close also arrives as disconnected and is reported there as
                         // kClosed; skipping it here keeps the error text from taking its place.
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             return;
                         lost(generation, kError);
                     }, Qt::QueuedConnection);
    // A server that broke the link while the opening was still finishing (a
    // frame past the bound, right behind its answer) sends no further signal.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        QMetaObject::invokeMethod(this, [this, generation] { lost(generation, kClosed); }, Qt::QueuedConnection);
}

RigByteTransportResult TciWebSocketTransport::send(const QByteArray &data)
{
    if (!m_connected || !m_socket)
        return RigByteTransportResult::failed(RigByteTransport::kNotConnected);
    // Bytes that are not valid UTF-8 cannot form a text message, so the link is dropped as a write
    // failure while the call still returns success.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        lost(m_generation, kWriteFailed);
        return RigByteTransportResult::success();
    }
    // Empty text sends nothing, so a zero result is a failure only when there was text to send.
    if (m_socket->sendTextMessage(text) <= 0 && !text.isEmpty())
        lost(m_generation, kWriteFailed);
    return RigByteTransportResult::success();
}

void TciWebSocketTransport::closeConnection()
{
    ++m_generation;
    ++m_dataEpoch;
    m_connected = false;
    // Taken out before it is called, so it runs at most once.
    if (auto abort = std::exchange(m_abortOpening, {}))
        abort();
    releaseSocket();
}

void TciWebSocketTransport::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void TciWebSocketTransport::lost(quint64 generation, const QString &text)
{
    if (generation != m_generation || m_disposed)
        return;
    // A loss raises the generation but not m_dataEpoch, so blocks already queued still reach
    // listeners.
    ++m_generation;
    m_connected = false;
    releaseSocket();
    postError(text);
}

void TciWebSocketTransport::releaseSocket()
{
    destroyWebSocket(m_socket.data());
    m_socket.clear();
}

void TciWebSocketTransport::postError(const QString &message)
{
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

#include "moc_tci_websocket_transport.cpp"
