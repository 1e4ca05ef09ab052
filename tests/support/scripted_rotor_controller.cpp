/*
 * A scripted rotor controller on a loopback TCP port that serves one client at a time. Each
 * received byte is stamped with the time the client wrote it when a ClientWrites watcher is
 * attached, and with the clock's now otherwise. Buffered input goes to a script that says how much
 * to consume and what to reply.
 */
#include "support/scripted_rotor_controller.h"

#include "platform/clock.h"
#include "support/client_writes.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

ScriptedRotorController::ScriptedRotorController()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // A new connection replaces the old one: the old socket is aborted and the buffer, read
        // count and write boundary are reset, so offsets count from the new client's first byte.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            if (m_client)
                m_client->abort();
            m_client = socket;
            m_input.clear();
            m_read = 0;
            m_lastWriteEnd = -1;
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
    });
}

ScriptedRotorController::~ScriptedRotorController()
{
    if (m_client)
        m_client->abort();
    m_server.close();
}

void ScriptedRotorController::watchClient(QObject *client)
{
    m_writes = std::make_unique<ClientWrites>(client);
}

qint64 ScriptedRotorController::writtenAtMs(qsizetype index) const
{
    // m_read - m_input.size() is the stream offset of the buffer's first byte; for example, 10
    // bytes read with 4 still buffered puts index 0 at offset 6.
    const qint64 offset = m_read - m_input.size() + index;
    if (m_writes && m_client)
        if (const auto write = m_writes->writeHolding(m_client->peerPort(), offset))
            return write->atMs;
    return Clock::instance().nowMs();
}

void ScriptedRotorController::record(const QByteArray &chunk, qint64 start)
{
    // Split where the client's writes end; a write read in pieces is one arrival.
    qint64 at = start;
    const qint64 end = start + chunk.size();
    // Each pass cuts at the end of the client write covering at, so a chunk holding two writes
    // becomes two arrivals, each with its own time.
    while (at < end) {
        const auto write = m_writes && m_client ? m_writes->writeHolding(m_client->peerPort(), at) : std::nullopt;
        const qint64 upTo = write ? std::min(write->end, end) : end;
        const QByteArray piece = chunk.mid(at - start, upTo - at);
        // A piece whose write ends where the last one's did is the rest of the same write, so it
        // joins the last arrival.
        if (write && write->end == m_lastWriteEnd && !m_arrivals.empty())
            m_arrivals.back().bytes += piece;
        else
            m_arrivals.push_back({write ? write->atMs : Clock::instance().nowMs(), piece});
        m_lastWriteEnd = write ? write->end : -1;
        at = upTo;
    }
}

QByteArray ScriptedRotorController::received() const
{
    QByteArray all;
    for (const Arrival &a : m_arrivals)
        all += a.bytes;
    return all;
}

void ScriptedRotorController::send(const QByteArray &bytes)
{
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();
    }
}

void ScriptedRotorController::closeClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void ScriptedRotorController::holdReading(bool hold)
{
    m_holding = hold;
    if (!hold && m_client)
        readFrom(m_client);
}

void ScriptedRotorController::readFrom(QTcpSocket *socket)
{
    // While reading is held, bytes stay in the socket; releasing the hold reads them all at once.
    if (m_holding || !socket || socket != m_client)
        return;
    const QByteArray chunk = socket->readAll();
    if (chunk.isEmpty())
        return;
    record(chunk, m_read);
    m_read += chunk.size();
    m_input += chunk;
    while (m_script && !m_input.isEmpty()) {
        const Step step = m_script(m_input);
        // A used count of 0 means the script needs more input; reading resumes at the next
        // readyRead.
        if (step.used <= 0)
            break;
        m_input.remove(0, std::min(step.used, m_input.size()));
        if (!step.reply.isEmpty())
            send(step.reply);
    }
}

ScriptedRotorController::Script ScriptedRotorController::table(std::map<QByteArray, QByteArray> answers, char endMark)
{
    return [answers = std::move(answers), endMark](const QByteArray &input) -> Step {
        // Consumes up to and including the first endMark and replies with the table's answer for
        // that whole command; an unknown command is consumed with no reply.
        const qsizetype end = input.indexOf(endMark);
        if (end < 0)
            return {};
        const auto it = answers.find(input.left(end + 1));
        return {end + 1, it == answers.end() ? QByteArray() : it->second};
    };
}

ScriptedRotorController::Script ScriptedRotorController::fixedTable(std::map<QByteArray, QByteArray> answers,
                                                                    qsizetype length)
{
    return [answers = std::move(answers), length](const QByteArray &input) -> Step {
        // Waits until length bytes are buffered, then looks up exactly those bytes.
        if (input.size() < length)
            return {};
        const auto it = answers.find(input.left(length));
        return {length, it == answers.end() ? QByteArray() : it->second};
    };
}

bool runVirtual(FakeClock &clock, const std::function<bool()> &done, qint64 stepMs, int maxSteps)
{
    for (int i = 0; i < maxSteps; ++i) {
        QElapsedTimer spin;
        spin.start();
        // Let the bytes on both ends flow before time moves on.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        while (spin.elapsed() < 3);
        if (done())
            return true;
        // A write made at this time is handed over before time moves on.
        spin.start();
        // Waits up to 5 s of real time while ClientWrites holds writes back.
        while (ClientWrites::anyHeldBack() && spin.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        clock.advance(stepMs);
    }
    // After maxSteps, one last pump and check, so a condition met by the final advance still
    // counts.
    QCoreApplication::processEvents();
    return done();
}
