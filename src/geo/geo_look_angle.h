#pragma once

#include "grid_locator/position_buffer.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Where to point an antenna: azimuth clockwise from true north in [0, 360),
// elevation above the horizon (negative below it) and slant range.
class GeoLookAngle {
public:
    constexpr GeoLookAngle(double azimuthDeg, double elevationDeg, double rangeKm)
        : m_azimuthDeg(azimuthDeg), m_elevationDeg(elevationDeg), m_rangeKm(rangeKm) {}

    constexpr double azimuthDeg() const { return m_azimuthDeg; }
    constexpr double elevationDeg() const { return m_elevationDeg; }
    constexpr double rangeKm() const { return m_rangeKm; }

    friend constexpr bool operator==(const GeoLookAngle &, const GeoLookAngle &) = default;

private:
    double m_azimuthDeg;
    double m_elevationDeg;
    double m_rangeKm;
};

namespace geo_look_angle {

inline constexpr double kDegToRad = 0.017453292519943295;
// WGS 84 ellipsoid.
inline constexpr double kEquatorialRadiusKm = 6378.137;
inline constexpr double kEccentricitySquared = 0.0066943799901413165;
inline constexpr double kOneMinusEccentricitySquared = 0.9933056200098587;
// The double just below 35786.063; every geostationary row and look angle uses this exact value.
inline constexpr double kGeostationaryAltitudeKm = 35786.062999999995;

// Observer on the ellipsoid surface, target at targetAltitudeKm above it; all angles in degrees.
GeoLookAngle lookAngleTo(double observerLatDeg, double observerLonDeg, double targetAltitudeKm,
                         double targetLatDeg, double targetLonDeg);

// Sub-satellite longitude (degrees east) of a geostationary satellite, else absent.
std::optional<double> geoSubLongitudeFor(const QString &satelliteName);

GeoLookAngle geoLookAngle(double observerLatDeg, double observerLonDeg, double subSatelliteLonDeg);

std::optional<GeoLookAngle> geoLookAngleFor(const QString &satelliteName, double observerLatDeg,
                                            double observerLonDeg);

// A geostationary satellite does not move, so its one-minute buffer is computed
// instead of fetched: 60 rows, one per second from now (rounded down).
std::optional<PositionRows> geoPositionBuffer(const QString &satelliteName, const QDateTime &now);

} // namespace geo_look_angle
