#pragma once

// Orbit helpers used with the N2YO positions: the altitude sanity check, the
// speed and footprint of a position and the highest latitude of a ground track.
namespace orbit_math {

inline constexpr double earthRadiusKm = 6371.0;
inline constexpr double earthMuKm3S2 = 398600.4418;
inline constexpr double degreesPerRadian = 57.29577951308232;

// A reported altitude that cannot be right for the kind of orbit becomes a
// typical one: 35786 km for a geostationary satellite (outside 2000..36500 km),
// 408 km for any other (outside 0..2000 km). Non-finite values are replaced too.
double saneSatelliteAltitudeKm(bool geostationary, double altitudeKm);

// Highest latitude a ground track reaches for an orbit of this inclination
// (retrograde orbits mirror about 90 degrees).
double maxGroundTrackLatitude(double inclinationDeg);

// Speed of a circular orbit at this altitude, km/s.
double circularOrbitSpeedKmS(double altitudeKm);

// Angular radius (degrees of arc, seen from the earth's centre) of the area
// from which a satellite at this altitude is above the horizon.
double footprintRadiusDeg(double altitudeKm);

} // namespace orbit_math
