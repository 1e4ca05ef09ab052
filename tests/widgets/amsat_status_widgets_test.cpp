/*
 * Tests the status dot and AmsatStatusDialog against snapshots held by the singleton
 * AmsatStatusService. The dot is checked for fill, border, glyph, tooltip and badge by the best
 * kind in the last 24 hours, for staleness, for painting and for opening the dialog. The dialog is
 * checked for its text helpers, row order, 48-hour window, grid, footer, cell selection, share
 * content and the share flow. The fixture fixes the clock at kNow, roots folders in a temporary
 * directory and resets the service at both ends. seed writes a snapshot to the disk cache, resets
 * the service, reloads from disk and notifies listeners, so widgets see data as after a refresh.
 */
#include "widgets/amsat_status_dialog.h"
#include "widgets/amsat_status_dot.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globaldata.h"
#include "platform/folders.h"
#include "services/amsat_status_service.h"
#include "services/image_export_helper.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "utils/theme_colors.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

namespace amsat_status_widgets_test_detail {

// 2026-01-01T12:00:00Z
constexpr qint64 kNow = 1767225600000 + 12 * 3600 * 1000;
// Midnight UTC of kNow's day; kNow is twelve hours later.
const QDateTime kToday = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime kYesterday = kToday.addDays(-1);

// The time is kToday plus hour hours and 17 minutes; hour 10 gives 10:17 UTC, as ReportLines
// expects.
AmsatReport report(const char *status, const char *call, const char *grid, int hour, bool corrected = false)
{
    return AmsatReport{QString::fromUtf8(status), QString::fromUtf8(call), QString::fromUtf8(grid),
                       kToday.addSecs(hour * 3600 + 17 * 60), corrected};
}

// From CellTimeLabels, slot n covers two hours starting at 22 − 2n: slot 0 is 22:00–23:59, slot 5
// is 12:00–13:59 and slot 11 is 0:00–1:59.
AmsatDayCell cell(const QDateTime &day, int slot, AmsatStatusKind kind, QList<AmsatReport> reports = {})
{
    return AmsatDayCell{day, slot, kind, std::move(reports)};
}

// The second field is always empty here.
AmsatRow row(const char *id, const char *mode, QList<AmsatDayCell> cells)
{
    return AmsatRow{QString::fromUtf8(id), QString(), QString::fromUtf8(mode), std::move(cells)};
}

// Slot 6 of today (10:00-12:00 UTC) lies within the last 24 hours of kNow; slot 0
// of two days ago does not.
AmsatSnapshot sampleSnapshot(qint64 ageMs)
{
    // fetchedAtUtc is kNow − ageMs. These tests treat 60 s as fresh and 900 s or more as stale.
    AmsatSnapshot s;
    s.fetchedAtUtc = QDateTime::fromMSecsSinceEpoch(kNow - ageMs, Qt::UTC);
    // Adds a one-row entry keyed by name, with a single today slot-6 cell of the given kind
    // holding one Heard report.
    auto one = [&](const char *name, AmsatStatusKind kind) {
        s.rowsByLocalKey[QString::fromUtf8(name)] = {row(name, "FM", {cell(kToday, 6, kind, {report("Heard", "K1AB", "FN42", 10)})})};
    };
    one("SAT-ACTIVE", AmsatStatusKind::active);
    one("SAT-CREW", AmsatStatusKind::crewActive);
    one("SAT-TLM", AmsatStatusKind::telemetry);
    one("SAT-CONFLICT", AmsatStatusKind::conflict);
    one("SAT-NOSIG", AmsatStatusKind::noSignal);
    // SAT-OLD's only cell is two days old, outside the 24-hour window, so its dot shows no
    // reports.
    s.rowsByLocalKey[QStringLiteral("SAT-OLD")] = {row("SAT-OLD", "FM", {cell(kToday.addDays(-2), 0, AmsatStatusKind::active)})};
    // SAT-MIXED has an active and a conflict cell in the window; the dot must show active with a
    // "?" badge.
    s.rowsByLocalKey[QStringLiteral("SAT-MIXED")] = {
        row("SAT-MIXED", "FM", {cell(kToday, 6, AmsatStatusKind::active), cell(kToday, 7, AmsatStatusKind::conflict)})};
    // Row order matters: rowsFor("AO-91") gives SSB at 0, FM at 1 and V/U_FM at 2, and later tests
    // index by it. The slot-5 cell has kind empty yet holds a report. The FM row's cell from two
    // days ago falls outside the 48-hour window.
    s.rowsByLocalKey[QStringLiteral("AO-91")] = {
        row("AO-91_SSB", "SSB", {cell(kToday, 6, AmsatStatusKind::telemetry, {report("Telemetry Only", "DL1XY", "", 10)})}),
        row("AO-91", "FM",
            {cell(kToday, 6, AmsatStatusKind::active,
                  {report("Heard", "K1AB", "FN42", 10), report("Not Heard", "W2CD", "", 11, true)}),
             cell(kToday, 5, AmsatStatusKind::empty, {report("Heard", "N0XX", "EM10", 12)}),
             cell(kYesterday, 0, AmsatStatusKind::noSignal),
             cell(kToday.addDays(-2), 3, AmsatStatusKind::active)}),
        row("AO-91_VU", "V/U_FM", {cell(kYesterday, 1, AmsatStatusKind::crewActive)}),
    };
    // Modes with no row, APRS_DIGI and SSTV, make up the dialog's no-reports line.
    s.allDropdownModesByLocalKey[QStringLiteral("AO-91")] = {QStringLiteral("FM"), QStringLiteral("APRS_DIGI"),
                                                              QStringLiteral("SSB"), QStringLiteral("V/U_FM"),
                                                              QStringLiteral("SSTV")};
    return s;
}

QString labelText(QWidget *root, const char *objectName)
{
    auto *l = root->findChild<QLabel *>(QString::fromLatin1(objectName));
    return l ? l->text() : QString();
}

// Sends press and release straight to the widget with sendEvent, handled synchronously without a
// real mouse.
void click(QWidget *w, QPoint pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

class AmsatWidgetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed temporary directory aborts the test before folders is pointed at it.
        ASSERT_TRUE(m_root.isValid());
        folders::setRootForTests(m_root.path());
        // The service is a singleton and would carry a snapshot from an earlier test without this
        // reset.
        svc().resetForTests();
        GlobalData::darkModeEnabled = false;
        GlobalData::languageCode = QStringLiteral("en");
    }
    void TearDown() override
    {
        svc().resetForTests();
        folders::setRootForTests(QString());
    }
    static AmsatStatusService &svc() { return AmsatStatusService::instance(); }
    void seed(const AmsatSnapshot &s)
    {
        // runTask drives the coroutine to completion. The reset in between makes the following
        // load read the snapshot back from disk.
        runTask(svc().writeCache(s));
        svc().resetForTests();
        runTask(svc().ensureDiskLoaded());
        ASSERT_TRUE(svc().snapshot());
        // As at the end of a refresh.
        svc().notifyListeners();
    }

    // Declared first, so the fake clock is in place before the root is made and stays until
    // everything else is destroyed.
    ScopedFakeClock m_clock{kNow};
    QTemporaryDir m_root;
};

} // namespace amsat_status_widgets_test_detail

using namespace amsat_status_widgets_test_detail;

// ---- status dot ---------------------------------------------------------

TEST_F(AmsatWidgetsTest, BeforeAnySnapshotEveryMarkIsLoading)
{
    // No snapshot is seeded, so the dot shows the loading state.
    const DotVisual v = amsat_status_dot::visualFor(QStringLiteral("AO-91"));
    EXPECT_EQ(v.fill, QColor::fromRgba(0xFFBDBDBD));
    EXPECT_EQ(v.glyph, QStringLiteral("·"));
    EXPECT_EQ(v.tooltip, QStringLiteral("AMSAT — loading"));
    EXPECT_FALSE(v.badgeText);
    // The still form shows the same fill but never a tooltip.
    AmsatStatusDotStatic still(QStringLiteral("AO-91"));
    EXPECT_EQ(still.visual().fill, QColor::fromRgba(0xFFBDBDBD));
    EXPECT_TRUE(still.visual().tooltip.isEmpty());
}

TEST_F(AmsatWidgetsTest, DotColourFollowsTheBestKindOfTheLast24Hours)
{
    // At 60 s the snapshot is fresh, so every badge here comes from a conflict.
    seed(sampleSnapshot(60'000));
    struct Case { const char *name; QRgb fill; QRgb border; const char *glyph; const char *tooltip; const char *badge; };
    const Case cases[] = {
        {"SAT-ACTIVE", 0xFF648FFF, 0xFF3B5FC9, "✓", "AMSAT — active in 24h", nullptr},
        {"SAT-CREW", 0xFF785EF0, 0xFF4F3FC0, "✓", "AMSAT — ISS crew voice active", nullptr},
        {"SAT-TLM", 0xFFFFB000, 0xFFB07700, "~", "AMSAT — telemetry/beacon only", nullptr},
        {"SAT-CONFLICT", 0xFFFE6100, 0xFFB04500, "~", "AMSAT — conflicting reports", "?"},
        {"SAT-NOSIG", 0xFFDC267F, 0xFFA01A60, "·", "AMSAT — no signal reported", nullptr},
        {"SAT-OLD", 0xFFC0C0C0, 0xFF757575, "·", "AMSAT — no reports", nullptr},
        {"SAT-MIXED", 0xFF648FFF, 0xFF3B5FC9, "✓", "AMSAT — active in 24h", "?"},
    };
    for (const Case &c : cases) {
        AmsatStatusDot dot(QString::fromUtf8(c.name), std::nullopt);
        const DotVisual &v = dot.visual();
        EXPECT_EQ(v.fill, QColor::fromRgba(c.fill)) << c.name;
        EXPECT_EQ(v.border, QColor::fromRgba(c.border)) << c.name;
        EXPECT_EQ(v.glyph, QString::fromUtf8(c.glyph)) << c.name;
        EXPECT_EQ(v.tooltip, QString::fromUtf8(c.tooltip)) << c.name;
        if (c.badge) {
            ASSERT_TRUE(v.badgeText) << c.name;
            EXPECT_EQ(*v.badgeText, QString::fromUtf8(c.badge));
            EXPECT_EQ(v.badgeColor, QColor::fromRgba(0xFF7E57C2));
        } else {
            EXPECT_FALSE(v.badgeText) << c.name;
        }
        // The halo check is skipped for the no-reports fill.
        if (c.fill != 0xFFC0C0C0)
            EXPECT_EQ(v.halo, ThemeColors::withOpacity(c.fill, 0.15)) << c.name;
        // The still form draws the same state, a little larger, without tooltip.
        AmsatStatusDotStatic still(QString::fromUtf8(c.name));
        EXPECT_EQ(still.visual().fill, v.fill) << c.name;
        EXPECT_TRUE(still.visual().tooltip.isEmpty());
        // The still dot is 24×24 while the live dot is 22×22.
        EXPECT_EQ(still.size(), QSize(24, 24));
        EXPECT_EQ(dot.size(), QSize(22, 22));
    }
}

TEST_F(AmsatWidgetsTest, UntrackedSatelliteIsAnEmptyRingWithoutBadgeEvenWhenStale)
{
    // Stale, yet the untracked name gets no badge.
    seed(sampleSnapshot(901'000));
    const DotVisual v = amsat_status_dot::visualFor(QStringLiteral("NOT-ON-PAGE"));
    EXPECT_EQ(v.fill.alpha(), 0);
    EXPECT_TRUE(v.glyph.isEmpty());
    EXPECT_EQ(v.tooltip, QStringLiteral("Not tracked by AMSAT"));
    EXPECT_FALSE(v.badgeText);
}

TEST_F(AmsatWidgetsTest, StaleSnapshotShowsBangUnlessAConflictShowsQuestionMark)
{
    seed(sampleSnapshot(901'000));
    const DotVisual active = amsat_status_dot::visualFor(QStringLiteral("SAT-ACTIVE"));
    ASSERT_TRUE(active.badgeText);
    EXPECT_EQ(*active.badgeText, QStringLiteral("!"));
    // Staleness gives "!" in its own badge colour, except where a conflict already shows "?".
    EXPECT_EQ(active.badgeColor, QColor::fromRgba(0xFF616161));
    EXPECT_EQ(active.tooltip, QStringLiteral("AMSAT — active in 24h (stale)"));
    const DotVisual conflict = amsat_status_dot::visualFor(QStringLiteral("SAT-CONFLICT"));
    EXPECT_EQ(*conflict.badgeText, QStringLiteral("?"));
    EXPECT_EQ(conflict.tooltip, QStringLiteral("AMSAT — conflicting reports (stale)"));
}

TEST_F(AmsatWidgetsTest, DotPaintsItsFillInTheCentre)
{
    seed(sampleSnapshot(60'000));
    for (const auto &[name, fill] : {std::pair("SAT-TLM", QColor::fromRgba(0xFFFFB000)),
                                     std::pair("SAT-NOSIG", QColor::fromRgba(0xFFDC267F))}) {
        AmsatStatusDot dot(QString::fromUtf8(name), std::nullopt);
        // Four times the size at device pixel ratio 4, so each logical point maps to four pixels.
        QImage image(dot.size() * 4, QImage::Format_ARGB32);
        image.setDevicePixelRatio(4);
        image.fill(Qt::transparent);
        dot.render(&image);
        // Just off the glyph, inside the core.
        const QColor c = image.pixelColor(int((11 - 4) * 4), int(11 * 4));
        EXPECT_NEAR(c.red(), fill.red(), 12) << name;
        EXPECT_NEAR(c.green(), fill.green(), 12) << name;
        EXPECT_NEAR(c.blue(), fill.blue(), 12) << name;
    }
}

TEST_F(AmsatWidgetsTest, LiveDotFollowsTheServiceAndOpensTheDialogOnTap)
{
    QWidget page;
    page.resize(200, 200);
    // Parented to page, which deletes it; its mode is FM.
    auto *dot = new AmsatStatusDot(QStringLiteral("AO-91"), QStringLiteral("FM"), &page);
    page.show();
    // Built before any snapshot; the notification inside seed must update this live dot.
    EXPECT_EQ(dot->visual().tooltip, QStringLiteral("AMSAT — loading"));
    seed(sampleSnapshot(60'000));
    EXPECT_EQ(dot->visual().tooltip, QStringLiteral("AMSAT — active in 24h"));

    QDialog *opened = nullptr;
    QObject::connect(dot, &AmsatStatusDot::dialogOpened, [&](QDialog *d) { opened = d; });
    // (11, 11) is the centre of the 22×22 dot.
    click(dot, QPoint(11, 11));
    ASSERT_NE(opened, nullptr);
    auto *dialog = qobject_cast<AmsatStatusDialog *>(opened);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->satellite(), QStringLiteral("AO-91"));
    EXPECT_EQ(dialog->mode(), std::optional<QString>(QStringLiteral("FM")));
    EXPECT_TRUE(dialog->isModal());
    dialog->reject();
}

// ---- dialog -------------------------------------------------------------

TEST(AmsatStatusDialogText, CellTimeLabels)
{
    // Slot 11 gives 22 − 22 = 0, so its label starts at 0:00.
    EXPECT_EQ(amsat_status_dialog::amsatCellTimeLabel(cell(kToday, 0, AmsatStatusKind::empty)),
              QStringLiteral("22:00–23:59 UTC"));
    EXPECT_EQ(amsat_status_dialog::amsatCellTimeLabel(cell(kToday, 6, AmsatStatusKind::empty)),
              QStringLiteral("10:00–11:59 UTC"));
    EXPECT_EQ(amsat_status_dialog::amsatCellTimeLabel(cell(kToday, 11, AmsatStatusKind::empty)),
              QStringLiteral("0:00–1:59 UTC"));
}

TEST(AmsatStatusDialogText, ReportLines)
{
    // The second argument adds " UTC" after the time; an empty grid drops the parentheses.
    EXPECT_EQ(amsat_status_dialog::reportText(report("Heard", "K1AB", "FN42", 10), true),
              QStringLiteral("• Heard — K1AB (FN42)  @ 10:17 UTC"));
    EXPECT_EQ(amsat_status_dialog::reportText(report("Heard", "K1AB", "", 10), false),
              QStringLiteral("• Heard — K1AB  @ 10:17"));
    // A corrected report is shown struck through with a note; the same report uncorrected has
    // neither.
    AmsatReportLine corrected(report("Heard", "K1AB", "", 10, true), 10, Qt::white, true);
    EXPECT_TRUE(corrected.text().contains(QStringLiteral("line-through")));
    EXPECT_TRUE(corrected.text().contains(QStringLiteral("corrected by a later report")));
    AmsatReportLine plain(report("Heard", "K1AB", "", 10), 10, Qt::white, true);
    EXPECT_FALSE(plain.text().contains(QStringLiteral("corrected")));
}

TEST(AmsatStatusDialogText, DayLabelsFollowTheUtcCalendar)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC);
    // Today and yesterday get a suffix, and older days show the date alone.
    EXPECT_EQ(amsat_status_dialog::dayLabel(kToday, now), QStringLiteral("Jan 1 (today)"));
    EXPECT_EQ(amsat_status_dialog::dayLabel(kYesterday, now), QStringLiteral("Dec 31 (yesterday)"));
    EXPECT_EQ(amsat_status_dialog::dayLabel(kToday.addDays(-2), now), QStringLiteral("Dec 30"));
}

TEST(AmsatStatusDialogText, ShareFileNameReplacesEachUnsafeCharacter)
{
    const QDateTime local(QDate(2026, 3, 14), QTime(9, 5, 7));
    // Each unsafe character, here a blank and each parenthesis, becomes '_', so " (" turns into
    // "__". The time uses hyphens.
    EXPECT_EQ(amsat_status_dialog::shareFileName(QStringLiteral("UmKA-1 (RS40S)"), local),
              QStringLiteral("pelorin_amsat_UmKA-1__RS40S__2026-03-14_09-05-07.png"));
}

TEST(AmsatStatusDialogRows, ModeMatchesComeFirstThenTextOrder)
{
    // With " fm", the exact match FM comes first, then V/U_FM which contains FM, then the rest in
    // text order. Without a mode all rows follow text order.
    const QList<AmsatRow> rows{row("a", "SSB", {}), row("b", "V/U_FM", {}), row("c", "FM", {}), row("d", "APRS", {})};
    QStringList tags;
    for (const AmsatRow &r : amsat_status_dialog::orderedRows(rows, QStringLiteral(" fm ")))
        tags.append(r.modeTag);
    EXPECT_EQ(tags, (QStringList{"FM", "V/U_FM", "APRS", "SSB"}));
    tags.clear();
    for (const AmsatRow &r : amsat_status_dialog::orderedRows(rows, std::nullopt))
        tags.append(r.modeTag);
    EXPECT_EQ(tags, (QStringList{"APRS", "FM", "SSB", "V/U_FM"}));
}

TEST(AmsatStatusDialogRows, OnlyTheTwoNewestDaysAreVisible)
{
    const AmsatSnapshot s = sampleSnapshot(0);
    const QList<AmsatRow> rows = s.rowsFor(QStringLiteral("AO-91"));
    // Across all rows only the two newest days appear.
    EXPECT_EQ(amsat_status_dialog::visibleDays(rows), (QList<QDateTime>{kToday, kYesterday}));
    // The FM row's own two newest days: its cell of two days ago is dropped.
    const QList<AmsatDayCell> fm = amsat_status_dialog::last48hCells(rows.at(1));
    // The FM row has four cells; the one from two days ago is dropped, leaving three.
    EXPECT_EQ(fm.size(), 3);
    // A row that only has yesterday keeps it; the grid shows grey for today.
    EXPECT_EQ(amsat_status_dialog::last48hCells(rows.at(2)).size(), 1);
    EXPECT_TRUE(amsat_status_dialog::last48hCells(row("x", "FM", {})).isEmpty());
}

TEST_F(AmsatWidgetsTest, DialogShowsLoadingThenNotTrackedMessages)
{
    AmsatStatusDialog loading(QStringLiteral("AO-91"), std::nullopt);
    // Before a snapshot the footer has no time and is marked stale.
    EXPECT_EQ(labelText(loading.content(), "emptyMessage"),
              QStringLiteral("Loading AMSAT activity… please check back shortly."));
    EXPECT_EQ(labelText(loading.content(), "asOf"), QStringLiteral("As of —  (stale)"));
    seed(sampleSnapshot(60'000));
    // The open dialog rebuilt on the service's notification.
    EXPECT_EQ(labelText(loading.content(), "emptyMessage"), QString());
    AmsatStatusDialog untracked(QStringLiteral("NOT-ON-PAGE"), std::nullopt);
    EXPECT_EQ(labelText(untracked.content(), "emptyMessage"),
              QStringLiteral("AMSAT does not currently track this satellite. Activity reports are not collected for it."));
    // An untracked satellite shows no no-reports line.
    EXPECT_EQ(untracked.content()->findChild<QLabel *>(QStringLiteral("noReports")), nullptr);
}

TEST_F(AmsatWidgetsTest, DialogGridFooterAndNoReportsLine)
{
    seed(sampleSnapshot(60'000));
    AmsatStatusDialog dlg(QStringLiteral("AO-91"), QStringLiteral("FM"));
    ASSERT_NE(dlg.grid(), nullptr);
    // 56 + 6 + 108 × 2 + 4 = 282.
    EXPECT_EQ(dlg.grid()->sizeHint().width(), 56 + 6 + 108 * 2 + 4);
    // Rows: FM, V/U_FM (matches by containing FM), then SSB.
    EXPECT_EQ(dlg.grid()->cellAt(0, 0, 6)->kind, AmsatStatusKind::active);
    EXPECT_EQ(dlg.grid()->cellAt(1, 1, 1)->kind, AmsatStatusKind::crewActive);
    EXPECT_FALSE(dlg.grid()->cellAt(1, 0, 1)); // no cell today: grey
    EXPECT_EQ(dlg.grid()->cellAt(2, 0, 6)->kind, AmsatStatusKind::telemetry);
    EXPECT_EQ(labelText(dlg.content(), "noReports"), QStringLiteral("No reports in last 6 days for: APRS DIGI, SSTV"));
    // Fetched 60 s before 12:00 UTC, so the footer shows 11:59.
    EXPECT_EQ(labelText(dlg.content(), "asOf"), QStringLiteral("As of 2026-01-01 11:59 UTC"));
    EXPECT_NE(dlg.content()->findChild<QLabel *>(QStringLiteral("freshIcon")), nullptr);
    EXPECT_EQ(dlg.content()->findChild<QWidget *>(QStringLiteral("sourceInfo")), nullptr);
    // The source panel exists only after toggleSource.
    dlg.toggleSource();
    EXPECT_NE(dlg.content()->findChild<QWidget *>(QStringLiteral("sourceInfo")), nullptr);
}

TEST_F(AmsatWidgetsTest, StaleFooterShowsTheGreyClock)
{
    seed(sampleSnapshot(900'000));
    AmsatStatusDialog dlg(QStringLiteral("AO-91"), std::nullopt);
    // 900 s before 12:00 gives 11:45.
    EXPECT_EQ(labelText(dlg.content(), "asOf"), QStringLiteral("As of 2026-01-01 11:45 UTC  (stale)"));
    EXPECT_NE(dlg.content()->findChild<QLabel *>(QStringLiteral("staleIcon")), nullptr);
}

TEST_F(AmsatWidgetsTest, TappingACellWithReportsShowsItsDetail)
{
    seed(sampleSnapshot(60'000));
    AmsatStatusDialog dlg(QStringLiteral("AO-91"), QStringLiteral("FM"));
    dlg.show();
    QCoreApplication::processEvents();
    // A cell without reports does not react.
    AmsatGridBody *grid = dlg.grid();
    // V/U_FM's cell has no reports, so clicking it selects nothing.
    click(grid, grid->cellRect(1, 1, 1).center().toPoint());
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.selectedCell());
    // A cell of kind empty that has reports does.
    click(grid, grid->cellRect(0, 0, 5).center().toPoint());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.selectedCell());
    EXPECT_EQ(dlg.selectedCell()->slotIndex, 5);
    EXPECT_EQ(dlg.selectedRow(), std::optional<QString>(QStringLiteral("AO-91")));
    EXPECT_EQ(labelText(dlg.content(), "cellTitle"), QStringLiteral("Thu, Jan 1  •  12:00–13:59 UTC"));
    EXPECT_TRUE(dlg.grid()->isSelected(0, 0, 5));

    // The FM row's slot-6 cell has one plain and one corrected report. Their labels end in
    // "eport", which catches both object names.
    dlg.selectCell(svc().rowsFor(QStringLiteral("AO-91")).at(1), svc().rowsFor(QStringLiteral("AO-91")).at(1).cells.at(0));
    QStringList lines;
    for (QLabel *l : dlg.content()->findChildren<QLabel *>())
        if (l->objectName().endsWith(QStringLiteral("eport")))
            lines.append(l->objectName());
    EXPECT_EQ(lines, (QStringList{"report", "correctedReport"}));

    // A new snapshot keeps the detail but outlines nothing.
    seed(sampleSnapshot(0));
    EXPECT_TRUE(dlg.selectedCell());
    EXPECT_FALSE(dlg.grid()->isSelected(0, 0, 6));
    EXPECT_NE(dlg.content()->findChild<QWidget *>(QStringLiteral("cellDetail")), nullptr);
    dlg.clearSelection();
    EXPECT_FALSE(dlg.selectedCell());
    EXPECT_FALSE(dlg.selectedRow());
    dlg.reject();
}

TEST_F(AmsatWidgetsTest, ShareCardMergesRowsOfTheSameModeAndNamesTheSelectedMode)
{
    AmsatSnapshot s = sampleSnapshot(60'000);
    // A second FM row is appended after the first.
    s.rowsByLocalKey[QStringLiteral("AO-91")].append(row("AO-91_FM2", "FM", {cell(kToday, 9, AmsatStatusKind::noSignal)}));
    seed(s);
    AmsatStatusDialog dlg(QStringLiteral("AO-91"), QStringLiteral("FM"));
    AmsatShareCard::Content c = dlg.shareContent();
    EXPECT_EQ(c.cellsByMode.keys(), (QStringList{"FM", "V/U_FM", "SSB"}));
    // Rows of one mode are merged under one key, and only the later FM row's single cell remains.
    // Keys follow the dialog's row order for FM.
    ASSERT_EQ(c.cellsByMode.find(QStringLiteral("FM"))->size(), 1); // the later FM row's cells
    EXPECT_FALSE(c.selectedCell);
    EXPECT_FALSE(c.selectedMode);
    EXPECT_EQ(c.modesWithoutReports, (QStringList{"APRS_DIGI", "SSTV"}));
    const auto rows = svc().rowsFor(QStringLiteral("AO-91"));
    // rows.at(2) is the V/U_FM row, whose mode becomes the selected mode.
    dlg.selectCell(rows.at(2), rows.at(2).cells.at(0)); // the V/U_FM row
    c = dlg.shareContent();
    EXPECT_EQ(c.selectedMode, std::optional<QString>(QStringLiteral("V/U_FM")));
    AmsatShareCard card(c);
    EXPECT_EQ(card.width(), AmsatShareCard::cardWidth);
    EXPECT_EQ(card.layoutDirection(), Qt::LeftToRight);
}

TEST_F(AmsatWidgetsTest, ShareWritesThePictureAndHandsItToTheShareSheet)
{
    ScopedShareDoubles restore;
    auto sheet = RecordingShareSheet::install();
    sheet->result = ShareResult{ShareStatus::success, QString()};
    AmsatSnapshot s = sampleSnapshot(60'000);
    // Copies AO-91's rows under a name with a blank and parentheses, so the file name shows the
    // replacements.
    s.rowsByLocalKey[QStringLiteral("UmKA-1 (RS40S)")] = s.rowsFor(QStringLiteral("AO-91"));
    seed(s);
    QWidget window;
    window.resize(400, 600);
    window.show();
    // Parented to window, so the final check can search the window's children for a leftover card.
    auto *dlg = new AmsatStatusDialog(QStringLiteral("UmKA-1 (RS40S)"), std::nullopt, &window);
    dlg->show();
    QCoreApplication::processEvents();

    // Started but not awaited, so sharing is still in progress.
    QCoro::Task<> task = dlg->share();
    EXPECT_TRUE(dlg->isSharing());
    // A second share while one runs does nothing.
    runTask(dlg->share());
    // Both names are built from kNow; 220 ms later is still the same second, so either moment
    // gives the same name.
    m_clock->advance(220);
    runTask(std::move(task));

    ASSERT_EQ(sheet->calls.size(), 1);
    const RecordingShareSheet::Call &call = sheet->calls.first();
    const QFileInfo file(call.request.filePath());
    EXPECT_EQ(file.fileName(), amsat_status_dialog::shareFileName(QStringLiteral("UmKA-1 (RS40S)"),
                                                                  QDateTime::fromMSecsSinceEpoch(kNow)));
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("pelorin_amsat_UmKA-1__RS40S__")));
    EXPECT_EQ(file.absolutePath(), QFileInfo(folders::temporaryDir()).absoluteFilePath());
    EXPECT_TRUE(call.fileExisted);
    EXPECT_TRUE(call.request.subject.isEmpty());
    EXPECT_TRUE(call.request.text.isEmpty());
    const QImage picture = QImage::fromData(call.bytes, "PNG");
    // The picture is three times the card width.
    EXPECT_EQ(picture.width(), AmsatShareCard::cardWidth * 3);
    EXPECT_TRUE(file.exists()); // stays in the temporary folder
    EXPECT_FALSE(dlg->isSharing());
    // No off-screen card is left behind.
    for (QWidget *w : window.findChildren<QWidget *>())
        EXPECT_NE(w->objectName(), QString::fromLatin1(image_export_helper::overlayObjectName));
    dlg->reject();
}

} // namespace
