#include "grid_locator/orbit_math.h"

#include <cmath>

namespace orbit_math {

double saneSatelliteAltitudeKm(bool geostationary, double altitudeKm)
{
    if (geostationary) {
        if (!std::isfinite(altitudeKm) || !(altitudeKm > 2000.0) || altitudeKm > 36500.0)
            return 35786.0;
        return altitudeKm;
    }
    if (!std::isfinite(altitudeKm) || !(altitudeKm > 0.0) || altitudeKm > 2000.0)
        return 408.0;
    return altitudeKm;
}

double maxGroundTrackLatitude(double inclinationDeg)
{
    const double m = std::fmod(std::abs(inclinationDeg), 180.0);
    return m <= 90.0 ? m : 180.0 - m;
}

double circularOrbitSpeedKmS(double altitudeKm)
{
    return std::sqrt(earthMuKm3S2 / (altitudeKm + earthRadiusKm));
}

double footprintRadiusDeg(double altitudeKm)
{
    const double h = altitudeKm + earthRadiusKm;
    // The horizon circle: the angle at the earth's centre between the
    // sub-satellite point and the point where the line of sight grazes the ground.
    return std::acos(earthRadiusKm / h) * degreesPerRadian;
}

} // namespace orbit_math
