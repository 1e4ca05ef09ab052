#include "services/satellite_rig_plan.h"

#include "satellite_defaults.h"

#include <cmath>

std::optional<double> SatelliteRigPlan::parseFrequency(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("N/A"))
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0.0))
        return std::nullopt;
    return value;
}

std::optional<SatelliteRigPlan> SatelliteRigPlan::forSatellite(const QString &satelliteName,
                                                               const SatelliteDefaults &row, int minStepHz,
                                                               double downlinkLoMHz, double uplinkLoMHz)
{
    const std::optional<double> downlink = parseFrequency(row.rxFreq());
    if (!downlink)
        return std::nullopt;
    const std::optional<double> uplink = parseFrequency(row.txFreq());

    const double downLo = std::isfinite(downlinkLoMHz) && downlinkLoMHz > 0.0 ? downlinkLoMHz : 0.0;
    const double upLo = std::isfinite(uplinkLoMHz) && uplinkLoMHz > 0.0 ? uplinkLoMHz : 0.0;
    // A transverter at or above the frequency it converts would put the radio's dial at 0 or below.
    if (downLo > 0.0 && !(*downlink - downLo > 0.0))
        return std::nullopt;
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
        plan.downlinkMode = QStringLiteral("USB");
        if (uplink) {
            plan.uplinkMode = inverting ? QStringLiteral("LSB") : QStringLiteral("USB");
            plan.kind = inverting ? TransponderKind::inverting : TransponderKind::nonInverting;
        }
    }

    // Satellites whose mode pair the catalogue's mode text cannot express.
    if (satelliteName == QLatin1String("HADES-L")) {
        plan.downlinkMode = QStringLiteral("FM");
        plan.uplinkMode = uplink ? std::optional<QString>(QStringLiteral("USB")) : std::nullopt;
        plan.kind = TransponderKind::fixed;
    }

    plan.ctcssHz = parseFrequency(row.tone());

    if (minStepHz >= 1)
        plan.stepHz = minStepHz;
    else
        plan.stepHz = mode.contains(QLatin1String("SSB")) || mode.contains(QLatin1String("CW")) ? 10 : 100;

    plan.downlinkLoHz = std::llround(downLo * 1e6);
    plan.uplinkLoHz = std::llround(upLo * 1e6);
    return plan;
}
