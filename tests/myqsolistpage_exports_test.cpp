/*
 * Tests the QSO list page's menu exports, JSON import and picture share by clicking through the
 * page's real menu, with a recording share sheet and file picker standing in for the platform.
 * Each test stores contacts through the storage manager singleton under a temporary root, opens
 * the page in a window and waits until loading ends. Each menu pick then runs the event loop until
 * a new share call is recorded and the page has stopped exporting. The fake clock's virtual time,
 * advanced by hand, drives snack bar replacement and the delayed removal of temporary export
 * files. SetUp resets the folders root and the storage manager; TearDown puts the root back.
 */
#include "myqsolistpage.h"

#include "globaldata.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/pil_pictures.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/desktop_file_dialogs.h"
#include "zaro_zeroduz_notifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QMenu>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qso_list_exports_tests {

// Pumps events in 20 ms slices until the predicate holds or the time runs out. Deferred deletes
// are flushed on each pass, so widgets removed with deleteLater are really gone when the predicate
// checks for them. The predicate is evaluated once more at the end, so a condition that became
// true on the last pass still counts as success.
template <typename Pred>
bool settle(Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return pred();
}

// Every field except call, satellite and date is fixed, time "12:00" included, so two contacts
// differ only in what the test passes.
QsoRecord contact(const QString &call, const QString &sat, const QString &date)
{
    return QsoRecord(call, sat, date, "12:00", "FM", "JO62", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
}

// Returns an empty array when the file cannot be opened, so a missing log and an empty log compare
// equal.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class QsoListExportsTest : public ::testing::Test {
protected:
    // The storage manager is reset after the root changes. The layout is created here because
    // open() adds the page to it. The share and file dialog doubles are installed fresh for every
    // test.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        host = AppSnackBarHost::install(&window);
        window.resize(560, 800);
        new QVBoxLayout(&window);
        sheet = RecordingShareSheet::install();
        picker = RecordingFileOpenDialog::install();
    }
    // Deleting a null QPointer does nothing, so a test may delete the page itself first.
    // processEvents runs the pending deletions before the root is cleared.
    void TearDown() override
    {
        delete page;
        QCoreApplication::processEvents();
        folders::setRootForTests(QString());
    }
    void store(const QList<QsoRecord> &records)
    {
        for (const auto &r : records)
            ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(r)));
    }
    // Overwrites the page pointer, so any earlier page must already be deleted. The empty inLoop
    // lets work queued by the first layout run before the test acts.
    void open()
    {
        page = new MyQsoListPage();
        window.layout()->addWidget(page);
        window.show();
        ASSERT_TRUE(settle([&] { return !page->isLoading(); }));
        ui_input::inLoop([] {});
    }
    // An empty string means no bar is showing.
    QString snack() const { return host->currentBar() ? host->currentBar()->message() : QString(); }
    // Lets a bar that replaces another through its hiding (virtual time).
    QString snackNow()
    {
        clock->advance(250);
        ui_input::inLoop([] {});
        return snack();
    }
    // Hides the bar and lets the same 250 virtual ms pass, so the next snack() reads the bar of
    // the next action rather than a leftover from the previous case.
    void clearSnack()
    {
        host->hideCurrent();
        clock->advance(250);
        ui_input::inLoop([] {});
    }
    // Expected location of an export file in the app's temporary folder.
    QString temp(const char *name) const { return folders::temporaryDir() + QLatin1Char('/') + QLatin1String(name); }
    // Opens the page's menu with a click and clicks the entry of that value.
    void pickFromMenu(const QString &value)
    {
        // Goes through the button and the real menu rather than building the menu directly.
        // Entries are matched by their action data value, not their translated text.
        ui_input::click(page->menuButton());
        QMenu *menu = ui_input::waitForMenu();
        ASSERT_TRUE(menu);
        for (QAction *a : menu->actions()) {
            if (a->data().toString() == value) {
                ui_input::click(menu, menu->actionGeometry(a).center());
                return;
            }
        }
        FAIL() << "no menu entry " << value.toStdString();
    }

    // Declared first, so it is destroyed last and its directory outlives every member after it.
    QTemporaryDir root;
    ScopedFakeClock clock{1767225600000}; // 2026-01-01 00:00 UTC
    ScopedShareDoubles restore;
    std::shared_ptr<RecordingShareSheet> sheet;
    std::shared_ptr<RecordingFileOpenDialog> picker;
    QWidget window;
    AppSnackBarHost *host = nullptr;
    // Becomes null when the page is deleted anywhere, so TearDown's delete turns into a no-op.
    QPointer<MyQsoListPage> page;
};

// Each case pairs a share status with the expected snack and file fate. success keeps the files,
// then removes them after 15 s. dismissed removes them at once. unavailable keeps them even after
// 15 s.
TEST_F(QsoListExportsTest, EachMenuExportSharesItsFilesAndRemovesThemByTheOutcome)
{
    store({contact("DL1AA", "ISS", "20250101"), contact("K1BB", "SO-50", "20250102")});
    open();
    const struct Case {
        const char *value;
        std::vector<const char *> files;
        const char *subject;
        ShareStatus status;
        const char *message;
    } cases[] = {
        {"adif", {"pelorin_qso_log.adi"}, "QSO Log ADIF - 2 QSOs", ShareStatus::success, "Saved to /chosen"},
        {"csv", {"pelorin_qso_log.csv"}, "QSO Log CSV - 2 QSOs", ShareStatus::dismissed, "Share cancelled"},
        {"json", {"pelorin_qso_log.json"}, "QSO Log JSON - 2 QSOs", ShareStatus::unavailable, ""},
        {"email", {"pelorin_qso_log.csv", "pelorin_qso_log.json"}, "QSO Log - 2 QSOs", ShareStatus::success,
         "Saved to /chosen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        clearSnack();
        // Only a success carries a saved-location string, which the page reports as "Saved to
        // /chosen".
        sheet->result = ShareResult{c.status, c.status == ShareStatus::success ? QStringLiteral("pelorin:saved:/chosen") : QString()};
        // The wait compares against this count so it sees the new call, not one from an earlier
        // case.
        const qsizetype before = sheet->calls.size();
        pickFromMenu(c.value);
        ASSERT_TRUE(settle([&] { return sheet->calls.size() > before && !page->isExportingFile(); }));
        const RecordingShareSheet::Call &call = sheet->calls.last();
        ASSERT_EQ(call.request.filePaths.size(), qsizetype(c.files.size()));
        for (size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(call.request.filePaths[qsizetype(i)], temp(c.files[i]));
            ASSERT_TRUE(call.files[qsizetype(i)].has_value());
            EXPECT_FALSE(call.files[qsizetype(i)]->isEmpty());
        }
        EXPECT_EQ(call.request.subject, c.subject);
        EXPECT_EQ(snackNow(), c.message);
        // Only a dismissed share removes the files before the delay has passed.
        const bool keptAtFirst = c.status != ShareStatus::dismissed;
        for (const char *f : c.files)
            EXPECT_EQ(QFileInfo::exists(temp(f)), keptAtFirst) << f;
        // The 250 ms spent in snackNow plus these 14750 ms make 15000 ms since the share.
        clock->advance(14750);
        for (const char *f : c.files)
            EXPECT_EQ(QFileInfo::exists(temp(f)), c.status == ShareStatus::unavailable) << f << " after 15 s";
        for (const char *f : c.files)
            QFile::remove(temp(f));
    }
    // The first call is the ADIF case. The stored "ISS" contact comes out as ARISS, with the
    // length field 5.
    EXPECT_TRUE(sheet->calls[0].bytes.contains("<SAT_NAME:5>ARISS ")) << "the ADIF file holds the shown contacts";
}

TEST_F(QsoListExportsTest, AdifOfUnknownSatellitesWarnsAndAFailureShowsTheSanitisedText)
{
    store({contact("DL1AA", "MySat-1", "20250101")});
    open();
    pickFromMenu("adif");
    ASSERT_TRUE(settle([&] { return !sheet->calls.isEmpty() && !page->isExportingFile(); }));
    EXPECT_EQ(snackNow(), QString::fromUtf8("Shared. Not in the satellite catalogue: MySat-1 \u2014 LoTW matches SAT_NAME "
                                         "against a table, so check the spelling."));

    // From here the share answer throws instead of returning the fixed result. The exception's
    // text carries a URL with a query key.
    sheet->answer = [](const ShareRequest &) -> ShareResult {
        throw std::runtime_error("upload to https://example.org/x?apikey=SECRET failed");
    };
    clearSnack();
    pickFromMenu("csv");
    // The snack is the generic prefix followed by the exception's text with the key part removed.
    ASSERT_TRUE(settle([&] { return snack().startsWith("Could not export file.: "); })) << snack().toStdString();
    EXPECT_FALSE(snack().contains("SECRET"));
    // The exporting state is cleared even though the share threw.
    EXPECT_FALSE(page->isExportingFile());
}

// Opening the list sweeps the log exports an hour old and more from the
// temporary folder, and nothing else: not a newer one, not a file of another
// kind or name, not a link (nor what it points to).
TEST_F(QsoListExportsTest, OpeningThePageSweepsOldLogExports)
{
    // Each row gives a name, an age in ms and whether the sweep must delete it. The dated picture,
    // aged exactly 3600000 ms, must go, so an age of one hour already counts. The JSON export aged
    // 10 minutes must stay.
    expectSweep(folders::temporaryDir(), clock->nowUtc(),
                {
                    {"pelorin_qso_log.csv", 2 * 3600 * 1000, true},
                    {"pelorin_qso_log_20251231_220000.png", 3600 * 1000, true},
                    {"qso_log.adi", 3 * 3600 * 1000, true},
                    {"pelorin_qso_log.json", 10 * 60 * 1000, false},
                    {"pelorin_qso_log.txt", 2 * 3600 * 1000, false},
                    {"my_qso_log.csv", 2 * 3600 * 1000, false},
                    {"pelorin_statistics_20251231_220000.png", 2 * 3600 * 1000, false},
                },
                QStringLiteral("pelorin_qso_log_link.json"), [this] { open(); });
}

TEST_F(QsoListExportsTest, ImportThroughTheMenuMergesTheFileAndReportsOnce)
{
    store({contact("DL1AA", "ISS", "20250101")});
    open();
    int notified = 0;
    // Counts change notifications. The page is the context object, so the connection ends when the
    // page is deleted.
    QObject::connect(&ZaroZeroduzNotifier::instance(), &ChangeNotifier::changed, page, [&] { ++notified; });
    const QString file = root.filePath("import.json");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four entries. The first duplicates the stored contact in other date and time spellings.
        // The second is a new lowercase call with a day/month/year date. The third has an empty
        // callsign, and the fourth is a bare number. Expected result: 1 imported, 1 duplicate, 2
        // skipped.
        f.write(R"([{"callsign":"DL1AA","sat_name":"ARISS","qso_date":"2025-01-01","time_on":"12:00:30Z"},
                    {"callsign":"k1bb","sat_name":"SO-50","qso_date":"02/01/25","time_on":"0915"},
                    {"callsign":"","sat_name":"SO-50","qso_date":"20250101","time_on":"1200"},
                    7])");
    }
    // Cancelled first: nothing happens.
    picker->path.reset();
    // With no path set, the picker answers as if cancelled, so no snack may follow.
    pickFromMenu("import");
    ASSERT_TRUE(settle([&] { return picker->requests.size() == 1; }));
    ui_input::inLoop([] {});
    EXPECT_EQ(picker->requests[0].title, "Select JSON file to import");
    EXPECT_EQ(picker->requests[0].extensions, QStringList{"json"});
    EXPECT_TRUE(snack().isEmpty());

    picker->path = file;
    pickFromMenu("import");
    ASSERT_TRUE(settle([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QString::fromUtf8("1 QSO imported, 1 duplicate ignored, 2 skipped \u2014 1 missing "
                                         "callsign/satellite/date/time, 1 not a QSO record"));
    EXPECT_EQ(page->allQsos().size(), 2);
    // The new contact is newest, so it sorts first. Its call comes back uppercased and "02/01/25"
    // is read as 2 January 2025.
    EXPECT_EQ(page->allQsos()[0].callsign, "K1BB");
    EXPECT_EQ(page->allQsos()[0].qsoDate, "20250102");
    // One notification for the whole import, not one per record.
    EXPECT_EQ(notified, 1);

    // Again: only duplicates, the log file untouched.
    const QByteArray log = readAll(QsoStorageManager::logPath());
    clearSnack();
    pickFromMenu("import");
    ASSERT_TRUE(settle([&] { return !snack().isEmpty(); }));
    // Second pass with the same file: both valid rows are now duplicates. The log bytes stay
    // identical and no further notification fires.
    EXPECT_TRUE(snack().startsWith("No new QSOs imported (2 duplicates), 2 skipped")) << snack().toStdString();
    EXPECT_EQ(readAll(QsoStorageManager::logPath()), log);
    EXPECT_EQ(notified, 1);

    // A file that is not an array.
    clearSnack();
    // The file is rewritten as a single object rather than an array, so the whole import fails and
    // the log keeps its bytes.
    QFile::remove(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"callsign\":\"DL1AA\"}");
    f.close();
    pickFromMenu("import");
    ASSERT_TRUE(settle([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Could not import file.");
    EXPECT_EQ(readAll(QsoStorageManager::logPath()), log);
}

// What the JSON export (alone, or with the e-mail share) writes of the log
// imports back as nothing but duplicates, whatever spelling of the space
// station the log holds: its export says ARISS, which imports as "ISS".
TEST_F(QsoListExportsTest, TheLogsOwnJsonExportImportsBackAsOnlyDuplicates)
{
    // A contact whose time has seconds, to check that it also reads back as a duplicate.
    QsoRecord seconds = contact("G0ABC", "AO-91", "20250103");
    seconds.timeOn = "12:00:45";
    // The station is spelled four ways: lowercase, mixed case, uppercase and with a leading space.
    // The ARISS count of 4 below shows that every spelling exports the same way.
    store({contact("DL1AA", "iss", "20250101"), contact("K1BB", "Iss", "20250102"), contact("EA1X", "ISS", "20250104"),
           contact("F5AB", " ISS", "20250105"), seconds, contact("W1AW", "SO-50", "20250106")});
    open();
    const QByteArray log = readAll(QsoStorageManager::logPath());
    // With unavailable, the export files stay in place while the test reads them.
    sheet->result = ShareResult{ShareStatus::unavailable, QString()};
    for (const char *value : {"json", "email"}) {
        SCOPED_TRACE(value);
        clearSnack();
        const qsizetype before = sheet->calls.size();
        pickFromMenu(value);
        ASSERT_TRUE(settle([&] { return sheet->calls.size() > before && !page->isExportingFile(); }));
        const RecordingShareSheet::Call &call = sheet->calls.last();
        // The e-mail share carries the CSV file as well, so the JSON file is looked up by path.
        const qsizetype json = call.request.filePaths.indexOf(temp("pelorin_qso_log.json"));
        ASSERT_GE(json, 0);
        ASSERT_TRUE(call.files[json].has_value());
        EXPECT_EQ(call.files[json]->count("\"ARISS\""), 4);
        // The exported bytes are written to a file under the root and imported back through the
        // picker.
        const QString file = root.filePath(QStringLiteral("%1_export.json").arg(value));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*call.files[json]);
        out.close();

        clearSnack();
        picker->path = file;
        pickFromMenu("import");
        ASSERT_TRUE(settle([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), "No new QSOs imported (6 duplicates)");
        EXPECT_EQ(readAll(QsoStorageManager::logPath()), log);
        EXPECT_EQ(page->allQsos().size(), 6);
    }
}

// A log cut seven bytes short (the oldest contact's tail) is recovered from
// its backup, which lacks the newest contact. Import JSON, through the real
// file dialog, opens where the store keeps the unreadable copy, offers it, and
// brings back exactly the missing contact: beside the log, or beside the file
// the log's name links to, under that file's name.
TEST_F(QsoListExportsTest, ImportOfTheKeptUnreadableCopyBringsBackTheContactTheRecoveryLacked)
{
    // Two passes: the log as a plain file, then the log path as a link to a file in another
    // folder.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "the log a link to a synced file" : "the log in its folder");
        // A fresh root on each pass. The old page is deleted so the next open reads the new root.
        QTemporaryDir fresh;
        ASSERT_TRUE(fresh.isValid());
        folders::setRootForTests(fresh.path());
        QsoStorageManager::instance().resetForTests();
        delete page;
        page = nullptr;
        clearSnack();
        QString file = QsoStorageManager::logPath();
        if (linked) {
            ASSERT_TRUE(QDir().mkpath(fresh.path() + "/synced"));
            file = fresh.path() + "/synced/shared log.json";
            QFile empty(file);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            empty.write("[]");
            empty.close();
            // QFile::link(target, linkName) makes the log path a link to the file in the synced
            // folder.
            ASSERT_TRUE(QFile::link(file, QsoStorageManager::logPath()));
        }
        QList<QsoRecord> six;
        // Six contacts, DL1AA to DL6AA, one per day from the 1st to the 6th.
        for (int day = 1; day <= 6; ++day)
            six << contact(QStringLiteral("DL%1AA").arg(day), "SO-50", QStringLiteral("2025010%1").arg(day));
        store(six);
        {
            QFile log(file);
            ASSERT_TRUE(log.open(QIODevice::ReadWrite));
            ASSERT_TRUE(log.resize(log.size() - 7));
        }
        // Reset so the next load reads the damaged file from disk.
        QsoStorageManager::instance().resetForTests();
        open();
        // Five recovered, DL1AA to DL5AA. DL6AA is the one the recovery lacks.
        ASSERT_EQ(page->allQsos().size(), 5);
        EXPECT_EQ(page->allQsos()[0].callsign, "DL5AA");
        const QFileInfo logFile(file);
        // The unreadable copy is kept beside the real file (the synced file when the log is a
        // link), under that file's name with an ".unreadable_" suffix.
        const QStringList kept = logFile.absoluteDir().entryList({logFile.fileName() + ".unreadable_*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        clearSnack();

        // The real desktop dialog replaces the recording double, so its folder, filter and file
        // list can be checked.
        FileOpenDialog::setInstance(std::make_shared<DesktopFileOpenDialog>());
        pickFromMenu("import");
        auto *dialog = qobject_cast<QFileDialog *>(ui_input::waitForDialog(desktop_file_dialogs::dialogObjectName));
        ASSERT_TRUE(dialog);
        // Canonical paths let the folders match when the path runs through a link.
        EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(), logFile.canonicalPath());
        EXPECT_TRUE(dialog->selectedNameFilter().startsWith("Kept copies of the QSO log ("))
            << dialog->selectedNameFilter().toStdString();
        auto *files = dialog->findChild<QListView *>("listView");
        ASSERT_TRUE(files);
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row)
                names << files->model()->index(row, 0, files->rootIndex()).data().toString();
            return names;
        };
        // settle allows for names that appear only after the dialog opens. Both the kept copy and
        // the first backup must be listed.
        EXPECT_TRUE(settle([&] { return shown().contains(kept[0]) && shown().contains(logFile.fileName() + ".bak1"); }))
            << shown().join(' ').toStdString();
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_TRUE(name);
        // Typing the name and pressing Return picks the file, as a user would.
        ui_input::type(name, kept[0]);
        ui_input::key(name, Qt::Key_Return);

        ASSERT_TRUE(settle([&] { return !snack().isEmpty(); }));
        // Of the six records in the kept copy, DL6AA is imported, DL2AA to DL5AA are duplicates,
        // and the cut one is counted as unreadable.
        EXPECT_EQ(snack(), QString::fromUtf8("1 QSO imported, 4 duplicates ignored, 1 skipped \u2014 1 could not be read"));
        ASSERT_EQ(page->allQsos().size(), 6);
        EXPECT_EQ(page->allQsos()[0].callsign, "DL6AA");
        // The import writes through the link without replacing it with a plain file.
        EXPECT_TRUE(QFileInfo(QsoStorageManager::logPath()).isSymLink() == linked);
    }
    delete page;
    page = nullptr;
    // Points the fixture's root back so TearDown and the members see the folder they started with.
    folders::setRootForTests(root.path());
}

// The picture holds the newest 20 of the shown contacts; python3-pil reads it
// 1200 pixels wide (600 at ratio 2). 21 contacts add the capped note.
TEST_F(QsoListExportsTest, TheListPictureHoldsTheNewestTwentyAndNotesTheCap)
{
    const struct Case {
        int contacts;
        const char *countLine;
        const char *message;
    } cases[] = {
        {20, "20 QSOs", "Image shared successfully"},
        {21, "20 QSOs \u2014 the latest of 21",
         "Image shared successfully. The picture holds the latest 20 of 21 QSOs \u2014 narrow the list with the filters "
         "to share the others."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contacts);
        delete page;
        // Each case starts from an empty log.
        runTask(QsoStorageManager::instance().clearAll());
        QList<QsoRecord> records;
        for (int i = 0; i < c.contacts; ++i)
            records << contact(QStringLiteral("DL%1AA").arg(i), "ISS", QStringLiteral("202501%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        ASSERT_EQ(runTask(QsoStorageManager::instance().importQsos(records)).added, c.contacts);
        open();
        clearSnack();
        sheet->calls.clear();
        sheet->result = ShareResult{ShareStatus::success, QString()};
        pickFromMenu("image");
        // The overlay holding the picture appears before the share happens.
        ASSERT_TRUE(settle([&] { return page->exportOverlay() != nullptr; }));
        EXPECT_TRUE(page->isExportingImage());
        EXPECT_EQ(page->exportOverlay()->findChild<QLabel *>("qsoPictureCount")->text(), QString::fromUtf8(c.countLine));
        // Twenty cards in both cases, so with 21 contacts the oldest is left out.
        EXPECT_EQ(page->exportOverlay()->findChildren<QFrame *>(QRegularExpression("^qsoCard_")).size(), 20);
        // The picture is taken only after 500 virtual ms have passed.
        clock->advance(500);
        ASSERT_TRUE(settle([&] { return !sheet->calls.isEmpty() && !page->isExportingImage(); }));
        const RecordingShareSheet::Call &call = sheet->calls.last();
        EXPECT_EQ(call.request.subject, "QSO Log - 20 QSOs");
        const QString file = call.request.filePaths.value(0);
        // The file name carries the fake clock's date and time.
        ASSERT_TRUE(file.startsWith(temp("pelorin_qso_log_20260101_0000"))) << file.toStdString();
        const auto read = pil_pictures::probe(file);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size.width(), 1200);
        EXPECT_EQ(snackNow(), QString::fromUtf8(c.message));
        EXPECT_EQ(page->exportOverlay(), nullptr);
        // The picture file is removed 15 s after the share, like the other exports.
        clock->advance(15000);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST_F(QsoListExportsTest, ClosingThePageWhileThePictureWaitsLeavesNothing)
{
    store({contact("DL1AA", "ISS", "20250101")});
    open();
    pickFromMenu("image");
    ASSERT_TRUE(settle([&] { return page->exportOverlay() != nullptr; }));
    QPointer<QWidget> overlay = page->exportOverlay();
    // The page is deleted before the 500 ms pass. Afterwards the overlay must be gone, no share
    // recorded and no picture file left in the temporary folder.
    delete page;
    clock->advance(500);
    ui_input::inLoop([] {});
    EXPECT_TRUE(overlay.isNull());
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(QDir(folders::temporaryDir()).entryList({"pelorin_qso_log_*"}, QDir::Files).isEmpty());
}

} // namespace qso_list_exports_tests
