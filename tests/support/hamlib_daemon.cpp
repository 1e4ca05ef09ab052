#include "support/hamlib_daemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

namespace {
// Long enough for a daemon busy with the program's own link to get round to a
// question; a busy machine can pause it longer than a beat.
constexpr int kAnswerMs = 3000;
// The daemon is done with a cut connection by then (the program waits as long).
constexpr unsigned long kAfterCutMs = 100;
constexpr int kTries = 3;
} // namespace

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
        // Ready means answering a command, not only accepting: a test's first
        // handshake must not race the daemon's own start. The connection that
        // asked stays open for the test's questions.
        QStringList answer;
        const bool answered = exchange("+\\dump_state", answer, kAnswerMs);
        // A daemon that could not bind has exited: whoever answered is someone else.
        if (m_process.state() != QProcess::Running)
            return false;
        if (answered)
            return true;
        QThread::msleep(50);
    }
    return false;
}

void HamlibDaemon::kill()
{
    if (m_desk)
        m_desk->abort();
    m_desk.reset();
    m_pending.clear();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill(); // this child only, by its own process id
    m_process.waitForFinished(5000);
}

QStringList HamlibDaemon::ask(const QByteArray &line)
{
    // Tests poll with this inside wait loops; a pause between questions leaves
    // the dummy to the program under test.
    static QElapsedTimer last;
    while (last.isValid() && last.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    last.start();
    QStringList out;
    exchange(line, out, kAnswerMs);
    return out;
}

bool HamlibDaemon::exchange(const QByteArray &line, QStringList &out, int timeoutMs)
{
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        out.clear();
        if (!m_desk) {
            m_desk = std::make_unique<QTcpSocket>();
            m_pending.clear();
            m_desk->connectToHost(QHostAddress::LocalHost, m_port);
            if (!m_desk->waitForConnected(timeoutMs)) {
                m_desk.reset();
                return false; // refused: nobody listens yet
            }
        }
        m_desk->write(line + '\n');
        m_desk->flush();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            qsizetype nl;
            while ((nl = m_pending.indexOf('\n')) >= 0) {
                out << QString::fromUtf8(m_pending.left(nl)).trimmed();
                m_pending.remove(0, nl + 1);
                if (out.last().startsWith(QLatin1String("RPRT")))
                    return true;
            }
            if (m_desk->state() != QAbstractSocket::ConnectedState && m_desk->bytesAvailable() == 0)
                break;
            if (m_desk->waitForReadyRead(int(std::max<qint64>(1, timeoutMs - t.elapsed()))) || m_desk->bytesAvailable() > 0)
                m_pending += m_desk->readAll();
        }
        const bool cutBeforeAWord = out.isEmpty() && m_pending.isEmpty()
                                    && m_desk->state() != QAbstractSocket::ConnectedState;
        // Whatever comes late would answer the next question: start afresh.
        m_desk->abort();
        m_desk.reset();
        m_pending.clear();
        if (!cutBeforeAWord)
            return false;
        QThread::msleep(kAfterCutMs);
    }
    return false;
}

QString HamlibDaemon::runClient(const QString &program, const QStringList &command) const
{
    const QStringList args = QStringList{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                                         QStringLiteral("127.0.0.1:%1").arg(m_port)}
                             + command;
    QString output;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        QProcess client;
        client.start(program, args);
        client.waitForFinished(10000);
        output = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
        // hamlib's clients end with a failure when the daemon cut their link.
        if (client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0)
            break;
        QThread::msleep(kAfterCutMs);
    }
    return output;
}
