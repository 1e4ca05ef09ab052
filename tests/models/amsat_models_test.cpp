/*
 * Checks the JSON form of an AMSAT status snapshot. Writing gives a compact dump with a fixed
 * top-level key order and map keys kept in insertion order. Reading gives back an equal snapshot
 * and applies lenient or strict rules field by field. The helpers for kind names, ISO times, cell
 * time windows and dropdown-only modes give the values shown. Every test starts from sample(), so
 * the paths and tables reach into the SO-50 and AO-91 rows it builds, and read failures surface as
 * amsat_models::AmsatFormatError.
 */
#include "models/amsat_models.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;
using K = AmsatStatusKind;

namespace {

// Builds an instant in UTC so comparisons never depend on the machine's time zone; omitted parts
// default to zero, so utcAt(2026, 3, 15) is midnight.
QDateTime utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

// Reports default to none, so most cells here carry only a day, a slot and a kind.
AmsatDayCell cell(QDateTime day, int slot, K kind, QList<AmsatReport> reports = {})
{
    return AmsatDayCell{std::move(day), slot, kind, std::move(reports)};
}

// One snapshot that fills each field. SO-50 has one row with three cells, two on the 15th and one
// on the 14th; the first cell holds a heard report and a corrected report with no grid. AO-91 has
// two rows, one of them with no cells. One id is unresolved, and the fetch time carries
// milliseconds.
AmsatSnapshot sample()
{
    AmsatSnapshot s;
    const QDateTime d15 = utcAt(2026, 3, 15);
    const AmsatReport heard{QStringLiteral("Heard"), QStringLiteral("W1AW"), QStringLiteral("FN31pr"),
                            utcAt(2026, 3, 15, 22, 41), false};
    const AmsatReport struck{QStringLiteral("Not Heard"), QStringLiteral("DL1ABC"), QString(), utcAt(2026, 3, 15, 20, 5), true};
    // Keys deliberately out of alphabetical order, to show the order survives.
    s.rowsByLocalKey[QStringLiteral("SO-50")].append(
        AmsatRow{QStringLiteral("SO-50_[FM]"), QStringLiteral("SO-50"), QStringLiteral("FM"),
                 {cell(d15, 0, K::active, {heard, struck}), cell(d15, 1, K::noSignal), cell(d15.addDays(-1), 0, K::empty)}});
    // Appending twice under AO-91 gives that key two rows, which rowsFor later counts.
    s.rowsByLocalKey[QStringLiteral("AO-91")].append(
        AmsatRow{QStringLiteral("AO-91_[FM]"), QStringLiteral("AO-91"), QStringLiteral("FM"), {cell(d15, 3, K::crewActive)}});
    s.rowsByLocalKey[QStringLiteral("AO-91")].append(
        AmsatRow{QStringLiteral("AO-91_[TLM]"), QStringLiteral("AO-91"), QStringLiteral("TLM"), {}});
    s.allDropdownModesByLocalKey[QStringLiteral("SO-50")] = QStringList{QStringLiteral("FM")};
    // AO-91's dropdown puts modes with no row (SSTV, DATV) around FM, which has one, so
    // dropdownOnlyModesFor has something to filter out.
    s.allDropdownModesByLocalKey[QStringLiteral("AO-91")] =
        QStringList{QStringLiteral("SSTV"), QStringLiteral("FM"), QStringLiteral("DATV")};
    s.unresolvedAmsatIds = QStringList{QStringLiteral("XW-2A_[U/v]")};
    // The 123 ms must survive into the text and through the round trip.
    s.fetchedAtUtc = utcAt(2026, 3, 15, 23, 59, 58, 123);
    return s;
}

} // namespace

TEST(AmsatModels, JsonFormIsCompactAndOrdered)
{
    const std::string text = sample().toJson().dump();
    // rfind from position 0 can only match at the start, so this is a starts-with check. The
    // top-level keys come in the order fetchedAtUtc, unresolvedAmsatIds,
    // allDropdownModesByLocalKey, rowsByLocalKey, and SO-50 stays ahead of AO-91. Times are
    // written in UTC with three fractional digits and Z.
    EXPECT_EQ(text.rfind(R"({"fetchedAtUtc":"2026-03-15T23:59:58.123Z","unresolvedAmsatIds":["XW-2A_[U/v]"],)"
                         R"("allDropdownModesByLocalKey":{"SO-50":["FM"],"AO-91":["SSTV","FM","DATV"]},)"
                         R"("rowsByLocalKey":{"SO-50":[{"amsatId":"SO-50_[FM]","designation":"SO-50","modeTag":"FM","cells":[)"
                         R"({"dayUtc":"2026-03-15T00:00:00.000Z","slotIndex":0,"kind":"active","reports":[)"
                         R"({"status":"Heard","call":"W1AW","grid":"FN31pr","utcAt":"2026-03-15T22:41:00.000Z","corrected":false},)",
                         0),
              0u)
        << text;
    // The second cell lies past the checked prefix, so its kind name is searched for anywhere in
    // the text.
    EXPECT_NE(text.find(R"("kind":"noSignal")"), std::string::npos);
    // dump() with no indent puts no line breaks in the text.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(AmsatModels, RoundTripKeepsEverything)
{
    const AmsatSnapshot s = sample();
    // Goes through text rather than the json value alone, so parsing of the written form is
    // covered too.
    const AmsatSnapshot back = AmsatSnapshot::fromJson(json::parse(s.toJson().dump()));
    EXPECT_EQ(back, s);
    // The key list pins the order: SO-50 first as written, not sorted.
    EXPECT_EQ(back.rowsByLocalKey.keys(), (QStringList{QStringLiteral("SO-50"), QStringLiteral("AO-91")}));
    // Compares milliseconds since the epoch, so the .123 fraction is checked directly.
    EXPECT_EQ(back.fetchedAtUtc.toMSecsSinceEpoch(), s.fetchedAtUtc.toMSecsSinceEpoch());
}

TEST(AmsatModels, AllUnresolvedSnapshotIsEmptyAfterReading)
{
    AmsatSnapshot s;
    s.unresolvedAmsatIds = QStringList{QStringLiteral("A_[B]"), QStringLiteral("C_[D]")};
    s.fetchedAtUtc = utcAt(2026, 3, 15);
    const json j = s.toJson();
    // With no rows the key is still written, as an empty object rather than null or absent.
    EXPECT_TRUE(j["rowsByLocalKey"].is_object() && j["rowsByLocalKey"].empty());
    const AmsatSnapshot back = AmsatSnapshot::fromJson(j);
    // isEmpty holds even though unresolved ids remain, and the next line shows those ids are still
    // read back.
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(back.unresolvedAmsatIds, s.unresolvedAmsatIds);
}

// Each case edits the sample's JSON and says whether the result still reads.
struct ReadCase {
    // Becomes the generated test's name, so it must keep to letters, digits and underscores.
    const char *name;
    std::function<void(json &)> edit;
    bool reads;
};

class AmsatSnapshotRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AmsatSnapshotRead, AppliesTheReadingRules)
{
    json j = sample().toJson();
    // Each case starts from a fresh sample, so one case's edit never reaches another.
    GetParam().edit(j);
    if (GetParam().reads)
        EXPECT_NO_THROW(AmsatSnapshot::fromJson(j));
    else
        EXPECT_THROW(AmsatSnapshot::fromJson(j), amsat_models::AmsatFormatError);
}

namespace {
// These paths all exist in the sample, so operator[] reaches existing values instead of inserting
// nulls.
json &firstCell(json &j) { return j["rowsByLocalKey"]["SO-50"][0]["cells"][0]; }
json &firstReport(json &j) { return firstCell(j)["reports"][0]; }
} // namespace

// Null or missing containers and optional report fields read as empty defaults, an unknown kind
// name is tolerated, and fractions finer than milliseconds are accepted. A missing or wrongly
// typed required field, an array where an object belongs, an unparsable or impossible date and a
// missing fetch time all throw.
INSTANTIATE_TEST_SUITE_P(
    Table, AmsatSnapshotRead,
    ::testing::Values(
        ReadCase{"rowsNull", [](json &j) { j["rowsByLocalKey"] = nullptr; }, true},
        ReadCase{"rowsAbsent", [](json &j) { j.erase("rowsByLocalKey"); }, true},
        ReadCase{"modesAbsent", [](json &j) { j.erase("allDropdownModesByLocalKey"); }, true},
        ReadCase{"unresolvedNull", [](json &j) { j["unresolvedAmsatIds"] = nullptr; }, true},
        ReadCase{"unknownKind", [](json &j) { firstCell(j)["kind"] = "sparkling"; }, true},
        ReadCase{"reportsNull", [](json &j) { firstCell(j)["reports"] = nullptr; }, true},
        ReadCase{"gridAndCorrectedAbsent", [](json &j) { firstReport(j).erase("grid"); firstReport(j).erase("corrected"); }, true},
        ReadCase{"microseconds", [](json &j) { j["fetchedAtUtc"] = "2026-03-15T23:59:58.123456Z"; }, true},
        ReadCase{"kindAbsent", [](json &j) { firstCell(j).erase("kind"); }, false},
        ReadCase{"slotNotInteger", [](json &j) { firstCell(j)["slotIndex"] = 1.5; }, false},
        ReadCase{"dayUnparsable", [](json &j) { firstCell(j)["dayUtc"] = "yesterday"; }, false},
        ReadCase{"callAbsent", [](json &j) { firstReport(j).erase("call"); }, false},
        ReadCase{"correctedText", [](json &j) { firstReport(j)["corrected"] = "yes"; }, false},
        ReadCase{"cellsAbsent", [](json &j) { j["rowsByLocalKey"]["SO-50"][0].erase("cells"); }, false},
        ReadCase{"rowsArray", [](json &j) { j["rowsByLocalKey"] = json::array(); }, false},
        ReadCase{"modeNotString", [](json &j) { j["allDropdownModesByLocalKey"]["SO-50"][0] = 3; }, false},
        ReadCase{"unresolvedElementNull", [](json &j) { j["unresolvedAmsatIds"][0] = nullptr; }, false},
        ReadCase{"fetchedAbsent", [](json &j) { j.erase("fetchedAtUtc"); }, false},
        ReadCase{"fetchedMonth13", [](json &j) { j["fetchedAtUtc"] = "2026-13-01T00:00:00.000Z"; }, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AmsatModels, ReadingRulesFillDefaults)
{
    json j = sample().toJson();
    firstCell(j)["kind"] = "sparkling";
    firstReport(j).erase("grid");
    firstReport(j).erase("corrected");
    const AmsatSnapshot s = AmsatSnapshot::fromJson(j);
    // find on rowsByLocalKey gives the SO-50 row list; the first cell of its first row is the one
    // edited above.
    const AmsatDayCell &c = s.rowsByLocalKey.find(QStringLiteral("SO-50"))->at(0).cells[0];
    // An unknown kind name falls back to empty instead of failing the read.
    EXPECT_EQ(c.kind, K::empty);
    EXPECT_EQ(c.reports[0].grid, QString());
    EXPECT_FALSE(c.reports[0].corrected);
}

TEST(AmsatModels, KindNamesAndIsoForms)
{
    // Written text carries the enum's name as a prefix. kindFromName takes the bare name and is
    // case-sensitive, so "Active" gives no value.
    EXPECT_EQ(amsat_models::kindText(K::noSignal), QStringLiteral("AmsatStatusKind.noSignal"));
    EXPECT_EQ(amsat_models::kindFromName(QStringLiteral("crewActive")), K::crewActive);
    EXPECT_FALSE(amsat_models::kindFromName(QStringLiteral("Active")));
    // isoUtc always writes three fractional digits, padding 6 ms to .006.
    EXPECT_EQ(amsat_models::isoUtc(utcAt(2026, 1, 2, 3, 4, 5, 6)), QStringLiteral("2026-01-02T03:04:05.006Z"));
    // An offset is folded into UTC: 05:04:05 at +02:00 becomes 03:04:05Z.
    EXPECT_EQ(amsat_models::parseIso(QStringLiteral("2026-01-02T05:04:05+02:00")), utcAt(2026, 1, 2, 3, 4, 5));
    // A bare date reads as midnight UTC.
    EXPECT_EQ(amsat_models::parseIso(QStringLiteral("2026-01-02")), utcAt(2026, 1, 2));
    // Day 32 gives an invalid time rather than rolling into February.
    EXPECT_FALSE(amsat_models::parseIso(QStringLiteral("2026-01-32T00:00:00Z")).isValid());
}

TEST(AmsatModels, CellWindowsAndTheLast24Hours)
{
    const QDateTime d15 = utcAt(2026, 3, 15);
    // Slots count back from the end of the day: slot 0 starts at 22:00 and slot 11 at midnight, so
    // each slot starts two hours before the one below it.
    EXPECT_EQ(cell(d15, 0, K::active).windowStartUtc(), utcAt(2026, 3, 15, 22));
    EXPECT_EQ(cell(d15, 11, K::active).windowStartUtc(), d15);
    AmsatRow row;
    // Twelve active cells fill the 15th and twelve telemetry cells fill the 14th, so the kind
    // tells the two days apart.
    for (int slot = 0; slot < 12; ++slot)
        row.cells.append(cell(d15, slot, K::active));
    for (int slot = 0; slot < 12; ++slot)
        row.cells.append(cell(d15.addDays(-1), slot, K::telemetry));
    // At 12:00 on the 15th the window starting 12:00 on the 14th is the oldest one in.
    QList<int> seen;
    for (const AmsatDayCell &c : row.cellsInLast24h(utcAt(2026, 3, 15, 12)))
        seen.append(c.slotIndex + (c.kind == K::telemetry ? 12 : 0));
    EXPECT_EQ(seen, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
}

TEST(AmsatModels, DropdownOnlyModes)
{
    const AmsatSnapshot s = sample();
    // Dropdown modes that no row carries, kept in dropdown order; FM is dropped because a row has
    // it.
    EXPECT_EQ(s.dropdownOnlyModesFor(QStringLiteral("AO-91")), (QStringList{QStringLiteral("SSTV"), QStringLiteral("DATV")}));
    EXPECT_TRUE(s.dropdownOnlyModesFor(QStringLiteral("SO-50")).isEmpty());
    // An unknown key gives an empty list rather than failing.
    EXPECT_TRUE(s.dropdownOnlyModesFor(QStringLiteral("ISS")).isEmpty());
    EXPECT_EQ(s.rowsFor(QStringLiteral("AO-91")).size(), 2);
    EXPECT_TRUE(s.rowsFor(QStringLiteral("ISS")).isEmpty());
}

} // namespace
