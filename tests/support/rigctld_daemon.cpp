#include "support/rigctld_daemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

RigctldDaemon::RigctldDaemon(QStringList extraArgs) : m_extraArgs(std::move(extraArgs)), m_port(freeLoopbackPort())
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

RigctldDaemon::~RigctldDaemon()
{
    kill();
}

bool RigctldDaemon::start()
{
    kill();
    QStringList args = {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-t"), QString::number(m_port)};
    args << m_extraArgs;
    m_process.start(QStringLiteral("rigctld"), args);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void RigctldDaemon::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill(); // this child only, by its own process id
    m_process.waitForFinished(5000);
}

QString RigctldDaemon::rigctl(const QStringList &command) const
{
    QProcess client;
    QStringList args = {QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                        QStringLiteral("127.0.0.1:%1").arg(m_port)};
    args << command;
    client.start(QStringLiteral("rigctl"), args);
    client.waitForFinished(10000);
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

QStringList RigctldDaemon::ask(const QByteArray &line) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(line + '\n');
    QStringList out;
    QByteArray pending;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && socket.waitForReadyRead(500)) {
        pending += socket.readAll();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            out << QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (out.last().startsWith(QLatin1String("RPRT")))
                return out;
        }
    }
    return out;
}
