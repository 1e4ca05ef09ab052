/*
 * Computes the yearly statistics from a list of QSO records and provides the helpers the chart and
 * its text use. compute reads each record's UTC date once, settles on the asked year or the
 * nearest year present, then counts unique callsigns, unique 4-character grids, monthly totals and
 * the furthest square. Distances come from gridToLatLon's square centres through the haversine
 * formula.
 */
#include "qso_statistics.h"

#include "services/qso_storage_manager.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace qso_statistics {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthRadiusKm = 6371;

std::optional<QDateTime> utcDateOf(const QsoRecord &record)
{
    const QDateTime when = record.getQsoDateTime();
    if (!when.isValid())
        return std::nullopt;
    return when.toUTC();
}

} // namespace

std::optional<std::pair<double, double>> gridToLatLon(const QString &grid)
{
    // The text is not trimmed here; compute passes the first four characters of trimmed squares.
    if (grid.size() < 4)
        return std::pair{0.0, 0.0};
    const QString upper = grid.toUpper();
    const int l1 = upper[0].unicode() - 'A';
    const int l2 = upper[1].unicode() - 'A';
    // QChar::isDigit also accepts other scripts' digits; the code-point check rejects those above
    // '9'.
    if (!upper[2].isDigit() || !upper[3].isDigit() || upper[2].unicode() > '9' || upper[3].unicode() > '9')
        return std::nullopt;
    const int d1 = upper[2].unicode() - '0';
    const int d2 = upper[3].unicode() - '0';
    // "FN31": letters 5 and 13, digits 3 and 1, giving latitude 130 + 1 - 90 + 0.5 = 41.5 and
    // longitude 100 + 6 - 180 + 1 = -73, the centre of its 2°×1° square.
    return std::pair{l2 * 10.0 + d2 - 90 + 0.5, l1 * 20.0 + d1 * 2 - 180 + 1};
}

std::optional<double> calculateGridDistance(const QString &from, const QString &to)
{
    const auto a = gridToLatLon(from);
    const auto b = gridToLatLon(to);
    if (!a || !b)
        return std::nullopt;
    const double phi1 = a->first * kPi / 180;
    const double phi2 = b->first * kPi / 180;
    const double dPhi = (b->first - a->first) * kPi / 180;
    const double dLambda = (b->second - a->second) * kPi / 180;
    const double h = std::pow(std::sin(dPhi / 2), 2) + std::cos(phi1) * std::cos(phi2) * std::pow(std::sin(dLambda / 2), 2);
    // Clamping keeps asin's argument in range when rounding pushes h a hair past 1 for
    // near-antipodal squares.
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

QsoStatistics compute(const QList<QsoRecord> &log, int askedYear)
{
    QsoStatistics stats;
    stats.year = askedYear;
    // An empty log keeps the asked year, no years and hasStatistics false.
    if (log.isEmpty())
        return stats;

    QList<std::optional<QDateTime>> dates;
    dates.reserve(log.size());
    for (const QsoRecord &r : log) {
        dates << utcDateOf(r);
        if (dates.last() && !stats.years.contains(dates.last()->date().year()))
            stats.years << dates.last()->date().year();
    }
    // A log of only undated records is treated like an empty one.
    if (stats.years.isEmpty())
        return stats;

    int year = askedYear;
    if (!stats.years.contains(year)) {
        // Nearest year; on a tie the one that first occurs later in the log wins.
        int best = stats.years.first();
        for (int y : stats.years)
            if (std::abs(y - year) <= std::abs(best - year))
                best = y;
        year = best;
    }
    stats.year = year;

    QSet<QString> calls;
    QSet<QString> grids;
    bool haveCandidate = false;
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (!dates[i] || dates[i]->date().year() != year)
            continue;
        const QsoRecord &r = log[i];
        const QString call = r.callsign.toUpper();
        if (!call.isEmpty())
            calls.insert(call);
        const QString worked = r.grid.trimmed().toUpper();
        // Longer locators count by their first four characters, so FN31pr and FN31 are one grid.
        if (worked.size() >= 4)
            grids.insert(worked.left(4));
        stats.monthlyCounts[dates[i]->date().month()] += 1;
        stats.yearTotal += 1;

        const QString own = qso_storage_manager::stationGridLocator(r.myGrid).toUpper();
        if (own.size() < 4 || worked.size() < 4)
            continue;
        // The first contact with both squares sets the grid even at 0 km, so a log of same-square
        // contacts shows that square instead of "N/A".
        if (!haveCandidate) {
            haveCandidate = true;
            stats.furthestGrid = worked.left(4);
        }
        const auto km = calculateGridDistance(own.left(4), worked.left(4));
        // Only a strictly greater distance replaces the grid, so the first of equally far squares
        // stays.
        if (km && *km > stats.furthestKm) {
            stats.furthestKm = *km;
            stats.furthestGrid = worked.left(4);
        }
    }
    stats.uniqueCallsigns = static_cast<int>(calls.size());
    stats.uniqueGrids = static_cast<int>(grids.size());
    stats.hasStatistics = true;
    return stats;
}

std::optional<int> previousAvailableYear(const QList<int> &years, int year)
{
    std::optional<int> best;
    // The list need not be sorted; none when no year lies before the given one.
    for (int y : years)
        if (y < year && (!best || y > *best))
            best = y;
    return best;
}

std::optional<int> nextAvailableYear(const QList<int> &years, int year)
{
    std::optional<int> best;
    for (int y : years)
        if (y > year && (!best || y < *best))
            best = y;
    return best;
}

int monthsShown(int year, const QDate &today)
{
    // In March of the current year the chart shows four months, January to April.
    if (year == today.year() && today.month() < 12)
        return today.month() + 1;
    return 12;
}

double barHeight(int count, int scale)
{
    // Count 10 on scale 40 gives 12.5; count 0 still gives 2; a scale of 0 or below is treated as
    // 1.
    return std::clamp(double(count) / double(std::max(scale, 1)) * 50.0, 2.0, 50.0);
}

QString furthestText(const QsoStatistics &stats)
{
    // "N/A" means no distance was found, so no kilometre figure is added.
    if (stats.furthestGrid == QLatin1String("N/A"))
        return stats.furthestGrid;
    return stats.furthestGrid + QStringLiteral(" - ") + QString::number(std::llround(stats.furthestKm)) + QStringLiteral(" km");
}

} // namespace qso_statistics
