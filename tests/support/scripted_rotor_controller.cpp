#include "support/scripted_rotor_controller.h"

#include "platform/clock.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

ScriptedRotorController::ScriptedRotorController()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            if (m_client)
                m_client->abort();
            m_client = socket;
            m_input.clear();
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, &ScriptedRotorController::onReadable);
        }
    });
}

ScriptedRotorController::~ScriptedRotorController()
{
    if (m_client)
        m_client->abort();
    m_server.close();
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

void ScriptedRotorController::onReadable()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_client)
        return;
    const QByteArray chunk = socket->readAll();
    if (chunk.isEmpty())
        return;
    m_arrivals.push_back({Clock::instance().nowMs(), chunk});
    m_input += chunk;
    while (m_script && !m_input.isEmpty()) {
        const Step step = m_script(m_input);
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
        clock.advance(stepMs);
    }
    QCoreApplication::processEvents();
    return done();
}
