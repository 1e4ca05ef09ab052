#pragma once

#include "platform/slippy_map/lat_lng.h"

#include <QString>
#include <QStringList>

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
    // "Worked Grids: " and the number of worked squares.
    std::optional<QString> workedGrids;
    // The worked square picked on the map.
    struct ClickedGrid {
        QString title;
        std::optional<QString> callsigns;
        // With a usable device position only.
        std::optional<QString> bearing;
        std::optional<QString> furthest;
        std::optional<QString> qsos;
    };
    std::optional<ClickedGrid> clickedGrid;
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
// N, NE, E, SE, S, SW, W or NW for a bearing in degrees.
QString compassPoint(double bearing);
// The largest distance in km from the device to the square's centre and to
// every full locator worked inside it.
double furthestDistanceKm(const LatLng &device, const LatLng &squareCentre, const QStringList &grids);

} // namespace map_info_panel
