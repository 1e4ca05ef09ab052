/*
 * Spherical geography helpers for the map. They parse a grid locator or "lat,lon" text and convert
 * positions back to a locator. They also give haversine distance and bearing across the date line,
 * great-circle paths split where they cross it, and footprint circles around a sub-satellite
 * point. Every function is static and keeps no state beyond a table of bearing sines and cosines
 * built once. Angles are in degrees, latitude first in LatLng.
 */
#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace coordinate_utils_detail {

constexpr double degToRad = std::numbers::pi / 180.0;
constexpr double radToDeg = 180.0 / std::numbers::pi;

} // namespace coordinate_utils_detail

// The C locale always reads "." as the decimal point, whatever the user's locale, and surrounding
// whitespace is trimmed.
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

// Exactly two comma-separated numbers in range give a coordinate, for example "51.5, -0.1".
// Anything else, including three parts or an out-of-range pair, falls through to locator parsing.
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

// Example "JO01": J gives lon 9·20−180 = 0 and O gives lat 14·10−90 = 50. The digits add 0·2 to
// lon and 1 to lat, and the centre offsets give (51.5, 1.0). Lengths 3, 5, 7 or above 8 read the
// pairs they contain and return the corner, not the centre.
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

// Point i lies at bearing i/12 degrees from the centre, at angular distance radiusM /
// sphereRadiusM, by the spherical destination-point formula. The longitudes are not wrapped back
// into −180..180.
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

    // The bearings are the same for every circle: their sines and cosines are worked out once.
    struct Bearings {
        std::array<double, circlePointCount> sine{}, cosine{};
        Bearings()
        {
            for (int i = 0; i < circlePointCount; ++i) {
                const double theta = (i / 12.0) * degToRad;
                sine[i] = std::sin(theta);
                cosine[i] = std::cos(theta);
            }
        }
    };
    // This is built on the first call and reused by every later one.
    static const Bearings bearings;

    QList<LatLng> points;
    points.reserve(circlePointCount);
    for (int i = 0; i < circlePointCount; ++i) {
        const double phi2 = std::asin(sinPhi1 * cosDelta + cosPhi1 * sinDelta * bearings.cosine[i]);
        const double lambda2 = lambda1 + std::atan2(bearings.sine[i] * sinDelta * cosPhi1, cosDelta - sinPhi1 * std::sin(phi2));
        points.append(LatLng{phi2 * radToDeg, lambda2 * radToDeg});
    }
    return points;
}

// The arc from the sub-satellite point to the horizon is acos(R/(R+h)) times R, converted from km
// to metres. An altitude of 0 gives acos(1) = 0 m.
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

// This is the haversine distance in km. dLon is first wrapped, so going from 179 to −179 counts as
// 2 degrees rather than 358.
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

// A non-finite input returns the previous value, or 0 when there is none. Otherwise the input is
// clamped to ±180. Example: previous 179.5 and new −179.8 differ by 359.3, which is over 300, so
// 179.5 is returned.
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

// One wrap step keeps the result in −180..180 whenever the raw difference lies within ±540.
double CoordinateUtils::calculateShortestLongitudeDifference(double from, double to)
{
    double d = to - from;
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    return d;
}

// The result is the initial bearing clockwise from north in 0..360. fmod can yield 360 only
// through rounding, and that is mapped to 0.
double CoordinateUtils::calculateBearingWithDateLine(const LatLng &from, const LatLng &to)
{
    using namespace coordinate_utils_detail;
    const double dLon = calculateShortestLongitudeDifference(from.longitude, to.longitude) * degToRad;
    const double phi1 = from.latitude * degToRad;
    const double phi2 = to.latitude * degToRad;
    const double theta = std::atan2(std::sin(dLon) * std::cos(phi2),
                                    std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLon));
    const double b = std::fmod(theta * radToDeg + 360.0, 360.0);
    return b >= 360.0 ? 0.0 : b;
}

// This interpolates along the great circle between the two unit vectors in 51 evenly spaced
// points. Points closer than 1e-10 rad skip the division by sin(d) and give just the two ends.
QList<QList<LatLng>> CoordinateUtils::greatCircleSegments(const LatLng &from, const LatLng &to)
{
    using namespace coordinate_utils_detail;
    const double phi1 = from.latitude * degToRad;
    const double lambda1 = from.longitude * degToRad;
    const double phi2 = to.latitude * degToRad;
    const double lambda2 = to.longitude * degToRad;
    const double dot = std::cos(phi1) * std::cos(lambda1) * std::cos(phi2) * std::cos(lambda2)
                       + std::cos(phi1) * std::sin(lambda1) * std::cos(phi2) * std::sin(lambda2)
                       + std::sin(phi1) * std::sin(phi2);
    const double d = std::acos(std::clamp(dot, -1.0, 1.0));
    QList<LatLng> points;
    if (d < 1e-10) {
        points = {from, to};
    } else {
        constexpr int steps = 50;
        points.reserve(steps + 1);
        for (int i = 0; i <= steps; ++i) {
            const double f = double(i) / steps;
            const double a = std::sin((1.0 - f) * d) / std::sin(d);
            const double b = std::sin(f * d) / std::sin(d);
            const double x = a * std::cos(phi1) * std::cos(lambda1) + b * std::cos(phi2) * std::cos(lambda2);
            const double y = a * std::cos(phi1) * std::sin(lambda1) + b * std::cos(phi2) * std::sin(lambda2);
            const double z = a * std::sin(phi1) + b * std::sin(phi2);
            points.append(LatLng{std::atan2(z, std::sqrt(x * x + y * y)) * radToDeg, std::atan2(y, x) * radToDeg});
        }
    }
    return splitAtAntimeridian(points);
}

// A jump of more than 180 degrees between neighbours starts a new segment. For example, 179
// followed by −179 differs by 358, so the line is not drawn across the whole map.
QList<QList<LatLng>> CoordinateUtils::splitAtAntimeridian(const QList<LatLng> &points)
{
    QList<QList<LatLng>> segments;
    QList<LatLng> current;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0 && std::abs(points[i].longitude - points[i - 1].longitude) > 180.0 && !current.isEmpty()) {
            segments.append(current);
            current.clear();
        }
        current.append(points[i]);
    }
    if (!current.isEmpty())
        segments.append(current);
    return segments;
}

// Precision rounds up to 2, 4, 6 or 8 characters. Example (51.5, 1.0) at 4: a = floor(181/20) = 9
// gives J, b = floor(141.5/10) = 14 gives O, and the remainders 1 and 1.5 give 0 and 1, so the
// result is "JO01".
QString CoordinateUtils::latLngToMaidenhead(const LatLng &position, int precision)
{
    const double lat = position.latitude;
    const double lon = position.longitude;
    if (!std::isfinite(lat) || !std::isfinite(lon) || !inLatLonRange(lat, lon))
        return QStringLiteral("INVALID");
    const int length = precision <= 2 ? 2 : precision <= 4 ? 4 : precision <= 6 ? 6 : 8;
    // A floor that cannot become an int (not finite) ends in "ERROR".
    bool failed = false;
    auto floorOf = [&failed](double v) {
        if (!std::isfinite(v) || std::abs(v) > 1e6) {
            failed = true;
            return 0;
        }
        return int(std::floor(v));
    };
    // Clamping keeps edge values inside their alphabet. Latitude 90 gives b = 18, which is written
    // as R.
    auto letter = [](char base, int index, int maxIndex) { return QChar(base + std::clamp(index, 0, maxIndex)); };
    auto digit = [](int index) { return QChar('0' + std::clamp(index, 0, 9)); };

    QString out;
    const int a = floorOf((lon + 180.0) / 20.0);
    const int b = floorOf((lat + 90.0) / 10.0);
    out += letter('A', a, 17);
    out += letter('A', b, 17);
    double rl = lon + 180.0 - 20.0 * a;
    double rt = lat + 90.0 - 10.0 * b;
    if (length > 2) {
        const int c = floorOf(rl / 2.0);
        const int d = floorOf(rt / 1.0);
        out += digit(c);
        out += digit(d);
        rl -= 2.0 * c;
        rt -= d;
        if (length > 4) {
            const int e = floorOf(rl / (1.0 / 12.0));
            const int f = floorOf(rt / (1.0 / 24.0));
            out += letter('a', e, 23);
            out += letter('a', f, 23);
            rl -= e / 12.0;
            rt -= f / 24.0;
            if (length > 6) {
                out += digit(floorOf(rl / (1.0 / 120.0)));
                out += digit(floorOf(rt / (1.0 / 240.0)));
            }
        }
    }
    return failed ? QStringLiteral("ERROR") : out;
}

// Closer zooms ask latLngToMaidenhead for longer locators: 12 and up gives 8 characters, 8.5 gives
// 6, 4.5 gives 4, and lower gives 2.
int CoordinateUtils::centreLocatorPrecision(double zoom)
{
    if (zoom >= 12.0)
        return 8;
    if (zoom >= 8.5)
        return 6;
    if (zoom >= 4.5)
        return 4;
    return 2;
}
