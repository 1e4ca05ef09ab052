#pragma once

#include <QString>

#include <optional>

class SatelliteDefaults;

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

    // A catalogue frequency or tone text: trimmed; empty, "N/A", unreadable or
    // not a finite number above 0 gives absent.
    static std::optional<double> parseFrequency(const QString &text);

    // The plan for one pass of the named satellite, or absent when its downlink
    // is unusable or a transverter LO above 0 is not below its leg's frequency.
    // LOs that are not finite numbers above 0 count as no transverter; a minimum
    // step below 1 Hz becomes 10 Hz for SSB and CW, else 100 Hz.
    static std::optional<SatelliteRigPlan> forSatellite(const QString &satelliteName, const SatelliteDefaults &row,
                                                        int minStepHz, double downlinkLoMHz, double uplinkLoMHz);

    // How far in kHz an uplink may follow a hand-tuned downlink: 25 outside the
    // satellite band segments, else 300 from 1000 MHz up and 100 below.
    static double maxFollowKHz(double uplinkMHz);
    // The uplink base that goes with a new downlink base, measured from the
    // plan's own downlink; absent without an uplink.
    std::optional<double> txBaseFollowing(double newDownlinkBaseMHz) const;
};
