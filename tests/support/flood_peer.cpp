/*
 * Runs a test peer that accepts loopback connections on a worker thread, optionally answers a
 * greeting, and then writes a bounded stream of flood bytes. The constructor builds the server on
 * that thread and blocks on a semaphore until the port is known. The first accepted socket gets a
 * shared State, a pump lambda that bytesWritten keeps refilling, and a start lambda that the
 * greeting parser fires. The atomics m_taken, m_sent and m_finished carry results to the test
 * thread, and the destructor deletes the server on its own thread before joining it.
 */
#include "support/flood_peer.h"

#include <QCryptographicHash>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace flood_peer_detail {

constexpr qint64 kBlockBytes = 64 * 1024;
// The pump stops while this much is still queued in the socket, so memory stays bounded and the
// flood keeps pace with the client's reading; bytesWritten then resumes it.
constexpr qint64 kQueuedBytes = 256 * 1024;

// Per-connection state, shared through a shared_ptr by the pump, start and readyRead lambdas, so
// it lives as long as any of them.
struct State {
    bool flooding = false;
    bool answeredConnect = false;
    qint64 sent = 0;
    quint64 seed = 0x9E3779B97F4A7C15ull;
    QByteArray heard;
};

// The seed is advanced in place, so consecutive blocks continue one sequence instead of repeating
// the first block.
QByteArray block(FloodPeer::Flood flood, quint64 &seed)
{
    if (flood == FloodPeer::Flood::endlessLine)
        return QByteArray(kBlockBytes, 'A');
    QByteArray bytes(kBlockBytes, Qt::Uninitialized);
    for (char &c : bytes) {
        // xorshift64: the same garbage on every run.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // The top byte of each new state becomes the output byte.
        c = static_cast<char>(seed >> 56);
    }
    return bytes;
}

QByteArray webSocketAnswer(const QByteArray &request)
{
    // Stays empty when no Sec-WebSocket-Key line exists. The 18 skipped bytes are the length of
    // "sec-websocket-key:".
    QByteArray key;
    for (const QByteArray &line : request.split('\n'))
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(18).trimmed();
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
           + accept + "\r\n\r\n";
}

// A text frame, unmasked as a server sends it, that announces 2^40 bytes.
QByteArray endlessTextFrameHeader()
{
    // The first byte marks a final text frame, and 127 in the second says an 8-byte length
    // follows. The loop writes that length big-endian from shift 56 down to 0, so for 2^40 only
    // the byte at shift 40 is 1.
    QByteArray header("\x81\x7f", 2);
    const quint64 length = quint64(1) << 40;
    for (int shift = 56; shift >= 0; shift -= 8)
        header.append(static_cast<char>((length >> shift) & 0xFF));
    return header;
}

} // namespace flood_peer_detail

using namespace flood_peer_detail;

FloodPeer::FloodPeer(Flood flood, Greeting greeting, qint64 totalBytes)
{
    // The context is moved before the thread starts, so the invoked lambda runs on the worker and
    // the server and its sockets belong to that thread.
    m_context.moveToThread(&m_thread);
    m_thread.start();
    // The lambda captures by reference; that holds up only because the constructor waits on this
    // semaphore until listen has run and m_port is set.
    QSemaphore listening;
    QMetaObject::invokeMethod(&m_context, [&] {
        m_server = new QTcpServer();
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this, flood, greeting, totalBytes] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // exchange returns the previous value, so only the first connection is ever
                // flooded. Later ones stay open without data until they disconnect.
                if (m_taken.exchange(true))
                    continue; // a reconnect: silence
                auto state = std::make_shared<State>();
                auto pump = [this, socket, flood, totalBytes, state] {
                    // For example, with totalBytes 100000 the first write is 65536 bytes and the
                    // second is truncated to 34464. The next loop turn then finds sent equal to
                    // the total, closes the socket and sets finished.
                    while (state->flooding && socket->bytesToWrite() < kQueuedBytes) {
                        if (state->sent >= totalBytes) {
                            state->flooding = false;
                            socket->disconnectFromHost();
                            m_finished.store(true);
                            return;
                        }
                        QByteArray bytes = block(flood, state->seed);
                        bytes.truncate(std::min<qint64>(bytes.size(), totalBytes - state->sent));
                        socket->write(bytes);
                        state->sent += bytes.size();
                        m_sent.store(state->sent);
                    }
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
                // finished is also set when the client disconnects before the flood is complete.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { m_finished.store(true); });
                auto startFlood = [socket, flood, greeting, state, pump] {
                    state->flooding = true;
                    // For a WebSocket endless line the frame header goes out once, before any
                    // data, so every later byte is payload of the same frame.
                    if (greeting == Greeting::webSocket && flood == Flood::endlessLine)
                        socket->write(endlessTextFrameHeader());
                    pump();
                };
                if (greeting == Greeting::none) {
                    startFlood();
                    continue;
                }
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, greeting, state, startFlood] {
                    // Once flooding, incoming bytes are read and thrown away rather than
                    // accumulated in heard.
                    if (state->flooding) {
                        socket->readAll();
                        return;
                    }
                    state->heard += socket->readAll();
                    if (greeting == Greeting::webSocket) {
                        // The reply waits until the full request head has arrived, gathered across
                        // readyRead calls.
                        if (!state->heard.contains("\r\n\r\n"))
                            return;
                        socket->write(webSocketAnswer(state->heard));
                        startFlood();
                        return;
                    }
                    // The connect reply is sent once. The login reply and the flood follow only
                    // after it, and only once a ';' follows a "##ID".
                    if (!state->answeredConnect && state->heard.contains("##CN;")) {
                        state->answeredConnect = true;
                        socket->write("##CN1;");
                    }
                    const qsizetype login = state->heard.indexOf("##ID");
                    if (state->answeredConnect && login >= 0 && state->heard.indexOf(';', login) > login) {
                        socket->write("##ID1;");
                        startFlood();
                    }
                });
            }
        });
        // Released after the handler is connected, so the constructor returns with a listening
        // server and a readable port.
        listening.release();
    });
    listening.acquire();
}

FloodPeer::~FloodPeer()
{
    // The server is deleted on the worker thread that owns it. quit ends that thread's loop, and
    // wait joins it.
    QMetaObject::invokeMethod(&m_context, [this] {
        delete m_server; // its sockets are its children
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}
