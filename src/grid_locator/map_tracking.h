#pragma once

#include "grid_locator/controllers/models/satellite_position.h"
#include "platform/slippy_map/map_layers.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The arithmetic of satellite tracking on the map: look data from the
// observer, the elevation filter, the first zoom, colours, short names, the
// direction arrow, ground-track pieces and footprint polygons. Pure functions,
// tested without a window; the page state calls them.
namespace map_tracking {

inline constexpr std::array<QRgb, 15> satellitePalette = {
    0xFFF44336, 0xFF2196F3, 0xFF4CAF50, 0xFF9C27B0, 0xFFFF9800, 0xFF009688, 0xFFE91E63, 0xFF3F51B5,
    0xFFFFC107, 0xFF00BCD4, 0xFFCDDC39, 0xFFFF5722, 0xFF03A9F4, 0xFF795548, 0xFF9E9E9E,
};
inline constexpr double sphereRadiusKm = 6371.0;
inline constexpr QRgb selectedYellow = 0xFFFFEB3B;

// FNV-1a (32 bit) over the name's UTF-8: the same colour in every run, unlike qHash.
quint32 nameHash(const QString &name);
QColor getSatelliteColor(const QString &name);
// The text inside the first pair of parentheses, else the name itself.
QString getShortSatelliteName(const QString &name);

// Straight-line distance in km from an observer h km above a spherical earth
// to a satellite a km up; 0 when it cannot be computed.
double calculateAccurateISSDistance(const LatLng &observer, const LatLng &satellite, bool geostationary,
                                    double altitudeKm, double observerHeightKm);
// Elevation in degrees above the observer's horizon; 89 when the two almost
// coincide; absent when the result is not a number.
std::optional<double> calculateProfessionalElevation(const LatLng &observer, const LatLng &satellite, bool geostationary,
                                                     double altitudeKm, double observerHeightKm);

// Smooths the elevation: a jump of more than 45 degrees is cut to a fifth,
// and from the third value on the result leans 10 % towards the mean of the
// last five. history and lastStable are the page's.
double applyStabilityFilter(double x, QList<double> &history, double &lastStable);

// Midpoint of observer and satellite along the shorter way round in longitude.
LatLng initialZoomCentre(const LatLng &observer, const LatLng &satellite);
// Zoom that shows a span of this many km.
double initialZoomForSpanKm(double spanKm);

struct MarkerMetrics {
    double badge;
    double font;
};
MarkerMetrics markerMetricsForZoom(double zoom);
// Width and height of a satellite marker's box: the badge at its top, the
// label 3 px under the badge.
QSizeF satelliteMarkerBox(double zoom);
// That box grown evenly on opposite sides wherever the label (its outline
// included) or the badge's glow, reaching `glow` px round the badge, would
// pass it: nothing is cut, and every part stays where the box above puts it.
QSizeF satelliteMarkerBox(double zoom, const QSizeF &label, double glow);

QRgb arrowColour(double elevationDeg);
// Three lines from the observer a quarter of the way toward the satellite,
// with a head; empty when any point is unusable.
QList<MapPolyline> buildDirectionalArrow(const std::optional<LatLng> &observer, const std::optional<LatLng> &satellite,
                                         double elevationDeg);

// Pieces of a track, cut between neighbours more than 180 degrees of longitude apart.
QList<QList<LatLng>> splitTrackAtDateLine(const QList<LatLng> &points);
QList<MapPolyline> buildGroundTrackPolylines(const GroundTrack &track, const QColor &satelliteColour);

// The footprint's look: translucent fill (none for a geostationary satellite)
// and a border whose width grows with the zoom.
MapPolygon footprintPolygon(QList<LatLng> ring, const QColor &colour, bool geostationary, double zoom);
double footprintBorderWidth(double zoom);
// The ring with about one point per two screen pixels at this zoom, first
// and last points kept, for drawing.
QList<LatLng> decimateRing(const QList<LatLng> &ring, double radiusDeg, double zoom);
// Whether a footprint ring built round `from` at `fromAltitudeKm` still lies
// within half a screen pixel, at this zoom, of the one round `to` at
// `toAltitudeKm`: then building it again changes nothing drawn.
bool ringStillFits(const LatLng &from, double fromAltitudeKm, const LatLng &to, double toAltitudeKm, double zoom);

} // namespace map_tracking
