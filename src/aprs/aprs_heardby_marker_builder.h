#pragma once

#include "aprs/aprs_location_lookup.h"
#include "platform/slippy_map/map_layers.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// An iGate or digipeater that RF-heard a station of the map's session.
struct HeardByEntry {
    QString callsign; // trimmed, upper case
    AprsLocation location;
    QDateTime time; // UTC: heard time of the latest packet that named it
};

struct HeardByMarkerLook {
    QString callsign;
    LatLng point;
    double size = 0.0; // the disc's diameter, v
    double box = 0.0;  // v + 8
    bool selected = false;
};

// Markers of the stations that heard a beacon, and great-circle lines to them.
namespace AprsHeardByMarkerBuilder {

inline const QColor markerColor = QColor::fromRgba(0xFF4A148C);
inline const QColor lineColor = QColor::fromRgba(0xFFB388FF);
inline constexpr int greatCirclePoints = 37;

double baseSize(double zoom);
QList<HeardByMarkerLook> looks(const QList<HeardByEntry> &entries, const std::optional<QString> &selectedCallsign,
                               double zoom);
QList<MapMarker> buildMarkers(const QList<HeardByEntry> &entries, const std::function<void(const HeardByEntry &)> &onTap,
                              const std::optional<QString> &selectedCallsign, double zoom);
void paint(QPainter &painter, const QRectF &box, const HeardByMarkerLook &look);

QList<MapPolyline> buildBearingLines(const QList<HeardByEntry> &entries, const std::optional<LatLng> &origin);
QList<MapPolyline> buildLinesFromOrigin(const LatLng &origin, const QList<HeardByEntry> &entries);
QList<QList<LatLng>> greatCircleSegments(const LatLng &from, const LatLng &to);
QList<QList<LatLng>> splitAtAntimeridian(const QList<LatLng> &points);

} // namespace AprsHeardByMarkerBuilder
