#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class QTcpServer;

// A hostile peer on a free loopback port, on a thread of its own so that its
// writing never takes the client's event loop: it greets the first connection
// as its link expects, sends a number of flood bytes as fast as the client
// takes them and closes. Later connections are held open in silence.
class FloodPeer {
public:
    // An endless line: one printable byte without any end mark of any
    // protocol. Garbage: pseudo-random bytes of every value.
    enum class Flood { endlessLine, garbage };
    // What the peer answers before the flood: nothing; the Kenwood network
    // server's connect and login answers; a WebSocket opening, after which the
    // endless line is one text frame that never ends.
    enum class Greeting { none, kns, webSocket };

    FloodPeer(Flood flood, Greeting greeting, qint64 totalBytes);
    ~FloodPeer();

    quint16 port() const { return m_port; }
    qint64 sentBytes() const { return m_sent.load(); }
    // The whole flood was written and the first connection closed.
    bool finished() const { return m_finished.load(); }

private:
    QThread m_thread;
    QObject m_context; // lives on the thread
    std::atomic<bool> m_taken{false};
    quint16 m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_finished{false};
    QTcpServer *m_server = nullptr;
};
