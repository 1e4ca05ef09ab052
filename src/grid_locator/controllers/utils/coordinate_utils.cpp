#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace coordinate_utils_detail {

constexpr double degToRad = std::numbers::pi / 180.0;
constexpr double radToDeg = 180.0 / std::numbers::pi;

} // namespace coordinate_utils_detail

std::optional<double> CoordinateUtils::parseDecimal(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

bool CoordinateUtils::inLatLonRange(double latitude, double longitude)
{
    // NaN fails every comparison and is refused.
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

std::optional<LatLng> CoordinateUtils::parseGridOrCoordinates(const QString &text)
{
    using namespace coordinate_utils_detail;
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1Char(','))) {
        const QStringList parts = trimmed.split(QLatin1Char(','));
        if (parts.size() == 2) {
            const auto lat = parseDecimal(parts[0]);
            const auto lon = parseDecimal(parts[1]);
            if (lat && lon && inLatLonRange(*lat, *lon))
                return LatLng{*lat, *lon};
        }
    }
    return maidenheadToLatLng(trimmed);
}

std::optional<LatLng> CoordinateUtils::maidenheadToLatLng(const QString &text)
{
    const QString g = text.toUpper().trimmed();
    const qsizetype len = g.size();
    if (len < 2)
        return std::nullopt;
    auto code = [&g](qsizetype i) { return double(g[i].unicode()); };
    const double A = u'A';
    const double zero = u'0';

    double lat = (code(1) - A) * 10.0 - 90.0;
    double lon = (code(0) - A) * 20.0 - 180.0;
    if (len >= 4) {
        lon += (code(2) - zero) * 2.0;
        lat += (code(3) - zero);
    }
    if (len >= 6) {
        lon += (code(4) - A) / 12.0;
        lat += (code(5) - A) / 24.0;
    }
    if (len >= 8) {
        lon += (code(6) - zero) / 120.0;
        lat += (code(7) - zero) / 240.0;
    }
    switch (len) {
    case 2: lat += 5.0; lon += 10.0; break;
    case 4: lat += 0.5; lon += 1.0; break;
    case 6: lat += 1.0 / 48.0; lon += 1.0 / 24.0; break;
    case 8: lat += 1.0 / 480.0; lon += 1.0 / 240.0; break;
    default: break; // other lengths keep the corner
    }
    if (!inLatLonRange(lat, lon))
        return std::nullopt;
    return LatLng{lat, lon};
}

QList<LatLng> CoordinateUtils::generateGeodesicBoundary(const LatLng &centre, double radiusM)
{
    using namespace coordinate_utils_detail;
    const double delta = radiusM / sphereRadiusM;
    const double phi1 = centre.latitude * degToRad;
    const double lambda1 = centre.longitude * degToRad;
    const double sinPhi1 = std::sin(phi1);
    const double cosPhi1 = std::cos(phi1);
    const double sinDelta = std::sin(delta);
    const double cosDelta = std::cos(delta);

    QList<LatLng> points;
    points.reserve(circlePointCount);
    for (int i = 0; i < circlePointCount; ++i) {
        const double theta = (i / 12.0) * degToRad;
        const double phi2 = std::asin(sinPhi1 * cosDelta + cosPhi1 * sinDelta * std::cos(theta));
        const double lambda2 = lambda1 + std::atan2(std::sin(theta) * sinDelta * cosPhi1, cosDelta - sinPhi1 * std::sin(phi2));
        points.append(LatLng{phi2 * radToDeg, lambda2 * radToDeg});
    }
    return points;
}

double CoordinateUtils::footprintRadiusM(double altitudeKm)
{
    // Below the surface (or an unusable altitude) there is no footprint: a
    // zero radius keeps every point finite instead of acos giving NaN.
    const double h = std::isfinite(altitudeKm) ? std::max(0.0, altitudeKm) : 0.0;
    return std::acos(footprintRadiusKm / (h + footprintRadiusKm)) * footprintRadiusKm * 1000.0;
}

QList<LatLng> CoordinateUtils::generateSatelliteFootprint(const LatLng &subPoint, double altitudeKm)
{
    return generateGeodesicBoundary(subPoint, footprintRadiusM(altitudeKm));
}

double CoordinateUtils::calculateDistanceWithDateLine(const LatLng &a, const LatLng &b)
{
    using namespace coordinate_utils_detail;
    double dLon = b.longitude - a.longitude;
    if (dLon > 180.0)
        dLon -= 360.0;
    else if (dLon < -180.0)
        dLon += 360.0;
    const double phiA = a.latitude * degToRad;
    const double phiB = b.latitude * degToRad;
    const double dPhi = phiB - phiA;
    const double sinHalfPhi = std::sin(dPhi / 2.0);
    const double sinHalfLon = std::sin(dLon * degToRad / 2.0);
    // Rounding can push s a hair past 1 for antipodes; keep the square roots real.
    const double s = std::clamp(sinHalfPhi * sinHalfPhi + std::cos(phiA) * std::cos(phiB) * sinHalfLon * sinHalfLon, 0.0, 1.0);
    return 2.0 * std::atan2(std::sqrt(s), std::sqrt(1.0 - s)) * distanceRadiusKm;
}

double CoordinateUtils::normalizeLongitude(std::optional<double> previous, double longitude)
{
    if (!std::isfinite(longitude))
        return previous && std::isfinite(*previous) ? *previous : 0.0;
    const double clamped = std::clamp(longitude, -180.0, 180.0);
    if (!previous || !std::isfinite(*previous))
        return clamped;
    if (std::abs(clamped - *previous) > 300.0)
        return *previous;
    return clamped;
}
