/*
 * Checks the pass_readers helpers against table-driven cases. The helpers cover readers that pull
 * elevation, azimuth, name and times out of a JSON pass record, formatters that turn those values
 * into short display strings, and window helpers that pick passes and size requests. Each table
 * row pairs an input with its expected output and streams a name or the input into the failure
 * message, so a failing row can be told apart. Records are ordered_json objects, built directly or
 * through trackPass, which nests a track of [azimuth, elevation] rows. The tests share no state.
 */
#include "pass_readers.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// Puts the rows under pass.az_el_time, the track that getMaxElevation and getAosLosAzimuth read;
// the cases below treat row[0] as azimuth and row[1] as elevation.
Json trackPass(Json rows)
{
    Json p = Json::object();
    p["pass"] = Json{{"az_el_time", std::move(rows)}};
    return p;
}

// The track wins over the flat keys even when it only yields zeros: an all-zero track gives no
// value, and a max_elevation of 60 beside it is ignored. Rows with fewer than two entries or a
// non-number elevation are skipped, so only [30,12.0] counts and gives 12. Without a track, a null
// max_elevation falls through to elevation 33. A lone key holding text gives nothing, and so does
// a record that is not an object.
TEST(PassReaders, MaxElevationPrefersTheTrackAndDropsAllZeroTracks)
{
    struct Case {
        const char *name;
        Json record;
        std::optional<double> expected;
    } cases[] = {
        {"track peak", trackPass(Json::parse("[[10,0],[20,47.5],[30,0]]")), 47.5},
        {"track all zero ignores alias", [] { Json j = trackPass(Json::parse("[[10,0],[20,0]]")); j["max_elevation"] = 60.0; return j; }(), std::nullopt},
        {"short rows skipped", trackPass(Json::parse("[[10],[20,\"x\"],[30,12.0]]")), 12.0},
        {"alias first present", Json{{"max_elevation", nullptr}, {"elevation", 33}}, 33.0},
        {"alias not a number", Json{{"max_el", "high"}}, std::nullopt},
        {"nothing", Json::object(), std::nullopt},
        {"not a record", Json::array(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pass_readers::getMaxElevation(c.record), c.expected) << c.name;
}

// Each threshold is inclusive at its lower bound: 50 is Excellent but 49.99 is Good, 30 is Good,
// 15 is Fair and 14.9 is Poor. A missing elevation grades as Unknown. Fill and text colours are
// looked up by the exact grade string.
TEST(PassReaders, GradeAndColoursByInclusiveThresholds)
{
    struct Case {
        std::optional<double> el;
        const char *grade;
        QRgb fill;
        QRgb text;
    } cases[] = {
        {90.0, "Excellent", 0xFFC8E6C9, 0xFF388E3C}, {50.0, "Excellent", 0xFFC8E6C9, 0xFF388E3C},
        {49.99, "Good", 0xFFBBDEFB, 0xFF1976D2},      {30.0, "Good", 0xFFBBDEFB, 0xFF1976D2},
        {29.9, "Fair", 0xFFFFE0B2, 0xFFF57C00},       {15.0, "Fair", 0xFFFFE0B2, 0xFFF57C00},
        {14.9, "Poor", 0xFFFFCDD2, 0xFFD32F2F},       {0.5, "Poor", 0xFFFFCDD2, 0xFFD32F2F},
        {std::nullopt, "Unknown", 0xFFF5F5F5, 0xFF616161},
    };
    for (const Case &c : cases) {
        const QString grade = pass_readers::passQualityGrade(c.el);
        EXPECT_EQ(grade, QString::fromLatin1(c.grade));
        EXPECT_EQ(pass_readers::getQualityColor(grade).rgba(), c.fill) << c.grade;
        EXPECT_EQ(pass_readers::getQualityTextColor(grade).rgba(), c.text) << c.grade;
    }
    // Lower-case "excellent" does not match the grade text, so it gets the same fill as Unknown.
    EXPECT_EQ(pass_readers::getQualityColor(QStringLiteral("excellent")).rgba(), 0xFFF5F5F5u);
}

// Each point covers a 45-degree sector centred on its bearing, and a value on a sector edge goes
// to the next point clockwise: 22.5 is NE, 22.4 stays N, and 337.5 wraps to N. Angles outside
// 0..360 are folded in, so -10 and 720 both read N. A missing azimuth reads N/A.
TEST(PassReaders, AzimuthToEightPoints)
{
    const std::pair<std::optional<double>, const char *> cases[] = {
        {337.5, "N"}, {22.5, "NE"}, {-10.0, "N"}, {22.4, "N"}, {90.0, "E"}, {180.0, "S"},
        {247.5, "W"}, {315.0, "NW"}, {720.0, "N"}, {std::nullopt, "N/A"},
    };
    for (const auto &[az, expected] : cases)
        EXPECT_EQ(pass_readers::azimuthToDirection(az), QString::fromLatin1(expected)) << (az ? *az : -999);
}

// The duration is end minus start, shown as minutes and seconds. From 10:00:00 to 10:10:05 is 605
// s, which is 10m 5s, and zero minutes are still printed (0m 59s). A zero or negative length, a
// missing end, or a start that does not parse each give N/A.
TEST(PassReaders, DurationFromAosAndLos)
{
    // Builds a record with only the start and end keys; a null pointer leaves that key out.
    const auto pass = [](const char *aos, const char *los) {
        Json j = Json::object();
        if (aos)
            j["start"] = aos;
        if (los)
            j["end"] = los;
        return j;
    };
    struct Case {
        Json record;
        const char *expected;
    } cases[] = {
        {pass("2026-01-01T10:00:00.000Z", "2026-01-01T10:10:05.000Z"), "10m 5s"},
        {pass("2026-01-01T10:00:00Z", "2026-01-01T10:00:59Z"), "0m 59s"},
        {pass("2026-01-01T10:00:00Z", "2026-01-01T10:00:00Z"), "N/A"},
        {pass("2026-01-01T10:00:00Z", "2026-01-01T09:59:00Z"), "N/A"},
        {pass("2026-01-01T10:00:00Z", nullptr), "N/A"},
        {pass("yesterday", "2026-01-01T10:00:00Z"), "N/A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pass_readers::getPassDuration(c.record), QString::fromLatin1(c.expected)) << c.record.dump();
}

// Times are measured from a fixed now, so the wall clock plays no part. 25 h 10 min ahead shows
// days and hours only (1d 1h). 2 h 5 min shows hours and minutes, and under an hour shows minutes
// only. Anything under a minute, including exactly now, is <1m. One second in the past is already
// Started, and a missing or unparsable AOS gives N/A.
TEST(PassReaders, TimeUntilAos)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
    // The ISO text of now shifted by secs, the form getTimeUntilPass parses.
    const auto in = [&](qint64 secs) { return std::optional<QString>(now.addSecs(secs).toString(Qt::ISODate)); };
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {in(25 * 3600 + 600), "1d 1h"}, {in(2 * 3600 + 300), "2h 5m"}, {in(45 * 60), "45m"},
        {in(30), "<1m"},                {in(0), "<1m"},                 {in(-1), "Started"},
        {std::nullopt, "N/A"},          {QStringLiteral("soon"), "N/A"},
    };
    for (const auto &[aos, expected] : cases)
        EXPECT_EQ(pass_readers::getTimeUntilPass(aos, now), QString::fromLatin1(expected)) << aos.value_or("none").toStdString();
}

TEST(PassReaders, TimeAndDateFormatsWithFallbacks)
{
    // Tests run with TZ=UTC, so local and UTC agree.
    const std::optional<QString> aos = QStringLiteral("2026-03-01T18:04:09.000Z");
    EXPECT_EQ(pass_readers::formatTime(aos), QStringLiteral("18:04:09"));
    EXPECT_EQ(pass_readers::formatDate(aos), QStringLiteral("01-03-2026"));
    // The UTC variants convert an offset first, so 23:30 at -02:00 is 01:30 UTC on the next day,
    // and the date rolls over in the next check.
    EXPECT_EQ(pass_readers::formatTimeUtc(aos), QStringLiteral("18:04:09"));
    EXPECT_EQ(pass_readers::formatDateUtc(QStringLiteral("2026-03-01T23:30:00-02:00")), QStringLiteral("02-03-2026"));
    // A missing input gives N/A, while text that does not parse comes back unchanged.
    EXPECT_EQ(pass_readers::formatTime(std::nullopt), QStringLiteral("N/A"));
    EXPECT_EQ(pass_readers::formatDate(QStringLiteral("not a time")), QStringLiteral("not a time"));
    // The elevation is rounded to one decimal and gets a degree sign.
    EXPECT_EQ(pass_readers::formatElevation(47.25), QStringLiteral("47.3°"));
}

// A nested satellite object decides the name. When that object has no name the result is empty,
// even with satellite_name present; satellite_name is read only when satellite is not an object.
TEST(PassReaders, NameAndAzimuthReaders)
{
    EXPECT_EQ(pass_readers::getSatelliteName(Json{{"satellite", {{"name", "AO-91"}}}}), QStringLiteral("AO-91"));
    EXPECT_EQ(pass_readers::getSatelliteName(Json{{"satellite", {{"id", 1}}}, {"satellite_name", "X"}}), QString());
    EXPECT_EQ(pass_readers::getSatelliteName(Json{{"satellite", 5}, {"satellite_name", "ISS"}}), QStringLiteral("ISS"));
    EXPECT_EQ(pass_readers::getSatelliteName(Json::object()), QString());

    // The AOS and LOS azimuths come from the first and last track rows, here 311.2 and 118.3. A
    // non-number azimuth empties only its own side, and an empty track gives neither.
    const auto [aos, los] = pass_readers::getAosLosAzimuth(trackPass(Json::parse("[[311.2,0],[35,47],[118.3,0]]")));
    EXPECT_EQ(aos, 311.2);
    EXPECT_EQ(los, 118.3);
    const auto [a2, l2] = pass_readers::getAosLosAzimuth(trackPass(Json::parse("[[\"x\",0],[5,0]]")));
    EXPECT_FALSE(a2.has_value());
    EXPECT_EQ(l2, 5.0);
    const auto [a3, l3] = pass_readers::getAosLosAzimuth(trackPass(Json::array()));
    EXPECT_FALSE(a3 || l3);
}

// Expiry allows a 5-second grace after the end time: at LOS and at LOS plus 5000 ms the pass is
// still live, and at 5001 ms it is expired. A record with no end, or an end that does not parse,
// never counts as expired.
TEST(PassReaders, ExpiryOnlyMoreThanFiveSecondsAfterLos)
{
    const Json pass{{"end", "2026-01-01T00:05:00Z"}};
    const QDateTime los = QDateTime::fromString(QStringLiteral("2026-01-01T00:05:00Z"), Qt::ISODate);
    EXPECT_FALSE(pass_readers::isPassExpired(pass, los));
    EXPECT_FALSE(pass_readers::isPassExpired(pass, los.addMSecs(5000)));
    EXPECT_TRUE(pass_readers::isPassExpired(pass, los.addMSecs(5001)));
    EXPECT_FALSE(pass_readers::isPassExpired(Json{{"start", "2020-01-01T00:00:00Z"}}, los));
    EXPECT_FALSE(pass_readers::isPassExpired(Json{{"end", "never"}}, los));
}

// Input fields use zero-padded day-month-year and 24-hour HH:mm, and parseDateTime accepts only
// those exact shapes. padZero pads to two digits but never cuts longer numbers. Each rejected pair
// gives an invalid QDateTime: an unpadded hour, slashes, a missing year, a non-digit day, 31
// February, hour 24, and an added seconds field.
TEST(PassReaders, InputFieldsRoundTripAndRefuseOtherShapes)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(9, 5));
    EXPECT_EQ(pass_readers::formatDateForInput(t), QStringLiteral("07-03-2026"));
    EXPECT_EQ(pass_readers::formatTimeForInput(t), QStringLiteral("09:05"));
    EXPECT_EQ(pass_readers::padZero(7), QStringLiteral("07"));
    EXPECT_EQ(pass_readers::padZero(123), QStringLiteral("123"));
    EXPECT_EQ(pass_readers::parseDateTime(QStringLiteral("07-03-2026"), QStringLiteral("09:05")), t);
    for (const auto &[d, tm] : {std::pair{"07-03-2026", "9"}, {"07/03/2026", "09:05"}, {"07-03", "09:05"},
                                {"aa-03-2026", "09:05"}, {"31-02-2026", "09:05"}, {"07-03-2026", "24:00"},
                                {"07-03-2026", "09:05:00"}})
        EXPECT_FALSE(pass_readers::parseDateTime(QString::fromLatin1(d), QString::fromLatin1(tm)).isValid()) << d << " " << tm;
}

// Only the window end matters, and the expected counts are one more than the whole days from now
// to that end, held between 1 and 10. An end 6 h ahead gives 1, an end exactly 6 days ahead gives
// 7, an end about 12 days 23 h ahead is held at 10, and an end at now gives 1.
TEST(PassReaders, RequestDaysFollowTheWindowUpToTheHorizon)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0));
    struct Case {
        qint64 startSecs;
        int hours;
        int days;
    } cases[] = {
        {0, 6, 1},
        {3 * 86400, 72, 7},
        {9 * 86400 + 23 * 3600, 72, 10},
        {-86400, 24, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pass_readers::requestDays(now, now.addSecs(c.startSecs + c.hours * 3600)), c.days) << c.startSecs;
}

// A pass is kept when it overlaps the window with open ends: its LOS must be after the start and
// its AOS before the end. So a LOS exactly at the start, or an AOS exactly at the end, drops the
// pass. A missing or unparsable AOS drops it too, while a missing LOS keeps it. Kept passes come
// back in input order.
TEST(PassReaders, WindowKeepsOverlappingPassesInReplyOrder)
{
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
    const QDateTime end = start.addSecs(6 * 3600);
    const auto pass = [](const char *id, const char *aos, const char *los) {
        Json j{{"id", id}};
        if (aos)
            j["start"] = aos;
        if (los)
            j["end"] = los;
        return j;
    };
    const QList<PassRecord> records{
        pass("before", "2025-12-31T23:00:00Z", "2025-12-31T23:10:00Z"),
        pass("losAtStart", "2025-12-31T23:50:00Z", "2026-01-01T00:00:00Z"),
        pass("straddles", "2025-12-31T23:58:00Z", "2026-01-01T00:05:00Z"),
        pass("noLos", "2026-01-01T02:00:00Z", nullptr),
        pass("badAos", "later", "2026-01-01T03:00:00Z"),
        pass("noAos", nullptr, "2026-01-01T03:00:00Z"),
        pass("inside", "2026-01-01T04:00:00Z", "2026-01-01T04:10:00Z"),
        pass("aosAtEnd", "2026-01-01T06:00:00Z", "2026-01-01T06:10:00Z"),
    };
    QStringList kept;
    for (const PassRecord &r : pass_readers::passesInWindow(records, start, end))
        kept << QString::fromStdString(r["id"].get<std::string>());
    EXPECT_EQ(kept, (QStringList{"straddles", "noLos", "inside"}));
}

} // namespace
