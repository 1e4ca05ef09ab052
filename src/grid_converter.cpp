/*
 * Turns home-position text into latitude and longitude. Text without a comma is read as a
 * Maidenhead locator; text with a comma is read as two decimal numbers. Each locator pair moves
 * the position up from the south-west corner (-180, -90) by that pair's rule steps. The result is
 * the centre of the last square reached.
 */
#include "grid_converter.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <QLocale>
#include <QStringList>

#include <array>

namespace grid_converter_detail {

struct PairRule {
    char16_t first;     // lowest allowed character
    char16_t last;      // highest allowed character
    double lonStep;     // degrees per character value
    double latStep;
};

// Field, square, subsquare, extended square, fifth pair.
constexpr std::array<PairRule, 5> pairRules{{
    {u'A', u'R', 20.0, 10.0},
    {u'0', u'9', 2.0, 1.0},
    {u'A', u'X', 1.0 / 12.0, 1.0 / 24.0},
    {u'0', u'9', 1.0 / 120.0, 1.0 / 240.0},
    {u'A', u'X', 1.0 / 2880.0, 1.0 / 5760.0},
}};

} // namespace grid_converter_detail

std::optional<GridConverter::LatLon> GridConverter::parseLocation(const QString &text)
{
    using namespace grid_converter_detail;
    if (text.isEmpty())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (!trimmed.contains(QLatin1Char(',')))
        return gridToLatLon(trimmed);

    // Exactly one comma is allowed: "48.1,11.6" splits in two, while "1,2,3" is refused.
    const QStringList parts = trimmed.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    const auto lat = CoordinateUtils::parseDecimal(parts[0]);
    const auto lon = CoordinateUtils::parseDecimal(parts[1]);
    if (!lat || !lon || !CoordinateUtils::inLatLonRange(*lat, *lon))
        return std::nullopt;
    return LatLon{*lat, *lon};
}

std::optional<GridConverter::LatLon> GridConverter::gridToLatLon(const QString &text)
{
    using namespace grid_converter_detail;
    if (text.isEmpty())
        return std::nullopt;
    // Upper-cased first so "jn58" is read like "JN58"; the first pair still allows only A to R.
    const QString grid = text.toUpper().trimmed();
    const qsizetype len = grid.size();
    // Whole pairs only, one to five of them, matching the five rules.
    if (len % 2 != 0 || len < 2 || len > 10)
        return std::nullopt;

    double lat = -90.0;
    double lon = -180.0;
    const qsizetype pairs = len / 2;
    for (qsizetype i = 0; i < pairs; ++i) {
        const PairRule &rule = pairRules[std::size_t(i)];
        const char16_t lonChar = grid[2 * i].unicode();
        const char16_t latChar = grid[2 * i + 1].unicode();
        for (char16_t c : {lonChar, latChar}) {
            if (c < rule.first || c > rule.last)
                return std::nullopt;
        }
        // For example, in "JN58", J=9 gives lon 0 and N=13 gives lat 40. The digits 5 and 8 add 10
        // and 8, and the centre half-steps of 1 and 0.5 give 11, 48.5.
        lon += (lonChar - rule.first) * rule.lonStep;
        lat += (latChar - rule.first) * rule.latStep;
    }
    // Land on the centre of the last pair's square.
    const PairRule &lastRule = pairRules[std::size_t(pairs - 1)];
    lon += lastRule.lonStep / 2.0;
    lat += lastRule.latStep / 2.0;

    if (!CoordinateUtils::inLatLonRange(lat, lon))
        return std::nullopt;
    return LatLon{lat, lon};
}
