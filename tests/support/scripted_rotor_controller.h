#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <vector>

class FakeClock;

// A rotator controller behind a serial bridge, on 127.0.0.1: it records every
// chunk it receives with the process clock's time and answers through a script.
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
    struct Arrival {
        qint64 atMs;
        QByteArray bytes;
    };

    ScriptedRotorController();
    ~ScriptedRotorController() override;

    quint16 port() const { return m_server.serverPort(); }
    void setScript(Script script) { m_script = std::move(script); }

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
    void onReadable();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_input;
    std::vector<Arrival> m_arrivals;
    Script m_script;
    int m_connections = 0;
};

// Runs real sockets and virtual timers together: spins the event loop a little,
// then moves the clock by stepMs, until done() or maxSteps steps.
bool runVirtual(FakeClock &clock, const std::function<bool()> &done, qint64 stepMs = 10, int maxSteps = 2000);
