/*
 * Predicts satellite ground positions from recent sightings. addPosition keeps, per satellite, a
 * short list of positions in strictly increasing seconds. calculateVelocityVector averages the
 * rates over the last three of them, so at least three positions must have been added.
 * predictPosition moves latitude along a sine bounded by the inclination and drifts longitude
 * linearly. checkUpcomingFootprintPass samples predictions every 15 s for 5 minutes to decide
 * whether the footprint alert starts or stops.
 */
#include "grid_locator/trajectory_predictor.h"

#include "globaldata.h"
#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "grid_locator/orbit_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// One step is enough for longitudes within ±180, whose difference lies within ±360.
double wrapOnce(double d)
{
    if (d > 180.0)
        return d - 360.0;
    if (d < -180.0)
        return d + 360.0;
    return d;
}

} // namespace

void ISSTrajectoryPredictor::addPosition(const SatellitePosition &position)
{
    QList<SatellitePosition> &list = m_recentPositions[position.satellite()];
    if (!list.isEmpty()) {
        const qint64 gap = list.last().msecsTo(position) / 1000;
        // A position in the same whole second as the last one, or earlier, is dropped, so the
        // list's times strictly increase.
        if (gap <= 0)
            return;
        // After a long gap the list starts again, so no velocity is ever computed across the gap.
        if (gap > restartGapSeconds)
            list.clear();
    }
    list.append(position);
    while (list.size() > maxPositions)
        list.removeFirst();
}

std::optional<VelocityVector> ISSTrajectoryPredictor::calculateVelocityVector(const QString &satellite) const
{
    const auto it = m_recentPositions.constFind(satellite);
    if (it == m_recentPositions.cend() || it->size() < 3)
        return std::nullopt;
    const SatellitePosition &p1 = (*it)[it->size() - 3];
    const SatellitePosition &p2 = (*it)[it->size() - 2];
    const SatellitePosition &p3 = (*it)[it->size() - 1];
    const qint64 t1 = p1.msecsTo(p2) / 1000;
    const qint64 t2 = p2.msecsTo(p3) / 1000;
    if (t1 <= 0 || t2 <= 0)
        return std::nullopt;
    // Wrapping makes a date-line step from 179 to −179 count as +2 degrees, not −358.
    const double dLon12 = wrapOnce(p2.position().longitude - p1.position().longitude);
    const double dLon23 = wrapOnce(p3.position().longitude - p2.position().longitude);
    VelocityVector v;
    // The mean of two per-second rates. Example: latitudes 10, 10.06, 10.14 with 1 s gaps give
    // (0.06 + 0.08) / 2 = 0.07 degrees/s.
    v.latChange = ((p2.position().latitude - p1.position().latitude) / double(t1)
                   + (p3.position().latitude - p2.position().latitude) / double(t2)) / 2.0;
    v.lngChange = (dLon12 / double(t1) + dLon23 / double(t2)) / 2.0;
    v.speed = p3.speedKmS();
    return v;
}

std::optional<LatLng> ISSTrajectoryPredictor::predictPosition(const SatellitePosition &position, int secondsAhead) const
{
    const std::optional<VelocityVector> v = calculateVelocityVector(position.satellite());
    if (!v)
        return std::nullopt;
    const auto [inclination, periodMinutes] = SatelliteData::getOrbitalParams(position.satellite());
    const double a = orbit_math::maxGroundTrackLatitude(inclination);
    const double aRad = a * std::numbers::pi / 180.0;
    // theta is the orbit phase at which latitude = a·sin(theta). Example: with a = 51.6 and
    // latitude 25.8, asin(0.5) gives 30 degrees.
    double theta = a > 0.0 ? std::asin(std::clamp(position.position().latitude / a, -1.0, 1.0)) : 0.0;
    // Heading south (or a NaN rate) puts the satellite on the descending half of the sine, where
    // the phase is π − theta.
    if (!(v->latChange >= 0.0))
        theta = std::numbers::pi - theta;
    // The phase advances by the fraction of a period elapsed. Example: 300 s on a 90-minute period
    // adds 2π × 300 / 5400, or 20 degrees.
    const double phase = theta + 2.0 * std::numbers::pi * double(secondsAhead) / (periodMinutes * 60.0);
    const double latitude = std::clamp(aRad * std::sin(phase) * 180.0 / std::numbers::pi, -a, a);
    double longitude = position.position().longitude + v->lngChange * double(secondsAhead);
    while (longitude > 180.0)
        longitude -= 360.0;
    while (longitude < -180.0)
        longitude += 360.0;
    return LatLng{latitude, longitude};
}

namespace footprint_alert {

PassAlertChange checkUpcomingFootprintPass(const ISSTrajectoryPredictor &predictor, const SatellitePosition &position,
                                           const LatLng &observer, bool alertActive)
{
    const std::optional<VelocityVector> v = predictor.calculateVelocityVector(position.satellite());
    if (!v)
        return alertActive ? PassAlertChange::stop : PassAlertChange::none;
    // The footprint radius is converted to km at 111 km per degree. e0 is the observer's current
    // distance from the footprint's edge, negative when inside it.
    const double r = 111.0 * position.footprintRadiusDeg();
    const double e0 = CoordinateUtils::calculateDistanceWithDateLine(observer, position.position()) - r;
    QList<double> edges;
    double minimum = std::numeric_limits<double>::infinity();
    // Up to 20 samples, at 15 s to 300 s ahead; a failed prediction is skipped.
    for (int t = 15; t <= 300; t += 15) {
        const std::optional<LatLng> p = predictor.predictPosition(position, t);
        if (!p)
            continue;
        const double e = CoordinateUtils::calculateDistanceWithDateLine(observer, *p) - r;
        edges.append(e);
        minimum = std::min(minimum, e);
    }
    // Compass heading of the motion: 0 is north, 90 is east. Longitude degrees are used unscaled
    // by latitude.
    double heading = std::atan2(v->lngChange, v->latChange) * 180.0 / std::numbers::pi;
    if (heading < 0.0)
        heading += 360.0;
    // The angle between the heading and the bearing to the observer, folded into 0..180. Within 90
    // degrees counts as approaching.
    double angle = std::abs(CoordinateUtils::calculateBearingWithDateLine(position.position(), observer) - heading);
    if (angle > 180.0)
        angle = 360.0 - angle;
    bool approaching = angle <= 90.0;
    // With at least four samples, the edge at the second sample (30 s when none failed) must also
    // be nearer than now.
    if (edges.size() >= 4)
        approaching = approaching && edges[1] < e0;
    // The alert is wanted when the satellite is approaching and comes within 80 km of the edge, or
    // in any case when it comes within 30 km.
    const bool wanted = (approaching && minimum <= 80.0) || minimum <= 30.0;
    if (wanted && !alertActive)
        return PassAlertChange::start;
    // Stopping needs more than not being wanted: the edge must be over 200 km away or the
    // satellite receding. Example: minimum 100, e0 150, approaching gives none, so a running alert
    // continues.
    if (!wanted && alertActive && (e0 > 200.0 || !approaching))
        return PassAlertChange::stop;
    return PassAlertChange::none;
}

} // namespace footprint_alert
