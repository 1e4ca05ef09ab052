#pragma once

#include "support/hamlib_daemon.h"

// hamlib's rotctld dummy rotator; extraArgs go after the model, address and
// port ("-C", "min_az=0,...").
class RotctldDaemon : public HamlibDaemon {
public:
    explicit RotctldDaemon(QStringList extraArgs = {}) : HamlibDaemon(QStringLiteral("rotctld"), std::move(extraArgs)) {}
};
