/*
 * Builds the radio plan for one satellite pass from a catalogue row. It parses the downlink,
 * uplink and tone texts, picks modes from the row's mode text, with exceptions for named
 * satellites, and chooses a tuning step. It also turns the transverter LOs into whole hertz. Once
 * built, the plan says where the uplink base goes when the user hand-tunes the downlink. That
 * answer uses the plan's transponder kind and a follow limit that depends on whether the uplink
 * lies in one of the listed segments.
 */
#include "services/satellite_rig_plan.h"

#include "rig_control/model/mode_map.h"
#include "satellite_defaults.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {
// Amateur-satellite segments, MHz, bounds included.
constexpr std::array<std::pair<double, double>, 6> kSatelliteSegmentsMHz = {{
    {29.3, 29.51}, {145.8, 146.0}, {435.0, 438.0}, {1260.0, 1270.0}, {2400.0, 2450.0}, {5650.0, 5670.0},
}};

// Returns the first listed segment that contains the frequency, with both ends counted. For
// example, 145.8 and 146.0 both give {145.8, 146.0}, while 146.01 gives none.
std::optional<std::pair<double, double>> segmentOf(double mhz)
{
    for (const auto &segment : kSatelliteSegmentsMHz)
        if (mhz >= segment.first && mhz <= segment.second)
            return segment;
    return std::nullopt;
}
} // namespace

std::optional<double> SatelliteRigPlan::parseFrequency(const QString &text)
{
    const QString t = text.trimmed();
    // Checked after trimming, so " N/A " and a text of only spaces also mean no value.
    if (t.isEmpty() || t == QLatin1String("N/A"))
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // Zero, negative and infinite values are refused, so 0 never reaches a plan as a frequency or
    // a tone.
    if (!ok || !std::isfinite(value) || !(value > 0.0))
        return std::nullopt;
    return value;
}

std::optional<SatelliteRigPlan> SatelliteRigPlan::forSatellite(const QString &satelliteName,
                                                               const SatelliteDefaults &row, int minStepHz,
                                                               double downlinkLoMHz, double uplinkLoMHz)
{
    const std::optional<double> downlink = parseFrequency(row.rxFreq());
    // Without a usable downlink there is no plan. A missing uplink only leaves the uplink fields
    // empty.
    if (!downlink)
        return std::nullopt;
    const std::optional<double> uplink = parseFrequency(row.txFreq());

    // LO inputs that are not finite or not above 0 become 0. The checks below and the Hz fields
    // read 0 as no transverter.
    const double downLo = std::isfinite(downlinkLoMHz) && downlinkLoMHz > 0.0 ? downlinkLoMHz : 0.0;
    const double upLo = std::isfinite(uplinkLoMHz) && uplinkLoMHz > 0.0 ? uplinkLoMHz : 0.0;
    // A transverter at or above the frequency it converts would put the radio's dial at 0 or below.
    if (downLo > 0.0 && !(*downlink - downLo > 0.0))
        return std::nullopt;
    // Checked only when there is an uplink. For example, a 1268 MHz uplink with an LO of 1268
    // leaves 0 on the dial, so no plan is made.
    if (upLo > 0.0 && uplink && !(*uplink - upLo > 0.0))
        return std::nullopt;

    SatelliteRigPlan plan;
    plan.downlinkMHz = *downlink;
    plan.uplinkMHz = uplink;

    const QString mode = row.mode().trimmed().toUpper();
    if (mode == QLatin1String("FM")) {
        plan.downlinkMode = QStringLiteral("FM");
        if (uplink)
            plan.uplinkMode = QStringLiteral("FM");
    } else if (mode == QLatin1String("APT") || mode == QLatin1String("SSTV")) {
        plan.downlinkMode = QStringLiteral("FM");
    } else if (mode == QLatin1String("SSB")) {
        // The two geostationary-style transponders run upright; every other linear one inverts.
        const bool inverting = satelliteName != QLatin1String("QO-100") && satelliteName != QLatin1String("CatSat");
        plan.downlinkMode = ModeMap::rigTokenForAdif(mode, QStringLiteral("USB"));
        if (uplink) {
            // The uplink sideband and the kind are set only when there is an uplink. A
            // downlink-only SSB plan therefore keeps the kind fixed.
            plan.uplinkMode = ModeMap::rigTokenForAdif(mode, inverting ? QStringLiteral("LSB") : QStringLiteral("USB"));
            plan.kind = inverting ? TransponderKind::inverting : TransponderKind::nonInverting;
        }
    }

    // Satellites whose mode pair the catalogue's mode text cannot express.
    if (satelliteName == QLatin1String("HADES-L")) {
        // Runs after the mode choice, so it overrides whatever the mode text picked. The uplink
        // mode follows whether an uplink frequency exists.
        plan.downlinkMode = QStringLiteral("FM");
        plan.uplinkMode = uplink ? std::optional<QString>(QStringLiteral("USB")) : std::nullopt;
        plan.kind = TransponderKind::fixed;
    }

    // The tone goes through the same parse, so a blank or N/A tone leaves CTCSS off.
    plan.ctcssHz = parseFrequency(row.tone());

    // A configured minimum step wins. Otherwise the upper-cased mode text is searched for SSB or
    // CW, so an FM row gets 100 Hz.
    if (minStepHz >= 1)
        plan.stepHz = minStepHz;
    else
        plan.stepHz = mode.contains(QLatin1String("SSB")) || mode.contains(QLatin1String("CW")) ? 10 : 100;

    // Rounded to whole hertz. For example, a 9750 MHz LO becomes 9750000000 Hz, a value that does
    // not fit in 32 bits.
    plan.downlinkLoHz = std::llround(downLo * 1e6);
    plan.uplinkLoHz = std::llround(upLo * 1e6);
    return plan;
}

double SatelliteRigPlan::maxFollowKHz(double uplinkMHz)
{
    // Examples: 435.5 MHz gives 100 kHz, 2401 MHz gives 300 kHz, and 440.0 MHz, outside every
    // segment, gives 25 kHz.
    if (!segmentOf(uplinkMHz))
        return 25.0;
    return uplinkMHz >= 1000.0 ? 300.0 : 100.0;
}

std::optional<double> SatelliteRigPlan::txBaseFollowing(double newDownlinkBaseMHz) const
{
    if (!uplinkMHz)
        return std::nullopt;
    // A fixed kind keeps the planned uplink however far the downlink moved.
    if (kind == TransponderKind::fixed)
        return uplinkMHz;
    // The offset is measured from the plan's original downlink, not from the previous call's
    // result, so repeated calls do not add up.
    double movedKHz = (newDownlinkBaseMHz - downlinkMHz) * 1000.0;
    if (kind == TransponderKind::inverting)
        movedKHz = -movedKHz;
    // Example: an inverting plan with downlink 145.900 and uplink 435.100. A new downlink of
    // 145.920 is +20 kHz, mirrored to -20, within the 100 kHz limit, giving 435.080 MHz.
    const double limit = maxFollowKHz(*uplinkMHz);
    movedKHz = std::clamp(movedKHz, -limit, limit);
    double uplink = *uplinkMHz + movedKHz / 1000.0;
    // Clamped to the segment of the planned uplink. An uplink outside all segments is bounded only
    // by the 25 kHz limit.
    if (const auto segment = segmentOf(*uplinkMHz))
        uplink = std::clamp(uplink, segment->first, segment->second);
    return uplink;
}
