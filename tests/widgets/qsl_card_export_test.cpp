/*
 * Exercises QSL card export from start to finish: card fields built from a contact and the
 * settings, problems with the sender's own call and grid, bulk file names, the drawn PNG, the
 * sweep of stale bulk folders, and single and bulk shares started from the contact list page. The
 * fixture points folders at a temporary root and swaps in an in-memory preference store, a fake
 * clock and a recording share sheet. It also resets storage and diagnostics, so each test starts
 * empty. Tests seed contacts with store, then call open, then drive the page by clicks and its
 * menu while spinning the event loop until the asynchronous work settles. Snackbar text,
 * share-sheet calls, diagnostics events and files left on disk show the outcome.
 */
#include "widgets/qsl_card_export.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "myqsolistpage.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "services/diagnostics_service.h"
#include "services/qsl_background.h"
#include "services/qso_storage_manager.h"
#include "support/fake_clock.h"
#include "support/pil_pictures.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/qso_card_list.h"
#include "widgets/qso_group_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <unistd.h>

namespace qsl_card_tests {

using pil_pictures::near;

// Builds an ISS FM contact whose grid, bands and frequencies are fixed and whose last field is a
// fixed UTC timestamp; only the worked call, date, time and the sender's own call and grid vary.
QsoRecord contact(const QString &call, const QString &date, const QString &time, const QString &myCall = "G0XYZ",
                  const QString &myGrid = "IO91wm")
{
    return QsoRecord(call, "ISS", date, time, "FM", "JO62", "2M", "145.990", "70CM", "437.800", myCall, myGrid,
                     QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
}

class QslCardTest : public ::testing::Test {
protected:
    // The folder root and the preference store are replaced before anything reads them. The shared
    // busy flag is cleared so that a test left in the middle of a share cannot block the next one.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        DiagnosticsService::instance().resetForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(prefs);
        qsl_card_export::qslShareBusy = false;
        GlobalData::darkModeEnabled = false;
        host = AppSnackBarHost::install(&window);
        window.resize(560, 800);
        // The window gets its vertical layout here, because open adds the page through
        // window.layout().
        new QVBoxLayout(&window);
        sheet = RecordingShareSheet::install();
    }
    void TearDown() override
    {
        // page is a QPointer, so this does nothing when a test has already deleted the page.
        // processEvents then lets deferred deletions and queued work finish before the globals are
        // reset.
        delete page;
        QCoreApplication::processEvents();
        GlobalData::darkModeEnabled = false;
        qsl_card_export::qslShareBusy = false;
        PreferenceStore::setInstanceForTests(nullptr);
        folders::setRootForTests(QString());
    }
    // The write runs as a task, and its result must be true or the test fails at once.
    void setting(const char *key, const QString &value) { ASSERT_TRUE(runTask(prefs->setString(key, value))); }
    void store(const QList<QsoRecord> &records)
    {
        const auto outcome = runTask(QsoStorageManager::instance().importQsos(records));
        // Every record must be added; storage dropping one as a repeat would fail here, which is
        // why bulk tests vary the call or the time text.
        ASSERT_EQ(outcome.added, records.size());
    }
    void open()
    {
        page = new MyQsoListPage();
        window.layout()->addWidget(page);
        window.show();
        // The page loads asynchronously, so it is used only once loading stops, within ten
        // seconds; one more loop turn lets the list lay out.
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->isLoading(); }, 10000));
        ui_input::inLoop([] {});
    }
    // Empty when no snackbar is showing.
    QString snack() const { return host->currentBar() ? host->currentBar()->message() : QString(); }
    QString snackNow()
    {
        // Moves the fake clock on 250 ms and runs a loop turn, so a snackbar posted after a
        // clock-driven delay is up before its text is read.
        clock->advance(250);
        ui_input::inLoop([] {});
        return snack();
    }
    void pickFromMenu(const QString &value)
    {
        ui_input::click(page->menuButton());
        QMenu *menu = ui_input::waitForMenu();
        ASSERT_TRUE(menu);
        for (QAction *a : menu->actions()) {
            // Entries are matched by their data value, not their text. The text is kept in
            // menuText so a test can check the visible label, such as the count in brackets.
            if (a->data().toString() == value) {
                menuText = a->text();
                ui_input::click(menu, menu->actionGeometry(a).center());
                return;
            }
        }
        // Reached only when no entry carries the value.
        FAIL() << "no menu entry " << value.toStdString();
    }
    QStringList bulkFolders() const
    {
        // Bulk shares write into folders with this prefix in the temporary directory, so counting
        // them shows whether a bulk share cleaned up after itself.
        return QDir(folders::temporaryDir()).entryList({"pelorin_qsl_cards_*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Clicks the QSL button of the first card in the grouped list (year and month opened first).
    void clickFirstCardQsl()
    {
        QsoGroupListView *list = page->groupList();
        ASSERT_NE(list, nullptr);
        // An empty rectangle means the first row has no QSL button laid out, so a click there
        // would miss.
        const QRect qsl = list->buttonRect(0, QsoCardDelegate::Button::qsl);
        ASSERT_FALSE(qsl.isEmpty());
        ui_input::click(list->viewport(), qsl.center());
    }

    QTemporaryDir root;
    ScopedFakeClock clock{1767225600000}; // 2026-01-01 00:00 UTC
    ScopedShareDoubles restore;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<RecordingShareSheet> sheet;
    QWidget window;
    AppSnackBarHost *host = nullptr;
    // Held as a QPointer so that a test can delete the page and TearDown then sees null instead of
    // deleting it twice.
    QPointer<MyQsoListPage> page;
    // Visible text of the entry last chosen by pickFromMenu.
    QString menuText;
};

TEST_F(QslCardTest, TheCardTextsComeFromTheContactAndTheSettings)
{
    setting("default_callsign", "m0own");
    setting("default_grid_location", "48.85,2.35");
    // Each case pairs a stored contact with the fields expected on its card and its single-card
    // file name. Calls are upper-cased, and the compact date 20240501 becomes 2024-05-01. Times
    // keep hours and minutes only, while the malformed 2024-5 and 9:5 pass through as given. In
    // the file name, a run of slashes and dashes in the call becomes one underscore, so EA8//X--1
    // gives EA8_X_1, and the date's dashes are dropped.
    const struct Case {
        const char *name;
        QsoRecord record;
        QslSpec expected;
        const char *filename;
    } cases[] = {
        {"own fields of the contact",
         QsoRecord("z9qxv/p", "SO-50", "20240501", "12:34:56", "FM", "JO62", "2M", "145.850", "70CM", "436.795",
                   "dl1own", "JO62qm", {}),
         {"Z9QXV/P", "DL1OWN", "JO62qm", "2024-05-01", "12:34", "SO-50", "FM", "2M", "145.850 MHz"},
         "pelorin_qsl_Z9QXV_P_20240501.png"},
        {"settings fill blank own fields; a position becomes a 6-character locator",
         QsoRecord("k1abc", "", "2024-5", "9:5", "", "", "", "", "", "", "  ", " ", {}),
         {"K1ABC", "M0OWN", "JN18eu", "2024-5", "9:5", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         "pelorin_qsl_K1ABC_20245.png"},
        {"time without colons, odd characters in the call",
         QsoRecord("ea8//x--1", "AO-91", "20231231", "2359", "", "", "", "", "", "", "ea8own", "il18", {}),
         {"EA8//X--1", "EA8OWN", "IL18", "2023-12-31", "23:59", "AO-91", std::nullopt, std::nullopt, std::nullopt},
         "pelorin_qsl_EA8_X_1_20231231.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Waits for the spec, which takes the blank own call and grid from the preference values
        // written above.
        const QslSpec details = runTask(qsl_card_export::qslSpecFromPelorin(c.record));
        EXPECT_EQ(details.callsign, c.expected.callsign);
        EXPECT_EQ(details.myCallsign, c.expected.myCallsign);
        EXPECT_EQ(details.myGrid, c.expected.myGrid);
        EXPECT_EQ(details.date, c.expected.date);
        EXPECT_EQ(details.time, c.expected.time);
        EXPECT_EQ(details.satellite, c.expected.satellite);
        EXPECT_EQ(details.mode, c.expected.mode);
        EXPECT_EQ(details.band, c.expected.band);
        EXPECT_EQ(details.freq, c.expected.freq);
        EXPECT_EQ(details.filename(), c.filename);
    }
}

TEST_F(QslCardTest, AMissingOwnCallOrGridIsNamedCallFirst)
{
    // Whitespace-only values count as missing. When both are missing the call is named, so the
    // grid message appears only once a call is present.
    const struct {
        QString call, grid;
        std::optional<LabelKey> problem;
    } cases[] = {
        {"", "", LabelKey::qslCardCallsignMissing},
        {"  ", "JO62", LabelKey::qslCardCallsignMissing},
        {"G0XYZ", " ", LabelKey::qslCardGridMissing},
        {"G0XYZ", "IO91", std::nullopt},
    };
    for (const auto &c : cases) {
        QslSpec details;
        details.myCallsign = c.call;
        details.myGrid = c.grid;
        const auto problem = qsl_card_export::qslIdentityProblem(details, "en");
        ASSERT_EQ(problem.has_value(), c.problem.has_value()) << c.call.toStdString() << "/" << c.grid.toStdString();
        if (c.problem)
            EXPECT_EQ(*problem, globallables::tr(*c.problem, "en"));
    }
    // Pins the English wording that later tests compare snackbar text against.
    EXPECT_EQ(globallables::tr(LabelKey::qslCardCallsignMissing, "en"),
              "Set your callsign in Settings before exporting QSL cards.");
}

TEST_F(QslCardTest, BulkNamesCarryTheMinuteAndNumberRepeats)
{
    QslSpec details;
    details.callsign = "Z9QXV";
    details.date = "2024-05-01";
    details.time = "12:34";
    QSet<QString> used;
    // used collects the names already handed out in one bulk run. The minute is added to the name,
    // each repeat gets _2, _3 and so on, and a new minute starts again without a suffix.
    EXPECT_EQ(qsl_card_export::bulkFileName(details, used), "pelorin_qsl_Z9QXV_20240501_1234.png");
    EXPECT_EQ(qsl_card_export::bulkFileName(details, used), "pelorin_qsl_Z9QXV_20240501_1234_2.png");
    EXPECT_EQ(qsl_card_export::bulkFileName(details, used), "pelorin_qsl_Z9QXV_20240501_1234_3.png");
    details.time = "12:35";
    EXPECT_EQ(qsl_card_export::bulkFileName(details, used), "pelorin_qsl_Z9QXV_20240501_1235.png");
}

// python3-pil reads each card: its size and the colours where the design puts
// the frame, a corner dot and both ends of the gradient, for both palettes,
// on the drawn design and over a background picture under the 62 % veil.
TEST_F(QslCardTest, TheCardIsDrawnInItsPaletteOverTheGradientOrThePicture)
{
    const QString photo = root.filePath("photo.png");
    // A solid 1600 by 900 picture becomes the background, so every pixel under the veil mixes with
    // one known colour.
    ASSERT_TRUE(pil_pictures::make("solid-c02010", 1600, 900, "PNG", photo));
    ASSERT_TRUE(runTask(QslBackground::setFromPath(photo)));
    const std::optional<QImage> background = runTask(QslBackground::load());
    ASSERT_TRUE(background.has_value());
    const QColor picture(0xc0, 0x20, 0x10);
    auto veiled = [&](const QColor &g) {
        // Per channel, 62 % of the gradient over 38 % of the picture, rounded. For example, a
        // gradient channel of 200 over 0xc0 (192) gives round(124 + 72.96) = 197.
        auto mix = [](int over, int under) { return int(std::lround(over * 0.62 + under * 0.38)); };
        return QColor(mix(g.red(), picture.red()), mix(g.green(), picture.green()), mix(g.blue(), picture.blue()));
    };

    QslSpec details;
    details.callsign = "Z9QXV";
    details.myCallsign = "G0XYZ";
    details.myGrid = "IO91wm";
    details.date = "2024-05-01";
    details.time = "12:34";
    // Points 0 to 3 must match the accent colour within 2 per channel. Points 4 and 5 sit at
    // mid-width near the top and bottom rows and must match the two gradient ends, veiled when a
    // picture is used, within 3.
    const QList<QPoint> points = {{20, 260}, {1180, 300}, {50, 50}, {1150, 470}, {600, 1}, {600, 518}};
    for (const bool dark : {false, true}) {
        for (const bool withPicture : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (withPicture ? " over a picture" : " drawn"));
            const Palette palette = dark ? Palette::dark() : Palette::light();
            // A null background pointer draws the plain gradient design.
            const auto png = qsl_card_export::renderQslPng(details, withPicture ? &*background : nullptr, dark);
            ASSERT_TRUE(png.has_value());
            const QString path = root.filePath("card.png");
            // The card is written to disk because the probe reads from a file path.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(*png);
            out.close();
            const auto read = pil_pictures::probe(path, points);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->format, "PNG");
            EXPECT_EQ(read->size, QSize(1200, 520));
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(near(read->pixels[i], palette.accent, 2))
                    << "point " << i << " " << read->pixels[i].name().toStdString();
            const QColor top = withPicture ? veiled(palette.gradient[0]) : palette.gradient[0];
            const QColor bottom = withPicture ? veiled(palette.gradient[1]) : palette.gradient[1];
            EXPECT_TRUE(near(read->pixels[4], top, 3)) << read->pixels[4].name().toStdString();
            EXPECT_TRUE(near(read->pixels[5], bottom, 3)) << read->pixels[5].name().toStdString();
        }
    }
}

TEST_F(QslCardTest, TheSweepRemovesOldAndUnstampedBulkFoldersAndNeverFollowsALink)
{
    const QString temp = folders::temporaryDir();
    const qint64 now = clock->nowMs();
    const QDir dir(temp);
    // Relative to the fake clock, a folder stamped 299999 ms ago stays, while one stamped 300000
    // ms ago goes. A stamp in the future stays. A suffix that is not a number, or no suffix at
    // all, is removed. A name without the exact pelorin_qsl_cards_ prefix is left alone.
    const struct {
        QString name;
        bool kept;
    } folders[] = {
        {"pelorin_qsl_cards_" + QString::number(now - 299999), true},
        {"pelorin_qsl_cards_" + QString::number(now - 300000), false},
        {"pelorin_qsl_cards_" + QString::number(now + 5000), true},
        {"pelorin_qsl_cards_abc", false},
        {"pelorin_qsl_cards_", false},
        {"pelorin_qsl_card_1", true},
        {"other_folder", true},
    };
    for (const auto &f : folders) {
        // Each folder holds a file, so a folder that disappears shows that the sweep removes
        // contents and not only empty directories.
        ASSERT_TRUE(dir.mkpath(f.name));
        QFile inside(temp + "/" + f.name + "/card.png");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    }
    // A planted link to a folder outside, and a plain file with a bulk name.
    QTemporaryDir outside;
    QFile precious(outside.filePath("precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    // The link carries a bulk name with stamp 1, far older than the limit, and points at a folder
    // outside the temporary directory.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(temp + "/pelorin_qsl_cards_1").constData()),
              0);
    QFile plain(temp + "/pelorin_qsl_cards_2");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    qsl_card_export::sweepQslBulkFolders();
    for (const auto &f : folders)
        EXPECT_EQ(QFileInfo::exists(temp + "/" + f.name), f.kept) << f.name.toStdString();
    EXPECT_FALSE(QFileInfo(temp + "/pelorin_qsl_cards_1").isSymLink()) << "the link itself is removed";
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("precious.txt"))) << "its target is untouched";
    EXPECT_TRUE(QFileInfo::exists(temp + "/pelorin_qsl_cards_2")) << "a file is not a bulk folder";
}

TEST_F(QslCardTest, TheListCardsQslButtonSharesOneCardAndNamesAMissingIdentity)
{
    store({contact("z9qxv/p", "20240501", "12:34:56")});
    open();
    clickFirstCardQsl();
    // The share runs asynchronously; it is over once the sheet has recorded a call and the busy
    // flag has dropped.
    ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->calls.isEmpty() && !qsl_card_export::qslShareBusy; }, 10000));
    const RecordingShareSheet::Call &call = sheet->calls.last();
    ASSERT_EQ(call.request.filePaths.size(), 1);
    // A single card goes straight into the temporary directory under its single-card name, not
    // into a bulk folder.
    const QString file = folders::temporaryDir() + "/pelorin_qsl_Z9QXV_P_20240501.png";
    EXPECT_EQ(call.request.filePaths[0], file);
    EXPECT_TRUE(call.request.subject.isEmpty());
    const auto read = pil_pictures::probe(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size, QSize(1200, 520));
    EXPECT_EQ(snackNow(), "QSL card shared.");
    // An hour on the fake clock passes without the file being removed, whereas a bulk folder goes
    // after 300000 ms.
    clock->advance(3600000);
    EXPECT_TRUE(QFileInfo::exists(file)) << "a single card stays";

}

TEST_F(QslCardTest, WithoutOwnCallSignAnywhereTheSingleShareDrawsNothing)
{
    // The contact's own call and grid are both blank, and only a grid is set in the settings, so
    // the call is what is missing.
    store({contact("k1abc", "20240601", "10:00", "", "")});
    setting("default_grid_location", "JO62");
    open();
    clickFirstCardQsl();
    EXPECT_EQ(snackNow(), "Set your callsign in Settings before exporting QSL cards.");
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_FALSE(qsl_card_export::qslShareBusy);
    // No card file may be written when the identity check stops the share.
    EXPECT_TRUE(QDir(folders::temporaryDir()).entryList({"pelorin_qsl_*"}, QDir::Files).isEmpty());
}

TEST_F(QslCardTest, AFailingShareIsRecordedAndClearsTheBusyFlag)
{
    store({contact("z9qxv", "20240501", "12:34")});
    open();
    // The sheet is made to throw. The failure must reach diagnostics with its message and still
    // clear the busy flag.
    sheet->answer = [](const ShareRequest &) -> ShareResult { throw std::runtime_error("share panel broke"); };
    clickFirstCardQsl();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !DiagnosticsService::instance().events().isEmpty(); }, 10000));
    EXPECT_TRUE(DiagnosticsService::instance().events().last().message.contains("share panel broke"));
    EXPECT_FALSE(qsl_card_export::qslShareBusy);

    // The bulk share cleans up too: no folder is left behind.
    pickFromMenu("qsl_cards");
    // The sheet still throws, so the bulk share records a second event. Its folder and progress
    // dialog must be gone afterwards.
    ASSERT_TRUE(ui_input::spinUntil([&] { return DiagnosticsService::instance().events().size() >= 2; }, 10000));
    EXPECT_FALSE(qsl_card_export::qslShareBusy);
    EXPECT_TRUE(bulkFolders().isEmpty());
    EXPECT_EQ(qsl_card_export::bulkProgressDialog(), nullptr);
}

TEST_F(QslCardTest, TheMenuSharesTwoHundredCardsAtOnceWithProgressAndRemovesTheFolderLater)
{
    // Calls DL0AA to DL99AA each appear twice, once as 12:34 and once as 1234. The differing time
    // text lets store add all 200, while both forms give the same minute in the card name.
    QList<QsoRecord> records;
    // The second hundred repeat the first as a different log entry ("1234" against "12:34").
    for (int i = 0; i < 200; ++i)
        records << contact(QStringLiteral("DL%1AA").arg(i % 100), "20240501", i < 100 ? "12:34" : "1234");
    store(records);
    open();
    int shownMax = 0;
    QString lastText;
    // Watches the dialog as the cards are made.
    QTimer watch;
    // Polls every millisecond while the loop spins, keeping the highest progress value and the
    // last label text seen while the dialog exists.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *dialog = qsl_card_export::bulkProgressDialog()) {
            shownMax = std::max(shownMax, dialog->findChild<QProgressBar *>()->value());
            lastText = dialog->findChild<QLabel *>("qslBulkProgressText")->text();
        }
    });
    watch.start(1);
    sheet->result = ShareResult{ShareStatus::success, QString()};
    pickFromMenu("qsl_cards");
    // The entry's text carries the number of contacts it will export.
    EXPECT_EQ(menuText, "Export QSL cards (200)");
    // Making two hundred cards takes time, so the wait allows up to a minute.
    ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->calls.isEmpty() && !qsl_card_export::qslShareBusy; }, 60000));
    watch.stop();
    EXPECT_GT(shownMax, 0);
    EXPECT_TRUE(lastText.startsWith(QString::fromUtf8("Making QSL cards… "))) << lastText.toStdString();
    EXPECT_EQ(qsl_card_export::bulkProgressDialog(), nullptr);

    const RecordingShareSheet::Call &call = sheet->calls.last();
    ASSERT_EQ(call.request.filePaths.size(), 200);
    EXPECT_TRUE(call.request.subject.isEmpty());
    // Two contacts per call sign, same date and minute: the second one gets "_2".
    EXPECT_TRUE(call.request.filePaths[0].endsWith("/pelorin_qsl_DL0AA_20240501_1234.png"));
    EXPECT_TRUE(call.request.filePaths[100].endsWith("/pelorin_qsl_DL0AA_20240501_1234_2.png"))
        << call.request.filePaths[100].toStdString();
    // Every file handed to the sheet must be readable and must begin with the PNG signature.
    for (const auto &bytes : call.files)
        ASSERT_TRUE(bytes.has_value() && bytes->startsWith("\x89PNG"));
    EXPECT_EQ(snackNow(), "Shared 200 QSL cards.");

    // A successful bulk share keeps its folder until 300000 ms have passed: it is still there
    // after 299000 ms and gone one second later.
    ASSERT_EQ(bulkFolders().size(), 1);
    clock->advance(299000);
    EXPECT_EQ(bulkFolders().size(), 1);
    // The removal does not depend on the page.
    delete page;
    clock->advance(1000);
    EXPECT_TRUE(bulkFolders().isEmpty());
}

TEST_F(QslCardTest, BulkSharesThatMustNotGoOutLeaveNothingBehind)
{
    QList<QsoRecord> many;
    // Makes 201 contacts, one over the limit of 200, so the export is refused before any card is
    // made.
    for (int i = 0; i < 201; ++i)
        many << contact(QStringLiteral("W%1X").arg(i), "20240501", "12:34");
    store(many);
    open();
    pickFromMenu("qsl_cards");
    EXPECT_EQ(snackNow(), globallables::tr(LabelKey::qslBulkTooMany).replace("{max}", "200"));
    EXPECT_EQ(qsl_card_export::bulkProgressDialog(), nullptr);

    // A share already running: the request is dropped.
    page->satelliteFilter()->setText("ISS");
    // W1 matches W1X, W10X to W19X and W100X to W199X: 111 contacts, under the limit for the
    // shares that follow.
    page->callsignFilter()->setText("W1");
    ui_input::inLoop([] {});
    // With the busy flag set by hand, picking the menu entry must start nothing.
    qsl_card_export::qslShareBusy = true;
    pickFromMenu("qsl_cards");
    ui_input::inLoop([] {});
    EXPECT_EQ(qsl_card_export::bulkProgressDialog(), nullptr);
    qsl_card_export::qslShareBusy = false;

    // A dismissed share removes the folder at once.
    sheet->result = ShareResult{ShareStatus::dismissed, QString()};
    pickFromMenu("qsl_cards");
    ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->calls.isEmpty() && !qsl_card_export::qslShareBusy; }, 20000));
    EXPECT_TRUE(bulkFolders().isEmpty());
    // A dismissed share must not show the success message.
    EXPECT_FALSE(snackNow().startsWith("Shared")) << "a dismissed share shows no success";
}

TEST_F(QslCardTest, AnIdentityProblemPartWayStopsTheBulkShare)
{
    // The third contact has a blank own grid, and no grid setting is present to fill it. The loop
    // stops there, so no contact is shared and the folder is removed.
    QList<QsoRecord> records = {contact("A1A", "20240501", "10:00"), contact("B1B", "20240501", "10:01"),
                                contact("C1C", "20240501", "10:02", "G0XYZ", ""),
                                contact("D1D", "20240501", "10:03")};
    store(records);
    open();
    pickFromMenu("qsl_cards");
    ASSERT_TRUE(ui_input::spinUntil([&] { return !qsl_card_export::qslShareBusy; }, 20000));
    EXPECT_EQ(snackNow(), "Set your grid in Settings before exporting QSL cards.");
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(bulkFolders().isEmpty());
    EXPECT_EQ(qsl_card_export::bulkProgressDialog(), nullptr);
}

TEST_F(QslCardTest, ClosingThePageDuringTheLoopRemovesTheFolder)
{
    QList<QsoRecord> records;
    // Sixty contacts keep the loop busy long enough for the page to be deleted once three cards
    // are made.
    for (int i = 0; i < 60; ++i)
        records << contact(QStringLiteral("F%1ZZ").arg(i), "20240501", "12:34");
    store(records);
    open();
    pickFromMenu("qsl_cards");
    ASSERT_TRUE(ui_input::spinUntil([&] {
        QWidget *dialog = qsl_card_export::bulkProgressDialog();
        return dialog && dialog->findChild<QProgressBar *>()->value() >= 3;
    }, 20000));
    ASSERT_EQ(bulkFolders().size(), 1);
    // Deleting the page in the middle of the loop must end the share without calling the sheet and
    // must remove the partly filled folder.
    delete page;
    ASSERT_TRUE(ui_input::spinUntil([&] { return !qsl_card_export::qslShareBusy; }, 20000));
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(bulkFolders().isEmpty());
    EXPECT_EQ(qsl_card_export::bulkProgressDialog(), nullptr);
}

} // namespace qsl_card_tests
