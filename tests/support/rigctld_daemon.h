#pragma once

#include "support/hamlib_daemon.h"

#include <QStringList>

// hamlib's dummy radio daemon (rigctld -m 1) on a free 127.0.0.1 port, started
// for one test and stopped by its process id.
class RigctldDaemon : public HamlibDaemon {
public:
    // extraArgs: e.g. {"-o"} for VFO mode.
    explicit RigctldDaemon(QStringList extraArgs = {}) : HamlibDaemon(QStringLiteral("rigctld"), std::move(extraArgs)) {}

    // Asks the dummy radio through a separate rigctl client, as a second program
    // on the operator's desk would; answers rigctl's output.
    QString rigctl(const QStringList &command) const;
    // One extended-protocol question on a connection of its own; the answer's
    // lines up to and including its RPRT line.
    QStringList ask(const QByteArray &line) const;
};
