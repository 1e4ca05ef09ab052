/*
 * Reads satellite pass records held as JSON objects, groups them into one timeline row per
 * satellite with a fixed colour each, and paints the rows as hour-scaled bars over a time axis.
 * `PassTimelinePageState::organizePassesBySatellite` fills `passesBySatellite` and
 * `satelliteColors`; a `TimelinePainter` is built from those two values and a time window, and
 * draws the whole picture in one `paint` call. `canvasSize` and `wholeHours` give the canvas that
 * the painter's columns fill. `captureChartToPng` renders a chart view into PNG bytes at a ratio
 * from `timelineExportPixelRatio`, and `exportFailureMessage` turns an export error text into a
 * user message.
 */
#include "pass_timeline_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// The timeline's state (passes by satellite) and its drawing, shared by the
// page on screen and the exported picture.
namespace pass_timeline_page_detail {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// `TimelinePainter::paint` reads this once per call, so every layer of one picture uses the same
// theme.
bool dark()
{
    return GlobalData::darkModeEnabled;
}

QFont chartFont(double pixelSize, QFont::Weight weight, bool italic)
{
    QFont font(FontConstants::familyName());
    // Rounded and kept at least 1, so a size such as 0.4 still gives a usable pixel font.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

void drawCentredText(QPainter &p, const QString &text, const QFont &font, const QColor &color, double cx, double top)
{
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    // `drawText` takes a baseline, so adding the ascent makes `top` the text's top edge; half the
    // advance is subtracted to centre it, e.g. a 40-pixel-wide text at `cx` 100 starts at 80.
    p.drawText(QPointF(cx - w / 2, top + fm.ascent()), text);
}

// The first key that is present and not null decides, in the order given: a string comes back as
// is, any other value as its JSON text (the number 42 gives "42"). A present value that cannot be
// used later still ends the search, and a non-object record gives none.
std::optional<QString> firstPresentText(const PassRecord &pass, std::initializer_list<const char *> keys)
{
    if (!pass.is_object())
        return std::nullopt;
    for (const char *key : keys) {
        auto it = pass.find(key);
        if (it == pass.end() || it->is_null())
            continue;
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        return QString::fromStdString(it->dump());
    }
    return std::nullopt;
}

std::optional<QDateTime> parseTime(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Surrounding spaces are dropped and ISO 8601 with or without milliseconds is accepted; the
    // result is turned to local time, as the axis labels are shown in local time.
    QDateTime t = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

} // namespace pass_timeline_page_detail

using namespace pass_timeline_page_detail;

// ---------------------------------------------------------------------------

namespace pass_timeline_page {

// At most 5, and lowered so the longest side of the exported image stays within 4096 pixels: a
// 2000-pixel-wide chart gives 2.048, a 600-pixel one gives 5. A zero, negative or NaN size fails
// the test and gets 5.
double timelineExportPixelRatio(QSizeF size)
{
    const double longest = std::max(size.width(), size.height());
    if (!(longest > 0))
        return 5.0;
    return std::min(5.0, 4096.0 / longest);
}

// Truncates to whole hours, so a 90-minute window gives 1; an end at or before the start gives 0.
int wholeHours(const QDateTime &windowStart, const QDateTime &windowEnd)
{
    const qint64 ms = windowStart.msecsTo(windowEnd);
    return ms > 0 ? int(ms / (3600 * 1000)) : 0;
}

// One hour column more than the whole hours, so a partial last hour still fits: a 5.5-hour window
// has 5 whole hours and 6 columns. Fixed margins of 200 pixels across and 100 down are added.
QSizeF canvasSize(const QDateTime &windowStart, const QDateTime &windowEnd, int rows)
{
    const double width = (wholeHours(windowStart, windowEnd) + 1) * pixelsPerHour;
    return {200.0 + width, 100.0 + rowHeight * rows};
}

// The local time down to the second follows the prefix, so exports made a second apart get
// different names.
QString exportFileName(const QDateTime &localTime)
{
    return QLatin1String(exportFilePrefix) + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".png");
}

// Bands are tested from the highest down: 42 falls in the second (at least 30), exactly 15 in the
// third, anything below 15 (negatives included) in the last. No elevation gets a separate fill.
QColor elevationFill(std::optional<double> maxElevation)
{
    if (!maxElevation)
        return argb(0xFFE0E0E0);
    if (*maxElevation >= 50)
        return argb(0xFFA5D6A7);
    if (*maxElevation >= 30)
        return argb(0xFF90CAF9);
    if (*maxElevation >= 15)
        return argb(0xFFFFCC80);
    return argb(0xFFEF9A9A);
}

std::optional<QByteArray> captureChartToPng(const TimelineChartView *chart, double pixelRatio)
{
    // A null chart, an empty size, or a ratio that is not positive (NaN included) gives none.
    if (!chart || chart->width() <= 0 || chart->height() <= 0 || !(pixelRatio > 0))
        return std::nullopt;
    // The scale is applied on the painter: a device pixel ratio below 1 on the
    // image is not honoured by widget rendering, which would crop a wide chart.
    QImage image((QSizeF(chart->size()) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A null image (for instance a size that rounds to zero) gives none.
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The scale comes from the rounded image size, so the drawing fills the image exactly: a
        // 301-pixel-wide chart at 1.5 gives 451.5, rounded to 452, and a scale of 452/301.
        painter.scale(double(image.width()) / chart->width(), double(image.height()) / chart->height());
        chart->paintChart(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An encoder that reports success but writes nothing is also treated as a failure.
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QString exportFailureMessage(const QString &errorText)
{
    // Fragments are matched case-sensitively as substrings, in table order, and the first match
    // wins: "file_creation: permission denied" gets the file-creation message because that row
    // comes before "permission". Text matching no row gets the translated generic label.
    static const std::pair<const char *, const char *> table[] = {
        {"render_context", "Unable to generate timeline image. Please try again"},
        {"image_conversion", "Failed to create image. Please try again"},
        {"file_creation", "Unable to save image file. Please check storage permissions"},
        {"permission", "Storage permission denied. Please enable storage access in Settings"},
        {"space", "Not enough storage space. Please free up some space and try again"},
        {"storage", "Not enough storage space. Please free up some space and try again"},
    };
    for (const auto &[fragment, message] : table)
        if (errorText.contains(QLatin1String(fragment)))
            return QString::fromLatin1(message);
    return globallables::tr(LabelKey::snackExportFailedRetry);
}

} // namespace pass_timeline_page

// ---------------------------------------------------------------------------

const std::array<QColor, 15> &PassTimelinePageState::palette()
{
    // Colours are handed out in first-seen order by `organizePassesBySatellite`, cycling, so a
    // sixteenth satellite gets the first colour again.
    static const std::array<QColor, 15> colors = {
        argb(0xFF1E88E5), argb(0xFF43A047), argb(0xFFFB8C00), argb(0xFF8E24AA), argb(0xFF00897B),
        argb(0xFFD81B60), argb(0xFF3949AB), argb(0xFFFFB300), argb(0xFF00ACC1), argb(0xFFAFB42B),
        argb(0xFFF4511E), argb(0xFF039BE5), argb(0xFF7CB342), argb(0xFF5E35B1), argb(0xFF6D4C41),
    };
    return colors;
}

// The "satellite_name" key wins when present and not null (a non-string is used as its JSON text);
// otherwise "satellite" is read as an object's "name" or as a plain string. Any other shape, or an
// exception from the JSON library, gives an empty name, and such passes are left out of the rows.
QString PassTimelinePageState::getSatelliteName(const PassRecord &pass)
{
    try {
        if (!pass.is_object())
            return {};
        if (auto name = firstPresentText(pass, {"satellite_name"}))
            return *name;
        auto it = pass.find("satellite");
        if (it == pass.end())
            return {};
        if (it->is_object())
            return firstPresentText(*it, {"name"}).value_or(QString());
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
    } catch (const std::exception &) {
    }
    return {};
}

std::optional<QDateTime> PassTimelinePageState::getPassStartTime(const PassRecord &pass)
{
    // Keys are tried in this order and the first present, non-null one decides; if its text does
    // not parse, the result is none even when a later key holds a valid time.
    return parseTime(firstPresentText(pass, {"start", "start_time", "aos_time", "aos", "time"}));
}

std::optional<QDateTime> PassTimelinePageState::getPassEndTime(const PassRecord &pass)
{
    return parseTime(firstPresentText(pass, {"end", "end_time", "los_time", "los"}));
}

// A "pass" object holding an "az_el_time" array settles the answer on its own: the largest numeric
// second element of its rows is taken, and the flat keys below are then never read. Without such a
// track, the first present non-null flat key decides, giving its number or none for any other
// type.
std::optional<double> PassTimelinePageState::getMaxElevation(const PassRecord &pass)
{
    try {
        if (!pass.is_object())
            return std::nullopt;
        auto track = pass.find("pass");
        if (track != pass.end() && track->is_object()) {
            auto rows = track->find("az_el_time");
            if (rows != track->end() && rows->is_array()) {
                std::optional<double> best;
                for (const auto &row : *rows) {
                    // Rows that are not arrays, are shorter than two, or have a non-numeric second
                    // element are skipped.
                    if (!row.is_array() || row.size() < 2 || !row[1].is_number())
                        continue;
                    const double el = row[1].get<double>();
                    if (!best || el > *best)
                        best = el;
                }
                // A peak at or below 0, or no usable row, gives none, so the bar gets the
                // no-elevation fill and no label.
                if (best && *best > 0)
                    return best;
                return std::nullopt;
            }
        }
        for (const char *key : {"max_elevation", "elevation", "max_el", "peak_elevation"}) {
            auto it = pass.find(key);
            if (it == pass.end() || it->is_null())
                continue;
            if (it->is_number())
                return it->get<double>();
            return std::nullopt;
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// Rows are built in first-seen order and then stable-sorted by pass count, largest first, so ties
// keep first-seen order: passes of A, B, A, C give rows A (2), B (1), C (1). Colours are fixed by
// first-seen position before the sort, so a row's colour does not follow its rank. Each pass
// searches the rows linearly, so the cost grows with passes times satellites.
void PassTimelinePageState::organizePassesBySatellite(const QList<PassRecord> &passes)
{
    satelliteColors.clear();
    passesBySatellite.clear();
    TimelineRows byFirstSeen;
    for (const PassRecord &pass : passes) {
        const QString name = getSatelliteName(pass);
        if (name.isEmpty())
            continue;
        auto it = std::find_if(byFirstSeen.begin(), byFirstSeen.end(),
                               [&](const auto &row) { return row.first == name; });
        if (it == byFirstSeen.end()) {
            // The colour index is the number of rows already made, modulo the palette size.
            satelliteColors.insert(name, palette()[byFirstSeen.size() % palette().size()]);
            byFirstSeen.emplace_back(name, QList<PassRecord>());
            // Points the iterator at the row just added, so the pass below is appended there.
            it = byFirstSeen.end() - 1;
        }
        it->second.append(pass);
    }
    std::stable_sort(byFirstSeen.begin(), byFirstSeen.end(),
                     [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });
    passesBySatellite = std::move(byFirstSeen);
}

// ---------------------------------------------------------------------------

TimelinePainter::TimelinePainter(TimelineRows rows, QHash<QString, QColor> colors, QDateTime start, QDateTime end)
    : passesBySatellite(std::move(rows)), satelliteColors(std::move(colors)), windowStart(std::move(start)),
      windowEnd(std::move(end))
{
    // Both extents are computed once here from the window and row count given at construction.
    timelineWidth = (hours() + 1) * pass_timeline_page::pixelsPerHour;
    rowsHeight = double(passesBySatellite.size()) * pass_timeline_page::rowHeight;
}

int TimelinePainter::hours() const
{
    return pass_timeline_page::wholeHours(windowStart, windowEnd);
}

// Draws six layers in order, each over the ones before: ground, time axis, grid, row labels, pass
// bars and footer. `size` is used only for the ground fill; everything else is placed from fixed
// offsets and the widths set at construction. The painter state is saved and restored around it,
// so the caller's pen, brush and hints are left as they were.
void TimelinePainter::paint(QPainter &canvas, QSizeF size) const
{
    QPainter &p = canvas;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setLayoutDirection(Qt::LeftToRight);
    const bool isDark = dark();
    const int h = hours();
    const double left = pass_timeline_page::nameColumnWidth;
    const double top = pass_timeline_page::axisHeight;
    const int rows = int(passesBySatellite.size());

    // 1. Ground.
    const QRectF whole(QPointF(0, 0), size);
    if (isDark) {
        p.fillRect(whole, argb(0xFF1E2D3C));
    } else {
        QLinearGradient g(whole.topLeft(), whole.bottomRight());
        g.setColorAt(0, argb(0xFFB3E5FC));
        g.setColorAt(1, argb(0xFFE3F2FD));
        p.fillRect(whole, g);
    }

    // 2. Time axis.
    const QFont hourFont = chartFont(11, QFont::Bold);
    const QFont dateFont = chartFont(9, QFont::Normal);
    const QFont minuteFont = chartFont(8, QFont::Medium);
    QColor minuteColor = argb(isDark ? 0xFFB4C8DC : 0xFF1E88E5);
    if (!isDark)
        minuteColor.setAlphaF(0.7);
    // Runs to h + 1, so the mark at the right edge of the extra column is labelled too; the minute
    // labels, at fixed 50-pixel steps labelled 10 to 50, are drawn only inside columns 0 to h.
    for (int i = 0; i <= h + 1; ++i) {
        // Each mark is the window start plus whole hours, so a start that is not on the hour shows
        // its minutes in every "HH:mm" label.
        const QDateTime t = windowStart.addSecs(qint64(i) * 3600).toLocalTime();
        const double x = left + pixelsPerHour * i;
        drawCentredText(p, t.toString(QStringLiteral("HH:mm")), hourFont, argb(isDark ? 0xFFF0F8FF : 0xFF0D47A1), x,
                        15);
        drawCentredText(p, t.toString(QStringLiteral("dd/MM")), dateFont, argb(isDark ? 0xFFB4C8DC : 0xFF1976D2), x,
                        30);
        p.setPen(QPen(argb(isDark ? 0xFF3C5A78 : 0xFF1E88E5), 2));
        p.drawLine(QPointF(x, 45), QPointF(x, 50));
        if (i <= h) {
            for (int j = 1; j <= 5; ++j)
                drawCentredText(p, QString::number(10 * j), minuteFont, minuteColor, x + 50.0 * j, 35);
        }
    }

    // 3. Grid.
    const QColor gridColor = argb(isDark ? 0xFF3C5A78 : 0xFF90CAF9);
    QColor fineGrid = gridColor;
    fineGrid.setAlphaF(0.5);
    // Uses the same column pattern as the axis above: solid hour lines up to h + 1, with faint
    // lines every 50 pixels inside each column.
    for (int i = 0; i <= h + 1; ++i) {
        const double x = left + pixelsPerHour * i;
        p.setPen(QPen(gridColor, 1));
        p.drawLine(QPointF(x, top), QPointF(x, top + rowsHeight));
        if (i <= h) {
            p.setPen(QPen(fineGrid, 0.5));
            for (int j = 1; j <= 5; ++j)
                p.drawLine(QPointF(x + 50.0 * j, top), QPointF(x + 50.0 * j, top + rowsHeight));
        }
    }
    p.setPen(QPen(gridColor, 1));
    // Draws rows + 1 lines, so every row has a line at its top and at its bottom.
    for (int r = 0; r <= rows; ++r)
        p.drawLine(QPointF(left, top + rowHeight * r), QPointF(left + timelineWidth, top + rowHeight * r));

    // 4. Row labels.
    const QFont nameFont = chartFont(12, QFont::Bold);
    const QFont countFont = chartFont(9, QFont::DemiBold);
    const QFont watermarkFont = chartFont(10, QFont::Bold);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF watermarkMetrics(watermarkFont);
    for (int r = 0; r < rows; ++r) {
        const auto &[name, passes] = passesBySatellite[size_t(r)];
        // A name missing from the colour map falls back to the first palette colour.
        const QColor color = satelliteColors.value(name, PassTimelinePageState::palette()[0]);
        const double c = top + rowHeight * r + rowHeight / 2;
        // The name's top is placed so it sits centred on the row's middle, with the pass count
        // drawn 2 pixels below it.
        const double nameTop = c - nameMetrics.height() / 2;
        p.setFont(nameFont);
        p.setPen(color);
        p.drawText(QPointF(10, nameTop + nameMetrics.ascent()), name);
        p.setFont(countFont);
        p.setPen(argb(isDark ? 0xFFB4C8DC : 0xFF1976D2));
        p.drawText(QPointF(10, nameTop + nameMetrics.height() + 2 + QFontMetricsF(countFont).ascent()),
                   QStringLiteral("(") + QString::number(passes.size()) + QStringLiteral(")"));
        QColor faint = color;
        faint.setAlphaF(0.5);
        // The faint name is repeated every 300 pixels from x = 300, once for each of the h + 1
        // columns.
        for (int k = 0; k <= h; ++k)
            drawCentredText(p, name, watermarkFont, faint, 300.0 + 300.0 * k, c - watermarkMetrics.height() / 2);
    }

    // 5. Pass bars.
    const QFont labelFont = chartFont(6, QFont::Bold);
    const QFontMetricsF labelMetrics(labelFont);
    for (int r = 0; r < rows; ++r) {
        const auto &[name, passes] = passesBySatellite[size_t(r)];
        const QColor color = satelliteColors.value(name, PassTimelinePageState::palette()[0]);
        const double y0 = top + rowHeight * r;
        for (const PassRecord &pass : passes) {
            const std::optional<QDateTime> start = getPassStartTime(pass);
            const std::optional<QDateTime> end = getPassEndTime(pass);
            if (!start || !end)
                continue;
            // Whole minutes: seconds are dropped, as the hour marks show minutes.
            const qint64 startMinutes = windowStart.secsTo(*start) / 60;
            const qint64 endMinutes = windowStart.secsTo(*end) / 60;
            // A start before the window is clamped to the left edge, and every bar is at least 2
            // pixels wide, so a pass that ends before the window still shows as a sliver at the
            // edge. The end is not clamped to the right.
            const double xStart = std::max(left, left + pixelsPerHour * double(startMinutes) / 60.0);
            const double width = std::max(2.0, left + pixelsPerHour * double(endMinutes) / 60.0 - xStart);
            const std::optional<double> el = getMaxElevation(pass);
            const QRectF bar(xStart, y0 + 8, width, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(pass_timeline_page::elevationFill(el));
            p.drawRoundedRect(bar, 6, 6);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, 1));
            p.drawRoundedRect(bar, 6, 6);
            // Only bars wider than 25 pixels with an elevation get a label, with one decimal and a
            // degree sign: 42.37 is shown as "Max:42.4°".
            if (el && width > 25) {
                const QString label = QStringLiteral("Max:") + QString::number(*el, 'f', 1) + QChar(0x00B0);
                drawCentredText(p, label, labelFont, argb(0xDD000000), xStart + width / 2,
                                y0 + (rowHeight - labelMetrics.height()) / 2);
            }
        }
    }

    // 6. Footer.
    const QPointF footer(left + timelineWidth / 2 - 40, rowHeight * rows + 80);
    p.setPen(Qt::NoPen);
    p.setBrush(isDark ? ThemeColors::infoIconColor() : argb(0xFF1976D2));
    p.drawEllipse(footer, 8, 8);
    p.setBrush(argb(isDark ? 0xFFF0F8FF : 0xFFFFFFFF));
    p.drawEllipse(footer, 3, 3);
    const QFont footerFont = chartFont(11, QFont::Normal, true);
    const QFontMetricsF footerMetrics(footerFont);
    p.setFont(footerFont);
    p.setPen(argb(isDark ? 0xFFB4C8DC : 0xFF616161));
    p.drawText(QPointF(footer.x() + 12, footer.y() - footerMetrics.height() / 2 + footerMetrics.ascent()),
               QStringLiteral("Generated by Pelorin"));
    p.restore();
}

