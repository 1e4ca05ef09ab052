/*
 * Drives the home page's statistics card against the real storage manager, an in-memory preference
 * store and a recording share sheet. The tests check which year the card shows, how its arrows
 * step between years with contacts, how the chart sizes its bars and what the share button
 * exports. The fixture points folders at a temporary root and resets the storage singleton, so
 * each test starts from an empty log. Records go in through store() before open() builds the page,
 * and open() waits until the page reports statistics before any card is read.
 */
#include "widgets/qso_statistics_card.h"

#include "globaldata.h"
#include "homepage2.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "services/qso_storage_manager.h"
#include "support/fake_clock.h"
#include "support/ink.h"
#include "support/pil_pictures.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qso_statistics_card_tests {

// Every record shares the fixed timestamp and all fields but call, date and grid, so records
// differ only in those three values; dates are written yyyyMMdd.
QsoRecord worked(const QString &call, const QString &date, const QString &grid = "JO62")
{
    return QsoRecord(call, "ISS", date, "12:00", "FM", grid, "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
}

class StatisticsCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp skips the test body, so no test runs with folders pointing at
        // a missing root.
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        // Without this reset, records imported by an earlier test would still be in the log.
        QsoStorageManager::instance().resetForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(prefs);
        // The tests read share results from this host's current bar, so it must be installed on
        // the window before a page exists.
        host = AppSnackBarHost::install(&window);
        window.resize(560, 1000);
        // The window owns this layout; open() reaches it through window.layout() to add the page.
        new QVBoxLayout(&window);
        sheet = RecordingShareSheet::install();
    }
    void TearDown() override
    {
        // page is a QPointer, so it is null here if no page was opened or the language loop
        // already deleted it, and deleting null does nothing.
        delete page;
        QCoreApplication::processEvents();
        PreferenceStore::setInstanceForTests(nullptr);
        folders::setRootForTests(QString());
    }
    void store(const QList<QsoRecord> &records)
    {
        // runTask waits for the import; any record the import does not add fails the test here
        // rather than later as a wrong count.
        ASSERT_EQ(runTask(QsoStorageManager::instance().importQsos(records)).added, records.size());
    }
    void open()
    {
        page = new HomePage2();
        window.layout()->addWidget(page);
        window.show();
        // The wait's result is not checked, so with an empty log open() still returns after the
        // 5000 limit and the test inspects the card itself.
        ui_input::spinUntil([&] { return page->statistics().hasStatistics; }, 5000);
        ui_input::inLoop([] {});
    }
    // The year is read from the title text, for example "QSO Statistics 2023".
    QString shownYear() const { return page->statisticsCard()->titleLabel()->text(); }

    QTemporaryDir root;
    ScopedFakeClock clock{1767225600000}; // 2026-01-01 00:00 UTC
    ScopedShareDoubles restore;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<RecordingShareSheet> sheet;
    QWidget window;
    AppSnackBarHost *host = nullptr;
    // A QPointer, so deleting the page inside a test clears it and TearDown does not delete it
    // again.
    QPointer<HomePage2> page;
};

TEST_F(StatisticsCardTest, AnEmptyLogShowsNoCard)
{
    open();
    ASSERT_NE(page->statisticsCard(), nullptr);
    EXPECT_FALSE(page->statisticsCard()->isVisible());
}

TEST_F(StatisticsCardTest, TheArrowsStepBetweenYearsThatHaveContacts)
{
    // Two records fall in 2023 with different grids and one in 2021, while the fake clock sits in
    // 2026.
    store({worked("A1A", "20230301"), worked("B1B", "20230302", "FN31"), worked("C1C", "20210501")});
    open();
    QsoStatisticsCard *card = page->statisticsCard();
    ASSERT_TRUE(card->isVisible());
    // The current year has no contacts: the nearest year is shown.
    EXPECT_EQ(shownYear(), "QSO Statistics 2023");
    // For 2023's two records with two grids, both the first two cells read 2.
    EXPECT_EQ(card->cellValue(0), "2");
    EXPECT_EQ(card->cellValue(1), "2");
    EXPECT_TRUE(card->previousButton()->isEnabled());
    // 2023 is the latest year with contacts, so next is disabled although later calendar years
    // exist.
    EXPECT_FALSE(card->nextButton()->isEnabled());
    EXPECT_EQ(card->previousButton()->toolTip(), "Previous year");

    ui_input::click(card->previousButton());
    // The year change is awaited rather than read at once after the click.
    ASSERT_TRUE(ui_input::spinUntil([&] { return shownYear() == "QSO Statistics 2021"; }));
    EXPECT_FALSE(card->previousButton()->isEnabled());
    EXPECT_TRUE(card->nextButton()->isEnabled());
    EXPECT_EQ(card->cellValue(0), "1");

    ui_input::click(card->nextButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return shownYear() == "QSO Statistics 2023"; }));
}

// The arrows point away from the year, the previous year's on the leading
// side: the left in English (the control), the right in Arabic. Each still
// steps the way it says.
TEST_F(StatisticsCardTest, TheYearArrowsPointOutwardWithThePreviousYearOnTheLeadingSide)
{
    // Three years with contacts, so 2023 has a neighbour on each side and both arrows can be
    // enabled.
    store({worked("A1A", "20250301"), worked("B1B", "20230302"), worked("C1C", "20210501")});
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        // Set before open() so the fresh page is built in this language; it is put back to "en"
        // after the loop so later tests are unaffected.
        GlobalData::languageCode = QString::fromLatin1(language);
        open();
        QsoStatisticsCard *card = page->statisticsCard();
        ASSERT_TRUE(card->isVisible());
        ASSERT_EQ(card->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(shownYear(), "QSO Statistics 2025");

        // To a year with years on both sides, so both arrows are live.
        ui_input::click(card->previousButton());
        ASSERT_TRUE(ui_input::spinUntil([&] { return shownYear() == "QSO Statistics 2023"; }));
        ASSERT_TRUE(card->previousButton()->isEnabled() && card->nextButton()->isEnabled());

        const QImage shot = ink::render(card);
        const auto title = ink::span(shot, ink::rectIn(card, card->titleLabel()));
        ASSERT_TRUE(title);
        const QRect previous = ink::rectIn(card, card->previousButton());
        const QRect next = ink::rectIn(card, card->nextButton());
        // Flipping the sign in right-to-left lets one set of comparisons serve both directions,
        // for example x 20 becomes -20.
        const auto leading = [&](int x) { return rtl ? -x : x; }; // smaller is nearer the leading side
        // The previous arrow's centre must lie before both ends of the title's drawn ink, not just
        // before the label's rectangle.
        EXPECT_LT(leading(previous.center().x()), leading(title->first));
        EXPECT_LT(leading(previous.center().x()), leading(title->second));
        EXPECT_GT(leading(next.center().x()), leading(title->first));
        EXPECT_GT(leading(next.center().x()), leading(title->second));
        // Away from the year: towards the side each arrow stands on.
        EXPECT_EQ(ink::pointing(shot, previous), rtl ? ink::Pointing::right : ink::Pointing::left);
        EXPECT_EQ(ink::pointing(shot, next), rtl ? ink::Pointing::left : ink::Pointing::right);

        ui_input::click(card->nextButton());
        EXPECT_TRUE(ui_input::spinUntil([&] { return shownYear() == "QSO Statistics 2025"; }));
        ui_input::click(card->previousButton());
        EXPECT_TRUE(ui_input::spinUntil([&] { return shownYear() == "QSO Statistics 2023"; }));
        ui_input::click(card->previousButton());
        EXPECT_TRUE(ui_input::spinUntil([&] { return shownYear() == "QSO Statistics 2021"; }));
        // Each language needs a new page; the QPointer is cleared so TearDown skips it.
        delete page;
        QCoreApplication::processEvents();
    }
    GlobalData::languageCode = QStringLiteral("en");
}

TEST_F(StatisticsCardTest, TheChartOfTheCurrentYearEndsWithThePlaceholderMonth)
{
    QsoStatistics stats;
    stats.year = 2026;
    stats.years = {2026};
    // January holds 1 contact and February 100, for a year total of 101.
    stats.monthlyCounts = {{1, 1}, {2, 100}};
    stats.yearTotal = 101;
    stats.hasStatistics = true;
    QsoStatisticsCard card(QsoStatisticsCard::Kind::visible);
    // With today 15 March 2026 in the shown year, the chart covers January to March plus one
    // placeholder month, 4 in all.
    card.setStatistics(stats, QDate(2026, 3, 15), false);
    EXPECT_EQ(card.chart()->monthsShown(), 4);
    EXPECT_DOUBLE_EQ(card.chart()->barHeightOf(1), 2);
    // February's 100 maps to height 50, while January's 1 and the placeholder month both get 2.
    EXPECT_DOUBLE_EQ(card.chart()->barHeightOf(2), 50);
    EXPECT_DOUBLE_EQ(card.chart()->barHeightOf(4), 2);
    EXPECT_EQ(card.findChild<QLabel *>("statsTotal")->text(), "Total QSO's This Year: 101");
    EXPECT_EQ(card.findChild<QLabel *>("statsFooter")->text(), "Statistics by UTC date\nCurrent year: 2026");
    // Once today lies in a later year, the whole year of 12 months is shown.
    card.setStatistics(stats, QDate(2027, 3, 15), false);
    EXPECT_EQ(card.chart()->monthsShown(), 12);
}

TEST_F(StatisticsCardTest, TheShareButtonSharesAPictureThreeTimesTheCardsWidth)
{
    // Both records fall in 2025, the nearest year to the fake 2026 clock.
    store({worked("A1A", "20251103"), worked("B1B", "20251104", "PM95")});
    open();
    QsoStatisticsCard *card = page->statisticsCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->shareButton()->toolTip(), "Export as image");
    ui_input::click(card->shareButton());
    // While the export runs the page flags it and the share button is disabled; both clear once
    // the sheet has been called.
    EXPECT_TRUE(page->isExportingStatistics());
    EXPECT_FALSE(card->shareButton()->isEnabled());
    // The export waits on the fake clock, so time must be advanced for it to finish.
    clock->advance(100);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->calls.isEmpty() && !page->isExportingStatistics(); }));
    const RecordingShareSheet::Call &call = sheet->calls.last();
    EXPECT_EQ(call.request.subject, "My QSO Statistics");
    // The file name carries the fake clock's time, and the file sits in the temporary folder.
    const QString file = folders::temporaryDir() + "/pelorin_statistics_20260101_000000.png";
    ASSERT_EQ(call.request.filePaths.value(0), file);
    const auto read = pil_pictures::probe(file);
    ASSERT_TRUE(read.has_value());
    // 1800 pixels is the width the test name ties to three times the card's width.
    EXPECT_EQ(read->size.width(), 1800);
    EXPECT_TRUE(card->shareButton()->isEnabled());
    // The success message appears only after a further 250 on the fake clock.
    clock->advance(250);
    ui_input::inLoop([] {});
    ASSERT_NE(host->currentBar(), nullptr);
    EXPECT_EQ(host->currentBar()->message(), "Image shared successfully");
    // After 15000 more on the clock the exported file has been removed.
    clock->advance(15000);
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace qso_statistics_card_tests
