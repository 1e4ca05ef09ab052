#pragma once

#include "support/hamlib_daemon.h"

#include <QStringList>

// hamlib's dummy radio daemon (rigctld -m 1) on a free 127.0.0.1 port, started
// for one test and stopped by its process id.
class RigctldDaemon : public HamlibDaemon {
public:
    // extraArgs: e.g. {"-o"} for VFO mode.
    explicit RigctldDaemon(QStringList extraArgs = {}) : HamlibDaemon(QStringLiteral("rigctld"), std::move(extraArgs)) {}

    // Asks the dummy radio through a separate rigctl client; answers rigctl's output.
    QString rigctl(const QStringList &command) const { return runClient(QStringLiteral("rigctl"), command); }
};
