#pragma once

#include <QProcess>
#include <QStringList>

// hamlib's rotctld dummy rotator (-m 1) on 127.0.0.1 and a free port, for
// end-to-end tests. Killed by its process id when the fixture goes.
class RotctldDaemon {
public:
    // extraArgs go after the model, address and port ("-C", "min_az=0,...").
    explicit RotctldDaemon(QStringList extraArgs = {});
    ~RotctldDaemon();
    RotctldDaemon(const RotctldDaemon &) = delete;
    RotctldDaemon &operator=(const RotctldDaemon &) = delete;

    // Starts the daemon and waits until its port accepts connections.
    bool start();
    // Kills it at once (SIGKILL), as a crash would.
    void kill();
    quint16 port() const { return m_port; }
    bool running() const { return m_process.state() == QProcess::Running; }

    // A port nothing listens on at the moment.
    static quint16 freePort();

private:
    QStringList m_extraArgs;
    quint16 m_port;
    QProcess m_process;
};
