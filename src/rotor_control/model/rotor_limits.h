#pragma once

#include <QString>

// Where a rotator's travel limits came from.
enum class RotorLimitsSource {
    conservativeDefault, // built in, or derived from a codec's own capabilities
    dumpState,           // read from rotctld
    userDeclared,        // declared in the settings
};

// The travel limits a command must respect, in the rotator's own azimuth frame.
struct RotorLimits {
    double minAz = 0.0;
    double maxAz = 360.0;
    double minEl = 0.0;
    double maxEl = 90.0;
    bool southZero = false;
    QString type = QStringLiteral("AzEl");
    RotorLimitsSource source = RotorLimitsSource::conservativeDefault;

    // Stands in wherever no better limits are known.
    static const RotorLimits conservativeDefault;

    bool operator==(const RotorLimits &) const = default;
};

inline const RotorLimits RotorLimits::conservativeDefault{
    0.0, 360.0, 0.0, 90.0, false, QStringLiteral("AzEl"), RotorLimitsSource::conservativeDefault};
