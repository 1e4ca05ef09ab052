/*
 * Helpers the map page chains together for satellite tracking. The elevation from
 * calculateProfessionalElevation can go through applyStabilityFilter before arrowColour and
 * buildDirectionalArrow turn it into the arrow's colour. Footprint rings are thinned by
 * decimateRing and rebuilt only when ringStillFits says a move would show on screen.
 * markerMetricsForZoom feeds both satelliteMarkerBox overloads. No state is kept between calls:
 * the filter's history and last value belong to the caller and are passed in by reference.
 */
#include "grid_locator/map_tracking.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "grid_locator/orbit_math.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map_tracking {

namespace {

constexpr double degToRad = std::numbers::pi / 180.0;
constexpr double radToDeg = 180.0 / std::numbers::pi;

// Loops until the value is in range, e.g. 541 becomes 181 and then -179. A NaN fails both tests
// and comes back unchanged.
double wrapLongitude(double lon)
{
    while (lon > 180.0)
        lon -= 360.0;
    while (lon < -180.0)
        lon += 360.0;
    return lon;
}

struct Vec3 {
    double x, y, z;
};

// Earth-centred Cartesian point on a sphere of this radius: x points to latitude 0, longitude 0; y
// to longitude 90 east; z to the north pole.
Vec3 onSphere(const LatLng &p, double radius)
{
    const double phi = p.latitude * degToRad;
    const double lambda = p.longitude * degToRad;
    return {radius * std::cos(phi) * std::cos(lambda), radius * std::cos(phi) * std::sin(lambda), radius * std::sin(phi)};
}

// A height that is not finite or lies outside -1..10 km counts as sea level.
double usableHeightKm(double h)
{
    return std::isfinite(h) && h >= -1.0 && h <= 10.0 ? h : 0.0;
}

} // namespace

// Starts from the FNV-1a 32-bit offset basis and multiplies by its prime after each byte. The
// ASCII branch feeds the same bytes as toUtf8 would, so both branches give the same hash.
quint32 nameHash(const QString &name)
{
    quint32 h = 2166136261u;
    // ASCII names, nearly all of them, are their own UTF-8: no copy needed.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (const QChar c : name) {
            h ^= static_cast<quint8>(c.unicode());
            h *= 16777619u;
        }
        return h;
    }
    // The quint8 cast matters here: char may be signed, and a byte of 0x80 or above would
    // otherwise sign-extend before the xor.
    for (const char c : name.toUtf8()) {
        h ^= static_cast<quint8>(c);
        h *= 16777619u;
    }
    return h;
}

QColor getSatelliteColor(const QString &name)
{
    // With 15 palette entries, different names can share a colour, but a given name always gets
    // the same one.
    return QColor::fromRgba(satellitePalette[nameHash(name) % satellitePalette.size()]);
}

QString getShortSatelliteName(const QString &name)
{
    static const QRegularExpression inParens(QStringLiteral("\\(([^)]+)\\)"));
    // This cheap test skips the regex for most names. "ISS (ZARYA)" gives "ZARYA". "X ()" has no
    // match, because the capture needs at least one character, so the whole name comes back.
    if (!name.contains(QLatin1Char('(')) || !name.contains(QLatin1Char(')')))
        return name;
    const QRegularExpressionMatch m = inParens.match(name);
    return m.hasMatch() ? m.captured(1) : name;
}

double calculateAccurateISSDistance(const LatLng &observer, const LatLng &satellite, bool geostationary,
                                    double altitudeKm, double observerHeightKm)
{
    // Both altitudes are cleaned up first. For example, a non-geostationary satellite reported at
    // 0 km is placed at 408 km.
    const double a = orbit_math::saneSatelliteAltitudeKm(geostationary, altitudeKm);
    const double h = usableHeightKm(observerHeightKm);
    const Vec3 o = onSphere(observer, sphereRadiusKm + h);
    const Vec3 s = onSphere(satellite, sphereRadiusKm + a);
    // This is the chord through space, not a distance along the ground. With the satellite
    // straight above an observer at sea level, it equals the altitude, e.g. 408 km.
    const double range = std::hypot(s.x - o.x, s.y - o.y, s.z - o.z);
    return std::isfinite(range) ? range : 0.0;
}

std::optional<double> calculateProfessionalElevation(const LatLng &observer, const LatLng &satellite, bool geostationary,
                                                     double altitudeKm, double observerHeightKm)
{
    const double a = orbit_math::saneSatelliteAltitudeKm(geostationary, altitudeKm);
    const double h = usableHeightKm(observerHeightKm);
    const Vec3 o = onSphere(observer, sphereRadiusKm + h);
    const Vec3 s = onSphere(satellite, sphereRadiusKm + a);
    const Vec3 d{s.x - o.x, s.y - o.y, s.z - o.z};
    const double range = std::hypot(d.x, d.y, d.z);
    if (!std::isfinite(range))
        return std::nullopt;
    // Below 0.1 km the direction of the line of sight is undefined, so a fixed near-zenith value
    // is used instead of dividing by almost zero.
    if (range < 0.1)
        return 89.0;
    // The unit vector from the earth's centre through the observer is the local up. Its dot
    // product with the line of sight, divided by the range, is the sine of the elevation. The
    // clamp keeps rounding within asin's domain. Straight overhead the ratio is 1, giving 90
    // degrees.
    const Vec3 up = onSphere(observer, 1.0);
    const double e = std::asin(std::clamp((d.x * up.x + d.y * up.y + d.z * up.z) / range, -1.0, 1.0)) * radToDeg;
    if (!std::isfinite(e))
        return std::nullopt;
    return e;
}

double applyStabilityFilter(double x, QList<double> &history, double &lastStable)
{
    // A non-finite input leaves the history untouched and repeats the last stable value.
    if (!std::isfinite(x))
        return lastStable;
    history.append(x);
    if (history.size() > 5)
        history.removeFirst();
    const qsizetype n = history.size();
    if (n >= 2) {
        const double p = history[n - 2];
        // The damped value replaces the raw one in the history, so later means use it. Example:
        // previous 10, new 70, so the stored and used value is 10 + 0.2 × 60 = 22.
        if (std::abs(x - p) > 45.0) {
            x = p + 0.2 * (x - p);
            history[n - 1] = x;
        }
    }
    if (n >= 3) {
        double sum = 0.0;
        for (double v : history)
            sum += v;
        // Example: history {20, 22, 24} with x = 24 has mean 22, so the result is 0.9 × 24 + 0.1 ×
        // 22 = 23.8.
        lastStable = 0.9 * x + 0.1 * (sum / double(n));
        return lastStable;
    }
    lastStable = x;
    return x;
}

LatLng initialZoomCentre(const LatLng &observer, const LatLng &satellite)
{
    const double dLon = CoordinateUtils::calculateShortestLongitudeDifference(observer.longitude, satellite.longitude);
    // Latitudes are plainly averaged. Only the longitude takes the short way round, and it is
    // wrapped back into ±180.
    return {(observer.latitude + satellite.latitude) / 2.0, wrapLongitude(observer.longitude + dLon / 2.0)};
}

double initialZoomForSpanKm(double spanKm)
{
    // Thresholds run from largest to smallest and the first one exceeded wins. For example, 5000
    // km is not above 6000 but is above 4000, giving 3.5. Spans of 200 km or less get 8.0.
    static constexpr std::array<std::pair<double, double>, 13> steps{{
        {15000, 1.5}, {12000, 2.0}, {8000, 2.5}, {6000, 3.0}, {4000, 3.5}, {3000, 4.0}, {2000, 4.5},
        {1500, 5.0},  {1000, 5.5},  {800, 6.0},  {600, 6.5},  {400, 7.0},  {200, 7.5},
    }};
    for (const auto &[above, zoom] : steps)
        if (spanKm > above)
            return zoom;
    return 8.0;
}

MarkerMetrics markerMetricsForZoom(double zoom)
{
    // The highest threshold is checked first, so zoom 7 falls to the zoom >= 6 case: badge 24,
    // font 10.
    if (zoom >= 10)
        return {32, 12};
    if (zoom >= 8)
        return {28, 11};
    if (zoom >= 6)
        return {24, 10};
    if (zoom >= 4)
        return {20, 9};
    if (zoom >= 2)
        return {16, 8};
    return {12, 7};
}

QSizeF satelliteMarkerBox(double zoom)
{
    const double s = markerMetricsForZoom(zoom).badge;
    // The box is the badge plus fixed margins of 60 px across and 35 px down. For example, zoom 5
    // has badge 20, giving 80 × 55.
    return {60 + s, 35 + s};
}

QSizeF satelliteMarkerBox(double zoom, const QSizeF &label, double glow)
{
    const QSizeF box = satelliteMarkerBox(zoom);
    const double s = markerMetricsForZoom(zoom).badge;
    constexpr double outline = 2; // the selected label's pen reaches a pixel out, its soft edge one more
    // The label's bottom lies at badge + 3 + label height + outline. For example, at zoom 5 (box
    // 80 × 55, badge 20), a label 40 px high passes the bottom by 20 + 3 + 40 + 2 − 55 = 10 px.
    const double pastBottom = s + 3 + label.height() + outline - box.height();
    // The growth goes on both top and bottom so the badge keeps its place relative to the centre.
    // In the example above, the height becomes 55 + 20 = 75.
    const double grow = std::max({0.0, pastBottom, glow});
    // Half the overflow goes on each side. For example, a label 100 px wide needs (100 + 4 − 80) /
    // 2 = 12, so the width becomes 104.
    const double widen = std::max(0.0, (label.width() + 2 * outline - box.width()) / 2);
    return {box.width() + 2 * widen, box.height() + 2 * grow};
}

// Three bands: above 10 degrees, above 0, and at or below the horizon.
QRgb arrowColour(double elevationDeg)
{
    if (elevationDeg > 10.0)
        return 0xFF43A047;
    if (elevationDeg > 0.0)
        return 0xFFFB8C00;
    return 0xFFE53935;
}

QList<MapPolyline> buildDirectionalArrow(const std::optional<LatLng> &observer, const std::optional<LatLng> &satellite,
                                         double elevationDeg)
{
    if (!observer || !satellite)
        return {};
    const LatLng o = *observer;
    const LatLng s = *satellite;
    for (double v : {o.latitude, o.longitude, s.latitude, s.longitude})
        if (!std::isfinite(v))
            return {};
    const double dLon = wrapLongitude(s.longitude - o.longitude);
    // The tip takes the wrapped longitude difference so it heads the short way. From 170 toward
    // −170 the difference is 20, so the tip is at 175. The tip's own longitude is left unwrapped.
    const LatLng tip{o.latitude + 0.25 * (s.latitude - o.latitude), o.longitude + 0.25 * dLon};
    const double dLonTip = wrapLongitude(tip.longitude - o.longitude);
    const double dLat = tip.latitude - o.latitude;
    // The shaft length in degrees, treating latitude and longitude as a flat plane. It is used to
    // get a unit direction and the head size.
    const double length = std::sqrt(dLonTip * dLonTip + dLat * dLat);
    // Written as a negated test so that a NaN length also gives no arrow, as does a tip almost on
    // the observer.
    if (!(length >= 0.0001))
        return {};
    const double uPhi = dLat / length;
    const double uLambda = dLonTip / length;
    // The head is 15 % of the shaft. Its base steps back from the tip along the shaft, and each
    // wing sits half that distance out, perpendicular to it.
    const double k = 0.15 * length;
    const LatLng base{tip.latitude - k * uPhi, wrapLongitude(tip.longitude - k * uLambda)};
    const LatLng wing1{base.latitude + (k / 2) * -uLambda, wrapLongitude(base.longitude + (k / 2) * uPhi)};
    const LatLng wing2{base.latitude + (k / 2) * uLambda, wrapLongitude(base.longitude + (k / 2) * -uPhi)};
    for (const LatLng &p : {o, tip, wing1, wing2})
        if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || p.latitude < -90.0 || p.latitude > 90.0)
            return {};
    const QColor colour = QColor::fromRgba(arrowColour(elevationDeg));
    // The shaft ends at the tip as drawn: across the date line the map's world
    // copies carry the continuation, so the tip keeps the observer's side.
    const LatLng tipNear{tip.latitude, o.longitude + dLonTip};
    // Each wing is moved to lie next to tipNear. Example: with tipNear at 181.5, a wing wrapped to
    // −178.6 becomes 181.5 + wrap(−360.1) = 181.4, so the head stays joined to the shaft.
    auto near = [&](const LatLng &p) { return LatLng{p.latitude, tipNear.longitude + wrapLongitude(p.longitude - tip.longitude)}; };
    return {
        MapPolyline{{o, tipNear}, colour, 4.0, false},
        MapPolyline{{tipNear, near(wing1)}, colour, 4.0, false},
        MapPolyline{{tipNear, near(wing2)}, colour, 4.0, false},
    };
}

QList<QList<LatLng>> splitTrackAtDateLine(const QList<LatLng> &points)
{
    QList<QList<LatLng>> pieces;
    QList<LatLng> current;
    for (const LatLng &p : points) {
        // A jump of more than 180 degrees between neighbours is taken as a date-line crossing. For
        // example, 179 then −179 differ by 358, so a new piece starts, with no point added at the
        // edge.
        if (!current.isEmpty() && std::abs(p.longitude - current.last().longitude) > 180.0) {
            pieces.append(current);
            current.clear();
        }
        current.append(p);
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

QList<MapPolyline> buildGroundTrackPolylines(const GroundTrack &track, const QColor &satelliteColour)
{
    QList<LatLng> points;
    points.reserve(track.points.size());
    for (const GroundTrackPoint &p : track.points)
        points.append(p.position);
    QColor colour = satelliteColour;
    colour.setAlphaF(0.7f);
    QList<MapPolyline> out;
    for (const auto &piece : splitTrackAtDateLine(points))
        if (piece.size() >= 2)
            out.append(MapPolyline{piece, colour, 2.5, true});
    return out;
}

double footprintBorderWidth(double zoom)
{
    if (zoom < 3.0)
        return 0.1;
    if (zoom < 5.0)
        return 0.3;
    return 0.5;
}

MapPolygon footprintPolygon(QList<LatLng> ring, const QColor &colour, bool geostationary, double zoom)
{
    QColor fill = colour;
    // A geostationary footprint gets a fully transparent fill, so only its border shows.
    fill.setAlphaF(geostationary ? 0.0f : 0.15f);
    QColor border = colour;
    border.setAlphaF(0.5f);
    return MapPolygon{std::move(ring), fill, border, footprintBorderWidth(zoom)};
}

QList<LatLng> decimateRing(const QList<LatLng> &ring, double radiusDeg, double zoom)
{
    // Rings with fewer than 8 points are returned as they are.
    if (ring.size() < 8)
        return ring;
    // Circumference in screen pixels at the equator's scale: enough for a
    // smooth outline, as the shape is drawn no finer than that.
    const double pxPerDegree = 256.0 * std::exp2(zoom) / 360.0;
    // The world is 256 × 2^zoom px wide over 360 degrees, and the radius is floored at 0.01 so the
    // perimeter is never zero. Example: zoom 3 gives about 5.69 px/degree, and a 20-degree radius
    // gives about 715 px.
    const double perimeterPx = 2.0 * std::numbers::pi * std::max(radiusDeg, 0.01) * pxPerDegree;
    const qsizetype wanted = std::clamp<qsizetype>(qsizetype(perimeterPx / 2.0), 64, ring.size());
    // Continuing the example, 357 points are wanted and clamped to 64..ring size. A 720-point ring
    // then gets stride 720 / 357 = 2 and keeps 360 points.
    const qsizetype stride = std::max<qsizetype>(1, ring.size() / wanted);
    if (stride == 1)
        return ring;
    // Written straight into place: this runs for every moved ring each refresh.
    const qsizetype taken = (ring.size() + stride - 1) / stride;
    // The last sampled index is (taken − 1) × stride, which is 718 in the example. If that point
    // differs from the ring's final point, the final point is appended, giving 361 points.
    const bool closeRing = !(ring[(taken - 1) * stride] == ring.last());
    QList<LatLng> out(taken + (closeRing ? 1 : 0));
    LatLng *to = out.data();
    const LatLng *from = ring.constData();
    for (qsizetype i = 0; i < ring.size(); i += stride)
        *to++ = from[i];
    if (closeRing)
        *to = ring.last();
    return out;
}

bool ringStillFits(const LatLng &from, double fromAltitudeKm, const LatLng &to, double toAltitudeKm, double zoom)
{
    if (from == to && fromAltitudeKm == toAltitudeKm)
        return true;
    const double fromRadius = orbit_math::footprintRadiusDeg(fromAltitudeKm);
    const double toRadius = orbit_math::footprintRadiusDeg(toAltitudeKm);
    double dLon = std::abs(to.longitude - from.longitude);
    // Longitude difference the short way, e.g. 179 to −179 is 2, not 358.
    if (dLon > 180.0)
        dLon = 360.0 - dLon;
    // A move east turns the whole ring by the same longitude; a move north or a
    // wider ring shifts its points by up to that arc, stretched on the map by
    // the secant of the ring's highest latitude (the map stops at 85.05).
    const double highest = std::min(std::max(std::abs(from.latitude), std::abs(to.latitude)) + std::max(fromRadius, toRadius), 85.0511);
    const double stretch = 1.0 / std::cos(highest * std::numbers::pi / 180.0);
    const double shiftDeg = dLon + (std::abs(to.latitude - from.latitude) + std::abs(toRadius - fromRadius)) * stretch;
    const double pxPerDegree = 256.0 * std::exp2(zoom) / 360.0;
    // Example: at zoom 10 there are about 728 px per degree, so a shift below roughly 0.0007
    // degrees fits. A NaN shift never fits.
    return std::isfinite(shiftDeg) && shiftDeg * pxPerDegree < 0.5;
}

} // namespace map_tracking
