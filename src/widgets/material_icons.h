#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QIcon>

// Glyphs of the Material Icons font (installed from Debian's iconfont package).
namespace material_icons {

inline constexpr char16_t globe = 0xE80B;
inline constexpr char16_t satellite = 0xEB3A;      // satellite_alt
inline constexpr char16_t manySatellites = 0xE268; // scatter_plot
inline constexpr char16_t message = 0xE0C9;
inline constexpr char16_t settings = 0xE8B8;
inline constexpr char16_t info = 0xE88E;
inline constexpr char16_t megaphone = 0xEF49;
inline constexpr char16_t notifications = 0xE7F4;
inline constexpr char16_t arrowBack = 0xE5C4;
inline constexpr char16_t arrowForward = 0xE5C8;
inline constexpr char16_t timeline = 0xE922;
inline constexpr char16_t gridOn = 0xE3EC;
inline constexpr char16_t gridOff = 0xE3EB;
inline constexpr char16_t editLocation = 0xE568;
inline constexpr char16_t zoomIn = 0xE8FF;
inline constexpr char16_t zoomOut = 0xE900;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t undo = 0xE166;
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t myLocation = 0xE55C;
inline constexpr char16_t share = 0xE80D;
inline constexpr char16_t arrowDropDown = 0xE5C5;
inline constexpr char16_t list = 0xE896;
inline constexpr char16_t person = 0xE7FD;
inline constexpr char16_t calendar = 0xE935; // calendar_today

// The icon font at the given pixel size (loaded once from the system fonts).
QFont font(int pixelSize);

// One glyph as an icon of the given size and colour, drawn at twice the resolution.
QIcon icon(char16_t glyph, const QColor &color, int size);

} // namespace material_icons
