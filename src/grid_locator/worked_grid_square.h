#pragma once

#include "platform/slippy_map/lat_lng.h"
#include "platform/slippy_map/map_layers.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// The geometry of one worked 4-character Maidenhead square: its edges, its
// size on screen at a zoom, the size of its name, the hit test and what the
// map draws for it. Pure functions.
namespace worked_grid_square {

struct SquareEdges {
    double west = 0.0;
    double east = 0.0;
    double south = 0.0;
    double north = 0.0;
    bool operator==(const SquareEdges &) const = default;
};

inline constexpr double mercatorLimitDeg = 85.05112878;
// Below this a square's name would not be readable; above the cap it would crowd the map.
inline constexpr double minNameSize = 8.0;
inline constexpr double maxNameSize = 22.0;

inline constexpr QRgb rectangleFill = 0x4D4CAF50;
inline constexpr QRgb rectangleBorder = 0x804CAF50;
inline constexpr QRgb nameColour = 0xEBFFEB3B;
inline constexpr QRgb nameShadow = 0xD9000000;

// Edges of the square named by the first four characters (field letters A-R,
// then two digits, any case); none for any other text.
std::optional<SquareEdges> workedGridSquare(const QString &text);
// ln(tan(pi/4 + phi/2)), latitude clamped to the Mercator world.
double mercatorY(double latitude);
// Width and height of the square in pixels at zoom (256-pixel tiles).
std::optional<QSizeF> workedGridSquarePixels(const QString &text, double zoom);
// Font size of the square's name at zoom; none when under 8, at most 22.
std::optional<double> workedGridNameSize(const QString &text, double zoom);
// The first square in order that contains point; a square owns its south and west edges.
std::optional<QString> workedGridAt(const LatLng &point, const QStringList &squares);
// The square's name at its true centre, letting taps through; none without a name size.
std::optional<MapMarker> workedGridNameMarker(const QString &text, double zoom);
// One filled rectangle per square with a geometry, in order; the selected one with a white border.
QList<MapPolygon> workedGridRectangles(const QStringList &squares, const std::optional<QString> &selected);

} // namespace worked_grid_square
