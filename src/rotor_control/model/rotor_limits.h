#pragma once

#include <QList>
#include <QString>

// Where a rotator's travel limits came from.
enum class RotorLimitsSource {
    conservativeDefault, // built in, or derived from a codec's own capabilities
    dumpState,           // read from rotctld
    userDeclared,        // declared in the settings
};

// The travel limits a command must respect, in the rotator's own azimuth frame.
// Every clamp relies on minAz <= maxAz and minEl <= maxEl; isOrdered() says
// whether a set read from outside may be used at all.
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

    // All four values finite and both ranges the right way round.
    bool isOrdered() const;
    // An azimuth-only rotator has minEl == maxEl.
    bool hasElevation() const { return maxEl > minEl; }
    double clampAz(double az) const;
    double clampEl(double el) const;
    // Every way the compass bearing az can be commanded inside the azimuth
    // range, ascending; never empty.
    QList<double> azRepresentations(double az) const;
    // For connection-test messages: "azimuth 0–450°, azimuth only (…)".
    QString describe() const;
    // "RotorLimits(az 0.0..360.0, el 0.0..90.0, southZero=false, type=AzEl, src=conservativeDefault)"
    QString diagnosticText() const;

    bool operator==(const RotorLimits &) const = default;
};

inline const RotorLimits RotorLimits::conservativeDefault{
    0.0, 360.0, 0.0, 90.0, false, QStringLiteral("AzEl"), RotorLimitsSource::conservativeDefault};

namespace rotor_limits {
// The value's name, as diagnostics print it.
QString valueName(RotorLimitsSource source);
// A number with at least one decimal: 0.0, 360.0, 12.25.
QString withDecimal(double value);
} // namespace rotor_limits
