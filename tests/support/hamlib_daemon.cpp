#include "support/hamlib_daemon.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

HamlibDaemon::HamlibDaemon(QString program, QStringList extraArgs)
    : m_program(std::move(program)), m_extraArgs(std::move(extraArgs)), m_port(freePort())
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

HamlibDaemon::~HamlibDaemon()
{
    kill();
}

quint16 HamlibDaemon::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool HamlibDaemon::start()
{
    kill();
    QStringList args = {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-t"), QString::number(m_port)};
    args << m_extraArgs;
    m_process.start(m_program, args);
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

void HamlibDaemon::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill(); // this child only, by its own process id
    m_process.waitForFinished(5000);
}
