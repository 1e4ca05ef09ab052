#pragma once

#include <QPainterPath>
#include <QString>

#include <optional>

// A station's picture: a Material icon, by its published name and code point.
struct AprsIcon {
    QString name;
    char16_t codePoint = 0;
};

// APRS symbol codes to Material icons. Only a whole key of the table has a
// picture; anything else (a two-character table-and-code form too) has none.
namespace AprsSymbols {

std::optional<AprsIcon> iconFor(const std::optional<QString> &symbol);

// Every row of the table, in table order (for the font check).
QList<QPair<QString, AprsIcon>> table();

// The glyph as an outline of the given pixel size, its box at the origin;
// none when the installed icon font lacks it (the station then gets the dot).
std::optional<QPainterPath> glyphPath(char16_t codePoint, double pixelSize);

} // namespace AprsSymbols
