#pragma once

#include "rotor_control/model/rotor_connection.h"
#include "support/hamlib_daemon.h"

#include <optional>

// hamlib's rotctld dummy rotator; extraArgs go after the model, address and
// port ("-C", "min_az=0,...").
class RotctldDaemon : public HamlibDaemon {
public:
    explicit RotctldDaemon(QStringList extraArgs = {}) : HamlibDaemon(QStringLiteral("rotctld"), std::move(extraArgs)) {}

    // Moves or asks the dummy through a separate rotctl client; answers rotctl's output.
    QString rotctl(const QStringList &command) const { return runClient(QStringLiteral("rotctl"), command); }
    // Where the dummy points, asked on the test's own connection.
    std::optional<RotorPosition> position()
    {
        const QStringList answer = ask("+p");
        if (answer.size() < 4 || answer.last() != QLatin1String("RPRT 0"))
            return std::nullopt;
        bool azOk = false;
        bool elOk = false;
        const double az = answer[1].section(QLatin1Char(':'), 1).trimmed().toDouble(&azOk);
        const double el = answer[2].section(QLatin1Char(':'), 1).trimmed().toDouble(&elOk);
        if (!azOk || !elOk)
            return std::nullopt;
        return RotorPosition{az, el};
    }
};
