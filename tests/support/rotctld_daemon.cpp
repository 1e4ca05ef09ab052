/*
 * Runs hamlib's rotctld with dummy model 1 on a loopback port for one test. The constructor picks
 * the port, start launches the daemon and waits until it accepts connections, and kill ends it;
 * the destructor also calls kill.
 */
#include "support/rotctld_daemon.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

RotctldDaemon::RotctldDaemon(QStringList extraArgs) : m_extraArgs(std::move(extraArgs)), m_port(freePort()) {}

RotctldDaemon::~RotctldDaemon()
{
    kill();
}

quint16 RotctldDaemon::freePort()
{
    // Listening on port 0 lets the system pick an unused port; closing the probe frees it for
    // rotctld to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool RotctldDaemon::start()
{
    QStringList args = {QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("-t"), QString::number(m_port)};
    args += m_extraArgs;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("rotctld"), args);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    // A started process may not be listening yet, so this tries to connect about every 50 ms for
    // up to 10 s; false means the port never opened.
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

void RotctldDaemon::kill()
{
    // After SIGKILL, waits up to 5 s for the process to finish.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(5000);
}
