/*
 * Tests the pure helpers of NotificationListPageState that the notification list page relies on:
 * LOS from a duration text, overlap grading between consecutive passes, countdown, compass and
 * quality texts, date and time formatting, expiry of passed alerts, CSV and JSON export, count
 * texts and failure messages, and the sweep of old temporary exports. nlsUtc and nlsAlert build
 * UTC instants and alert records, so each case states only the numbers it varies. Exports are
 * written to a temporary folder and read back by a separate Python process, so a parser other than
 * the producer checks the format. Most tests are tables whose rows carry their own value into the
 * failure message.
 */
#include "notification_list_state.h"

#include "platform/folders.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/independent_reader.h"
#include "support/scoped_time_zone.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace notification_list_state_test {

using Nls = NotificationListPageState;

QDateTime nlsUtc(const char *iso)
{
    // A text Qt cannot parse gives an invalid QDateTime; every call here passes a full ISO text
    // with a Z suffix.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// The alert fires minutesBefore minutes ahead of aos, so with the default 5 and an AOS of 10:00Z
// the alert time is 09:55Z. The angles are fixed, and only the export test overrides them.
ScheduledNotification nlsAlert(const QString &id, const QString &sat, const QDateTime &aos, const QString &duration,
                            int minutesBefore = 5)
{
    ScheduledNotification n;
    n.id = id;
    n.satelliteName = sat;
    n.aosTime = aos.toLocalTime();
    // The offset is subtracted before the local conversion, so it is exact: 5 minutes gives -300 s
    // from the given instant.
    n.notificationTime = aos.addSecs(-60 * minutesBefore).toLocalTime();
    n.maxElevation = 45.0;
    n.aosAzimuth = 120.0;
    n.losAzimuth = 300.0;
    n.duration = duration;
    n.minutesBefore = minutesBefore;
    return n;
}

} // namespace notification_list_state_test

using namespace notification_list_state_test;

// Each row shows how calculateLosTime reads the duration. Tokens are split on single blanks, those
// ending in m add minutes and those ending in s add seconds, in any order. A token whose rest is
// not an integer adds nothing, a sign is kept, and a later token of the same unit replaces the
// earlier one (3m 4s 5s gives 180 + 5 = 185).
TEST(NotificationListStateTest, LosAddsTheMinutesAndSecondsTokensOfTheDuration)
{
    const QDateTime aos = nlsUtc("2025-03-14T10:00:00Z");
    const struct {
        const char *duration;
        qint64 seconds;
    } cases[] = {
        {"12m 5s", 725},     {"5s 12m", 725},      {"N/A", 0},         {"", 0},
        {"10m", 600},        {"-1m 30s", -30},     {"+2m 0s", 120},    {"1m  2s", 62},    // a double blank is an empty token
        {"3m 4s 5s", 185},   {"12mm 5ss", 725},    {"xm 7s", 7},       {"m s", 0},
        {"12m5s", 0},        // one token ending in "s" whose rest is no integer
    };
    // secsTo measures the computed LOS against aos, so each expected value is the offset in
    // seconds, e.g. 12 × 60 + 5 = 725 for "12m 5s".
    for (const auto &c : cases)
        EXPECT_EQ(aos.secsTo(Nls::calculateLosTime(aos, QString::fromLatin1(c.duration))), c.seconds) << c.duration;
    // A damaged record whose numbers no pass could have falls back to ten minutes.
    EXPECT_EQ(aos.secsTo(Nls::calculateLosTime(aos, QStringLiteral("9999999999999m"))), 600);
}

// The previous pass runs from t0 to t0 + 600 s. Read off the table: a new AOS strictly inside that
// span is red, while one at either end is not. Otherwise the result is yellow when the new alert
// time falls before the previous LOS, and green when it is at or after it.
TEST(NotificationListStateTest, ConflictComparesWithThePreviousPassOnly)
{
    const QDateTime t0 = nlsUtc("2025-03-14T10:00:00Z");
    const ScheduledNotification first = nlsAlert(QStringLiteral("1"), QStringLiteral("ISS"), t0, QStringLiteral("10m 0s"));
    const struct {
        const char *name;
        qint64 aosOffsetSecs;
        int minutesBefore;
        const char *expected;
    } cases[] = {
        {"AOS inside the previous pass", 300, 5, "red"},
        {"same AOS, nlsAlert before the previous LOS", 0, 5, "yellow"},
        {"same AOS, no lead time: nlsAlert at the previous AOS", 0, 0, "yellow"},
        {"AOS at the previous LOS, nlsAlert before it", 600, 5, "yellow"},
        {"AOS at the previous LOS, nlsAlert at it", 600, 0, "green"},
        {"alert exactly at the previous LOS", 900, 5, "green"},
        {"alert one second before the previous LOS", 899, 5, "yellow"},
        {"well after", 3600, 5, "green"},
    };
    for (const auto &c : cases) {
        // The candidate's alert time is its AOS minus minutesBefore minutes. The 899 s row
        // therefore alerts at 599 s, one second before the previous LOS at 600 s, and is yellow,
        // while the 900 s row alerts exactly at 600 s and is green.
        const ScheduledNotification next =
            nlsAlert(QStringLiteral("2"), QStringLiteral("SO-50"), t0.addSecs(c.aosOffsetSecs), QStringLiteral("8m 0s"), c.minutesBefore);
        EXPECT_EQ(Nls::detectConflict(&first, next), QString::fromLatin1(c.expected)) << c.name;
    }
    // With no previous pass, or one whose AOS is invalid, there is nothing to overlap, so the
    // result is green.
    EXPECT_EQ(Nls::detectConflict(nullptr, first), QStringLiteral("green"));
    ScheduledNotification broken = first;
    broken.aosTime = QDateTime();
    EXPECT_EQ(Nls::detectConflict(&broken, first), QStringLiteral("green"));
    // A duration of N/A ends the previous pass at its AOS.
    ScheduledNotification instant = first;
    instant.duration = QStringLiteral("N/A");
    // The previous LOS is t0 itself, and the new pass alerts at t0 + 60 s with no lead time, which
    // is after that LOS.
    EXPECT_EQ(Nls::detectConflict(&instant, nlsAlert(QStringLiteral("3"), QStringLiteral("AO-91"), t0.addSecs(60), QStringLiteral("5m 0s"), 0)),
              QStringLiteral("green"));
}

// Under a minute, including exactly now, shows <1m. Under an hour shows minutes, under a day hours
// and minutes, and beyond that days and hours, each truncated (42m 30s gives 42m). Any time before
// now reads Started.
TEST(NotificationListStateTest, CountdownTextByTimeLeft)
{
    const QDateTime now = nlsUtc("2025-03-14T10:00:00Z");
    const struct {
        qint64 leftSecs;
        const char *expected;
    } cases[] = {
        {61 * 60, "1h 1m"},   {59, "<1m"},          {0, "<1m"},         {60, "1m"},
        {42 * 60 + 30, "42m"}, {3600, "1h 0m"},     {25 * 3600, "1d 1h"}, {2 * 86400 + 3 * 3600 + 300, "2d 3h"},
        {-1, "Started"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Nls::getTimeUntilPass(now.addSecs(c.leftSecs), now), QString::fromLatin1(c.expected)) << c.leftSecs;
    // A single millisecond in the past already reads Started, so the comparison works below whole
    // seconds.
    EXPECT_EQ(Nls::getTimeUntilPass(now.addMSecs(-1), now), QStringLiteral("Started"));
}

TEST(NotificationListStateTest, CompassPointAndGradeFollowTheirRanges)
{
    const struct {
        double azimuth;
        const char *point;
    } points[] = {
        {359.9, "N"}, {0.0, "N"},    {22.4, "N"},   {22.5, "NE"},  {67.5, "E"},   {112.5, "SE"}, {157.5, "S"},
        {202.5, "SW"}, {247.5, "W"}, {292.5, "NW"}, {337.4, "NW"}, {337.5, "N"},  {-5.0, "N"},   {360.0, "N"},
        {400.0, "N"}, {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto &p : points)
        EXPECT_EQ(Nls::compassPoint(p.azimuth), QString::fromLatin1(p.point)) << p.azimuth;
    // azimuthText writes the angle with one decimal and a degree sign, then the compass point
    // after a blank.
    EXPECT_EQ(Nls::azimuthText(350), QStringLiteral("350.0° N"));
    EXPECT_EQ(Nls::azimuthText(22.5), QStringLiteral("22.5° NE"));
    EXPECT_EQ(Nls::azimuthText(337.5), QStringLiteral("337.5° N"));

    // Each threshold is an inclusive lower bound: 50 and up is Excellent, 30 Good, 15 Fair, and
    // anything lower is Poor, including negative elevations.
    const struct {
        double elevation;
        const char *grade;
    } grades[] = {{49.96, "Good"}, {50.0, "Excellent"}, {30.0, "Good"}, {29.99, "Fair"}, {15.0, "Fair"}, {14.99, "Poor"}, {-3.0, "Poor"}};
    for (const auto &g : grades)
        EXPECT_EQ(Nls::qualityGrade(g.elevation), QString::fromLatin1(g.grade)) << g.elevation;
    // Rounded for display, graded on the unrounded value.
    EXPECT_EQ(Nls::elevationText(49.96), QStringLiteral("50.0°"));
}

TEST(NotificationListStateTest, FormattersTakeTheirZone)
{
    ScopedTimeZone zone("XXX-2"); // two hours ahead of UTC
    // 23:30:05 UTC moves to 01:30:05 on the next day in the local zone, so the check covers the
    // date following the zone as well as the time. The date is written day-month-year.
    const QDateTime aos = nlsUtc("2025-03-14T23:30:05Z");
    EXPECT_EQ(Nls::formatTime(aos, Qt::UTC), QStringLiteral("23:30:05"));
    EXPECT_EQ(Nls::formatDate(aos, Qt::UTC), QStringLiteral("14-03-2025"));
    EXPECT_EQ(Nls::formatTime(aos, Qt::LocalTime), QStringLiteral("01:30:05"));
    EXPECT_EQ(Nls::formatDate(aos, Qt::LocalTime), QStringLiteral("15-03-2025"));
    EXPECT_EQ(Nls::formatTime(QDateTime(), Qt::UTC), QStringLiteral("N/A"));
    EXPECT_EQ(Nls::formatDate(QDateTime(), Qt::LocalTime), QStringLiteral("N/A"));
    // The year is not padded.
    EXPECT_EQ(Nls::formatDate(nlsUtc("0999-01-02T00:00:00Z"), Qt::UTC), QStringLiteral("02-01-999"));
}

// The N/A record's LOS equals its AOS, so it expires first. The 1m record's LOS is 60 s later. An
// alert is kept at exactly 5000 ms past its LOS and dropped at 5001 ms.
TEST(NotificationListStateTest, AnAlertLeavesOnlyWhenItsLosIsMoreThanFiveSecondsBehind)
{
    const QDateTime aos = nlsUtc("2025-03-14T10:00:00Z");
    const QList<ScheduledNotification> list{nlsAlert(QStringLiteral("1"), QStringLiteral("ISS"), aos, QStringLiteral("1m 0s")),
                                            nlsAlert(QStringLiteral("2"), QStringLiteral("SO-50"), aos, QStringLiteral("N/A"))};
    const QDateTime los = aos.addSecs(60);
    EXPECT_EQ(Nls::expiredAt(list, aos.addMSecs(5000)).size(), 0);
    ASSERT_EQ(Nls::expiredAt(list, aos.addMSecs(5001)).size(), 1);
    EXPECT_EQ(Nls::expiredAt(list, aos.addMSecs(5001)).first().id, QStringLiteral("2"));
    EXPECT_EQ(Nls::expiredAt(list, los.addMSecs(5000)).size(), 1);
    EXPECT_EQ(Nls::expiredAt(list, los.addMSecs(5001)).size(), 2);
}

TEST(NotificationListStateTest, CsvAndJsonReadBackByIndependentReaders)
{
    // With the local zone ahead of UTC, the local column (12:00) differs from the UTC column
    // (10:00), so swapped columns would show.
    ScopedTimeZone zone("XXX-2");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScheduledNotification iss = nlsAlert(QStringLiteral("1"), QStringLiteral("ISS"), nlsUtc("2025-03-14T10:00:00Z"), QStringLiteral("10m 0s"));
    iss.maxElevation = 49.96;
    iss.aosAzimuth = 350;
    iss.losAzimuth = 22.5;
    // No catalogue row, no services, and a name that needs quoting.
    ScheduledNotification odd = nlsAlert(QStringLiteral("2"), QStringLiteral("TEST,SAT \"X\""), nlsUtc("2025-03-14T10:05:00Z"),
                                      QStringLiteral("3m 7s"), 12);
    odd.maxElevation = 12.0;
    odd.aosAzimuth = 337.5;
    odd.losAzimuth = 0.0;
    const QList<ScheduledNotification> list{iss, odd};

    const QString csv = Nls::generateCsvContent(list);
    EXPECT_TRUE(csv.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(csv.toUtf8().startsWith("\xEF\xBB\xBF"));
    // Real data goes out unquoted; the azimuth cells carry no compass point.
    EXPECT_TRUE(csv.contains(QStringLiteral("\nISS,14-03-2025 12:00,2025-03-14 10:00:00,10m 0s,50.0°,350.0°,22.5°,Good,"
                                            "5 min,145.990,437.800,FM,67.0,437.550,,437.825,\n")))
        << csv.toStdString();
    const QString csvPath = dir.filePath(QStringLiteral("n.csv"));
    {
        QFile f(csvPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
    }
    // Python's csv reader in strict mode raises on malformed quoting, so the name containing a
    // comma and inner quotes only parses if it was escaped correctly. The rows are echoed as JSON
    // for comparison.
    const ReaderRun csvRead = runPython(
        "import csv, json, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), strict=True))\n"
        "print(json.dumps(rows, ensure_ascii=False))\n",
        csvPath);
    ASSERT_TRUE(csvRead.ok) << csvRead.error.toStdString();
    const nlohmann::json rows = nlohmann::json::parse(csvRead.out.toStdString());
    // One header row plus one row per alert, each with 17 cells.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 17u);
    EXPECT_EQ(rows[0][0], "Satellite");
    EXPECT_EQ(rows[0][16], "Weather");
    // A satellite with no catalogue row gets N/A in the tx, rx, mode and tone cells and empty
    // cells for the four services. 12.0 lies below 15, so it grades Poor, and the lead time reads
    // "12 min".
    const nlohmann::json oddRow = {"TEST,SAT \"X\"", "14-03-2025 12:05", "2025-03-14 10:05:00", "3m 7s", "12.0°",
                                   "337.5°",        "0.0°",           "Poor",                "12 min", "N/A",
                                   "N/A",           "N/A",              "N/A",                 "",       "",
                                   "",              ""};
    EXPECT_EQ(rows[2], oddRow);

    const QByteArray json = Nls::generateJsonContent(list);
    EXPECT_FALSE(json.contains('\n'));
    // The export is a single line, and whole angles keep a fraction (350.0, 12.0), so readers see
    // floats rather than integers.
    EXPECT_TRUE(json.contains(R"("aosAzimuth":350.0,"losAzimuth":22.5)")) << json.toStdString();
    EXPECT_TRUE(json.contains(R"("maxElevation":12.0,)"));
    const QString jsonPath = dir.filePath(QStringLiteral("n.json"));
    {
        QFile f(jsonPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // Each object as [key, type, value] triples in file order.
    const ReaderRun jsonRead = runPython(
        "import json, sys\n"
        "data = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: [[k, type(v).__name__, v] for k, v in p])\n"
        "print(json.dumps(data, ensure_ascii=False))\n",
        jsonPath);
    ASSERT_TRUE(jsonRead.ok) << jsonRead.error.toStdString();
    const nlohmann::json objects = nlohmann::json::parse(jsonRead.out.toStdString());
    ASSERT_EQ(objects.size(), 2u);
    // Unlike the CSV, maxElevation keeps its unrounded 49.96 and alertBefore is an integer.
    // Services the satellite has become numbers, and missing ones become null.
    const nlohmann::json issObject = nlohmann::json::parse(R"([
        ["satellite","str","ISS"],["aosLocalTime","str","14-03-2025 12:00"],["aosUtcTime","str","2025-03-14 10:00:00"],
        ["duration","str","10m 0s"],["maxElevation","float",49.96],["aosAzimuth","float",350.0],["losAzimuth","float",22.5],
        ["passQuality","str","Good"],["alertBefore","int",5],["tx","str","145.990"],["rx","str","437.800"],["mode","str","FM"],
        ["tone","str","67.0"],["sstv","float",437.55],["ssdv","NoneType",null],["digital","float",437.825],["weather","NoneType",null]])");
    EXPECT_EQ(objects[0], issObject);
    EXPECT_EQ(objects[1][0][2], "TEST,SAT \"X\"");
    // Indices 9 to 12 are tx, rx, mode and tone, which keep the N/A text. Indices 13 to 16 are the
    // four services, which are null for an uncatalogued satellite.
    for (int i : {9, 10, 11, 12})
        EXPECT_EQ(objects[1][i][2], "N/A") << i;
    for (int i : {13, 14, 15, 16})
        EXPECT_EQ(objects[1][i][1], "NoneType") << i;
    // An empty list gives an empty array with no whitespace.
    EXPECT_EQ(Nls::generateJsonContent({}), QByteArray("[]"));
}

TEST(NotificationListStateTest, TextsCountTheirAlerts)
{
    // The plural s appears for any count but one. shareSubject always says Passes, even for 1.
    EXPECT_EQ(Nls::clearedText(1), QStringLiteral("1 notification cleared"));
    EXPECT_EQ(Nls::clearedText(3), QStringLiteral("3 notifications cleared"));
    EXPECT_EQ(Nls::activeAlertsText(1), QStringLiteral("1 Active Alert"));
    EXPECT_EQ(Nls::activeAlertsText(2), QStringLiteral("2 Active Alerts"));
    EXPECT_EQ(Nls::shareSubject(QStringLiteral("CSV"), 3), QStringLiteral("Scheduled Notifications CSV - 3 Passes"));
    EXPECT_EQ(Nls::shareSubject(QStringLiteral("JSON"), 1), QStringLiteral("Scheduled Notifications JSON - 1 Passes"));
    // An empty format drops the word together with its blank, leaving a single blank before the
    // dash.
    EXPECT_EQ(Nls::shareSubject(QString(), 2), QStringLiteral("Scheduled Notifications - 2 Passes"));
    const struct {
        const char *error;
        const char *message;
    } failures[] = {
        {"render_context", "Unable to generate image. Please try again"},
        {"image_conversion", "Failed to create image. Please try again"},
        {"file_creation", "Unable to save image file. Please check storage permissions"},
        {"permission denied", "Storage permission denied. Please enable storage access in Settings"},
        {"No space left on device", "Not enough storage space. Please free up some space and try again"},
        {"storage full", "Not enough storage space. Please free up some space and try again"},
        {"Permission denied", "Export failed. Please try again later"}, // the words are matched as written
    };
    // Each known fragment of the error text maps to its own message. The last row shows that
    // anything unmatched falls to the generic text.
    for (const auto &f : failures)
        EXPECT_EQ(Nls::pictureFailureMessage(QString::fromLatin1(f.error)), QString::fromLatin1(f.message)) << f.error;
}

// Deleted files are those whose name starts with the sweep's prefix plus an underscore, ends in
// .png or .csv, and was modified at least 60 minutes ago. The 59-minute file stays, and so do the
// .json file, the name without an underscore, and names with another prefix.
TEST(NotificationListStateTest, SweepRemovesOnlyOurPicturesAndCsvAnHourOld)
{
    ScopedFakeClock clock;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Redirects the folder lookup into the temporary root so the sweep only sees files made here.
    // The empty path at the end undoes it for later tests.
    folders::setRootForTests(root.path());
    const QString tmp = folders::temporaryDir();
    ASSERT_FALSE(tmp.isEmpty());
    const qint64 now = clock->nowMs();
    const struct {
        const char *name;
        qint64 ageMinutes;
        bool removed;
    } files[] = {
        {"pelorin_notifications_20260101_000000.png", 60, true},
        {"pelorin_notifications_20260101_000001.png", 59, false},
        {"pelorin_notifications_20260101_000002.csv", 61, true},
        {"pelorin_notifications.csv", 600, false}, // the fixed export names are replaced, never swept
        {"pelorin_notifications.json", 600, false},
        {"my_pelorin_notifications_x.png", 600, false},
        {"pelorin_notifications_x.json", 600, false},
        {"pelorin_pass_20260101_000000.png", 600, false},
    };
    for (const auto &f : files)
        ASSERT_TRUE(writeFileModifiedAt(tmp + QLatin1Char('/') + QString::fromLatin1(f.name),
                                        QDateTime::fromMSecsSinceEpoch(now - f.ageMinutes * 60000)));
    // A link under our name is never followed nor removed.
    const QString outside = root.filePath(QStringLiteral("outside.png"));
    // The target is two hours old and the link's name matches the pattern, so the link itself
    // would be swept if links were treated like files.
    ASSERT_TRUE(writeFileModifiedAt(outside, QDateTime::fromMSecsSinceEpoch(now - 7200000), "keep"));
    ASSERT_TRUE(QFile::link(outside, tmp + QStringLiteral("/pelorin_notifications_link.png")));

    Nls::cleanupOldTempFiles();
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(tmp + QLatin1Char('/') + QString::fromLatin1(f.name)), !f.removed) << f.name;
    // isSymLink shows the link itself is still there, not just a file at its path.
    EXPECT_TRUE(QFileInfo(tmp + QStringLiteral("/pelorin_notifications_link.png")).isSymLink());
    EXPECT_TRUE(QFile::exists(outside));
    folders::setRootForTests(QString());
}

} // namespace
