#pragma once

#include "aprs/aprs_station.h"
#include "platform/slippy_map/map_layers.h"

#include <QColor>
#include <QList>

#include <optional>

// Each station's trail as separate segments that brighten toward the station.
namespace AprsTrackLayer {

inline const QColor trailColor = QColor::fromRgba(0xFF8E24AA);

double segmentOpacity(int k, int n);
QList<MapPolyline> build(const std::optional<QString> &selectedCallsign, const QList<AprsStation> &stations);

} // namespace AprsTrackLayer
