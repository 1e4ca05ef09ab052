#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpSocket;

// One of hamlib's dummy daemons (rigctld or rotctld, model 1) on 127.0.0.1 and a
// free port, for end-to-end tests. Killed by its own process id when the fixture goes.
//
// hamlib 4.5's daemons close a leaving client's socket twice, which cuts a
// connection they accept in that moment. So the test keeps one connection of
// its own for the readiness check and its questions, opened before the program
// connects and kept until the daemon stops: it never leaves while the program
// connects, and no later double close can reach it.
class HamlibDaemon {
public:
    HamlibDaemon(QString program, QStringList extraArgs);
    virtual ~HamlibDaemon();
    HamlibDaemon(const HamlibDaemon &) = delete;
    HamlibDaemon &operator=(const HamlibDaemon &) = delete;

    quint16 port() const { return m_port; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Starts the daemon (again, on the same port) and waits until it answers a command.
    bool start();
    // Kills it at once (SIGKILL), as a crash or a pulled cable would.
    void kill();

    // One extended-protocol question ("+f", "+p") on the test's own connection;
    // the answer's lines up to and including its RPRT line.
    QStringList ask(const QByteArray &line);

    // A port nothing listens on at the moment.
    static quint16 freePort();

protected:
    // Runs hamlib's network client (rigctl or rotctl) with a command, as a
    // second program on the operator's desk would, and answers its output. A
    // run whose connection the daemon cut is run again.
    QString runClient(const QString &program, const QStringList &command) const;

private:
    // The test's connection, opened (again) when there is none or the daemon
    // cut it before it answered; false when no answer could be had.
    bool exchange(const QByteArray &line, QStringList &out, int timeoutMs);

    QString m_program;
    QStringList m_extraArgs;
    quint16 m_port;
    QProcess m_process;
    std::unique_ptr<QTcpSocket> m_desk;
    QByteArray m_pending;
};
