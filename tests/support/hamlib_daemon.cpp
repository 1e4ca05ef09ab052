#include "support/hamlib_daemon.h"

#include <QCoreApplication>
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
    // Ports the kernel hands out for port 0 and for outgoing connections (32768 and up
    // here) could go to another socket between this check and the daemon's bind, and the
    // test would then talk to a stranger. Below that range only fixtures like this one
    // pick ports, each test process from its own starting point.
    static quint32 next = quint32(QCoreApplication::applicationPid()) * 7919u;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 candidate = quint16(20000 + (next++ % 12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, candidate)) {
            probe.close();
            return candidate;
        }
    }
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
            // Ready means answering a command, not only accepting: a test's first
            // handshake must not race the daemon's own start.
            probe.write("\\dump_state\n");
            const bool answered = probe.waitForReadyRead(1000);
            probe.abort();
            // A daemon that could not bind has exited: whoever answered is someone else.
            if (m_process.state() != QProcess::Running)
                return false;
            if (answered)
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
