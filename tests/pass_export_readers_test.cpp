/*
 * Tests the field readers behind the pass exports, which turn loosely shaped pass JSON into
 * display texts and numbers. The time-based readers are measured against one fixed instant, now,
 * and timeText builds ISO strings a given number of seconds from it. Several tests pin which of
 * several alias keys wins: a key that is present but unreadable often ends the search instead of
 * falling through. Missing or unreadable values end as "N/A", "Unknown", an empty string or
 * std::nullopt, depending on the reader.
 */
#include "pass_export_readers.h"

#include <gtest/gtest.h>

namespace {

namespace pass_export_readers_test_detail {

using Json = nlohmann::ordered_json;
namespace r = pass_export_readers;

// A fixed instant, so no reader result depends on the real clock.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-05T12:00:00Z"), Qt::ISODate);

// Returns a JSON string with milliseconds, the same shape the N2YO records carry.
Json timeText(qint64 secondsFromNow)
{
    return now.addSecs(secondsFromNow).toString(Qt::ISODateWithMs).toStdString();
}

} // namespace pass_export_readers_test_detail

using namespace pass_export_readers_test_detail;

TEST(PassExportReaders, DirectionsBy45DegreeSectors)
{
    // Eight 45° sectors centred on the compass points, so N covers 337.5 to just under 22.5.
    // Angles are wrapped first: -10 becomes 350 (N) and 720 becomes 0 (N). 202.4 is still S,
    // because S ends at 202.5.
    const std::vector<std::pair<std::optional<double>, const char *>> cases = {
        {337.5, "N"}, {22.4, "N"}, {22.5, "NE"}, {-10.0, "N"}, {90.0, "E"}, {202.4, "S"},
        {292.5, "NW"}, {359.99, "N"}, {720.0, "N"}, {std::nullopt, "N/A"},
    };
    for (const auto &[az, dir] : cases)
        EXPECT_EQ(r::azimuthToDirection(az), QLatin1String(dir)) << az.value_or(-999);
}

TEST(PassExportReaders, TimeUntilAos)
{
    // Whole days show days and hours (25 h 10 m gives "1d 1h", minutes dropped). Under a day,
    // hours and minutes show ("2h 5m"). Under an hour, only minutes show. 0 to 59 s is "<1m", and
    // any negative gap is "Started".
    const std::vector<std::pair<qint64, const char *>> cases = {
        {25 * 3600 + 600, "1d 1h"}, {2 * 3600 + 300, "2h 5m"}, {45 * 60, "45m"}, {30, "<1m"},
        {0, "<1m"},                 {-1, "Started"},           {3 * 86400 + 4 * 3600 + 59, "3d 4h"},
    };
    for (const auto &[seconds, text] : cases) {
        const Json aos = timeText(seconds);
        EXPECT_EQ(r::timeUntilPass(&aos, now), QLatin1String(text)) << seconds;
    }
    const Json unreadable = "next week";
    EXPECT_EQ(r::timeUntilPass(&unreadable, now), QStringLiteral("N/A"));
    EXPECT_EQ(r::timeUntilPass(nullptr, now), QStringLiteral("N/A"));
}

TEST(PassExportReaders, DurationText)
{
    // Shown as minutes and seconds even below a minute ("0m 59s"). A zero or negative length is
    // "N/A".
    const std::vector<std::pair<qint64, const char *>> cases = {{605, "10m 5s"}, {59, "0m 59s"}, {0, "N/A"}, {-30, "N/A"}};
    for (const auto &[seconds, text] : cases) {
        const Json pass{{"start", timeText(0)}, {"end", timeText(seconds)}};
        EXPECT_EQ(r::passDuration(pass), QLatin1String(text)) << seconds;
    }
    // A start with no end of any kind cannot give a duration.
    EXPECT_EQ(r::passDuration(Json{{"aos", timeText(0)}}), QStringLiteral("N/A"));
    // The first present alias decides, even when a later one would read.
    EXPECT_EQ(r::passDuration(Json{{"start", "bad"}, {"aos", timeText(0)}, {"los", timeText(60)}}), QStringLiteral("N/A"));
}

TEST(PassExportReaders, MaximumElevationPrefersTheTrack)
{
    // A track, when present, decides even if max_elevation is set: a track whose highest elevation
    // is 0 gives no maximum, and the 40 is never used.
    const Json zeros{{"max_elevation", 40.0}, {"pass", {{"az_el_time", {{10.0, 0.0}, {20.0, 0.0}, {30.0, 0.0}}}}}};
    EXPECT_EQ(r::maxElevation(zeros), std::nullopt);
    // Rows that are not two-number arrays ("x" and {1.0}) are skipped, not treated as errors.
    const Json track{{"pass", {{"az_el_time", {{10.0, 0.0}, {20.0, 33.3}, "x", {1.0}, {30.0, 5.0}}}}}};
    EXPECT_EQ(r::maxElevation(track), 33.3);
    // A null value counts as absent, so the search moves on to max_el. A string in max_elevation
    // stops the search with no value, as the next line shows.
    EXPECT_EQ(r::maxElevation(Json{{"elevation", nullptr}, {"max_el", 18}}), 18.0);
    EXPECT_EQ(r::maxElevation(Json{{"max_elevation", "high"}, {"max_el", 18}}), std::nullopt);
    // A pass object without az_el_time counts as no track, so the flat peak_elevation key is used.
    EXPECT_EQ(r::maxElevation(Json{{"pass", {{"other", 1}}}, {"peak_elevation", 12.5}}), 12.5);
}

TEST(PassExportReaders, AzimuthsFromFirstAndLastTrackRows)
{
    // AOS azimuth comes from the first row and LOS azimuth from the last. An unreadable last row
    // gives no LOS azimuth rather than falling back to an earlier row.
    const Json pass{{"pass", {{"az_el_time", {{10.5, 0.0}, {20.0, 40.0}, {"n/a", 0.0}}}}}};
    const auto [aos, los] = r::aosLosAzimuth(pass);
    EXPECT_EQ(aos, 10.5);
    EXPECT_EQ(los, std::nullopt);
    const auto [noAos, noLos] = r::aosLosAzimuth(Json{{"pass", {{"az_el_time", Json::array()}}}});
    EXPECT_EQ(noAos, std::nullopt);
    EXPECT_EQ(noLos, std::nullopt);
}

TEST(PassExportReaders, GradesAreInclusive)
{
    // Lower bounds are inclusive: 50 is Excellent, 30 Good, 15 Fair, and anything below 15 is
    // Poor.
    const std::vector<std::pair<std::optional<double>, const char *>> cases = {
        {50.0, "Excellent"}, {49.9, "Good"}, {30.0, "Good"}, {15.0, "Fair"}, {14.9, "Poor"}, {std::nullopt, "Unknown"}};
    for (const auto &[el, grade] : cases)
        EXPECT_EQ(r::qualityGrade(el), QLatin1String(grade));
}

TEST(PassExportReaders, SatelliteNameFromTheFirstTextKey)
{
    // Only the first name key that is present decides, so satellite_name is not read when
    // satellite is a string or an object. A number in satellite lets satellite_name decide. An
    // object without a name gives an empty string, and so does a non-object root.
    EXPECT_EQ(r::satelliteName(Json{{"satellite", "ISS"}, {"satellite_name", "other"}}), QStringLiteral("ISS"));
    EXPECT_EQ(r::satelliteName(Json{{"satellite", {{"name", "AO-91"}}}}), QStringLiteral("AO-91"));
    EXPECT_EQ(r::satelliteName(Json{{"satellite", {{"id", 1}}}, {"satellite_name", "SO-50"}}), QString());
    EXPECT_EQ(r::satelliteName(Json{{"satellite", 7}, {"satellite_name", "SO-50"}}), QStringLiteral("SO-50"));
    EXPECT_EQ(r::satelliteName(Json::array()), QString());
}

TEST(PassExportReaders, TimeTextsFallBack)
{
    // A readable ISO time is shown as HH:mm:ss and a readable date as dd-MM-yyyy.
    const Json t = "2026-03-05T23:30:00.000Z";
    EXPECT_EQ(r::formatTime(&t, true), QStringLiteral("23:30:00"));
    EXPECT_EQ(r::formatDate(&t, true), QStringLiteral("05-03-2026"));
    // With false, the value's own text comes back: "soon" as it is, and the number 12 as "12". A
    // null pointer gives "N/A".
    const Json own = "soon";
    EXPECT_EQ(r::formatTime(&own, false), QStringLiteral("soon"));
    const Json number = 12;
    EXPECT_EQ(r::formatDate(&number, false), QStringLiteral("12"));
    EXPECT_EQ(r::formatTime(nullptr, false), QStringLiteral("N/A"));
}

} // namespace
