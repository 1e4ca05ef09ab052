#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One of hamlib's dummy daemons (rigctld or rotctld, model 1) on 127.0.0.1 and a
// free port, for end-to-end tests. Killed by its own process id when the fixture goes.
class HamlibDaemon {
public:
    HamlibDaemon(QString program, QStringList extraArgs);
    ~HamlibDaemon();
    HamlibDaemon(const HamlibDaemon &) = delete;
    HamlibDaemon &operator=(const HamlibDaemon &) = delete;

    quint16 port() const { return m_port; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Starts the daemon (again, on the same port) and waits until it answers a command.
    bool start();
    // Kills it at once (SIGKILL), as a crash or a pulled cable would.
    void kill();

    // A port nothing listens on at the moment.
    static quint16 freePort();

private:
    QString m_program;
    QStringList m_extraArgs;
    quint16 m_port;
    QProcess m_process;
};
