#pragma once

#include "aprs/aprs_station.h"
#include "aprs/aprs_symbols.h"
#include "platform/slippy_map/map_layers.h"

#include <QColor>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

// How one station is drawn, before it becomes a map marker.
struct AprsMarkerLook {
    QString callsign;
    LatLng point;
    double size = 0.0; // the picture's diameter or side, v
    double box = 0.0;  // the tap box's side, v + 12
    double opacity = 1.0;
    bool selected = false;
    AprsPacketKind kind = AprsPacketKind::position;
    std::optional<AprsIcon> icon; // none: the dot
};

// One marker per APRS station: its symbol's icon in a white disc, or a purple
// dot, turned into a diamond for an object and framed for an item; faded by age.
namespace AprsMarkerBuilder {

inline const QColor purple = QColor::fromRgba(0xFF9C27B0);

double baseSize(double zoom);
QList<AprsMarkerLook> looks(const QDateTime &nowUtc, const std::optional<AprsStation> &selected,
                            const QList<AprsStation> &stations, double zoom);
QList<MapMarker> build(const QDateTime &nowUtc, const std::function<void(const AprsStation &)> &onTap,
                       const std::optional<AprsStation> &selected, const QList<AprsStation> &stations, double zoom);
// Paints one look centred in box.
void paint(QPainter &painter, const QRectF &box, const AprsMarkerLook &look);

} // namespace AprsMarkerBuilder
