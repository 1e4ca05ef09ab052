/*
 * Turns an observer and a target position into azimuth, elevation and range, and serves
 * geostationary satellites from a fixed table of sub-satellite longitudes. Both positions become
 * earth-centred coordinates on the WGS 84 ellipsoid. Their difference is rotated into the
 * observer's east-north-up frame, and the angles are read from that. For a listed satellite,
 * geoPositionBuffer builds a minute of once-per-second rows at its fixed spot.
 */
#include "geo/geo_look_angle.h"

#include "globaldata.h"

#include <array>
#include <cmath>

namespace geo_look_angle_detail {

struct Ecef {
    double x;
    double y;
    double z;
};

// Geodetic latitude/longitude (degrees) and height (km) to earth-centred,
// earth-fixed coordinates on the WGS 84 ellipsoid.
Ecef toEcef(double latDeg, double lonDeg, double heightKm)
{
    using namespace geo_look_angle;
    const double lat = latDeg * kDegToRad;
    const double lon = lonDeg * kDegToRad;
    const double sinLat = std::sin(lat);
    // n is the ellipsoid's prime-vertical radius at this latitude; z uses n·(1−e²) because the
    // ellipsoid is flattened toward the poles.
    const double n = kEquatorialRadiusKm / std::sqrt(1.0 - kEccentricitySquared * sinLat * sinLat);
    return {(n + heightKm) * std::cos(lat) * std::cos(lon),
            (n + heightKm) * std::cos(lat) * std::sin(lon),
            (n * kOneMinusEccentricitySquared + heightKm) * sinLat};
}

struct GeoSlot {
    const char *name; // upper case
    double subLongitudeDeg;
};

constexpr std::array<GeoSlot, 1> kGeostationarySlots{{{"QO-100", 25.78}}};

} // namespace geo_look_angle_detail

namespace geo_look_angle {

GeoLookAngle lookAngleTo(double observerLatDeg, double observerLonDeg, double targetAltitudeKm,
                         double targetLatDeg, double targetLonDeg)
{
    using geo_look_angle_detail::toEcef;
    // The observer sits at zero height on the ellipsoid.
    const auto obs = toEcef(observerLatDeg, observerLonDeg, 0.0);
    const auto tgt = toEcef(targetLatDeg, targetLonDeg, targetAltitudeKm);
    const double dx = tgt.x - obs.x;
    const double dy = tgt.y - obs.y;
    const double dz = tgt.z - obs.z;

    const double lat = observerLatDeg * kDegToRad;
    const double lon = observerLonDeg * kDegToRad;
    const double sinLat = std::sin(lat), cosLat = std::cos(lat);
    const double sinLon = std::sin(lon), cosLon = std::cos(lon);

    // ECEF-to-ENU rotation at the observer's latitude and longitude.
    const double east = -sinLon * dx + cosLon * dy;
    const double north = -sinLat * cosLon * dx - sinLat * sinLon * dy + cosLat * dz;
    const double up = cosLat * cosLon * dx + cosLat * sinLon * dy + sinLat * dz;

    // atan2 gives −180..180; adding 360 and taking fmod maps it to 0..360. For example, due west
    // gives atan2(−1, 0) = −90, which becomes 270.
    const double azimuth = std::fmod(std::atan2(east, north) / kDegToRad + 360.0, 360.0);
    // Elevation is between −90 and 90 degrees; a negative value means below the horizon.
    const double elevation = std::atan2(up, std::sqrt(east * east + north * north)) / kDegToRad;
    const double range = std::sqrt(dx * dx + dy * dy + dz * dz);
    return GeoLookAngle(azimuth, elevation, range);
}

std::optional<double> geoSubLongitudeFor(const QString &satelliteName)
{
    // The name must pass SatelliteData::isGeostationary and also be in the table. A geostationary
    // name that is not listed still gives no longitude.
    if (!SatelliteData::isGeostationary(satelliteName))
        return std::nullopt;
    // Compared trimmed and upper-cased, so surrounding spaces and case don't matter.
    const QString wanted = satelliteName.trimmed().toUpper();
    for (const auto &slot : geo_look_angle_detail::kGeostationarySlots) {
        if (wanted == QString::fromLatin1(slot.name).toUpper())
            return slot.subLongitudeDeg;
    }
    return std::nullopt;
}

GeoLookAngle geoLookAngle(double observerLatDeg, double observerLonDeg, double subSatelliteLonDeg)
{
    // A geostationary target sits over the equator, hence latitude 0 at the fixed geostationary
    // altitude.
    return lookAngleTo(observerLatDeg, observerLonDeg, kGeostationaryAltitudeKm, 0.0, subSatelliteLonDeg);
}

std::optional<GeoLookAngle> geoLookAngleFor(const QString &satelliteName, double observerLatDeg,
                                            double observerLonDeg)
{
    const auto lon = geoSubLongitudeFor(satelliteName);
    if (!lon)
        return std::nullopt;
    return geoLookAngle(observerLatDeg, observerLonDeg, *lon);
}

std::optional<PositionRows> geoPositionBuffer(const QString &satelliteName, const QDateTime &now)
{
    const auto lon = geoSubLongitudeFor(satelliteName);
    // An invalid time would date the rows at 1970 and nothing would match "now".
    if (!lon || !now.isValid())
        return std::nullopt;
    const qint64 ms = now.toMSecsSinceEpoch();
    // Floor to whole seconds: plain division rounds negative milliseconds toward zero. With this
    // code −1500 ms gives −2 and 1500 ms gives 1.
    const qint64 t = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    PositionRows rows;
    // Sixty rows, one per second from the current second on, each at the same fixed position.
    rows.reserve(60);
    for (qint64 i = 0; i < 60; ++i) {
        PositionRow row = PositionRow::object();
        row["satlatitude"] = 0.0;
        row["satlongitude"] = *lon;
        row["sataltitude"] = kGeostationaryAltitudeKm;
        row["timestamp"] = t + i;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace geo_look_angle
