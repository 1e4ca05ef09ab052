#pragma once

#include "platform/slippy_map/lat_lng.h"

#include <QString>

#include <optional>

class GridLocatorPageState;

// The texts of the map's info panel, line by line; a line that is absent is
// not shown. The page lays them out.
struct InfoPanelTexts {
    QString title;
    QString centre;
    QString zoom;
    QString qth;
    QString distance;
    QString you;
    QString height;
    std::optional<QString> pin;
    std::optional<QString> pinDistance;
    // The satellite line: its lead, then (with a device fix) the shaded
    // elevation and the bearing after it.
    std::optional<QString> satelliteLead;
    std::optional<QString> satelliteElevation;
    std::optional<QString> satelliteBearing;
    std::optional<QString> alert;
    double alertOpacity = 1.0;
};

namespace map_info_panel {

inline constexpr QStringView dash = u"—";

InfoPanelTexts texts(const GridLocatorPageState &state);
// The 8-character locator, or "—" when absent, (0, 0) or not convertible.
QString fmtGrid(const std::optional<LatLng> &position);
// A look-data value, "---" when not finite.
QString lookValue(double value, int decimals);

} // namespace map_info_panel
