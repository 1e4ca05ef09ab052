#pragma once

#include <QString>

#include <optional>

// How the uplink follows a hand-tuned downlink.
enum class TransponderKind {
    fixed,        // it does not
    inverting,    // mirrored
    nonInverting, // in step
};

// Modes and base frequencies of one satellite pass, fixed when the pass starts.
struct SatelliteRigPlan {
    std::optional<QString> uplinkMode;
    std::optional<QString> downlinkMode; // a plan without one is never tuned
    std::optional<double> uplinkMHz;
    double downlinkMHz = 0.0;
    std::optional<double> ctcssHz;
    int stepHz = 10;
    qint64 uplinkLoHz = 0;
    qint64 downlinkLoHz = 0;
    TransponderKind kind = TransponderKind::fixed;
};
