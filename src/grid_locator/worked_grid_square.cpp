/*
 * Turns the first four characters of a Maidenhead locator into the edges of its square, and builds
 * on those edges what the map needs for a worked square: its pixel size on 256-pixel Mercator
 * tiles at a zoom, a name size that fits inside it, a point hit test, a painted name marker and an
 * outlined rectangle. Every other function starts from workedGridSquare, so text it rejects yields
 * nothing further on. No function keeps state between calls.
 */
#include "grid_locator/worked_grid_square.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace worked_grid_square {

std::optional<SquareEdges> workedGridSquare(const QString &text)
{
    if (text.size() < 4)
        return std::nullopt;
    const QString head = text.left(4).toUpper();
    const QChar a = head.at(0), b = head.at(1), c = head.at(2), d = head.at(3);
    // The text is upper-cased first, so lower-case field letters pass; letters past R and any
    // non-digit in the last two places are rejected.
    auto field = [](QChar ch) { return ch >= QLatin1Char('A') && ch <= QLatin1Char('R'); };
    auto digit = [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); };
    if (!field(a) || !field(b) || !digit(c) || !digit(d))
        return std::nullopt;
    SquareEdges e;
    // Each field letter spans 20 by 10 degrees and each digit 2 by 1. For example, "JO62": J is 9,
    // so 9*20-180 = 0, plus 2*6 = 12 gives west 12 and east 14; O is 14, so 14*10-90 = 50, plus 2
    // gives south 52 and north 53.
    e.west = (a.unicode() - u'A') * 20.0 - 180.0 + 2.0 * (c.unicode() - u'0');
    e.east = e.west + 2.0;
    e.south = (b.unicode() - u'A') * 10.0 - 90.0 + (d.unicode() - u'0');
    e.north = e.south + 1.0;
    return e;
}

double mercatorY(double latitude)
{
    // Clamping keeps tan finite, because at 90 degrees the logarithm would diverge; the result is
    // the projected y in radians.
    const double phi = std::clamp(latitude, -mercatorLimitDeg, mercatorLimitDeg) * std::numbers::pi / 180.0;
    return std::log(std::tan(std::numbers::pi / 4.0 + phi / 2.0));
}

std::optional<QSizeF> workedGridSquarePixels(const QString &text, double zoom)
{
    const auto e = workedGridSquare(text);
    if (!e)
        return std::nullopt;
    // The world is 256 pixels wide at zoom 0 and doubles with each level, 1024 at zoom 2. For
    // example, a 2-degree-wide square at zoom 2 is 2/360*1024, about 5.7 pixels wide; the height
    // uses the Mercator span over 2π instead.
    const double scale = 256.0 * std::exp2(zoom);
    return QSizeF((e->east - e->west) / 360.0 * scale,
                  std::abs(mercatorY(e->north) - mercatorY(e->south)) / (2.0 * std::numbers::pi) * scale);
}

std::optional<double> workedGridNameSize(const QString &text, double zoom)
{
    const auto px = workedGridSquarePixels(text, zoom);
    if (!px)
        return std::nullopt;
    // The name must fit within 55% of the height and a third of the width. For example, 90 by 60
    // pixels gives min(33, 30) = 30, which is then capped to 22. The negated comparison also
    // rejects NaN.
    const double size = std::min(0.55 * px->height(), px->width() / 3.0);
    if (!(size >= minNameSize))
        return std::nullopt;
    return std::min(size, maxNameSize);
}

std::optional<QString> workedGridAt(const LatLng &point, const QStringList &squares)
{
    for (const QString &square : squares) {
        const auto e = workedGridSquare(square);
        // Half-open bounds give a point on a shared edge to exactly one square, the one to its
        // north or east; duplicates in the list never matter, because the first match returns.
        if (e && point.latitude >= e->south && point.latitude < e->north && point.longitude >= e->west
            && point.longitude < e->east)
            return square;
    }
    return std::nullopt;
}

std::optional<MapMarker> workedGridNameMarker(const QString &text, double zoom)
{
    const auto e = workedGridSquare(text);
    const auto size = workedGridNameSize(text, zoom);
    if (!e || !size)
        return std::nullopt;
    MapMarker m;
    m.point = LatLng{(e->south + e->north) / 2.0, (e->west + e->east) / 2.0};
    // The box is 3.6 by 1.6 times the font size, and the painter centres the text inside it.
    m.size = QSizeF(3.6 * *size, 1.6 * *size);
    const QString name = text.left(4).toUpper();
    const double px = *size;
    m.paint = [name, px](QPainter &p, const QRectF &box) {
        QFont font;
        font.setWeight(QFont::Black);
        font.setPixelSize(std::max(1, int(std::lround(px))));
        QPainterPath path;
        const QFontMetricsF fm(font);
        // The text starts half its advance left of the box centre, and the baseline sits so that
        // the midpoint between ascent and descent falls on the centre line.
        const QPointF origin(box.center().x() - fm.horizontalAdvance(name) / 2.0,
                            box.center().y() + (fm.ascent() - fm.descent()) / 2.0);
        path.addText(origin, font, name);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        // A soft dark halo, then a hard shadow a little down and right, then the text.
        QColor halo = QColor::fromRgba(nameShadow);
        // The halo uses a third of the shadow's alpha and is drawn four times, offset 1.5 pixels
        // in each direction.
        halo.setAlphaF(halo.alphaF() / 3.0f);
        p.setBrush(halo);
        for (const QPointF &d : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5)})
            p.drawPath(path.translated(d));
        p.setBrush(QColor::fromRgba(nameShadow));
        p.drawPath(path.translated(0.6, 0.6));
        p.setBrush(QColor::fromRgba(nameColour));
        p.drawPath(path);
        p.restore();
    };
    // The key changes whenever the name or the pixel size changes, so markers with equal keys
    // paint alike.
    m.look = QStringLiteral("workedName|%1|%2").arg(name).arg(px);
    return m;
}

QList<MapPolygon> workedGridRectangles(const QStringList &squares, const std::optional<QString> &selected)
{
    QList<MapPolygon> out;
    for (const QString &square : squares) {
        const auto e = workedGridSquare(square);
        if (!e)
            continue;
        MapPolygon poly;
        poly.points = {{e->south, e->west}, {e->north, e->west}, {e->north, e->east}, {e->south, e->east}};
        poly.fill = QColor::fromRgba(rectangleFill);
        // Only a square whose text equals the selection exactly gets the wider white border at 0.9
        // alpha; duplicate entries in the list each get their own polygon.
        if (selected && *selected == square) {
            QColor white(Qt::white);
            white.setAlphaF(0.9f);
            poly.border = white;
            poly.borderWidth = 2.5;
        } else {
            poly.border = QColor::fromRgba(rectangleBorder);
            poly.borderWidth = 1.5;
        }
        out.append(poly);
    }
    return out;
}

} // namespace worked_grid_square
