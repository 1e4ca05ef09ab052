#pragma once

#include "platform/slippy_map/lat_lng.h"

#include <QList>
#include <QString>

#include <optional>


// Position helpers of the live map: the lenient position parser, geodesic
// circles, great-circle distance across the date line and the longitude
// continuity rule. Stateless.
class CoordinateUtils {
public:
    CoordinateUtils() = delete;

    static constexpr int circlePointCount = 4321;       // every 1/12 degree, ring closed
    static constexpr double sphereRadiusM = 6378137.0;  // circles and footprints
    static constexpr double footprintRadiusKm = 6378.137;
    static constexpr double distanceRadiusKm = 6371.0;

    // "latitude,longitude" in range, otherwise maidenheadToLatLng of the trimmed text.
    static std::optional<LatLng> parseGridOrCoordinates(const QString &text);
    // Lenient: characters are not validated, those after the eighth are ignored,
    // only lengths 2, 4, 6 and 8 get the centre of the cell.
    static std::optional<LatLng> maidenheadToLatLng(const QString &text);

    // A decimal number in the C locale, outer blanks ignored.
    static std::optional<double> parseDecimal(const QString &text);
    // Latitude within +-90 and longitude within +-180 (NaN is out of range).
    static bool inLatLonRange(double latitude, double longitude);

    // 4321 points around centre at radiusM, by bearing from 0 to 360 degrees;
    // longitudes are not wrapped into +-180.
    static QList<LatLng> generateGeodesicBoundary(const LatLng &centre, double radiusM);
    // The ground circle from which a satellite at altitudeKm is above the horizon.
    static QList<LatLng> generateSatelliteFootprint(const LatLng &subPoint, double altitudeKm);
    // Ground radius in metres of that circle.
    static double footprintRadiusM(double altitudeKm);

    // Great-circle distance in km, the short way across the date line.
    static double calculateDistanceWithDateLine(const LatLng &a, const LatLng &b);

    // Initial bearing from one position to another, 0 <= b < 360, the short way across the date line.
    static double calculateBearingWithDateLine(const LatLng &from, const LatLng &to);
    // to - from, brought into -180..180.
    static double calculateShortestLongitudeDifference(double from, double to);
    // 51 points along the great circle (just the two ends when they coincide),
    // cut where the line crosses the date line.
    static QList<QList<LatLng>> greatCircleSegments(const LatLng &from, const LatLng &to);
    // Starts a new piece wherever two neighbours lie more than 180 degrees of
    // longitude apart; no points are added at the date line.
    static QList<QList<LatLng>> splitAtAntimeridian(const QList<LatLng> &points);

    // The locator of a position with 2, 4, 6 or 8 characters (precision rounded
    // up to one of them); "INVALID" for a position out of range or not finite,
    // "ERROR" when a step cannot be computed.
    static QString latLngToMaidenhead(const LatLng &position, int precision);
    // Characters of the map centre's locator at a zoom.
    static int centreLocatorPrecision(double zoom);

    // Keeps a satellite's longitude continuous: a jump of more than 300 degrees
    // (the date line) keeps the previous longitude until the real one comes back.
    static double normalizeLongitude(std::optional<double> previous, double longitude);
};
