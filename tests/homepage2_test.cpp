/*
 * Tests the QSO entry page as a whole. It covers saving a new contact, updating an opened one, and
 * storage failures reported as warnings. It also covers the date and time pickers, theme and
 * right-to-left layout, and visible focus. QsoEntryForm points folders at a temporary root, resets
 * the storage singleton and installs an in-memory preference store holding a lower-case callsign
 * and a coordinate grid. Its helpers type text key by key, fill one standard contact and read
 * stored records back through runTask. Some tests build a page on its own; others place it in a
 * window with a snack-bar host so the save's answer can be read.
 */
#include "homepage2.h"

#include "globaldata.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "services/qso_storage_manager.h"
#include "support/aged_file.h"
#include "support/date_picker_input.h"
#include "support/odd_files.h"
#include "support/picker_keys.h"
#include "support/question_keys.h"
#include "support/app_look.h"
#include "support/fake_clock.h"
#include "support/field_focus.h"
#include "support/ink.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/app_snackbar.h"
#include "widgets/qso_statistics_card.h"
#include "zaro_zeroduz_notifier.h"

#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QCalendarWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qso_entry_tests {

// A real press and release on the widget's centre.
void clickOn(QWidget *w)
{
    // The centre is in the widget's own coordinates. The global point is derived from it so both
    // event positions agree.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    // The press reports the left button held and the release reports none, matching the button
    // state after each event.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers both events at once, so a click handler has run by the time this returns.
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Types text key by key, as the keyboard would.
void keyClicks(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // Key code 0 with the character as text: a line edit inserts the text, so each character
        // arrives as it would from the keyboard.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
}

// Polls pred for up to ms milliseconds, 10 s by default, and returns its final value, so a timeout
// yields false.
template <typename Pred>
bool spinUntil(Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        // Each round runs events for at most 20 ms, then flushes deferred deletes. Objects removed
        // with deleteLater, such as a closed picker or the page, are then gone when a QPointer is
        // checked.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return pred();
}

class QsoEntryForm : public ::testing::Test {
protected:
    // Each test gets a fresh log folder, an empty storage singleton and its own preference store.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(prefs);
        // Stored in lower case, and the grid as padded coordinates. The saved record's "G0XYZ" and
        // "IO91wm" show that the page normalises both.
        ASSERT_TRUE(runTask(prefs->setString("default_callsign", "g0xyz")));
        ASSERT_TRUE(runTask(prefs->setString("default_grid_location", " 51.5,-0.12 ")));
    }
    void TearDown() override
    {
        // Pending events run before the preference store and the folder root are taken away.
        QCoreApplication::processEvents();
        PreferenceStore::setInstanceForTests(nullptr);
        folders::setRootForTests(QString());
    }
    static void type(HomePage2 &page, HomePage2::Field f, const QString &text)
    {
        page.field(f)->setFocus();
        // Typed over what is there, as the transponder fill may have filled it.
        page.field(f)->selectAll();
        keyClicks(page.field(f), text);
    }
    struct ShownForm {
        AppSnackBarHost *host;
        HomePage2 *page;
    };
    // A form in a window with its snack bar host: a contact filled in and Save
    // clicked, the satellite's "Defaults loaded" note out of the way first so
    // that the save's own answer shows at once.
    ShownForm saveAContactIn(QWidget &window)
    {
        AppSnackBarHost *host = AppSnackBarHost::install(&window);
        auto *page = new HomePage2(std::nullopt, std::nullopt, &window);
        (new QVBoxLayout(&window))->addWidget(page);
        window.show();
        page->clockButton()->click();
        fillContact(*page);
        host->hideCurrent();
        clock->advance(AppSnackBarHost::hideTransitionMs);
        ui_input::click(page->saveButton());
        return {host, page};
    }
    // Typed in lower case; the checks expect "DL1ABC", "JO62qm", "USB" and "2M", so normalisation
    // on input is under test too. AO-7 comes before the mode and bands so that the typed values
    // overwrite its fill.
    static void fillContact(HomePage2 &page)
    {
        type(page, HomePage2::callsign, "dl1abc");
        type(page, HomePage2::grid, "jo62qm");
        type(page, HomePage2::satellite, "AO-7");
        type(page, HomePage2::mode, "usb");
        type(page, HomePage2::txBand, "2m");
        type(page, HomePage2::txFreq, "145.950");
        type(page, HomePage2::rxBand, "10m");
        type(page, HomePage2::rxFreq, "29.450");
    }
    // Reads the log through storage, so it sees what a save actually wrote.
    static QList<QsoRecord> stored() { return runTask(QsoStorageManager::instance().loadQsos()); }

    QTemporaryDir root;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    ScopedFakeClock clock{1767225600000 + 3723000}; // 2026-01-01 01:02:03 UTC
};

// Opening the form sweeps the statistics pictures an hour old and more from
// the temporary folder, and nothing else: not a newer one, not another
// export's file, not a link (nor what it points to).
TEST_F(QsoEntryForm, OpeningTheFormSweepsOldStatisticsPictures)
{
    // Ages are measured back from the fake clock's now. Files at two hours and at exactly one hour
    // are swept, but a 30-minute picture, a CSV, a non-statistics PNG and a link are not. The last
    // argument builds and drops a page, and that alone must do the sweep.
    expectSweep(folders::temporaryDir(), Clock::instance().nowUtc(),
                {
                    {"pelorin_statistics_20251231_230000.png", 2 * 3600 * 1000, true},
                    {"QSO_Statistics_20251231.png", 3600 * 1000, true},
                    {"pelorin_statistics_20260101_003000.png", 30 * 60 * 1000, false},
                    {"pelorin_statistics_20251231_230000.csv", 2 * 3600 * 1000, false},
                    {"pelorin_qso_log.png", 2 * 3600 * 1000, false},
                },
                QStringLiteral("pelorin_statistics_link.png"), [] { HomePage2 page; });
}

// The shell builds the page once, before the stored theme is read: switched
// to dark and back, the title, the form card and the statistics card (with
// its month labels and counts) follow at once, never dark on dark or light on
// light until a repaint or a reload.
TEST_F(QsoEntryForm, SwitchingTheThemeRecoloursTheTitleTheFormAndTheStatisticsAtOnce)
{
    // One stored QSO, so the statistics card has a count of 1 to wait for.
    runTask(QsoStorageManager::instance().saveQso(QsoRecord("DL1ABC", "AO-7", "20260101", "01:02:03", "USB", "JO62qm",
                                                            "2M", "145.950", "10M", "29.450", "G0XYZ", "IO91wm",
                                                            QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc()))));
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new HomePage2(std::nullopt, std::nullopt, &host);
    layout->addWidget(page);
    host.resize(560, 1000);
    host.show();
    auto *stats = page->findChild<QsoStatisticsCard *>(QStringLiteral("qsoStatisticsCard"));
    ASSERT_NE(stats, nullptr);
    // The card is awaited until it shows and reads "1", so the colours are checked on a filled
    // card.
    ASSERT_TRUE(spinUntil([&] { return stats->isVisible() && stats->cellValue(0) == QStringLiteral("1"); }));
    QLabel *title = nullptr;
    for (QLabel *l : page->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("QSO Entry"))
            title = l;
    ASSERT_NE(title, nullptr);
    auto *form = page->findChild<QWidget *>(QStringLiteral("qsoFormCard"));
    ASSERT_NE(form, nullptr);
    // A strip along the top of a card, inside its rounded corners: its own colour.
    const auto topStrip = [&](QWidget *card) {
        const QRect r = ink::rectIn(&host, card);
        return QRect(r.left() + 14, r.top() + 2, r.width() - 28, 6);
    };

    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The flag is flipped on the already built page, as happens when the theme changes after
        // start-up.
        GlobalData::darkModeEnabled = dark;
        // As the window does on a change of theme.
        rebuild_all_descendants::rebuildAllDescendants(&host);
        const QImage shot = ink::render(&host);
        for (QWidget *card : {form, static_cast<QWidget *>(stats)}) {
            // Below 110 counts as dark and above 180 as light, so a card left in the other theme's
            // colours fails.
            const int lightness = ink::background(shot, topStrip(card)).lightness();
            if (dark)
                EXPECT_LT(lightness, 110) << card->objectName().toStdString();
            else
                EXPECT_GT(lightness, 180) << card->objectName().toStdString();
        }
        // 4.5:1 for the title text against what lies behind it.
        EXPECT_GE(ink::textContrast(shot, ink::rectIn(&host, title)), 4.5) << "the title";
        // The month labels under the bars.
        const QRect chart = ink::rectIn(&host, stats->chart());
        // A strip 16 px tall, starting 84 px below the chart's top, where the month labels sit.
        // Those labels need 3:1.
        EXPECT_GE(ink::textContrast(shot, QRect(chart.left(), chart.top() + 84, chart.width(), 16)), 3.0) << "the months";
    }
}

// A new form starts with no date and Save disabled. The clock button puts the fake clock's UTC
// date and time in the fields.
TEST_F(QsoEntryForm, AddStoresTheContactAndReadiesTheNext)
{
    HomePage2 page;
    page.show();
    EXPECT_TRUE(page.field(HomePage2::date)->text().isEmpty());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    page.clockButton()->click();
    EXPECT_EQ(page.field(HomePage2::date)->text(), "20260101");
    EXPECT_EQ(page.field(HomePage2::time)->text(), "01:02:03");
    fillContact(page);
    EXPECT_EQ(page.field(HomePage2::callsign)->text(), "DL1ABC");
    EXPECT_EQ(page.field(HomePage2::grid)->text(), "JO62qm");
    ASSERT_TRUE(page.saveButton()->isEnabled());

    int notified = 0;
    // Counts change signals from the notifier; a single save must send exactly one.
    QObject::connect(&ZaroZeroduzNotifier::instance(), &ChangeNotifier::changed, &page, [&] { ++notified; });
    // A minute passes before the save, so the time readied for the next contact, 01:03:03, must
    // come from the clock at save time.
    clock->advance(60000);
    clickOn(page.saveButton());
    // Saving runs in the background; isSaving() turns false when it is done.
    ASSERT_TRUE(spinUntil([&] { return !page.isSaving(); }));

    const auto list = stored();
    ASSERT_EQ(list.size(), 1);
    const QsoRecord &r = list[0];
    EXPECT_EQ(r.callsign, "DL1ABC");
    EXPECT_EQ(r.satellite, "AO-7");
    EXPECT_EQ(r.qsoDate, "20260101");
    EXPECT_EQ(r.timeOn, "01:02:03");
    EXPECT_EQ(r.mode, "USB");
    EXPECT_EQ(r.txBand, "2M");
    EXPECT_EQ(r.myCallsign, "G0XYZ");
    EXPECT_EQ(r.myGrid, "IO91wm");
    EXPECT_EQ(notified, 1);

    // The contact's own fields empty, while the satellite and its frequencies stay ready for the
    // next contact on the same pass.
    EXPECT_TRUE(page.field(HomePage2::callsign)->text().isEmpty());
    EXPECT_TRUE(page.field(HomePage2::grid)->text().isEmpty());
    EXPECT_EQ(page.field(HomePage2::time)->text(), "01:03:03");
    EXPECT_EQ(page.field(HomePage2::satellite)->text(), "AO-7");
    EXPECT_EQ(page.field(HomePage2::rxFreq)->text(), "29.450");
}

// Three blanks are text, so Save is enabled, but the save treats them as empty. Only the call sign
// is marked Required, and nothing is written.
TEST_F(QsoEntryForm, FieldOfBlanksIsRequiredAndNothingIsStored)
{
    HomePage2 page;
    page.show();
    page.clockButton()->click();
    fillContact(page);
    page.field(HomePage2::callsign)->clear();
    // Typed over the emptied field, so the blanks are all it holds.
    type(page, HomePage2::callsign, "   ");
    ASSERT_TRUE(page.saveButton()->isEnabled());
    clickOn(page.saveButton());
    QCoreApplication::processEvents();
    // Only the call sign's mark shows; the filled grid's mark stays hidden.
    EXPECT_TRUE(page.requiredMark(HomePage2::callsign)->isVisibleTo(&page));
    EXPECT_FALSE(page.requiredMark(HomePage2::grid)->isVisibleTo(&page));
    EXPECT_FALSE(page.isSaving());
    EXPECT_EQ(stored(), QList<QsoRecord>());
}

TEST_F(QsoEntryForm, UnreadableLogThatCannotBeKeptLeavesTheFields)
{
    // A log that cannot be parsed. With copy failing, it cannot be set aside either.
    QFile f(QsoStorageManager::logPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    struct NoCopy : qso_storage_manager::FileSystem {
        bool copy(const QString &, const QString &) override { return false; }
    };
    // With this file system the copy always fails, so the save must leave the unreadable log where
    // it is.
    QsoStorageManager::instance().setFileSystemForTests(std::make_shared<NoCopy>());
    HomePage2 page;
    page.show();
    page.clockButton()->click();
    fillContact(page);
    clickOn(page.saveButton());
    ASSERT_TRUE(spinUntil([&] { return !page.isSaving(); }));
    // Restored before the checks, so later reads use the normal file system.
    QsoStorageManager::instance().setFileSystemForTests(nullptr);
    EXPECT_TRUE(QsoStorageManager::instance().lastLoadFailed);
    EXPECT_EQ(page.field(HomePage2::callsign)->text(), "DL1ABC");
    QFile again(QsoStorageManager::logPath());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The seven bytes written above are still there, so the failed save overwrote nothing.
    EXPECT_EQ(again.readAll(), "garbage");
}

TEST_F(QsoEntryForm, UpdateWaitsForAChangeAndClosesASecondLater)
{
    QsoRecord original("K1AA", "ISS", "20251231", "23:59", "FM", "FN31", "2M", "145.990", "70CM", "437.800", "G0XYZ",
                       "IO91wm", QDateTime::fromMSecsSinceEpoch(1767000000000, QTimeZone::utc()));
    ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(original)));
    // Re-read from storage, so the form opens on the record as stored, timestamp included, which
    // the update must keep.
    original = stored()[0];

    QPointer<HomePage2> page = new HomePage2(original, 0);
    page->show();
    EXPECT_FALSE(page->saveButton()->isEnabled());
    // The update form enables Save only after a change, and it has no Clear button.
    EXPECT_EQ(page->clearButton(), nullptr);

    // The time picker, answered by the test: seconds become 00.
    clickOn(page->field(HomePage2::time));
    ASSERT_TRUE(spinUntil([&] { return page->openPicker() && page->openPicker()->isVisible(); }));
    page->openPicker()->findChild<QTimeEdit *>()->setTime(QTime(9, 5));
    clickOn(page->openPicker()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
    ASSERT_TRUE(spinUntil([&] { return !page->openPicker(); }));
    // The picker gives hours and minutes only, so the seconds are written as 00.
    EXPECT_EQ(page->field(HomePage2::time)->text(), "09:05:00");
    ASSERT_TRUE(page->saveButton()->isEnabled());

    clickOn(page->saveButton());
    ASSERT_TRUE(spinUntil([&] { return page->isUpdated(); }));
    EXPECT_FALSE(page->saveButton()->isEnabled());
    const QsoRecord updated = stored()[0];
    EXPECT_EQ(updated.timeOn, "09:05:00");
    EXPECT_EQ(updated.myCallsign, "G0XYZ");
    // An update keeps the original timestamp, even though the time on changed.
    EXPECT_EQ(updated.timestamp, original.timestamp);

    // The form closes exactly 1000 ms after the update: it is still there at 999 ms and gone after
    // 1 ms more.
    clock->advance(999);
    QCoreApplication::processEvents();
    ASSERT_FALSE(page.isNull());
    clock->advance(1);
    ASSERT_TRUE(spinUntil([&] { return page.isNull(); }));
}

// Four cases of an unreadable log: kept aside or not, with a readable backup or without. The
// warning text, whether the fields cleared and how long the bar stays all follow from which case
// applies.
TEST_F(QsoEntryForm, StorageWarningsStayTenSeconds)
{
    struct NoCopy : qso_storage_manager::FileSystem {
        bool copy(const QString &, const QString &) override { return false; }
    };
    struct WarningCase {
        const char *why;
        bool copyFails;
        bool withBackup;
        const char *messageStart;
        bool fieldsCleared;
    };
    // Fields clear only where the save went through, in the cases where the copy succeeded. When
    // the copy fails, nothing is written and the contact stays.
    const WarningCase cases[] = {
        {"kept aside, saved into a new log", false, false, "Your QSO log could not be read. It is kept unchanged as qso_log.json.unreadable_", true},
        {"could not be kept, nothing written", true, false, "Not saved: your QSO log could not be read, and a copy of it could not be kept", false},
        {"kept aside, saved on the backup", false, true,
         "Main QSO log was unreadable. Recovered from backup (qso_log.json.bak1). Older copies retained. The unreadable log is kept as qso_log.json.unreadable_",
         true},
        {"could not be kept beside the backup, nothing written", true, true, "Not saved: your QSO log could not be read, and a copy of it could not be kept", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Files from the previous case, such as quarantined copies or a backup, are removed so
        // each case starts from just this log.
        for (const QString &name : QDir(root.path() + "/documents").entryList(QDir::Files))
            QFile::remove(root.path() + "/documents/" + name);
        QFile f(QsoStorageManager::logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage");
        f.close();
        if (c.withBackup) {
            QFile backup(QsoStorageManager::logPath() + ".bak1");
            ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
            // A readable backup holding one QSO, which the recovery can fall back on.
            backup.write(QsoStorageManager::encode({QsoRecord("K1OLD", "ISS", "20250101", "12:00", "FM", "FN31", "2M", "145.990",
                                                              "70CM", "437.800", "G0XYZ", "IO91wm", Clock::instance().nowUtc())}));
        }
        QsoStorageManager::instance().setFileSystemForTests(c.copyFails ? std::make_shared<NoCopy>() : nullptr);

        QWidget window;
        const auto [host, page] = saveAContactIn(window);
        ASSERT_TRUE(spinUntil([&] { return !page->isSaving() && host->currentBar(); }));
        // Restored right after the save, so later reads and file sizes use the normal file system.
        QsoStorageManager::instance().setFileSystemForTests(nullptr);

        const QString shown = host->currentBar()->message();
        EXPECT_TRUE(shown.startsWith(c.messageStart)) << shown.toStdString();
        EXPECT_EQ(host->currentBar()->tone(), AppSnackTone::warn);
        EXPECT_EQ(page->field(HomePage2::callsign)->text().isEmpty(), c.fieldsCleared);
        if (!c.copyFails) {
            // With a backup, the kept name is cut from the message up to the next ". "; otherwise
            // it comes from the storage manager. Either way it must appear in the message and be 7
            // bytes, the size of "garbage".
            const qsizetype at = shown.indexOf("qso_log.json.unreadable_");
            const QString kept = c.withBackup ? shown.mid(at, shown.indexOf(". ", at) - at)
                                              : *QsoStorageManager::instance().lastQuarantinedFile;
            EXPECT_TRUE(shown.contains(kept));
            EXPECT_EQ(QFile(root.path() + "/documents/" + kept).size(), 7) << kept.toStdString();
        }
        // The warning stays for 10 s: not hiding at 9999 ms, hiding at 10000 ms, and gone once the
        // hide transition has run.
        clock->advance(9999);
        EXPECT_FALSE(host->isHiding());
        clock->advance(1);
        EXPECT_TRUE(host->isHiding());
        clock->advance(AppSnackBarHost::hideTransitionMs);
        EXPECT_EQ(host->currentBar(), nullptr);
    }
}

// The log's folder mounted read-only: the save is refused with the reason and
// the contact stays in the fields.
TEST_F(QsoEntryForm, AFolderThatCannotBeWrittenIsNamedAndTheFieldsStay)
{
    const QString documents = QFileInfo(QsoStorageManager::logPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(documents));
    // Skipped, with the helper's reason, where a read-only view of the folder cannot be set up.
    ReadOnlyView readOnly(documents);
    if (!readOnly.unavailable().isEmpty())
        GTEST_SKIP() << readOnly.unavailable().toStdString();

    QWidget window;
    const auto [host, page] = saveAContactIn(window);
    ASSERT_TRUE(spinUntil([&] { return !page->isSaving() && host->currentBar(); }));

    EXPECT_EQ(host->currentBar()->message(), "Nothing was changed: the folder of your QSO log cannot be written.");
    EXPECT_EQ(host->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_EQ(page->field(HomePage2::callsign)->text(), "DL1ABC");
    // The view is released before storage is read, so the empty result means nothing was written,
    // not that nothing could be read.
    readOnly.release();
    EXPECT_EQ(stored(), QList<QsoRecord>());
}

// A disk with no room left: the Save button's answer says so (not a generic
// error), the fields keep what was typed, and nothing was stored.
TEST_F(QsoEntryForm, AFullDiskIsNamedAndTheFieldsStay)
{
    const QString documents = QFileInfo(QsoStorageManager::logPath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(documents));
    // A 64k disk over the documents folder, filled so that the save has no room.
    SmallDisk disk(documents, QStringLiteral("64k"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    ASSERT_TRUE(disk.fill());

    QWidget window;
    const auto [host, page] = saveAContactIn(window);
    ASSERT_TRUE(spinUntil([&] { return !page->isSaving() && host->currentBar(); }));

    EXPECT_EQ(host->currentBar()->message(), "Nothing was changed: the disk of your QSO log is full. Free some space and try again.");
    EXPECT_EQ(host->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_EQ(page->field(HomePage2::callsign)->text(), "DL1ABC");
    // Room is made before reading, so the empty log reflects the failed save and not the full
    // disk.
    disk.makeRoom();
    EXPECT_EQ(stored(), QList<QsoRecord>());
}

// Each picker starts from the field's text when it parses, and from the fake clock otherwise.
// Cancel leaves the text exactly as typed, blanks included.
TEST_F(QsoEntryForm, PickersStartOnTheFieldOrNowAndCancelChangesNothing)
{
    HomePage2 page;
    page.show();
    // The fake clock stands at 2026-01-01 01:02:03 UTC.
    const std::pair<const char *, QDate> dates[] = {
        {"", QDate(2026, 1, 1)},
        {"20240229", QDate(2024, 2, 29)},
        {" 20240229 ", QDate(2024, 2, 29)},
        {"19500101", QDate(1957, 1, 1)},
        {"21000102", QDate(2100, 1, 1)},
        {"2024-03-05", QDate(2026, 1, 1)},
        {"20241399", QDate(2026, 1, 1)},
        {"2024022", QDate(2026, 1, 1)},
    };
    for (const auto &[text, start] : dates) {
        page.field(HomePage2::date)->setText(text);
        ui_input::click(page.field(HomePage2::date));
        ASSERT_TRUE(spinUntil([&] { return page.openPicker() && page.openPicker()->isVisible(); })) << text;
        auto *calendar = page.openPicker()->findChild<QCalendarWidget *>();
        EXPECT_EQ(calendar->selectedDate(), start) << text;
        EXPECT_EQ(calendar->minimumDate(), QDate(1957, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
        ui_input::click(page.openPicker()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
        ASSERT_TRUE(spinUntil([&] { return !page.openPicker(); }));
        EXPECT_EQ(page.field(HomePage2::date)->text(), text);
    }
    // Seconds are dropped, so an empty field starts at the clock's 01:02 and "23:59:60" at 23:59.
    // "7:5" parses, while an hour of 24, a minute of 60, four bare digits and letters all fall
    // back to the clock.
    const std::pair<const char *, QTime> times[] = {
        {"", QTime(1, 2)},          {"23:59:60", QTime(23, 59)}, {"7:5", QTime(7, 5)},
        {"24:00", QTime(1, 2)},     {"12:60", QTime(1, 2)},      {"1230", QTime(1, 2)},
        {"ab:cd", QTime(1, 2)},
    };
    for (const auto &[text, start] : times) {
        page.field(HomePage2::time)->setText(text);
        ui_input::click(page.field(HomePage2::time));
        ASSERT_TRUE(spinUntil([&] { return page.openPicker() && page.openPicker()->isVisible(); })) << text;
        EXPECT_EQ(page.openPicker()->findChild<QTimeEdit *>()->time(), start) << text;
        ui_input::click(page.openPicker()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
        ASSERT_TRUE(spinUntil([&] { return !page.openPicker(); }));
        EXPECT_EQ(page.field(HomePage2::time)->text(), text);
    }
}

// The captions stay English; each stands over its field's leading edge, as does
// a field's "Required" after a save: in Arabic at the right, in English (the
// control) at the left, and after a switch of language on the open form.
TEST_F(QsoEntryForm, CaptionsAndRequiredMarksStandAtTheirFieldsLeadingEdge)
{
    // built is the language the page is created in and shown is the language after an optional
    // switch. The third case checks that a switch on the open form moves the captions too.
    const struct {
        const char *name, *built, *shown;
    } cases[] = {{"English", "en", "en"}, {"Arabic", "ar", "ar"}, {"switched to Arabic", "en", "ar"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GlobalData::languageCode = QString::fromLatin1(c.built);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new HomePage2(std::nullopt, std::nullopt, &host);
        layout->addWidget(page);
        host.resize(560, 900);
        host.show();
        if (qstrcmp(c.built, c.shown) != 0) {
            GlobalData::languageCode = QString::fromLatin1(c.shown);
            // As the window does on a change of language.
            rebuild_all_descendants::rebuildAllDescendants(&host);
        }
        const bool rtl = GlobalData::languageCode == QStringLiteral("ar");
        // Arabic must turn the whole page right to left before the captions are measured.
        ASSERT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // A blank call sign is the one field left required.
        page->clockButton()->click();
        fillContact(*page);
        type(*page, HomePage2::callsign, "   ");
        ASSERT_TRUE(page->saveButton()->isEnabled());
        clickOn(page->saveButton());
        ASSERT_TRUE(page->requiredMark(HomePage2::callsign)->isVisibleTo(page));

        const QImage shot = ink::render(&host);
        // Measures the gap between the label's ink and the field's leading edge: right edges in
        // right-to-left layouts, left edges otherwise. No ink gives INT_MAX, so the check below
        // fails.
        const auto edgeGap = [&](QLabel *label, QLineEdit *field) {
            const auto text = ink::span(shot, ink::rectIn(&host, label));
            EXPECT_TRUE(text) << label->text().toStdString();
            const QRect box = ink::rectIn(&host, field);
            return !text ? INT_MAX : rtl ? std::abs(box.right() - text->second) : std::abs(text->first - box.left());
        };
        for (int f = 0; f < HomePage2::fieldCount; ++f) {
            QLineEdit *field = page->field(HomePage2::Field(f));
            QLabel *caption = nullptr;
            // The caption is the first direct label beside the field that is not its Required
            // mark.
            for (QLabel *l : field->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (l != page->requiredMark(HomePage2::Field(f)) && !caption)
                    caption = l;
            ASSERT_NE(caption, nullptr) << f;
            // Within 8 px of the leading edge counts as standing over it.
            EXPECT_LT(edgeGap(caption, field), 8) << caption->text().toStdString();
        }
        EXPECT_LT(edgeGap(page->requiredMark(HomePage2::callsign), page->field(HomePage2::callsign)), 8) << "Required";
    }
    // English is restored so later tests do not start in the last language used.
    GlobalData::languageCode = QStringLiteral("en");
}

// The UTC Date picker answers the keyboard and the mouse as a desktop picker
// does: arrows move the day and Return takes it, a double click on a day takes
// that day, and Escape leaves the field as it was, whatever was moved to.
TEST_F(QsoEntryForm, TheDatePickerTakesReturnOrADoubleClickAndEscapeCancels)
{
    using namespace date_picker_input;
    HomePage2 page;
    page.show();
    // The page is made active so the keys typed below reach the picker.
    QApplication::setActiveWindow(&page);
    QLineEdit *field = page.field(HomePage2::date);
    field->setText(QStringLiteral("20240229"));
    const auto openPicker = [&]() -> QDialog * {
        ui_input::click(field);
        return ui_input::waitForDialog(QStringLiteral("qsoDatePicker"));
    };

    QDialog *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // Right adds a day and Down adds a week, so the leap day moves eight days on, into March.
    typeKeys(picker, {Qt::Key_Right, Qt::Key_Down});
    EXPECT_EQ(calendarOf(picker)->selectedDate(), QDate(2024, 3, 8));
    typeKeys(picker, {Qt::Key_Return});
    ASSERT_TRUE(spinUntil([&] { return !page.openPicker(); })) << "Return closes the picker";
    EXPECT_EQ(field->text(), QStringLiteral("20240308"));

    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // A double click on day 21 takes that day in the month shown, with no OK needed.
    ASSERT_TRUE(doubleClickDay(picker, 21));
    ASSERT_TRUE(spinUntil([&] { return !page.openPicker(); })) << "a double click closes the picker";
    EXPECT_EQ(field->text(), QStringLiteral("20240321"));

    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // Moves made before Escape are thrown away, and the field keeps the day picked by the double
    // click.
    typeKeys(picker, {Qt::Key_Left, Qt::Key_Up, Qt::Key_Escape});
    ASSERT_TRUE(spinUntil([&] { return !page.openPicker(); })) << "Escape closes the picker";
    EXPECT_EQ(field->text(), QStringLiteral("20240321"));
}

// A keyboard user logs a contact too: the UTC Date and UTC Time fields open
// their pickers with any key a drop-down opens with, as a click does, Escape
// there leaves them as they were, and the focus on them shows, light and dark.
TEST_F(QsoEntryForm, TheDateAndTimeFieldsOpenTheirPickersFromTheKeyboardAndShowTheFocus)
{
    HomePage2 page;
    page.show();
    page.field(HomePage2::date)->setText(QStringLiteral("20240229"));
    page.field(HomePage2::time)->setText(QStringLiteral("12:30:00"));
    const std::pair<HomePage2::Field, const char *> fields[] = {{HomePage2::date, "qsoDatePicker"},
                                                                {HomePage2::time, "qsoTimePicker"}};
    for (const auto &[field, picker] : fields) {
        SCOPED_TRACE(picker);
        // Every key a drop-down opens with must open the picker, and Escape must leave the text as
        // it was.
        picker_keys::expectEveryKeyOpensAndEscapeKeeps(page.field(field), QString::fromLatin1(picker));
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The look is applied for the scope, and rebuild() redraws the page in it before the focus
        // contrast is measured.
        ScopedAppLook look(dark);
        page.rebuild();
        for (const auto &[field, picker] : fields)
            EXPECT_GE(picker_keys::focusContrast(page.field(field), page.field(HomePage2::callsign)), 3.0) << picker;
    }
}

// The fields the user types in show the focus as the settings page's do: a
// 2-pixel edge standing out at 3:1 or more from the field unfocused, on every
// side, in the New QSO form and in the form that updates a QSO, light and dark.
TEST_F(QsoEntryForm, TheTypedFieldsShowTheFocusWithATwoPixelEdgeLightAndDark)
{
    const QsoRecord record("K1AA", "ISS", "20251231", "23:59", "FM", "FN31", "2M", "145.990", "70CM", "437.800",
                           "G0XYZ", "IO91wm", QDateTime::fromMSecsSinceEpoch(1767000000000, QTimeZone::utc()));
    const HomePage2::Field typed[] = {HomePage2::callsign, HomePage2::grid,   HomePage2::satellite,
                                      HomePage2::mode,     HomePage2::txBand, HomePage2::txFreq,
                                      HomePage2::rxBand,   HomePage2::rxFreq};
    // Both the new-QSO form and the update form, in both looks, since each builds its fields
    // separately.
    for (const bool updating : {false, true}) {
        SCOPED_TRACE(updating ? "update form" : "New QSO form");
        HomePage2 page(updating ? std::optional(record) : std::nullopt, updating ? std::optional(0) : std::nullopt);
        page.resize(560, 900);
        page.show();
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            ScopedAppLook look(dark);
            page.rebuild();
            for (const HomePage2::Field f : typed) {
                SCOPED_TRACE(page.field(f)->objectName().toStdString());
                // The reference is another typed field, unfocused: the grid when call sign is the
                // one focused, the call sign otherwise.
                QLineEdit *other = page.field(f == HomePage2::callsign ? HomePage2::grid : HomePage2::callsign);
                const field_focus::Edge edge = field_focus::edgeOf(page.field(f), other);
                EXPECT_GE(edge.contrast, 3.0);
                // Top, right, bottom and left edges each 2 px wide.
                EXPECT_EQ(edge.widths, (std::array<int, 4>{2, 2, 2, 2}));
            }
        }
    }
}

// The whole date from the keyboard: Tab to UTC Date, Space opens its picker,
// the arrows move the day and Return puts it in the field, which keeps the focus.
TEST_F(QsoEntryForm, TheUtcDateIsPickedWithTheKeyboardAlone)
{
    HomePage2 page;
    page.show();
    QApplication::setActiveWindow(&page);
    QLineEdit *date = page.field(HomePage2::date);
    date->setText(QStringLiteral("20240229"));
    // Focus starts on the grid. At most four Tabs are allowed to reach UTC Date, so a changed tab
    // order fails rather than looping.
    ui_input::inLoop([&] { page.field(HomePage2::grid)->setFocus(Qt::TabFocusReason); });
    for (int tabs = 0; tabs < 4 && !date->hasFocus(); ++tabs)
        ui_input::windowKey(&page, Qt::Key_Tab);
    ASSERT_TRUE(date->hasFocus()) << "Tab reaches UTC Date";
    ui_input::windowKey(&page, Qt::Key_Space);
    QPointer<QDialog> picker = ui_input::waitForDialog(QStringLiteral("qsoDatePicker"));
    ASSERT_TRUE(picker);
    // Left takes a day off and Up a week, so the leap day moves eight days back, to the 21st.
    date_picker_input::typeKeys(picker, {Qt::Key_Left, Qt::Key_Up, Qt::Key_Return});
    ASSERT_TRUE(ui_input::spinUntil([&] { return !picker; })) << "Return closes the picker";
    EXPECT_EQ(date->text(), QStringLiteral("20240221"));
    // The window gives the focus back to it once it is active again.
    EXPECT_EQ(page.focusWidget(), date);
}

// The UTC Time picker is laid out in the interface's direction, as the date
// picker beside it is: in Arabic OK and Cancel trade places.
TEST_F(QsoEntryForm, TheTimePickerOpensInTheInterfaceDirection)
{
    const QString language = GlobalData::languageCode;
    // The guard restores the language even when an ASSERT returns early.
    const auto restore = qScopeGuard([&] { GlobalData::languageCode = language; });
    std::optional<bool> okFirstInEnglish;
    for (const char *code : {"en", "ar"}) {
        SCOPED_TRACE(code);
        const bool rtl = QLatin1String(code) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(code);
        HomePage2 page;
        page.show();
        ASSERT_EQ(page.layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui_input::click(page.field(HomePage2::time));
        QPointer<QDialog> picker = ui_input::waitForDialog(QStringLiteral("qsoTimePicker"));
        ASSERT_TRUE(picker);
        // OK's position is read from the leading side. Mirrored buttons therefore give the same
        // answer in Arabic as in English.
        const bool okFirst = question_keys::okFirstFromLeadingSide(picker, page.layoutDirection());
        if (rtl)
            EXPECT_EQ(okFirst, okFirstInEnglish.value_or(!okFirst)) << "OK and Cancel mirrored";
        else
            okFirstInEnglish = okFirst;
        ui_input::click(picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
        ASSERT_TRUE(ui_input::spinUntil([&] { return !picker; }));
    }
}

// Times are normalised on save: four or six bare digits gain colons, hh:mm gains ":00" and blanks
// are trimmed. "7:05", with a one-digit hour, stays as typed, and "99:99" shows that the ranges
// are not checked here.
TEST(QsoEntryTime, NormalisedWhenSaving)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1230", "12:30:00"}, {"123045", "12:30:45"}, {"12:30", "12:30:00"}, {" 12:30:45 ", "12:30:45"},
        {"7:05", "7:05"}, {"99:99", "99:99:00"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(HomePage2::normalizeTimeFormat(in), out) << in;
}

} // namespace qso_entry_tests
