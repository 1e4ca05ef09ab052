#pragma once

#include <QString>

#include <optional>

// The Doppler shifts of one tracking tick. Positive means the signal arrives
// higher than nominal (the satellite approaches).
struct DopplerShiftPair {
    std::optional<double> uplinkKHz;
    std::optional<double> downlinkKHz;
    // True only when at least one leg exists and every existing leg has a usable shift.
    bool fresh = false;

    static constexpr double kSpeedOfLightKmS = 299792.458;
    // Beyond this the rate is a glitch, not a satellite: no leg gets a shift from it.
    static constexpr double kMaxShiftKHz = 15.0;

    // The texts are catalogue frequencies in MHz, or "N/A" for a missing leg.
    static DopplerShiftPair forTick(const QString &downlinkMHzText, const QString &uplinkMHzText,
                                    double rangeRateKmS);

    static std::optional<double> shiftKHzOrNull(double frequencyMHz, double rangeRateKmS);
};
