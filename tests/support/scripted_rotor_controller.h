#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ClientWrites;
class FakeClock;

// A rotator controller behind a serial bridge, on 127.0.0.1: it records what
// it receives and answers through a script. Once told which client talks to
// it, it records each of the client's writes with the time the client wrote
// it; until then, each chunk with the time it read it, which the machine's
// load can put a step of virtual time after the write.
class ScriptedRotorController : public QObject {
    Q_OBJECT
public:
    // What the script did with the front of the unanswered input: how many bytes
    // it used (0: wait for more) and what to send back (empty: stay silent).
    struct Step {
        qsizetype used = 0;
        QByteArray reply;
    };
    using Script = std::function<Step(const QByteArray &input)>;
    // One write of the client (or, with no client watched, one chunk read).
    struct Arrival {
        qint64 atMs;
        QByteArray bytes;
    };

    ScriptedRotorController();
    ~ScriptedRotorController() override;

    quint16 port() const { return m_server.serverPort(); }
    void setScript(Script script) { m_script = std::move(script); }
    // Watches the client's sockets (ClientWrites) from now on: tell it before
    // the client connects.
    void watchClient(QObject *client);
    // While the script runs: when the client wrote the byte at index of the
    // input the script was given.
    qint64 writtenAtMs(qsizetype index) const;
    // Held, what comes in stays unread, as on a machine too busy to get round
    // to it; let go, all of it is read at once.
    void holdReading(bool hold);

    QByteArray received() const;
    const std::vector<Arrival> &arrivals() const { return m_arrivals; }
    int connections() const { return m_connections; }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes);
    void closeClient();

    // Requests end with endMark; each known one gets its canned answer, others silence.
    static Script table(std::map<QByteArray, QByteArray> answers, char endMark);
    // Fixed-length requests (SPID): each known one gets its canned answer.
    static Script fixedTable(std::map<QByteArray, QByteArray> answers, qsizetype length);

private:
    void readFrom(QTcpSocket *socket);
    void record(const QByteArray &chunk, qint64 start);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_input;
    // Bytes read on the current connection, and where the client's write the
    // last arrival holds ends (-1: none, or not known).
    bool m_holding = false;
    qint64 m_read = 0;
    qint64 m_lastWriteEnd = -1;
    std::unique_ptr<ClientWrites> m_writes;
    std::vector<Arrival> m_arrivals;
    Script m_script;
    int m_connections = 0;
};

// Runs real sockets and virtual timers together: spins the event loop a little,
// then moves the clock by stepMs, until done() or maxSteps steps. The clock
// waits while a watched client's socket still holds bytes it has not handed
// to the system (ClientWrites), so its writes are stamped with their own time.
bool runVirtual(FakeClock &clock, const std::function<bool()> &done, qint64 stepMs = 10, int maxSteps = 2000);
