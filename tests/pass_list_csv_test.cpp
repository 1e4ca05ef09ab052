/*
 * Tests the pass-list CSV export, from building the text through writing a temporary file, sharing
 * it, and removing it later. generatePassPredictionsCsv is compared byte for byte with golden
 * files and also re-read with python's strict csv reader. The asynchronous exportPassPredictions
 * runs against share-sheet doubles while the fake clock is moved by hand, so the timed removals
 * can be checked at exact moments. Concurrent exports of one name show that a removal belongs to
 * its own export and not to whatever file has that name later. Pure helpers for names, messages,
 * the digital column and the start-up sweep are tested on their own.
 */
#include "pass_list_csv.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globallables.h"
#include "n2yo_service.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/share_sheet.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_time_zone.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

namespace {

namespace pass_list_csv_test_detail {

using Json = nlohmann::ordered_json;

// 2026-03-05T12:00:00Z, the moment of every export below.
constexpr qint64 exportNowMs = 1772712000000;

// A record as the N2YO client builds it; without endUtc every LOS key is dropped.
PassRecord makeCsvPass(const QString &sat, qint64 startUtc, std::optional<qint64> endUtc, double startAz, double maxEl,
                    double endAz)
{
    // The end defaults to 600 s after AOS so the transform accepts the item, and maxAz is always
    // 100.
    const Json item{{"startUTC", startUtc}, {"endUTC", endUtc.value_or(startUtc + 600)}, {"maxUTC", startUtc + 300},
                    {"startAz", startAz},   {"maxAz", 100.0},                            {"maxEl", maxEl},
                    {"endAz", endAz}};
    PassRecord record = *N2YOService::transformN2YOPass(item, sat);
    if (!endUtc) {
        for (const char *key : {"end", "end_time", "los_time", "los"})
            record.erase(key);
    }
    return record;
}

// 14:30:12Z - 14:42:40Z, 2026-03-06 23:30:00Z - 23:41:05Z, and one that began at 11:55Z without LOS.
QList<PassRecord> threePasses(const QString &sat)
{
    // The third pass starts at 1772711700, five minutes before exportNowMs, so its time-until
    // column reads "Started".
    return {makeCsvPass(sat, 1772721012, 1772721760, 311.2, 47.5, 118.3),
            makeCsvPass(sat, 1772839800, 1772840465, 337.5, 12.3, 22.4),
            makeCsvPass(sat, 1772711700, std::nullopt, 22.5, 0.0, 200.0)};
}

QByteArray readCsvFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing: ") + path.toUtf8() + ">";
    return f.readAll();
}

QByteArray expected(const char *name)
{
    return readCsvFile(QStringLiteral(PELORIN_TEST_DATA_DIR "/exports/") + QLatin1String(name));
}

// Reads a CSV file with python's csv module in strict mode: rows as lists of fields.
std::vector<std::vector<std::string>> readBackWithPython(const QString &path)
{
    // strict=True makes a wrongly quoted field a python error, and the helper then throws.
    // newline='' lets a quoted line break stay inside its field.
    static const char *script = "import csv, json, sys\n"
                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                "    rows = list(csv.reader(f, strict=True))\n"
                                "print(json.dumps(rows))\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    // A run over 30 s or a non-zero exit throws with python's stderr.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        throw std::runtime_error("python csv reader failed: " + python.readAllStandardError().toStdString());
    return Json::parse(python.readAllStandardOutput().toStdString()).get<std::vector<std::vector<std::string>>>();
}

// A share sheet that answers each call after a delay of virtual time, or throws.
class ScriptedShareSheet : public ShareSheet {
public:
    // One scripted answer; a default Step answers at once with success.
    struct Step {
        qint64 delayMs = 0;
        ShareStatus status = ShareStatus::success;
        bool fail = false;
    };

    QCoro::Task<ShareResult> share(ShareRequest request) override
    {
        // The step is chosen by call index before the call is recorded. QList::value gives a
        // default Step once the list runs out.
        const Step step = steps.value(calls.size());
        calls.append(request);
        if (step.delayMs > 0)
            co_await Clock::instance().sleep(step.delayMs);
        // The throw comes after the delay, as it would from a panel that fails while open.
        if (step.fail)
            throw std::runtime_error("share panel crashed");
        ShareResult result{step.status, QString()};
        co_return result;
    }

    QList<Step> steps;
    QList<ShareRequest> calls;
};

class PassListCsvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
    }
    void TearDown() override { folders::setRootForTests(QString()); }

    // The CSV is written into the temporary folder, not Downloads.
    QString csvPath(const QString &name) const { return folders::temporaryDir() + QLatin1Char('/') + name; }

    std::shared_ptr<ScriptedShareSheet> installScripted()
    {
        // Replaces the global share sheet. The returned pointer lets the test script steps and
        // read calls.
        auto sheet = std::make_shared<ScriptedShareSheet>();
        ShareSheet::setInstance(sheet);
        return sheet;
    }

    QTemporaryDir root;
    ScopedFakeClock clock{exportNowMs};
    ScopedShareDoubles restoreSheets;
    // A live QObject passed as the export's page; a test passes nullptr or deletes its own object
    // to show the page is gone.
    QObject page;
};

} // namespace pass_list_csv_test_detail

using namespace pass_list_csv_test_detail;

TEST_F(PassListCsvTest, FileMatchesExpectedBytes)
{
    struct Case {
        const char *field;
        QList<PassRecord> passes;
        const char *expectedFile;
    };
    // The field's case and spaces do not matter: " iss " and "ao-91" find the same data as
    // upper-case names. Only ISS has both a frequency row and services, AO-91 has only a row, and
    // FOO-1 has neither.
    const std::vector<Case> cases = {
        {" iss ", threePasses("ISS"), "iss_passes_utc.csv"},                                          // row and services
        {"ao-91", {makeCsvPass("AO-91", 1772721012, 1772721760, 311.2, 47.5, 118.3)}, "ao91_passes.csv"}, // row only
        {"FOO-1", {makeCsvPass("FOO-1", 1772721012, 1772721760, 311.2, 47.5, 118.3)}, "unknown_passes.csv"}, // neither
    };
    for (const Case &c : cases) {
        const QByteArray text = pass_list_csv::generatePassPredictionsCsv(c.passes, QString::fromUtf8(c.field)).toUtf8();
        EXPECT_EQ(text.toStdString(), expected(c.expectedFile).toStdString()) << c.expectedFile;
        // The text uses LF line ends, starts with no UTF-8 byte-order mark, and has one line for
        // the header plus one per pass.
        EXPECT_FALSE(text.contains('\r'));
        EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(text.count('\n'), c.passes.size() + 1);
    }
}

TEST_F(PassListCsvTest, LocalColumnsFollowTheTimeZone)
{
    {
        // The second pass at 2026-03-06 23:30Z is 05:15 on 2026-03-07 at UTC+05:45, so its local
        // date moves to the next day.
        const ScopedTimeZone zone("Asia/Kathmandu"); // UTC+05:45: the second pass falls on the next local day
        const QString text = pass_list_csv::generatePassPredictionsCsv(threePasses("ISS"), QStringLiteral("ISS"));
        EXPECT_EQ(text.toStdString(), expected("iss_passes_kathmandu.csv").toStdString());
    }
    // Back in UTC, the same list gives the UTC file again.
    const QString text = pass_list_csv::generatePassPredictionsCsv(threePasses("ISS"), QStringLiteral("ISS"));
    EXPECT_EQ(text.toStdString(), expected("iss_passes_utc.csv").toStdString());
}

TEST_F(PassListCsvTest, ExportedFileReadsBackWithAnIndependentParser)
{
    auto sheet = RecordingShareSheet::install();
    // The export then leaves the file in place so python can read it, and returns an empty
    // message.
    sheet->result = {ShareStatus::unavailable, QString()}; // keeps the file for reading
    const QString message =
        runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("iss"), &page, std::nullopt));
    EXPECT_TRUE(message.isEmpty());

    const auto rows = readBackWithPython(csvPath(QStringLiteral("pelorin_passes_ISS.csv")));
    // Header plus the three passes, and every row must have the full 24 fields even when a value
    // is missing.
    ASSERT_EQ(rows.size(), 4u);
    for (const auto &row : rows)
        EXPECT_EQ(row.size(), 24u);
    EXPECT_EQ(QString::fromStdString(rows[0][0] + "," + rows[0][23]), QStringLiteral("Pass_No,Weather"));
    EXPECT_EQ(rows[1][1], "ISS");
    EXPECT_EQ(rows[2][3], "23:30:00");
    // The third pass has no LOS, so that column is N/A, and it began before now, so column 9 reads
    // Started.
    EXPECT_EQ(rows[3][4], "N/A");
    EXPECT_EQ(rows[3][9], "Started");
    EXPECT_EQ(rows[1][20], "437.550"); // SSTV
    EXPECT_EQ(rows[1][21], "");        // SSDV
    EXPECT_EQ(rows[1][22], "437.825"); // Digital
    EXPECT_EQ(rows[1][23], "");        // Weather
}

TEST_F(PassListCsvTest, TextsThatWouldBreakARowAreQuoted)
{
    // A typed satellite name and a record's own unparsable time text.
    PassRecord odd = makeCsvPass("X", 1772721012, 1772721760, 10.0, 20.0, 30.0);
    // A start text that cannot be read is passed through unchanged, so its comma, quotes and line
    // break must be quoted in the CSV.
    odd["start"] = "soon, \"maybe\"\nor later";
    auto sheet = RecordingShareSheet::install();
    sheet->result = {ShareStatus::unavailable, QString()};
    runTask(pass_list_csv::exportPassPredictions({odd}, QStringLiteral("my,sat"), &page, std::nullopt));

    // The typed name is upper-cased, and the comma stays in the file name.
    const auto rows = readBackWithPython(csvPath(QStringLiteral("pelorin_passes_MY,SAT.csv")));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 24u);
    EXPECT_EQ(rows[1][1], "MY,SAT");
    EXPECT_EQ(rows[1][2], "soon, \"maybe\"\nor later");
    EXPECT_EQ(rows[1][3], "soon, \"maybe\"\nor later");
    // With no readable start, the columns that need it are N/A.
    EXPECT_EQ(rows[1][8], "N/A");
    EXPECT_EQ(rows[1][9], "N/A");
}

TEST(PassListCsvColumns, DigitalTakesTheDownlinkElseTheUplink)
{
    // The downlink is used when present and the uplink only without one. Values have three
    // decimals, and no value at all gives an empty string.
    EXPECT_EQ(pass_list_csv::digitalColumn(437.825, 145.825), QStringLiteral("437.825"));
    EXPECT_EQ(pass_list_csv::digitalColumn(std::nullopt, 145.9), QStringLiteral("145.900"));
    EXPECT_EQ(pass_list_csv::digitalColumn(436.46, std::nullopt), QStringLiteral("436.460"));
    EXPECT_EQ(pass_list_csv::digitalColumn(std::nullopt, std::nullopt), QString());
}

TEST(PassListCsvNames, FileNameAndSubject)
{
    // Runs of spaces and tabs become one "_", and parentheses are dropped ("HADES-ICM (SO-125)"
    // gives "HADES-ICM_SO-125"). Slashes, backslashes and NUL become "_", and trailing underscores
    // are trimmed ("X__" gives "X"). Dots stay, but with the slashes replaced the name cannot
    // leave the folder.
    const std::vector<std::pair<QString, QString>> cases = {
        {"HADES-ICM (SO-125)", "pelorin_passes_HADES-ICM_SO-125.csv"},
        {pass_list_csv::exportSatellite(" tiangong (css) "), "pelorin_passes_TIANGONG_CSS.csv"},
        {"AO-91", "pelorin_passes_AO-91.csv"},
        {"A  \t B ", "pelorin_passes_A_B.csv"},
        {"X__", "pelorin_passes_X.csv"},
        // Never a path out of the temporary folder.
        {"../../ETC/PASSWD", "pelorin_passes_.._.._ETC_PASSWD.csv"},
        {"A\\B", "pelorin_passes_A_B.csv"},
        {QStringLiteral("ISS") + QChar(0) + QStringLiteral("X"), "pelorin_passes_ISS_X.csv"},
    };
    for (const auto &[sat, name] : cases)
        EXPECT_EQ(pass_list_csv::fileName(sat), name) << sat.toStdString();
    EXPECT_EQ(pass_list_csv::exportSatellite(" tiangong (css) "), QStringLiteral("TIANGONG (CSS)"));
    EXPECT_EQ(pass_list_csv::shareSubject(QStringLiteral("AO-91"), 7), QStringLiteral("AO-91 Pass Predictions - 7 Passes"));
}

TEST(PassListCsvMessages, FailureTextsByWord)
{
    // Matched by contained words in this order: file_creation, then "Permission denied", then the
    // space message, which "storage" also triggers. Any other text, empty text included, gives the
    // generic message.
    const std::vector<std::pair<QString, QString>> cases = {
        {"file_creation", "Unable to create export file. Please check storage permissions"},
        {"file_creation: Permission denied", "Unable to create export file. Please check storage permissions"},
        {"Permission denied", "Storage permission denied. Please enable storage access in Settings"},
        {"No space left on device", "Not enough storage space. Please free up some space and try again"},
        {"external storage unmounted", "Not enough storage space. Please free up some space and try again"},
        {"Is a directory", "Export failed. Please try again"},
        {"", "Export failed. Please try again"},
    };
    for (const auto &[error, message] : cases)
        EXPECT_EQ(pass_list_csv::failureMessage(error), message) << error.toStdString();
}

TEST_F(PassListCsvTest, SharedFileIsRemovedFifteenSecondsAfterSuccess)
{
    auto sheet = RecordingShareSheet::install();
    // The spaced, lower-case name is normalized to TIANGONG (CSS) for the file, the subject and
    // the rows. The rectangle is the origin the share sheet opens from.
    const QString message = runTask(pass_list_csv::exportPassPredictions(
        threePasses("ISS"), QStringLiteral(" tiangong (css) "), &page, QRect(5, 6, 10, 10)));
    EXPECT_EQ(message, globallables::tr(LabelKey::snackImageShared));

    ASSERT_EQ(sheet->calls.size(), 1);
    const auto &call = sheet->calls.first();
    const QString path = csvPath(QStringLiteral("pelorin_passes_TIANGONG_CSS.csv"));
    EXPECT_EQ(call.request.filePath(), path);
    EXPECT_EQ(call.request.subject, QStringLiteral("TIANGONG (CSS) Pass Predictions - 3 Passes"));
    EXPECT_TRUE(call.request.text.isEmpty());
    EXPECT_EQ(call.request.origin, QRect(5, 6, 10, 10));
    // The file must exist on disk while the share runs; the recorder copies its bytes at that
    // moment.
    EXPECT_TRUE(call.fileExisted);
    EXPECT_TRUE(call.bytes.contains("\n1,TIANGONG (CSS),"));

    // Removal comes 15 s after a successful share: the file is still there at 14 s and gone at 15
    // s.
    clock->advance(14000);
    EXPECT_TRUE(QFile::exists(path));
    clock->advance(1000);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PassListCsvTest, SavedCopyIsNamedInTheMessage)
{
    auto sheet = RecordingShareSheet::install();
    // A result text with the saved-copy prefix makes the message name the path after the prefix,
    // put in place of {path}.
    sheet->result = {ShareStatus::success, QStringLiteral("pelorin:saved:/home/op/passes.csv")};
    const QString message =
        runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page, std::nullopt));
    EXPECT_EQ(message, globallables::tr(LabelKey::snackSavedTo).replace(QStringLiteral("{path}"),
                                                                       QStringLiteral("/home/op/passes.csv")));
}

TEST_F(PassListCsvTest, DismissedShareRemovesTheFileAtOnceAndUnavailableKeepsIt)
{
    auto sheet = RecordingShareSheet::install();
    const QString path = csvPath(QStringLiteral("pelorin_passes_ISS.csv"));

    sheet->result = {ShareStatus::dismissed, QString()};
    // A dismissed share ends as cancelled and removes the file at once, without waiting for a
    // delay.
    EXPECT_EQ(runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page, std::nullopt)),
              globallables::tr(LabelKey::snackExportCancelled));
    EXPECT_TRUE(sheet->calls.last().fileExisted);
    EXPECT_FALSE(QFile::exists(path));

    sheet->result = {ShareStatus::unavailable, QString()};
    // An unavailable share gives an empty message and schedules no removal: the file is still
    // there an hour later.
    EXPECT_EQ(runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page, std::nullopt)),
              QString());
    clock->advance(3600000);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PassListCsvTest, EmptyListWritesNothing)
{
    auto sheet = RecordingShareSheet::install();
    // An empty list ends with the no-passes message before any file is written or any share
    // starts.
    EXPECT_EQ(runTask(pass_list_csv::exportPassPredictions({}, QStringLiteral("ISS"), &page, std::nullopt)),
              globallables::tr(LabelKey::passesNoPassesToDisplay));
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(QDir(folders::temporaryDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(PassListCsvTest, NewerExportOfTheSameNameOutlivesTheOlderRemoval)
{
    auto sheet = RecordingShareSheet::install();
    const QString path = csvPath(QStringLiteral("pelorin_passes_ISS.csv"));
    // The first export, at t=0, schedules its removal for 15000 ms.
    runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page, std::nullopt));

    clock->advance(5000);
    // Same satellite, same content length: only the export itself tells them apart.
    runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page, std::nullopt));
    const QByteArray newer = readCsvFile(path);

    // t=15000: the first removal falls due, but the file now belongs to the second export, started
    // at t=5000, and must stay.
    clock->advance(10000); // the first export's removal falls due
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(readCsvFile(path), newer);
    // t=20000: the second export's own 15 s have run out.
    clock->advance(5000); // the second one's
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PassListCsvTest, OlderDismissedShareLeavesANewerExport)
{
    auto sheet = installScripted();
    // The older call waits 10 s and is then dismissed. The newer call is unavailable at once, so
    // it keeps its file.
    sheet->steps = {{10000, ShareStatus::dismissed, false}, {0, ShareStatus::unavailable, false}};
    const QString path = csvPath(QStringLiteral("pelorin_passes_ISS.csv"));

    TaskProbe<QString> older(
        pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page, std::nullopt));
    clock->advance(1000);
    // A one-pass list, so the newer file's bytes differ from the older export's.
    TaskProbe<QString> newer(pass_list_csv::exportPassPredictions(threePasses("ISS").mid(0, 1), QStringLiteral("ISS"),
                                                                  &page, std::nullopt));
    ASSERT_TRUE(newer.done());
    const QByteArray newerBytes = readCsvFile(path);

    // t=10000: the older export ends as cancelled, and its removal at once must not touch the
    // newer export's file.
    clock->advance(9000);
    ASSERT_TRUE(older.done());
    EXPECT_EQ(older.value(), globallables::tr(LabelKey::snackExportCancelled));
    EXPECT_EQ(readCsvFile(path), newerBytes);
}

TEST_F(PassListCsvTest, PageGoneEndsTheExportSilently)
{
    const QString path = csvPath(QStringLiteral("pelorin_passes_ISS.csv"));
    {
        // Gone before the share: nothing is shared and the file goes.
        auto sheet = RecordingShareSheet::install();
        // With no page, the export ends before sharing with an empty message and removes the file
        // it wrote.
        EXPECT_EQ(runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), nullptr,
                                                               std::nullopt)),
                  QString());
        EXPECT_TRUE(sheet->calls.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        // Gone while the sheet is open: silent, and the file still follows the share's outcome.
        auto sheet = installScripted();
        sheet->steps = {{3000, ShareStatus::success, false}};
        auto *page2 = new QObject;
        TaskProbe<QString> probe(
            pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), page2, std::nullopt));
        // Deleting the page while the sheet is open changes only the message; the success outcome
        // still schedules the timed removal.
        delete page2;
        clock->advance(3000);
        ASSERT_TRUE(probe.done());
        EXPECT_EQ(probe.value(), QString());
        EXPECT_TRUE(QFile::exists(path));
        clock->advance(pass_list_csv::deleteDelayMs);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(PassListCsvTest, FailuresEndInOneMessageAndRemoveTheFile)
{
    const QString path = csvPath(QStringLiteral("pelorin_passes_ISS.csv"));
    {
        auto sheet = installScripted();
        // The step throws while sharing. The exception becomes the generic failure message, and
        // the file is removed.
        sheet->steps = {{0, ShareStatus::success, true}};
        EXPECT_EQ(runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page,
                                                               std::nullopt)),
                  QStringLiteral("Export failed. Please try again"));
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        // The target name is taken by a folder: the write fails and the folder stays.
        auto sheet = RecordingShareSheet::install();
        // A folder with the CSV's name makes the write fail before any share.
        ASSERT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(runTask(pass_list_csv::exportPassPredictions(threePasses("ISS"), QStringLiteral("ISS"), &page,
                                                               std::nullopt)),
                  QStringLiteral("Export failed. Please try again"));
        EXPECT_TRUE(sheet->calls.isEmpty());
        EXPECT_TRUE(QFileInfo(path).isDir());
        // No ".tmp" file is left beside the target after the failed write.
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    }
}

TEST_F(PassListCsvTest, StartUpSweepRemovesOnlyOldPassExports)
{
    const QString dir = folders::temporaryDir();
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    // The sweep removes files in the temporary folder whose name starts with pelorin_passes_ and
    // ends in .csv or .png, once they are at least 60 minutes old. 59 minutes is kept and 60 is
    // removed. Other names, other endings, and files in subfolders stay.
    const qint64 minute = 60000;
    const struct {
        QString name;
        qint64 ageMs;
        bool removed;
    } files[] = {
        {"pelorin_passes_AO-91.csv", 59 * minute, false},
        {"pelorin_passes_ISS.csv", 60 * minute, true},
        {"pelorin_passes_SO-50_20260301_101010.png", 120 * minute, true},
        {"notes.csv", 120 * minute, false},
        {"pelorin_passes_ISS.txt", 120 * minute, false},
        {"pelorin_pass_ISS.png", 120 * minute, false},
        {"sub/pelorin_passes_ISS.csv", 120 * minute, false},
    };
    for (const auto &f : files)
        ASSERT_TRUE(writeFileModifiedAt(dir + QLatin1Char('/') + f.name,
                                        QDateTime::fromMSecsSinceEpoch(exportNowMs - f.ageMs, Qt::UTC)));
    pass_list_csv::cleanupOldTempFiles();
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(dir + QLatin1Char('/') + f.name), !f.removed) << f.name.toStdString();
}

} // namespace
