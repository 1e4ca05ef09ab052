/*
 * Tests how operator input is checked and turned into the JSON body of an alert request.
 * validInput gives a baseline that passes every check; each case changes a few fields and calls
 * skedwireBuildAlertBody, which yields either a body with keys in a fixed order or no body and the
 * list of every error found, in order. The last test covers the helpers for grid locators, mode
 * names, UTC formatting and reading the maximum time from a pass record.
 */
#include "services/skedwire_alert.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::ordered_json;
using namespace skedwire_alert;
using E = SkedwireAlertError;

SkedwireAlertInput validInput()
{
    // The callsign has padding and lower case and maxTime has milliseconds, so even the baseline
    // exercises trimming, upper-casing and cutting to whole seconds.
    SkedwireAlertInput in;
    in.callsign = QStringLiteral("  n0call ");
    in.chatEnabled = true;
    in.grids = {QStringLiteral("FN31")};
    in.maxTime = QDateTime::fromString(QStringLiteral("2025-03-01T10:04:59.800Z"), Qt::ISODateWithMs);
    in.observerLat = 41.5;
    in.observerLon = -72.25;
    in.satelliteNumber = 43017;
    return in;
}

TEST(SkedwireAlert, AValidInputGivesTheBodyInTheServicesKeyOrder)
{
    SkedwireAlertInput in = validInput();
    // Grids are trimmed and normalised before duplicates are dropped: " fn31 " and "fn31" both
    // become FN31, leaving two entries, and the six-character one keeps its subsquare in lower
    // case.
    in.grids = {QStringLiteral(" fn31 "), QStringLiteral("FN31PR"), QStringLiteral("fn31")};
    in.mode = QStringLiteral(" data ");
    in.comment = QStringLiteral("  hi there ");
    in.chatEnabled = false;
    const SkedwireAlertBuild build = skedwireBuildAlertBody(in);
    ASSERT_TRUE(build.body.has_value());
    EXPECT_TRUE(build.errors.isEmpty());
    // ordered_json keeps insertion order, so this text pins the key order; max_at loses its .800
    // fraction instead of rounding up, and mode is trimmed and given its canonical spelling.
    EXPECT_EQ(build.body->dump(),
              R"({"satellite_number":43017,"observer_lat":41.5,"observer_lon":-72.25,"max_at":"2025-03-01T10:04:59Z",)"
              R"("callsign":"N0CALL","grids":["FN31","FN31pr"],"mode":"Data","comment":"hi there","chat_enabled":false})");

    in = validInput();
    // 90 and -180 lie exactly on the range limits and a 50-character comment is at its limit; all
    // must be accepted.
    in.observerLat = 90;
    in.observerLon = -180;
    in.comment = QString(50, QLatin1Char('x'));
    const SkedwireAlertBuild edges = skedwireBuildAlertBody(in);
    ASSERT_TRUE(edges.body.has_value());
    // With no mode set, the key is left out rather than sent empty.
    EXPECT_FALSE(edges.body->contains("mode"));
    EXPECT_TRUE(edges.body->contains("comment"));
    in.comment = QStringLiteral("   ");
    // A comment of only spaces trims to nothing and is omitted as well.
    EXPECT_FALSE(skedwireBuildAlertBody(in).body->contains("comment"));
}

TEST(SkedwireAlert, EveryCheckRunsAndReportsInOrder)
{
    struct Case {
        const char *name;
        std::function<void(SkedwireAlertInput &)> change;
        QList<E> errors;
    };
    // Notable cases: satellite number 0 counts as missing, NaN fails the range check, a grid text
    // of only commas gives blank pieces that count as missing, five entries are too many even with
    // a duplicate among them, and two malformed grids still give a single gridMalformed.
    const std::vector<Case> cases = {
        {"no satellite number", [](auto &in) { in.satelliteNumber.reset(); }, {E::satelliteMissing}},
        {"satellite number 0", [](auto &in) { in.satelliteNumber = 0; }, {E::satelliteMissing}},
        {"latitude past 90", [](auto &in) { in.observerLat = 90.01; }, {E::observerLatOutOfRange}},
        {"no latitude", [](auto &in) { in.observerLat.reset(); }, {E::observerLatOutOfRange}},
        {"longitude NaN", [](auto &in) { in.observerLon = std::nan(""); }, {E::observerLonOutOfRange}},
        {"longitude past 180", [](auto &in) { in.observerLon = 180.5; }, {E::observerLonOutOfRange}},
        {"no max time", [](auto &in) { in.maxTime.reset(); }, {E::maxAtMissing}},
        {"two-letter call", [](auto &in) { in.callsign = QStringLiteral(" ab "); }, {E::callsignTooShort}},
        {"grids only commas", [](auto &in) { in.grids = QStringLiteral(" , ,, ").split(QLatin1Char(',')); }, {E::gridsMissing}},
        {"five entries with a duplicate", [](auto &in) { in.grids = {"FN31", "FN32", "FN33", "FN34", "FN31"}; }, {E::gridsTooMany}},
        {"S beyond R, once", [](auto &in) { in.grids = {"FN31", "SN31", "ZZ99"}; }, {E::gridMalformed}},
        {"Y beyond X", [](auto &in) { in.grids = {"FN31py"}; }, {E::gridMalformed}},
        {"eight characters", [](auto &in) { in.grids = {"HF25ab12"}; }, {E::gridMalformed}},
        {"comment of 51", [](auto &in) { in.comment = QString(51, QLatin1Char('c')); }, {E::commentTooLong}},
        {"unknown mode", [](auto &in) { in.mode = QStringLiteral("RTTY"); }, {E::modeUnknown}},
        {"call and grid together",
         [](auto &in) {
             // Two independent failures are both reported, callsign before grid, so validation
             // does not stop at the first problem.
             in.callsign = QStringLiteral("ab");
             in.grids = {"XX"};
         },
         {E::callsignTooShort, E::gridMalformed}},
    };
    // Each case starts from a fresh baseline, so one case's change never carries into the next.
    for (const Case &c : cases) {
        SkedwireAlertInput in = validInput();
        c.change(in);
        const SkedwireAlertBuild build = skedwireBuildAlertBody(in);
        // Any error at all means no body is returned.
        EXPECT_FALSE(build.body.has_value()) << c.name;
        EXPECT_EQ(build.errors, c.errors) << c.name;
    }
}

TEST(SkedwireAlert, GridsModesAndTimesNormalise)
{
    // Field letters run A to R and subsquare letters a to x; the last two letters come back in
    // lower case.
    EXPECT_EQ(skedwireNormalizeGrid(" fn31 "), "FN31");
    EXPECT_EQ(skedwireNormalizeGrid("hf25AB"), "HF25ab");
    EXPECT_EQ(skedwireNormalizeGrid("RR99xx"), "RR99xx");
    // Refused: empty, odd lengths, field letters past R, a digit where a letter belongs, a
    // subsquare past x, eight characters and an inner space.
    for (const char *bad : {"", "FN3", "FN31a", "SN31", "F131", "FN31py", "HF25ab12", "FN 31"})
        EXPECT_FALSE(skedwireNormalizeGrid(QString::fromLatin1(bad))) << bad;

    // Modes match regardless of case and padding and come back in their canonical spelling; an
    // unlisted mode gives no value.
    EXPECT_EQ(skedwireCanonicalMode("ssb"), "SSB");
    EXPECT_EQ(skedwireCanonicalMode(" cw "), "CW");
    EXPECT_EQ(skedwireCanonicalMode("DATA"), "Data");
    EXPECT_EQ(skedwireCanonicalMode("fm"), "FM");
    EXPECT_FALSE(skedwireCanonicalMode("RTTY"));

    // The +02:00 offset moves the time two hours back to UTC, and the .999 fraction is cut rather
    // than rounded up to the next second.
    EXPECT_EQ(skedwireFormatUtc(QDateTime::fromString("2025-03-01T12:04:59.999+02:00", Qt::ISODateWithMs)),
              "2025-03-01T10:04:59Z");

    // A max_time without a zone is read as UTC; null, blank, unreadable or missing max_time gives
    // no time, and start is not used in its place.
    const std::vector<std::pair<const char *, QString>> passes = {
        {R"({"max_time":"2025-03-01T10:04:59"})", "2025-03-01T10:04:59Z"},
        {R"({"max_time":"2025-03-01T12:04:59+02:00"})", "2025-03-01T10:04:59Z"},
        {R"({"max_time":" 2025-03-01T10:04:59Z "})", "2025-03-01T10:04:59Z"},
        {R"({"max_time":null})", "absent"},
        {R"({"max_time":"  "})", "absent"},
        {R"({"max_time":"soon"})", "absent"},
        {R"({"start":"2025-03-01T10:04:59Z"})", "absent"},
    };
    for (const auto &[json, expected] : passes) {
        const auto time = skedwireMaxAtFromPass(ordered_json::parse(json));
        // A missing time maps to a marker text so one comparison covers both outcomes.
        EXPECT_EQ(time ? skedwireFormatUtc(*time) : QStringLiteral("absent"), expected) << json;
    }
}

} // namespace
