/*
 * Checks AmsatStatusParser against saved status pages and small hand-written ones. A page gives
 * rows whose id joins a designation and a mode tag. Each row holds cells of twelve two-hour slots
 * per day, dated by the day headers above the table and mapped from their colour to a status kind.
 * Cells carry the reports read from tooltip arrays, and the drop-down of satellite ids is read
 * separately. Day headers carry no year, so tests fix the clock before parsing them. One test also
 * passes the result to AmsatStatusService::buildSnapshot.
 */
#include "services/amsat_status_parser.h"
#include "services/amsat_status_service.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

namespace {

// 2026-03-15T20:00:00Z, the evening of the fixture pages' newest day.
constexpr qint64 kFixtureNow = 1773604800000;

QString fixture(const char *name)
{
    // The file is read as Latin-1. A missing file gives an empty string, which the tests that
    // assert a non-empty page will catch.
    QFile f(QStringLiteral(PELORIN_TEST_DATA_DIR "/amsat/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

QDateTime day(int y, int m, int d)
{
    // Midnight UTC, the form that a cell's dayUtc takes.
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc());
}

QList<AmsatStatusKind> kinds(const AmsatRow &row)
{
    // Collects the kinds in cell order, so a whole row can be checked in one comparison.
    QList<AmsatStatusKind> out;
    for (const auto &c : row.cells)
        out.append(c.kind);
    return out;
}

using K = AmsatStatusKind;

} // namespace

TEST(AmsatStatusParser, TwoDayPageGivesEveryRowWithTwentyFourCells)
{
    ScopedFakeClock clock(kFixtureNow);
    const QString html = fixture("status_two_days.html");
    ASSERT_FALSE(html.isEmpty());
    const AmsatParseResult r = AmsatStatusParser::parse(html);
    ASSERT_EQ(r.rows.size(), 171);
    int reports = 0, reported = 0;
    for (const AmsatRow &row : r.rows) {
        // Two day headers times twelve slots give the 24 cells. Cells 0 to 11 belong to the newest
        // day, 15 March, and cells 12 to 23 to the 14th, with slotIndex counting 0 to 11 again for
        // each day.
        ASSERT_EQ(row.cells.size(), 24) << row.amsatId.toStdString();
        EXPECT_FALSE(row.modeTag.isEmpty());
        EXPECT_EQ(row.amsatId, row.designation + QStringLiteral("_[") + row.modeTag + QLatin1Char(']'));
        for (int i = 0; i < 24; ++i) {
            const AmsatDayCell &c = row.cells[i];
            EXPECT_EQ(c.dayUtc, i < 12 ? day(2026, 3, 15) : day(2026, 3, 14));
            EXPECT_EQ(c.slotIndex, i % 12);
            // Every coloured cell of this page carries its reports, each inside the cell's window.
            EXPECT_EQ(c.isEmpty(), c.reports.isEmpty());
            reported += c.isEmpty() ? 0 : 1;
            for (const AmsatReport &rep : c.reports) {
                ++reports;
                EXPECT_FALSE(rep.status.isEmpty());
                EXPECT_EQ(rep.call, rep.call.toUpper());
                // Each report must fall inside its cell's 7200 s window, one two-hour slot.
                EXPECT_GE(rep.utcAt, c.windowStartUtc());
                EXPECT_LT(rep.utcAt, c.windowStartUtc().addSecs(7200));
            }
        }
    }
    EXPECT_EQ(reported, 1565);
    EXPECT_GT(reports, 2500);
    EXPECT_EQ(r.dropdownIds.size(), 171 + 2); // every row id plus two modes without rows
}

TEST(AmsatStatusParser, TwoDayPageResolvesEveryAppSatellite)
{
    ScopedFakeClock clock(kFixtureNow);
    const AmsatParseResult r = AmsatStatusParser::parse(fixture("status_two_days.html"));
    const AmsatSnapshot snap = AmsatStatusService::buildSnapshot(r, clock->nowUtc());
    // rowsByLocalKey counts keys, not rows: the 171 rows fall on 101 app keys, plus 8 ids that
    // name no app satellite. AO-91's SSTV mode appears only in the drop-down.
    EXPECT_EQ(snap.rowsByLocalKey.size(), 101u);
    EXPECT_EQ(snap.unresolvedAmsatIds.size(), 8);
    EXPECT_TRUE(snap.unresolvedAmsatIds.contains(QStringLiteral("XW-2A_[U/v]")));
    EXPECT_EQ(snap.dropdownOnlyModesFor(QStringLiteral("AO-91")), QStringList{QStringLiteral("SSTV")});
}

TEST(AmsatStatusParser, MissingCellsKeepTheRowsThatAreThere)
{
    ScopedFakeClock clock(kFixtureNow);
    const AmsatParseResult r = AmsatStatusParser::parse(fixture("missing_cells.html"));
    ASSERT_EQ(r.rows.size(), 3);
    // A cell with missing markup does not cost the row its other cells, and the SO-50 row survives
    // with no cells at all.
    EXPECT_EQ(kinds(r.rows[0]), (QList<K>{K::active, K::empty, K::noSignal}));
    ASSERT_EQ(r.rows[0].cells[0].reports.size(), 1);
    EXPECT_EQ(r.rows[0].cells[0].reports[0].call, QStringLiteral("DL1ABC"));
    EXPECT_EQ(r.rows[0].cells[0].reports[0].grid, QStringLiteral("JO62"));
    EXPECT_EQ(r.rows[1].amsatId, QStringLiteral("SO-50_[FM]"));
    EXPECT_TRUE(r.rows[1].cells.isEmpty());
    // The unclosed last cell runs into the table's end and is dropped.
    EXPECT_EQ(kinds(r.rows[2]), QList<K>{K::telemetry});
}

TEST(AmsatStatusParser, ExtraColumnsAndAFourthDayAreDropped)
{
    ScopedFakeClock clock(kFixtureNow);
    const AmsatParseResult r = AmsatStatusParser::parse(fixture("extra_columns.html"));
    ASSERT_EQ(r.rows.size(), 2);
    const AmsatRow &rs44 = r.rows[0];
    // Cells stop at 36, three days of twelve slots: cell 0 is the 15th, cell 12 the 14th and cell
    // 35 the 13th.
    ASSERT_EQ(rs44.cells.size(), 36);
    EXPECT_EQ(rs44.cells[0].dayUtc, day(2026, 3, 15));
    EXPECT_EQ(rs44.cells[12].dayUtc, day(2026, 3, 14));
    EXPECT_EQ(rs44.cells[35].dayUtc, day(2026, 3, 13));
    EXPECT_EQ(rs44.cells[24].kind, K::active);
    EXPECT_EQ(rs44.cells[25].kind, K::empty);
    // A cell of another width is no status cell; upper-case colours still count.
    EXPECT_EQ(kinds(r.rows[1]), (QList<K>{K::crewActive, K::active}));
}

TEST(AmsatStatusParser, BrokenMarkupGivesWhatStillMatches)
{
    ScopedFakeClock clock(kFixtureNow);
    const AmsatParseResult r = AmsatStatusParser::parse(fixture("broken_markup.html"));
    EXPECT_TRUE(r.dropdownIds.isEmpty()); // the drop-down is never closed
    ASSERT_EQ(r.rows.size(), 2);
    const AmsatRow &ao91 = r.rows[0];
    EXPECT_EQ(ao91.amsatId, QStringLiteral("AO-91_[FM]"));
    ASSERT_EQ(ao91.cells.size(), 5);
    // Only the Mar 15 header parses ("Foo" is no month, the third is unclosed).
    for (const auto &c : ao91.cells)
        EXPECT_EQ(c.dayUtc, day(2026, 3, 15));
    EXPECT_EQ(kinds(ao91), (QList<K>{K::active, K::empty, K::telemetry, K::conflict, K::active}));
    ASSERT_EQ(ao91.cells[0].reports.size(), 2);
    const AmsatReport &first = ao91.cells[0].reports[0];
    EXPECT_EQ(first.call, QStringLiteral("W1AW"));
    EXPECT_EQ(first.grid, QStringLiteral("FN31pr"));
    const AmsatReport &second = ao91.cells[0].reports[1];
    EXPECT_EQ(second.status, QStringLiteral("Not Heard"));
    EXPECT_EQ(second.grid, QString());
    // A report without a grid keeps an empty grid. Its time is 19:30 on the 15th.
    EXPECT_EQ(second.utcAt, day(2026, 3, 15).addSecs(19 * 3600 + 30 * 60));
    // A tooltip holding a quote and an unknown tooltip id give no reports.
    EXPECT_TRUE(ao91.cells[2].reports.isEmpty());
    EXPECT_TRUE(ao91.cells[3].reports.isEmpty());
    EXPECT_EQ(r.rows[1].amsatId, QStringLiteral("SO-50_[FM]"));
    EXPECT_EQ(kinds(r.rows[1]), (QList<K>{K::active, K::noSignal, K::active}));
}

TEST(AmsatStatusParser, PagesWithoutRowsOrHeaders)
{
    ScopedFakeClock clock(kFixtureNow);
    // Without rows, or without a day header, no rows come out, but the drop-down ids still do. An
    // empty page gives no rows.
    for (const char *name : {"empty_table.html", "no_day_headers.html"}) {
        const AmsatParseResult r = AmsatStatusParser::parse(fixture(name));
        EXPECT_TRUE(r.rows.isEmpty()) << name;
        EXPECT_EQ(r.dropdownIds, QStringList{QStringLiteral("AO-91_[FM]")}) << name;
    }
    EXPECT_TRUE(AmsatStatusParser::parse(QString()).rows.isEmpty());
}

TEST(AmsatStatusParser, HugePagesEndInRowsOrNothing)
{
    ScopedFakeClock clock(kFixtureNow);
    // A real page with its rows repeated to about 9 MB of text.
    const QString page = fixture("status_two_days.html");
    // The rows block runs from the first row up to </table>. It is repeated 26 times between the
    // page's own head and tail, so every copy parses as the original did.
    const qsizetype first = page.indexOf(QLatin1String("<tr><td align=\"right\""));
    const qsizetype end = page.indexOf(QLatin1String("</table>"));
    const QString rows = page.mid(first, end - first);
    QString huge = page.left(first);
    for (int i = 0; i < 26; ++i)
        huge += rows;
    huge += page.mid(end);
    ASSERT_GT(huge.size(), 8'000'000);
    const AmsatParseResult big = AmsatStatusParser::parse(huge);
    EXPECT_EQ(big.rows.size(), 171 * 26);
    EXPECT_EQ(big.rows.last().cells.size(), 24);

    // Unclosed fragments of every construct, over and over.
    QString junk;
    const QString piece = QStringLiteral(
        "<select name=\"SatName\"><option value=\"AO-7_[U/v]\">tips.a1 = new Array(1, 2, 3, 'Heard<br><i>x<br>"
        "<td colspan=12><font>Mar 15</font></td><tr><td align=\"right\">AO-7_[U/v]</td><td width=9 bgcolor=\"#648fff\">"
        "<a onmouseover=\"docTips.show('a1')\">");
    while (junk.size() < 4'000'000)
        junk += piece;
    const AmsatParseResult j = AmsatStatusParser::parse(junk);
    // The drop-down in the junk is never closed, so it yields no ids, and any rows found hold at
    // most 36 cells.
    EXPECT_TRUE(j.dropdownIds.isEmpty());
    for (const auto &row : j.rows)
        EXPECT_LE(row.cells.size(), 36);
}

TEST(AmsatStatusParser, DropdownKeepsOnlyIdsWithAModeTag)
{
    // Only the first select's options are read, and its tag matches in any letter case. Values are
    // trimmed; those without a mode tag (empty, blank, all) are left out, and a repeated id is
    // kept twice. SO-50, from the second select, never appears.
    const QString html = QStringLiteral(
        "<SELECT name=\"SatName\" size=1><option value=\"\">--</option><option value=\"   \">"
        "<option value=\" AO-7_[U/v] \"><option value=\"all\"><option value=\"AO-7_[U/v]\"></select>"
        "<select name=\"SatName\"><option value=\"SO-50_[FM]\"></select>");
    EXPECT_EQ(AmsatStatusParser::parse(html).dropdownIds,
              (QStringList{QStringLiteral("AO-7_[U/v]"), QStringLiteral("AO-7_[U/v]")}));
}

TEST(AmsatStatusParser, DayHeadersAcrossTheYearEnd)
{
    ScopedFakeClock clock(1767225600000); // 2026-01-01T00:00:00Z
    // Now is 1 January 2026: Jan 1 falls in 2026, while dec 31 and Dec 30 land in 2025. Month
    // names match in any letter case.
    const QString html = QStringLiteral(
        "<td colspan=12><font>Jan 1</font></td><td colspan=12><font>dec 31</font></td>"
        "<td colspan=12><font>Dec 30</font></td>"
        "<tr><td align=\"right\">AO-7_[U/v]</td>"
        "<td width=9 bgcolor=\"#648fff\"></td>%1<td width=9 bgcolor=\"#648fff\"></td>%1<td width=9 bgcolor=\"#648fff\"></td></table>");
    // Each filler holds eleven empty cells, so the row has 1 + 11 + 1 + 11 + 1 = 25 cells. The
    // coloured ones sit at 0, 12 and 24, one per day.
    QString filler;
    for (int i = 0; i < 11; ++i)
        filler += QStringLiteral("<td width=9 bgcolor=\"C0C0C0\"></td>");
    const AmsatParseResult r = AmsatStatusParser::parse(html.arg(filler));
    ASSERT_EQ(r.rows.size(), 1);
    ASSERT_EQ(r.rows[0].cells.size(), 25);
    EXPECT_EQ(r.rows[0].cells[0].dayUtc, day(2026, 1, 1));
    EXPECT_EQ(r.rows[0].cells[12].dayUtc, day(2025, 12, 31));
    EXPECT_EQ(r.rows[0].cells[24].dayUtc, day(2025, 12, 30));
}

TEST(AmsatStatusParser, ColourTable)
{
    // Colour matching ignores letter case. C0C0C0 means empty only without the leading #, and an
    // unknown colour gives no kind.
    const std::pair<const char *, std::optional<K>> cases[] = {
        {"#648fff", K::active},   {"#648FFF", K::active},     {"#ffb000", K::telemetry}, {"#DC267F", K::noSignal},
        {"#fe6100", K::conflict}, {"#785ef0", K::crewActive}, {"C0C0C0", K::empty},      {"c0c0c0", K::empty},
        {"#C0C0C0", std::nullopt}, {"#123456", std::nullopt},
    };
    for (const auto &[colour, kind] : cases)
        EXPECT_EQ(AmsatStatusParser::kindForColour(QString::fromLatin1(colour)), kind) << colour;
}

struct ReportCase {
    // A tooltip's text and, when parses is true, the single report it should give; at is an ISO
    // time.
    const char *text;
    bool parses;
    const char *status = "";
    const char *call = "";
    const char *grid = "";
    const char *at = "";
    bool corrected = false;
};

class AmsatReportParse : public ::testing::TestWithParam<ReportCase> {};

TEST_P(AmsatReportParse, Reads)
{
    const ReportCase &c = GetParam();
    const QList<AmsatReport> got = AmsatStatusParser::splitReports(QString::fromUtf8(c.text));
    if (!c.parses) {
        EXPECT_TRUE(got.isEmpty());
        return;
    }
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].status, QString::fromUtf8(c.status));
    EXPECT_EQ(got[0].call, QString::fromUtf8(c.call));
    EXPECT_EQ(got[0].grid, QString::fromUtf8(c.grid));
    EXPECT_EQ(got[0].utcAt, QDateTime::fromString(QString::fromLatin1(c.at), Qt::ISODate));
    EXPECT_EQ(got[0].corrected, c.corrected);
}

// A report needs a status, a call and a date and time; the grid is optional and the call is
// upper-cased. Date and time may be one piece or two, and a trailing UTC or local is dropped, with
// the time read as UTC. Hour 25, month 13, a missing status or call, or too many pieces reject the
// report, but 30 February rolls over to 2 March. Strike-through or the italic correction note sets
// corrected; the parenthesised note does not.
INSTANTIATE_TEST_SUITE_P(
    Table, AmsatReportParse,
    ::testing::Values(
        ReportCase{"Heard<br>dl1abc<br>JO62qm<br>2026-03-15 9:05 UTC", true, "Heard", "DL1ABC", "JO62qm", "2026-03-15T09:05:00Z"},
        ReportCase{"Heard<br/>K1ABC<br />2026-03-15 21:59", true, "Heard", "K1ABC", "", "2026-03-15T21:59:00Z"},
        ReportCase{"Telemetry Only<BR>g0abc<br>IO91<br>2026-03-14<br>07:30 local", true, "Telemetry Only", "G0ABC", "IO91", "2026-03-14T07:30:00Z"},
        ReportCase{"Not Heard<br>g0abc<br>2026-03-14<br>07:30", true, "Not Heard", "G0ABC", "", "2026-03-14T07:30:00Z"},
        ReportCase{"Heard<br>A<br>B<br>C<br>D<br>2026-03-14<br>07:30", false},
        ReportCase{"Heard<br>W1AW<br>2026-03-15 25:00 UTC", false},
        ReportCase{"Heard<br>W1AW<br>2026-13-15 10:00 UTC", false},
        ReportCase{"Heard<br>W1AW<br>2026-02-30 10:00 UTC", true, "Heard", "W1AW", "", "2026-03-02T10:00:00Z"},
        ReportCase{"<br>W1AW<br>FN31<br>2026-03-15 10:00", false},
        ReportCase{"Heard<br>2026-03-15 10:00", false},
        ReportCase{"Heard<br>W1AW<br>2026-03-15 10:00<br> <br>", true, "Heard", "W1AW", "", "2026-03-15T10:00:00Z"},
        ReportCase{"<s>Heard<br>w1aw<br>2026-03-15 10:00</s>", true, "Heard", "W1AW", "", "2026-03-15T10:00:00Z", true},
        ReportCase{"Heard<br>W1AW<i>corrected by a later report</i><br>2026-03-15 10:00", true, "Heard", "W1AW", "", "2026-03-15T10:00:00Z", true},
        ReportCase{"<b>Heard</b> <i>(note)</i><br>W1AW<br>2026-03-15 10:00", true, "Heard", "W1AW", "", "2026-03-15T10:00:00Z", false}));

TEST(AmsatStatusParser, SplitReportsKeepsOnlyReadablePieces)
{
    // The empty pieces and the garbage between the two reports are skipped, so only the two whole,
    // readable reports come out.
    const QList<AmsatReport> got = AmsatStatusParser::splitReports(QStringLiteral(
        "Heard<br>W1AW<br>2026-03-15 10:00<br><br>garbage<br><br/>Not Heard<br>K1ABC<br>FN42<br>2026-03-15 10:20 UTC"));
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].status, QStringLiteral("Not Heard"));
    EXPECT_EQ(got[1].grid, QStringLiteral("FN42"));
}

} // namespace

// The shapes that once made reading slow: unclosed ids, one huge cell, tooltip or
// day header. What is well formed around them still reads as before.
TEST(AmsatStatusParser, BrokenShapesAroundAGoodRowLeaveTheGoodRow)
{
    ScopedFakeClock clock(kFixtureNow);
    // One well-formed row with a single active cell, whose tooltip tips.a1 holds one report. Every
    // variant below must still give this row back whole.
    const QString good = QStringLiteral(
        "<td colspan=12><font>Mar 15</font></td>"
        "<tr><td align=\"right\">AO-7_[U/v]</td><td width=9 bgcolor=\"#648fff\">"
        "<a onmouseover=\"docTips.show('a1')\">x</a></td></tr></table>"
        "<script>tips.a1 = new Array(1, 2, 3, 'Heard<br>k1abc<br>2026-03-15 10:05 UTC')</script>");
    const QString shapes[] = {
        QStringLiteral("<tr><td align=\"right\">AO-7_[U/v").repeated(2000),
        QStringLiteral("<td width=9 bgcolor=\"") + QStringLiteral("#a").repeated(20000),
        QStringLiteral("tips.a9 = new Array(1, 2, 3, '") + QStringLiteral("<").repeated(20000)
            + QStringLiteral("<br><br>") + QStringLiteral("<i>").repeated(5000) + QStringLiteral("')"),
        QStringLiteral("<td ") + QStringLiteral("colspan=12 ").repeated(5000),
    };
    for (const QString &shape : shapes) {
        // An id left open before the row would run on to the row's own "]".
        const bool openId = shape.startsWith(QLatin1String("<tr>"));
        // Every shape except the open id is placed both before and after the good row.
        for (const QString &html : openId ? QStringList{good + shape} : QStringList{shape + good, good + shape}) {
            const AmsatParseResult r = AmsatStatusParser::parse(html);
            const bool goodFirst = html.startsWith(good);
            SCOPED_TRACE(shape.left(40).toStdString() + (goodFirst ? " after" : " before"));
            ASSERT_GE(r.rows.size(), 1);
            // The good row is the first row when it leads the page, and the last row when it
            // follows the shape.
            const AmsatRow &row = goodFirst ? r.rows.first() : r.rows.last();
            EXPECT_EQ(row.amsatId, QStringLiteral("AO-7_[U/v]"));
            ASSERT_EQ(row.cells.size(), 1);
            EXPECT_EQ(row.cells[0].kind, K::active);
            ASSERT_EQ(row.cells[0].reports.size(), 1);
            EXPECT_EQ(row.cells[0].reports[0].call, QStringLiteral("K1ABC"));
        }
    }
}
