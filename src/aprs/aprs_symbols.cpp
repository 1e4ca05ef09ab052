/*
 * Maps single APRS symbol codes to Material icon names and code points through a fixed table. It
 * also turns a code point into a scaled glyph outline, read from an icon font file at a fixed
 * system path. The table is indexed once into a hash for iconFor, and table() copies it out again
 * on each call. glyphPath opens the font once at a reference size and caches each code point's
 * outline, or its absence. Each call then scales the cached path to the size asked for.
 */
#include "aprs/aprs_symbols.h"

#include <QFile>
#include <QHash>
#include <QRawFont>

namespace {

struct Row {
    const char16_t *symbol;
    const char *name;
    char16_t codePoint;
};

// Code points as the icon font's own style sheet names them.
constexpr Row kRows[] = {
    {u"#", "cell_tower", 0xebba},        {u"&", "router", 0xe328},           {u"?", "dns", 0xe875},
    {u"I", "public", 0xe80b},            {u"r", "cell_tower", 0xebba},       {u"D", "dehaze", 0xe3c7},
    {u">", "directions_car", 0xe531},    {u"j", "directions_car", 0xe531},   {u"k", "local_taxi", 0xe559},
    {u"v", "airport_shuttle", 0xeb3c},   {u"R", "rv_hookup", 0xe642},        {u"T", "local_shipping", 0xe558},
    {u"U", "directions_bus", 0xe530},    {u"=", "train", 0xe570},            {u"<", "motorcycle", 0xe91b},
    {u"b", "directions_bike", 0xe52f},   {u"P", "local_police", 0xef56},     {u"'", "flight", 0xe539},
    {u"^", "airplanemode_active", 0xe195}, {u"O", "air", 0xefd8},            {u"g", "bedtime", 0xef44},
    {u"X", "flight_takeoff", 0xe905},    {u"C", "kayaking", 0xe50c},         {u"s", "directions_boat", 0xe532},
    {u"Y", "sailing", 0xe502},           {u"J", "directions_run", 0xe566},   {u"[", "directions_walk", 0xe536},
    {u"_", "cloud", 0xe2bd},             {u"@", "cyclone", 0xebd5},          {u"*", "ac_unit", 0xeb3b},
    {u"B", "message", 0xe0c9},           {u"H", "hotel", 0xe53a},            {u"h", "local_hospital", 0xe548},
    {u"K", "school", 0xe80c},            {u"+", "add_business", 0xe729},     {u";", "park", 0xea63},
    {u":", "local_fire_department", 0xef55}, {u"-", "home", 0xe88a},         {u"L", "lightbulb", 0xe0f0},
    {u"E", "visibility", 0xe8f4},        {u"F", "agriculture", 0xea79},      {u"$", "phone", 0xe0cd},
    {u"%", "lan", 0xeb2f},               {u"N", "navigation", 0xe55d},       {u"\\", "thunderstorm", 0xebdb},
};

// The hash is built from kRows on the first call and kept for the life of the program. A later row
// with the same key would replace an earlier one.
const QHash<QString, AprsIcon> &index()
{
    static const QHash<QString, AprsIcon> map = [] {
        QHash<QString, AprsIcon> m;
        for (const Row &r : kRows)
            m.insert(QString::fromUtf16(r.symbol), AprsIcon{QString::fromLatin1(r.name), r.codePoint});
        return m;
    }();
    return map;
}

// Outlines are taken at one size and scaled: the font is opened once.
constexpr double kReferencePx = 96.0;

const QRawFont &iconFont()
{
    static const QRawFont font = [] {
        const QString path = QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
        // A missing file yields a default QRawFont, which is not valid, so every glyphPath call
        // then returns none.
        return QFile::exists(path) ? QRawFont(path, kReferencePx) : QRawFont();
    }();
    return font;
}

} // namespace

namespace AprsSymbols {

std::optional<AprsIcon> iconFor(const std::optional<QString> &symbol)
{
    if (!symbol || symbol->isEmpty())
        return std::nullopt;
    // Only an exact key matches, so a two-character symbol or any code outside the table finds
    // nothing.
    const auto it = index().constFind(*symbol);
    if (it == index().constEnd())
        return std::nullopt;
    return *it;
}

QList<QPair<QString, AprsIcon>> table()
{
    QList<QPair<QString, AprsIcon>> out;
    // The list is rebuilt from kRows on every call rather than taken from the hash, so table order
    // is kept.
    for (const Row &r : kRows)
        out.append({QString::fromUtf16(r.symbol), AprsIcon{QString::fromLatin1(r.name), r.codePoint}});
    return out;
}

std::optional<QPainterPath> glyphPath(char16_t codePoint, double pixelSize)
{
    // Failures are cached too, so a glyph the font lacks is looked up only once per code point.
    static QHash<char16_t, std::optional<QPainterPath>> outlines;
    auto it = outlines.find(codePoint);
    if (it == outlines.end()) {
        std::optional<QPainterPath> path;
        const QRawFont &font = iconFont();
        if (font.isValid() && font.supportsCharacter(QChar(codePoint))) {
            const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(codePoint)));
            // Glyph 0 is the font's missing-glyph placeholder, so it counts as no glyph.
            if (glyphs.size() == 1 && glyphs.first() != 0) {
                // The em box sits from -ascent to +descent around the baseline.
                QPainterPath p = font.pathForGlyph(glyphs.first());
                // Shifting down by the ascent puts the top of the em box at y = 0.
                p.translate(0, font.ascent());
                path = p;
            }
        }
        it = outlines.insert(codePoint, path);
    }
    if (!*it)
        return std::nullopt;
    QTransform scale;
    // Outlines are stored at 96 px, so a 24 px request scales them by 0.25.
    scale.scale(pixelSize / kReferencePx, pixelSize / kReferencePx);
    return scale.map(**it);
}

} // namespace AprsSymbols
