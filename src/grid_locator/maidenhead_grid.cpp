#include "grid_locator/maidenhead_grid.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace maidenhead_grid {

GridLevel gridLevel(double zoom)
{
    constexpr QRgb purple = 0xFF9C27B0, purple700 = 0xFF7B1FA2;
    constexpr QRgb green = 0xFF4CAF50, green700 = 0xFF388E3C;
    constexpr QRgb blue = 0xFF2196F3, blue700 = 0xFF1976D2;
    constexpr QRgb red = 0xFFF44336, red700 = 0xFFD32F2F;
    if (zoom >= 11)
        return {8, 1.0 / 240.0, 1.0 / 120.0, 0.8, purple, 0.6, 8, purple700, 30, 0.25};
    if (zoom >= 8)
        return {6, 1.0 / 24.0, 1.0 / 12.0, 1.0, green, 0.6, 10, green700, 45, 0.4};
    if (zoom >= 5)
        return {4, 1.0, 2.0, 1.5, blue, 0.7, 12, blue700, 64, 0.6};
    if (zoom >= 3)
        return {2, 10.0, 20.0, 2.0, red, 0.8, 14, red700, 36, 0.8};
    if (zoom >= 2)
        return {2, 30.0, 60.0, 2.5, red, 0.8, 16, red700, 25, 1.0};
    return {2, 60.0, 120.0, 3.0, red, 0.6, 18, red700, 16, 1.0};
}

namespace {

// The view as one unbroken span of longitude whose west edge lies in
// -180..180: a view across the date line comes wrapped (west above east) or,
// when worked out from the centre alone, past +-180, and its east edge then
// lies past 180. A span of a whole world or more is the whole world.
std::pair<double, double> unbrokenSpan(double west, double east)
{
    if (east < west)
        east += 360.0;
    if (east - west >= 360.0)
        return {-180.0, 180.0};
    const double worlds = std::floor((west + 180.0) / 360.0);
    return {west - worlds * 360.0, east - worlds * 360.0};
}

double wrapped(double longitude)
{
    return longitude > 180.0 ? longitude - 360.0 : longitude;
}

} // namespace

GridOverlay generate(const LatLngBounds &bounds, double zoom, const NameCovers &coveredByName)
{
    if (!std::isfinite(bounds.west) || !std::isfinite(bounds.east) || !std::isfinite(bounds.south) || !std::isfinite(bounds.north)
        || !std::isfinite(zoom))
        return {};
    const double south = bounds.south, north = bounds.north;
    const auto [west, east] = unbrokenSpan(bounds.west, bounds.east);
    // Lines and cells are laid out along the span; past 180 they belong to the
    // world east of the date line, and their longitudes are brought back into
    // it, where the map draws them in every copy of the world it shows.
    const double eastLimit = east > 180.0 ? 540.0 : 180.0;
    try {
        const GridLevel level = gridLevel(zoom);
        const double lo = level.lonStep, ls = level.latStep;
        const double lon0 = std::floor(west / lo) * lo;
        const double lon1 = std::ceil(east / lo) * lo;
        const double lat0 = std::floor(south / ls) * ls;
        const double lat1 = std::ceil(north / ls) * ls;
        // Whole numbers of steps; each line is placed at start + i * step, so
        // no rounding piles up across the view.
        const long long columns = std::max(0LL, std::llround((lon1 - lon0) / lo));
        const long long rows = std::max(0LL, std::llround((lat1 - lat0) / ls));

        GridOverlay out;
        QColor colour = QColor::fromRgba(level.lineColour);
        colour.setAlphaF(float(level.lineOpacity));
        QList<double> meridians;
        for (long long i = 0; i <= columns; ++i) {
            const double x = lon0 + double(i) * lo;
            if (x < -180.0 || x > eastLimit)
                continue;
            // Snapped outwards, a span of nearly a world reaches a meridian twice.
            const double at = wrapped(x);
            if (std::any_of(meridians.cbegin(), meridians.cend(), [at](double m) { return std::abs(m - at) < 1e-9; }))
                continue;
            meridians.append(at);
            out.lines.append(MapPolyline{{{std::max(south, -85.0), at}, {std::min(north, 85.0), at}}, colour, level.lineWidth, true});
        }
        for (long long j = 0; j <= rows; ++j) {
            const double y = lat0 + double(j) * ls;
            if (y < -90.0 || y > 90.0)
                continue;
            // Across the date line a parallel is cut there, one piece in each world.
            out.lines.append(MapPolyline{{{y, west}, {y, std::min(east, 180.0)}}, colour, level.lineWidth, true});
            if (east > 180.0)
                out.lines.append(MapPolyline{{{y, -180.0}, {y, east - 360.0}}, colour, level.lineWidth, true});
        }

        const double cells = double(columns) * double(rows);
        int stride = 1;
        if (level.thinning * cells > level.labelBudget)
            stride = int(std::clamp(std::ceil(cells / level.labelBudget), 1.0, 10.0));
        out.stride = stride;
        auto kept = [stride](long long r, long long c) {
            if (stride == 1)
                return true;
            if (stride == 2)
                return (r + c) % 2 == 0;
            return r % stride == 0 && c % stride == 0;
        };
        for (long long r = 0; r < rows && out.labels.size() < level.labelBudget; ++r) {
            const double y = lat0 + double(r) * ls;
            if (y < -90.0 || y > 90.0)
                continue;
            for (long long c = 0; c < columns && out.labels.size() < level.labelBudget; ++c) {
                const double x = lon0 + double(c) * lo;
                if (x < -180.0 || x > eastLimit || !kept(r, c))
                    continue;
                const double centreX = x + lo / 2.0;
                const LatLng centre{y + ls / 2.0, wrapped(centreX)};
                if (centre.latitude < south || centre.latitude > north || centreX < west || centreX > east)
                    continue;
                const QString text = CoordinateUtils::latLngToMaidenhead(centre, level.precision);
                if (text == QLatin1String("INVALID") || text == QLatin1String("ERROR"))
                    continue;
                if (level.precision == 4 && coveredByName && coveredByName(centre))
                    continue;
                out.labels.append(GridLabel{centre, text, int(r), int(c)});
            }
        }
        return out;
    } catch (...) {
        return {};
    }
}

MapMarker labelMarker(const GridLabel &label, const GridLevel &level)
{
    MapMarker m;
    m.point = label.centre;
    m.size = QSizeF(80, 20);
    const QString text = label.text;
    const QColor ink = QColor::fromRgba(level.labelColour);
    const double size = level.labelSize;
    m.paint = [text, ink, size](QPainter &p, const QRectF &box) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        QFont font;
        font.setWeight(QFont::Bold);
        font.setPixelSize(int(size));
        const QFontMetricsF fm(font);
        // The box hugs the text, within the marker's 80 x 20.
        const double w = std::min(box.width(), fm.horizontalAdvance(text) + 8.0);
        const double h = std::min(box.height(), fm.height() + 2.0);
        const QRectF back(box.center().x() - w / 2.0, box.center().y() - h / 2.0, w, h);
        QColor fill(Qt::white);
        fill.setAlphaF(0.2f);
        QColor edge = ink;
        edge.setAlphaF(0.1f);
        p.setPen(QPen(edge, 0.1));
        p.setBrush(fill);
        p.drawRoundedRect(back, 4, 4);
        p.setFont(font);
        QColor shadow(Qt::white);
        shadow.setAlphaF(0.8f);
        p.setPen(shadow);
        p.drawText(box.translated(0.5, 0.5), Qt::AlignCenter, text);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, text);
        p.restore();
    };
    m.look = QStringLiteral("gridLabel|%1|%2|%3").arg(text).arg(ink.rgba()).arg(size);
    return m;
}

} // namespace maidenhead_grid
