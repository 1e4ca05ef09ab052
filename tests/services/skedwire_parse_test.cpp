/*
 * Tests the tolerant readers that pull fields out of schedule records received as JSON.
 * skedwireParseUtcLoose accepts many ISO 8601 spellings and treats a missing zone as UTC; the
 * field readers try alias keys in order and skip blanks and nulls; fmtMhz and skedwireFreq build
 * frequency text; skedwireFilterUpcoming and skedwireUnreadableTimes judge records against a fake
 * clock's current time.
 */
#include "services/skedwire_parse.h"

#include "support/fake_clock.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using nlohmann::ordered_json;
using namespace skedwire_parse;

QString iso(const std::optional<QDateTime> &time)
{
    // Converting to UTC with milliseconds gives one text per instant, so inputs in any zone
    // compare as strings.
    return time ? time->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("absent");
}

TEST(SkedwireParse, LooseUtcParseReadsZoneLessTimesAsUtc)
{
    // Worked offset case: 05:30 at -04:30 is 05:30 plus 4 h 30 min, so 10:00 UTC. Fractions are
    // cut to milliseconds (.123456 gives .123) or padded (,5 gives .500); a signed or zero-padded
    // year is accepted, while an hour-only offset, a date alone, impossible fields, a two-digit
    // year, trailing text or an overlong digit run give no time.
    const std::vector<std::pair<QString, QString>> cases = {
        {"2025-03-01T10:00:00Z", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T10:00:00", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01 10:00", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T10", "2025-03-01T10:00:00.000Z"},
        {"20250301T100000", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T12:00:00+02:00", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T12:00:00+0200", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T05:30:00-04:30", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T10:00:00.123456Z", "2025-03-01T10:00:00.123Z"},
        {"2025-03-01T10:00:00,5", "2025-03-01T10:00:00.500Z"},
        {"+002025-03-01T10:00:00Z", "2025-03-01T10:00:00.000Z"},
        {"02025-03-01T10:00:00Z", "2025-03-01T10:00:00.000Z"},
        {"2025-03-01T12:00:00+02", "absent"},
        {"2025-03-01", "absent"},
        {"", "absent"},
        {"   ", "absent"},
        {"tomorrow", "absent"},
        {"2025-13-01T10:00:00Z", "absent"},
        {"2025-02-30T10:00:00Z", "absent"},
        {"2025-03-01T25:00:00Z", "absent"},
        {"25-03-01T10:00:00Z", "absent"},
        {"2025-03-01T10:00:00Zjunk", "absent"},
        {QString(200, QLatin1Char('1')), "absent"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(iso(skedwireParseUtcLoose(text)), expected) << text.toStdString();
}

TEST(SkedwireParse, AliasKeysAreTriedInOrderSkippingBlanksAndNulls)
{
    // The record puts blanks, nulls and wrong types ahead of usable values, so each reader has to
    // get past them.
    const ordered_json record = ordered_json::parse(R"({
        "aos_at": "  ", "aos": null, "start": "2025-03-01T10:00:00",
        "los": 1741, "end": "2025-03-01T10:12:00Z",
        "call": "  k1abc ", "user": {"callsign": "W9XYZ"},
        "satellite": {"name": "  ", "display_name": "ignored"}, "sat": "SO-50",
        "grids": ["FN31", "", "FN32"],
        "notes": "", "message": "QRV",
        "mode": 42
    })");
    // aos_at is blank and aos is null, so start is used, and its zone-less time is read as UTC.
    EXPECT_EQ(iso(skedwireAos(record)), "2025-03-01T10:00:00.000Z");
    // los holds a number, which counts as the first usable value; being unreadable it ends the
    // search and end is never tried.
    EXPECT_EQ(iso(skedwireLos(record)), "absent") << "1741 is the first usable LOS text and is unreadable";
    // call is tried before the nested user object, and is trimmed but keeps its case.
    EXPECT_EQ(skedwireCallsign(record), "k1abc");
    EXPECT_EQ(skedwireSatelliteName(record), "SO-50") << "a blank name ends the object search";
    // Empty array entries are dropped and the rest joined with a comma and a space.
    EXPECT_EQ(skedwireGrids(record), "FN31, FN32");
    EXPECT_EQ(skedwireComment(record), "QRV");
    // A number under mode is returned as its text.
    EXPECT_EQ(skedwireMode(record), "42");

    const ordered_json nested = ordered_json::parse(R"({"user": {"activator_callsign": "W9XYZ"},
        "satellite": {"name": "AO-91"}, "grids": "FN31", "grid_square": "EM10"})");
    EXPECT_EQ(skedwireCallsign(nested), "W9XYZ");
    EXPECT_EQ(skedwireSatelliteName(nested), "AO-91");
    // With both present, grid_square wins over a plain text under grids.
    EXPECT_EQ(skedwireGrids(nested), "EM10") << "a text under grids goes to the alias list";
    // On its own, a text under grids is used.
    EXPECT_EQ(skedwireGrids(ordered_json::parse(R"({"grids": "FN31"})")), "FN31");
    // An array of only blanks gives empty text and does not fall back to grid.
    EXPECT_EQ(skedwireGrids(ordered_json::parse(R"({"grids": ["", ""], "grid": "EM10"})")), "");
    EXPECT_EQ(skedwireSatelliteName(ordered_json::parse(R"({"satellite": "SO-50"})")), "SO-50");

    // Wrong shapes never throw.
    for (const char *odd : {"null", "[]", "3", R"({"callsign":{"a":1},"satellite":[1]})"}) {
        // Null, an array, a number and objects with wrongly shaped members are passed to the
        // readers; the results are discarded because only not throwing is checked.
        const ordered_json value = ordered_json::parse(odd);
        (void)skedwireCallsign(value);
        (void)skedwireSatelliteName(value);
        (void)skedwireFreq(value);
        (void)skedwireAos(value);
    }
}

TEST(SkedwireParse, FrequencyTextTakesTheFirstPresentKey)
{
    // mhz, frequency and freq are tried in order and the first present non-null key decides, so a
    // blank mhz yields empty text without reading frequency. Numbers go through fmtMhz, texts are
    // trimmed and kept as written with " MHz" appended, and up or down in any case adds an arrow
    // while an unknown direction adds nothing.
    const std::vector<std::pair<const char *, QString>> cases = {
        {R"({"mhz": 145.9})", QStringLiteral("145.900 MHz")},
        {R"({"mhz": 435, "mhz_direction": "Up"})", QStringLiteral("435.000 MHz \u2191")},
        {R"({"frequency": "435.0125", "direction": "DOWN"})", QStringLiteral("435.0125 MHz \u2193")},
        {R"({"freq": " 145.8 "})", QStringLiteral("145.800 MHz")},
        {R"({"mhz": "10 GHz"})", QStringLiteral("10 GHz MHz")},
        {R"({"mhz": "  ", "frequency": 145.9})", QString()},
        {R"({"mhz": null, "frequency": 145.9, "direction": "sideways"})", QStringLiteral("145.900 MHz")},
        {R"({})", QString()},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(skedwireFreq(ordered_json::parse(json)), expected) << json;
}

TEST(SkedwireParse, MegahertzHaveAtLeastThreeDecimals)
{
    // German writes a decimal comma, so this default proves fmtMhz ignores the locale; the C
    // locale is put back at the end.
    QLocale::setDefault(QLocale(QLocale::German)); // wire numbers ignore the locale
    // At least three decimals and more only when needed: 435.0125 keeps four, 0.5 is padded to
    // 0.500, and negative values follow the same rule.
    const std::vector<std::pair<double, QString>> cases = {
        {145.8, "145.800"}, {435, "435.000"}, {435.0125, "435.0125"}, {0.5, "0.500"}, {145.825, "145.825"}, {-1.25, "-1.250"},
    };
    for (const auto &[mhz, expected] : cases)
        EXPECT_EQ(fmtMhz(mhz), expected) << mhz;
    QLocale::setDefault(QLocale::c());
}

TEST(SkedwireParse, UpcomingFilterKeepsWhatHasNotEndedSoonestFirst)
{
    // The current time is fixed at 10:00 UTC, so every record's times are judged against that
    // instant.
    ScopedFakeClock clock(QDateTime::fromString("2025-03-01T10:00:00Z", Qt::ISODate).toMSecsSinceEpoch());
    const QList<SkedwireRecord> records = {
        ordered_json::parse(R"({"callsign":"LATER","aos_at":"2025-03-01T12:00:00Z","los_at":"2025-03-01T12:10:00Z"})"),
        ordered_json::parse(R"({"callsign":"PAST","aos_at":"2025-03-01T09:00:00Z"})"),
        ordered_json::parse(R"({"callsign":"RUNNING","aos_at":"2025-03-01T09:55:00Z","los_at":"2025-03-01T10:05:00Z"})"),
        ordered_json::parse(R"({"callsign":"NOAOS","los_at":"2025-03-01T11:00:00Z"})"),
        ordered_json::parse(R"({"callsign":"ENDSNOW","aos_at":"2025-03-01T09:50:00Z","los_at":"2025-03-01T10:00:00Z"})"),
        ordered_json::parse(R"({"callsign":"NOTIMES"})"),
        ordered_json::parse(R"({"callsign":"BADTIMES","aos_at":"soon","los_at":"2025-03-01"})"),
        ordered_json::parse(R"({"callsign":"SOON","aos":"2025-03-01T10:30:00"})"),
    };
    QStringList order;
    for (const SkedwireRecord &record : skedwireFilterUpcoming(records))
        order.append(skedwireCallsign(record));
    // Records are ordered by AOS with the one lacking AOS last; ENDSNOW stays because a LOS equal
    // to now has not yet ended, while PAST, with AOS behind and no LOS, drops out, as do NOTIMES
    // and BADTIMES.
    EXPECT_EQ(order, (QStringList{"ENDSNOW", "RUNNING", "SOON", "LATER", "NOAOS"}));
    // The 2 matches the two unreadable texts in BADTIMES; the times NOTIMES simply lacks add
    // nothing.
    EXPECT_EQ(skedwireUnreadableTimes(records), 2);
}

} // namespace
