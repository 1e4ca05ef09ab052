/*
 * Turns catalogue uplink and downlink frequency texts and one range rate into a pair of Doppler
 * shifts in kHz. Each text becomes a Leg that records whether the leg exists and whether a shift
 * could be computed for it. forTick fills only the existing legs and marks the pair fresh when
 * every existing leg was computed.
 */
#include "grid_locator/doppler_shifts.h"

#include <cmath>

namespace doppler_shifts_detail {

struct Leg {
    bool exists = false;
    bool computed = false;
    double value = 0.0;
};

Leg makeLeg(const QString &mhzText, double rangeRateKmS)
{
    Leg leg;
    // The exact text "N/A" is a missing leg; any other text that does not parse to a positive
    // number is missing too.
    if (mhzText == QLatin1String("N/A"))
        return leg;
    bool ok = false;
    double mhz = mhzText.trimmed().toDouble(&ok);
    if (!ok)
        mhz = 0.0;
    if (!(mhz > 0.0))
        return leg;
    leg.exists = true;
    if (const auto shift = DopplerShiftPair::shiftKHzOrNull(mhz, rangeRateKmS)) {
        leg.computed = true;
        leg.value = *shift;
    }
    return leg;
}

} // namespace doppler_shifts_detail

DopplerShiftPair DopplerShiftPair::forTick(const QString &downlinkMHzText, const QString &uplinkMHzText,
                                           double rangeRateKmS)
{
    using doppler_shifts_detail::makeLeg;
    const auto up = makeLeg(uplinkMHzText, rangeRateKmS);
    const auto down = makeLeg(downlinkMHzText, rangeRateKmS);
    DopplerShiftPair pair;
    if (up.exists)
        pair.uplinkKHz = up.value;
    if (down.exists)
        pair.downlinkKHz = down.value;
    pair.fresh = (up.exists || down.exists) && (!up.exists || up.computed) && (!down.exists || down.computed);
    return pair;
}

std::optional<double> DopplerShiftPair::shiftKHzOrNull(double frequencyMHz, double rangeRateKmS)
{
    if (!std::isfinite(frequencyMHz) || !(frequencyMHz > 0.0) || !std::isfinite(rangeRateKmS))
        return std::nullopt;
    // + 0.0 turns a zero rate's -0.0 into 0.0, so a still satellite never reads "-0".
    const double shift = frequencyMHz * (-rangeRateKmS / kSpeedOfLightKmS) * 1000.0 + 0.0;
    // Written as a negated <= so a NaN shift is also rejected.
    if (!(std::fabs(shift) <= kMaxShiftKHz))
        return std::nullopt;
    return shift;
}
