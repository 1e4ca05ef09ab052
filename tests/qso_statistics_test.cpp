/*
 * Checks qso_statistics::compute and its helpers, which turn a list of contact records into
 * statistics for one year. These cover the year shown, the years present, unique callsigns and
 * grid squares, monthly counts and the furthest square. Distances are compared with a haversine
 * computed by a separate python3 process. The chart helpers are checked for how many months appear
 * and how tall each bar is.
 */
#include "qso_statistics.h"

#include "support/independent_reader.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Every field except the callsign, date, grid and own grid is fixed, so records differ only where
// a test wants them to.
QsoRecord worked(const QString &call, const QString &date, const QString &grid, const QString &myGrid = "FN31")
{
    return QsoRecord(call, "ISS", date, "12:00", "FM", grid, "2M", "145.990", "70CM", "437.800", "G0XYZ", myGrid,
                     QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
}

// The haversine distance of two square centres, computed by python3's math module.
double pythonDistance(double lat1, double lon1, double lat2, double lon2)
{
    const QString script = QStringLiteral(
        "import math,sys\n"
        "a,b,c,d=(float(v) for v in sys.argv[1:5])\n"
        "p1,p2=math.radians(a),math.radians(c)\n"
        "h=math.sin((p2-p1)/2)**2+math.cos(p1)*math.cos(p2)*math.sin(math.radians(d-b)/2)**2\n"
        "print(repr(2*6371*math.asin(math.sqrt(h))))\n");
    // The coordinates are passed as arguments with 17 significant digits so the doubles reach
    // python unchanged; run.out holds the printed repr.
    const ReaderRun run = runReader("/usr/bin/python3", {"-c", script, QString::number(lat1, 'g', 17), QString::number(lon1, 'g', 17),
                                                         QString::number(lat2, 'g', 17), QString::number(lon2, 'g', 17)});
    EXPECT_TRUE(run.ok) << run.error.toStdString();
    return run.out.trimmed().toDouble();
}

TEST(QsoStatistics, TheShownYearIsTheAskedOneOrTheNearestWithATieToTheLaterInTheLog)
{
    const QList<QsoRecord> log = {worked("A1A", "20260301", "JO62"), worked("B1B", "20220301", "JO62"),
                                  worked("C1C", "20230301", "JO62")};
    // The log's years are 2026, 2022 and 2023. Asking for 2024 shows 2023, one year away, ahead of
    // 2026 and 2022 at two. Asking for 2025 shows 2026, and years outside the log go to the
    // nearest end.
    const struct {
        int asked;
        int shown;
    } cases[] = {{2026, 2026}, {2024, 2023}, {2025, 2026}, {2010, 2022}, {2030, 2026}, {2023, 2023}};
    for (const auto &c : cases) {
        const QsoStatistics stats = qso_statistics::compute(log, c.asked);
        EXPECT_EQ(stats.year, c.shown) << c.asked;
        EXPECT_TRUE(stats.hasStatistics);
    }
    // years lists each year once, in the order it first occurs in the log.
    EXPECT_EQ(qso_statistics::compute(log, 2026).years, (QList<int>{2026, 2022, 2023}));
    // Equally near: the year that first occurs later in the newest-first log wins.
    EXPECT_EQ(qso_statistics::compute(log.mid(0, 2), 2024).year, 2022);

    // With no records the asked year is kept, and the furthest square reads N/A.
    const QsoStatistics empty = qso_statistics::compute({}, 2025);
    EXPECT_FALSE(empty.hasStatistics);
    EXPECT_EQ(empty.year, 2025);
    EXPECT_EQ(empty.furthestGrid, "N/A");
}

TEST(QsoStatistics, YearStepsGoToTheNeighbouringYearsThatHaveContacts)
{
    const QList<int> years = {2023, 2021, 2019};
    // "Previous" is the nearest earlier year with contacts and "next" the nearest later one. At
    // either end, or with no years at all, the answer is absent.
    EXPECT_EQ(qso_statistics::previousAvailableYear(years, 2023), 2021);
    EXPECT_EQ(qso_statistics::nextAvailableYear(years, 2023), std::nullopt);
    EXPECT_EQ(qso_statistics::nextAvailableYear(years, 2019), 2021);
    EXPECT_EQ(qso_statistics::previousAvailableYear(years, 2019), std::nullopt);
    EXPECT_EQ(qso_statistics::previousAvailableYear({}, 2019), std::nullopt);
}

TEST(QsoStatistics, UniquesIgnoreLetterCaseAndShortSquaresCountOnlyInTheTotals)
{
    // For 2025, "dl1abc" and "DL1ABC" count as one callsign and the empty call is not counted,
    // giving 2. "FN31pr" and "fn31" both become FN31, " jo62 " is trimmed to JO62, and "FN3" is
    // too short to be a square, giving 2 squares. The 2024 contact falls outside the year, so the
    // total is 4.
    const QList<QsoRecord> log = {
        worked("dl1abc", "20250105", "FN31pr"), worked("DL1ABC", "20250106", "fn31"),
        worked("K1XYZ", "20250210", "FN3"),     worked("", "20250211", " jo62 "),
        worked("W2AA", "20240101", "KP20"),
    };
    const QsoStatistics stats = qso_statistics::compute(log, 2025);
    EXPECT_EQ(stats.uniqueCallsigns, 2);
    EXPECT_EQ(stats.uniqueGrids, 2); // FN31 and JO62
    EXPECT_EQ(stats.yearTotal, 4);
    EXPECT_EQ(stats.monthlyCounts, (QMap<int, int>{{1, 2}, {2, 2}}));
    // Of the squares counted, JO62 is furthest from the default own square, FN31.
    EXPECT_EQ(stats.furthestGrid, "JO62");
}

TEST(QsoStatistics, TheFurthestSquareMatchesAnIndependentDistance)
{
    // FN31 centre: 41.5, -73; JO62: 52.5, 13; own square PM95: 35.5, 139.
    const QList<QsoRecord> log = {worked("A1A", "20250105", "FN31", "PM95"), worked("B1B", "20250106", "JO62", "PM95"),
                                  worked("C1C", "20250107", "PM95", "PM95")};
    const QsoStatistics stats = qso_statistics::compute(log, 2025);
    // The own square PM95 is centred at 35.5, 139; those values go to the separate haversine.
    const double fn31 = pythonDistance(35.5, 139, 41.5, -73);
    const double jo62 = pythonDistance(35.5, 139, 52.5, 13);
    ASSERT_GT(fn31, jo62);
    EXPECT_EQ(stats.furthestGrid, "FN31");
    EXPECT_NEAR(stats.furthestKm, fn31, 1e-6);
    // The text rounds the kilometres to the nearest whole number.
    EXPECT_EQ(qso_statistics::furthestText(stats), QStringLiteral("FN31 - %1 km").arg(std::llround(fn31)));

    // All in the own square: the first contact's square at 0 km; a position as own grid is turned into a locator.
    const QList<QsoRecord> home = {worked("A1A", "20250105", "JO62qm", "52.5,13.0"), worked("B1B", "20250106", "JO62", "JO62")};
    // Every contact lies in JO62, the own square, so the furthest distance is 0 and the square
    // shown is the first contact's, cut to four characters.
    const QsoStatistics atHome = qso_statistics::compute(home, 2025);
    EXPECT_EQ(atHome.furthestGrid, "JO62");
    EXPECT_EQ(atHome.furthestKm, 0);
    EXPECT_EQ(qso_statistics::furthestText(atHome), "JO62 - 0 km");
}

TEST(QsoStatistics, TheChartShowsTheMonthsSoFarAndScalesItsBars)
{
    // In the current year the months up to and including the one after the date's month are shown,
    // at most 12. A past year shows all 12.
    EXPECT_EQ(qso_statistics::monthsShown(2026, QDate(2026, 3, 15)), 4); // January to April, April a placeholder
    EXPECT_EQ(qso_statistics::monthsShown(2026, QDate(2026, 12, 1)), 12);
    EXPECT_EQ(qso_statistics::monthsShown(2025, QDate(2026, 3, 15)), 12);
    // barHeight matches 50 × count / scale with a floor of 2. So 25 of 100 gives 12.5 and 3 of 4
    // gives 37.5, while 1 of 100, which would be 0.5, is raised to 2, as is a count of 0.
    const struct {
        int count, scale;
        double height;
    } bars[] = {{1, 100, 2}, {100, 100, 50}, {0, 1, 2}, {25, 100, 12.5}, {3, 4, 37.5}};
    for (const auto &b : bars)
        EXPECT_DOUBLE_EQ(qso_statistics::barHeight(b.count, b.scale), b.height) << b.count << "/" << b.scale;
}

TEST(QsoStatistics, SquareCentresFollowTheLetterAndDigitRule)
{
    // The six-character "fn31pr" gets the same centre as FN31. "FN3", too short, gives 0, 0 rather
    // than absent, while a letter where a digit belongs gives absent, and so does a distance that
    // uses it.
    EXPECT_EQ(qso_statistics::gridToLatLon("JO62"), (std::pair{52.5, 13.0}));
    EXPECT_EQ(qso_statistics::gridToLatLon("fn31pr"), (std::pair{41.5, -73.0}));
    EXPECT_EQ(qso_statistics::gridToLatLon("FN3"), (std::pair{0.0, 0.0}));
    EXPECT_EQ(qso_statistics::gridToLatLon("FNX1"), std::nullopt);
    EXPECT_EQ(qso_statistics::calculateGridDistance("FNX1", "JO62"), std::nullopt);
}

} // namespace
