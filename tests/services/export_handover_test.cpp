/*
 * Tests export_handover, which writes an export into the temporary folder, hands it to the share
 * sheet, and removes it later according to the share's outcome. The fixture roots every app folder
 * in a QTemporaryDir and installs a RecordingShareSheet. That sheet records each call and answers
 * through either its `answer` callback or its fixed `result`. A fake clock drives the removal
 * timers, so each case steps time forward and checks whether the files remain. Separate tests
 * cover the texts shown to the operator for outcomes and failures, and refuse names that reach
 * outside the temporary folder.
 */
#include "services/export_handover.h"
#include "services/save_instead_of_share.h"

#include "globallables.h"
#include "platform/folders.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using export_handover::Export;
using export_handover::Removal;

class ExportHandoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every folder resolves under the test's own root, so no real user folder is touched.
        // TearDown clears the root again by passing an empty string.
        folders::setRootForTests(root.path());
        sheet = RecordingShareSheet::install();
    }
    void TearDown() override { folders::setRootForTests(QString()); }

    QString temp(const QString &name) const { return folders::temporaryDir() + QLatin1Char('/') + name; }

    ShareResult handOver(Export exported)
    {
        // The fixture's page goes in as the share context, and each test checks that it reaches
        // the request.
        return runTask(export_handover::handOver(std::move(exported), &page, std::nullopt));
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // An empty array when the file cannot be opened, so a missing export never matches
        // expected content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
    ScopedFakeClock clock;
    ScopedShareDoubles restore;
    std::shared_ptr<RecordingShareSheet> sheet;
    QObject page;
};

TEST_F(ExportHandoverTest, TheExportGoesByTheShareOutcome)
{
    // One hour in milliseconds, used as "still there long after".
    constexpr qint64 hour = 3600000;
    // Given no outcome, this removal deletes the export after 60 s. removeAfterSuccess keeps it
    // instead (compare "no outcome keeps it").
    const Removal skyPlot{60000, 0, 60000};
    // After success, the export goes once the given delay has passed, to the millisecond. A
    // dismissal removes it at once. No outcome keeps it unless the removal says otherwise.
    // neverRemove keeps it in every case.
    const struct Case {
        const char *name;
        Removal removal;
        ShareStatus status;
        bool folder;
        // Checkpoints: time since the share ended, and whether the export is still there.
        std::vector<std::pair<qint64, bool>> there;
    } cases[] = {
        {"15 s after success", export_handover::removeAfterSuccess(15000), ShareStatus::success, false,
         {{0, true}, {14999, true}, {15000, false}}},
        {"60 s after success", export_handover::removeAfterSuccess(60000), ShareStatus::success, false,
         {{59999, true}, {60000, false}}},
        {"300 s after success", export_handover::removeAfterSuccess(300000), ShareStatus::success, false,
         {{299999, true}, {300000, false}}},
        {"dismissed at once", export_handover::removeAfterSuccess(15000), ShareStatus::dismissed, false, {{0, false}}},
        {"no outcome keeps it", export_handover::removeAfterSuccess(15000), ShareStatus::unavailable, false,
         {{hour, true}}},
        {"no outcome with its own delay", skyPlot, ShareStatus::unavailable, false, {{59999, true}, {60000, false}}},
        {"never after success", export_handover::neverRemove, ShareStatus::success, false, {{hour, true}}},
        {"never when dismissed", export_handover::neverRemove, ShareStatus::dismissed, false, {{hour, true}}},
        {"a folder after success", export_handover::removeAfterSuccess(15000), ShareStatus::success, true,
         {{14999, true}, {15000, false}}},
        {"a folder when dismissed", export_handover::removeAfterSuccess(15000), ShareStatus::dismissed, true,
         {{0, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList inFolder; // what the folder held while the sheet had it
        // The folder's listing is taken while the sheet holds it, because a dismissal deletes the
        // folder straight after.
        sheet->answer = [&inFolder, status = c.status](const ShareRequest &request) {
            inFolder = QDir(request.filePath()).entryList(QDir::Files);
            return ShareResult{status, QString()};
        };
        Export exported{.name = QStringLiteral("pelorin_export.png"), .bytes = "picture",
                        .subject = QStringLiteral("Subject"), .removal = c.removal};
        if (c.folder)
            exported.folderFiles = {{QStringLiteral("a.png"), "A"}, {QStringLiteral("b.png"), "B"}};
        const QString path = temp(exported.name);

        EXPECT_EQ(handOver(exported).status, c.status);
        ASSERT_FALSE(sheet->calls.isEmpty());
        const RecordingShareSheet::Call &call = sheet->calls.last();
        EXPECT_EQ(call.request.filePath(), path);
        EXPECT_EQ(call.request.subject, QStringLiteral("Subject"));
        EXPECT_EQ(call.request.context, &page);
        if (c.folder)
            EXPECT_EQ(inFolder, QStringList({"a.png", "b.png"}));
        else
            EXPECT_EQ(call.bytes, "picture");

        qint64 elapsed = 0;
        for (const auto &[at, there] : c.there) {
            // Checkpoints are cumulative, so only the difference from the previous one is
            // advanced.
            clock->advance(at - elapsed);
            elapsed = at;
            EXPECT_EQ(QFileInfo::exists(path), there) << "at " << at << " ms";
        }
        // Both the folder and the file forms are removed, so the next case starts with the name
        // free.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(ExportHandoverTest, AnOlderRemovalLeavesANewerExportOfTheSameName)
{
    const QString path = temp(QStringLiteral("pelorin_passes_ISS.csv"));
    const Export first{.name = QStringLiteral("pelorin_passes_ISS.csv"), .bytes = "first",
                       .removal = export_handover::removeAfterSuccess(15000)};
    // The first export is handed over at 0 ms, which puts its removal due at 15000 ms.
    handOver(first);
    clock->advance(5000);
    Export second = first;
    second.bytes = "other"; // same size: only the export itself tells them apart
    // The second export goes out at 5000 ms, which puts its removal due at 20000 ms.
    handOver(second);

    clock->advance(10000); // the first removal falls due
    // At 15000 ms the first removal finds the second export's content and leaves it.
    EXPECT_EQ(read(path), "other");
    clock->advance(5000); // the second one's
    EXPECT_FALSE(QFile::exists(path));

    // A file written over the export by someone else is not the export any more.
    handOver(first);
    QFile::remove(path);
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    replaced.write("theirs");
    replaced.close();
    clock->advance(15000);
    EXPECT_EQ(read(path), "theirs");
}

TEST_F(ExportHandoverTest, KeepingEarlierExportsTakesTheNextFreeName)
{
    // With keepEarlier, each later export takes the next suffix before the extension: _2, then _3.
    const Export timeline{.name = QStringLiteral("pelorin_pass_timeline_1.png"), .bytes = "one", .keepEarlier = true};
    handOver(timeline);
    handOver(timeline);
    handOver(timeline);
    ASSERT_EQ(sheet->calls.size(), 3);
    EXPECT_EQ(sheet->calls.at(0).request.filePath(), temp(QStringLiteral("pelorin_pass_timeline_1.png")));
    EXPECT_EQ(sheet->calls.at(1).request.filePath(), temp(QStringLiteral("pelorin_pass_timeline_1_2.png")));
    EXPECT_EQ(sheet->calls.at(2).request.filePath(), temp(QStringLiteral("pelorin_pass_timeline_1_3.png")));
}

TEST_F(ExportHandoverTest, ALinkOrAPathInTheNameIsRefusedAndNothingOutsideIsTouched)
{
    // A file outside the temporary folder, plus a symlink inside it pointing there. Neither may be
    // written through.
    const QString outside = folders::documentsDir() + QStringLiteral("/target.png");
    ASSERT_TRUE(QDir().mkpath(folders::documentsDir()));
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep me");
    target.close();
    ASSERT_TRUE(QDir().mkpath(folders::temporaryDir()));
    ASSERT_TRUE(QFile::link(outside, temp(QStringLiteral("pelorin_link.png"))));

    // A symlink, a relative path out of the folder, "..", and an empty name. Each fails before the
    // task returns, and the sheet is never called.
    for (const QString &name : {QStringLiteral("pelorin_link.png"), QStringLiteral("../documents/target.png"),
                                QStringLiteral(".."), QString()}) {
        SCOPED_TRACE(name.toStdString());
        TaskProbe<ShareResult> probe(export_handover::handOver(
            {.name = name, .bytes = "overwritten", .removal = export_handover::neverRemove}, &page, std::nullopt));
        ASSERT_TRUE(probe.done());
        EXPECT_TRUE(probe.failed());
    }
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_EQ(read(outside), "keep me");
    // A refused name also leaves the existing link in place.
    EXPECT_TRUE(QFileInfo(temp(QStringLiteral("pelorin_link.png"))).isSymLink());
}

TEST_F(ExportHandoverTest, AShareThatThrowsRemovesTheExportAsIfDismissedAndRethrows)
{
    // When the sheet throws, the export is removed as for a dismissal and the same exception
    // reaches the caller.
    sheet->answer = [](const ShareRequest &) -> ShareResult { throw std::runtime_error("sheet broke"); };
    const Export exported{.name = QStringLiteral("pelorin_passes_ISS.csv"), .bytes = "a,b",
                          .removal = export_handover::removeAfterSuccess(15000)};
    EXPECT_THROW(handOver(exported), std::runtime_error);
    EXPECT_FALSE(QFile::exists(temp(exported.name)));
}

TEST(ExportHandoverText, FollowsTheOutcome)
{
    const QString shared = "Image shared successfully";
    const QString cancelled = "Share cancelled";
    // The saved-to label must hold {path}, which is filled with the saved location.
    QString savedTo = globallables::tr(LabelKey::snackSavedTo);
    ASSERT_TRUE(savedTo.contains("{path}"));
    savedTo.replace("{path}", "/home/op/Downloads/pelorin_passes_ISS.png");
    const struct {
        ShareResult result;
        QString text;
    } cases[] = {
        {{ShareStatus::success, ""}, shared},
        {{ShareStatus::success, "com.example.mail"}, shared},
        {{ShareStatus::success, "pelorin:saved:/home/op/Downloads/pelorin_passes_ISS.png"}, savedTo},
        {{ShareStatus::dismissed, ""}, cancelled},
        {{ShareStatus::unavailable, "pelorin:saved:/a"}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(export_handover::outcomeText(c.result, shared, cancelled), c.text) << c.result.raw.toStdString();
}

// Whatever an export throws, the operator reads that it failed, never a
// success or nothing, and never an address the failure carried.
TEST(ExportAttemptText, AFailureOfAnyKindIsReportedSanitisedOtherwiseTheOutcome)
{
    const QString shared = "Image shared successfully";
    const QString cancelled = "Share cancelled";
    // Every failure text begins with this label followed by ": ".
    const QString failed = globallables::tr(LabelKey::qsoListExportFailed) + ": ";
    const struct {
        const char *why;
        std::function<void()> thrown; // empty: the share answers result
        ShareResult result;
        QString text;
    } cases[] = {
        {"a failure's own words", [] { throw std::runtime_error("image_conversion"); }, {}, failed + "image_conversion"},
        {"a failed write", [] { throw export_handover::WriteFailed("No space left on device"); }, {},
         failed + "No space left on device"},
        {"a failure without words", [] { throw std::runtime_error(""); }, {}, failed + "unknown error"},
        {"something that is no exception", [] { throw 42; }, {}, failed + "unknown error"},
        {"shared", {}, {ShareStatus::success, ""}, shared},
        {"dismissed", {}, {ShareStatus::dismissed, ""}, cancelled},
        {"no outcome", {}, {ShareStatus::unavailable, ""}, QString()},
    };
    // The exception is captured with fail(current_exception()). failed() is true exactly when
    // something was thrown.
    for (const auto &c : cases) {
        export_handover::Attempt attempt;
        try {
            if (c.thrown)
                c.thrown();
            attempt.result = c.result;
        } catch (...) {
            attempt.fail(std::current_exception());
        }
        EXPECT_EQ(attempt.failed(), bool(c.thrown)) << c.why;
        EXPECT_EQ(export_handover::attemptText(attempt, shared, cancelled), c.text) << c.why;
    }

    export_handover::Attempt leaky;
    try {
        throw std::runtime_error("upload to https://example.org/x?apikey=SECRET failed");
    } catch (...) {
        leaky.fail(std::current_exception());
    }
    // The message carries an address with a key in it, and neither the host nor the key may appear
    // in the text.
    const QString text = export_handover::attemptText(leaky, shared, cancelled);
    EXPECT_TRUE(text.startsWith(failed)) << text.toStdString();
    EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
    EXPECT_FALSE(text.contains("example.org")) << text.toStdString();
}

TEST(ShareSuccessText, ReportsASavedPathOtherwiseTheSuccessText)
{
    const QString success = "Image shared successfully";
    const QString savedTo = globallables::tr(LabelKey::snackSavedTo);
    ASSERT_TRUE(savedTo.contains("{path}"));
    QString expected = savedTo;
    expected.replace("{path}", "/home/op/Downloads/pelorin_passes_ISS.png");
    EXPECT_EQ(save_instead_of_share::shareSuccessText(
                  {ShareStatus::success, "pelorin:saved:/home/op/Downloads/pelorin_passes_ISS.png"}, success),
              expected);
    EXPECT_EQ(save_instead_of_share::shareSuccessText({ShareStatus::success, ""}, success), success);
    EXPECT_EQ(save_instead_of_share::shareSuccessText({ShareStatus::success, "com.example.mail"}, success), success);
    // The prefix counts only at the start of the raw text, so "xpelorin:saved:" falls back to the
    // success text.
    EXPECT_EQ(save_instead_of_share::shareSuccessText({ShareStatus::unavailable, "xpelorin:saved:/a"}, success), success);
}

TEST_F(ExportHandoverTest, SeveralFilesGoTogetherAndLeaveTogether)
{
    const struct Case {
        const char *name;
        ShareStatus status;
        std::vector<std::pair<qint64, bool>> there;
    } cases[] = {
        {"15 s after success", ShareStatus::success, {{14999, true}, {15000, false}}},
        {"dismissed at once", ShareStatus::dismissed, {{0, false}}},
        {"no outcome keeps both", ShareStatus::unavailable, {{3600000, true}}},
    };
    const QStringList paths{temp(QStringLiteral("pelorin_qso_log.csv")), temp(QStringLiteral("pelorin_qso_log.json"))};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed result instead of a callback, so the sheet answers every case the same way.
        sheet->result = ShareResult{c.status, QString()};
        Export exported{.files = {{QStringLiteral("pelorin_qso_log.csv"), "a,b\n"},
                                  {QStringLiteral("pelorin_qso_log.json"), "[]"}},
                        .subject = QStringLiteral("QSO Log - 2 QSOs"),
                        .removal = export_handover::removeAfterSuccess(15000)};
        EXPECT_EQ(handOver(exported).status, c.status);
        const RecordingShareSheet::Call &call = sheet->calls.last();
        // Both files go in one share, in the order they were listed, and they are removed
        // together.
        EXPECT_EQ(call.request.filePaths, paths) << "one share, the files in order";
        ASSERT_EQ(call.files.size(), 2);
        EXPECT_EQ(call.files[0], QByteArray("a,b\n"));
        EXPECT_EQ(call.files[1], QByteArray("[]"));
        qint64 elapsed = 0;
        for (const auto &[at, there] : c.there) {
            clock->advance(at - elapsed);
            elapsed = at;
            for (const QString &path : paths)
                EXPECT_EQ(QFileInfo::exists(path), there) << path.toStdString() << " at " << at << " ms";
        }
        for (const QString &path : paths)
            QFile::remove(path);
    }
}

TEST_F(ExportHandoverTest, AFailedFileOfSeveralLeavesNoneAndSharesNothing)
{
    // The second name is a folder already, so it cannot be written as a file.
    ASSERT_TRUE(QDir().mkpath(temp(QStringLiteral("pelorin_qso_log.json"))));
    // The CSV is written first. When the JSON name cannot be written, the CSV is deleted again,
    // nothing is shared, and the error propagates.
    Export exported{.files = {{QStringLiteral("pelorin_qso_log.csv"), "a"}, {QStringLiteral("pelorin_qso_log.json"), "[]"}},
                    .removal = export_handover::removeAfterSuccess(15000)};
    EXPECT_THROW(handOver(exported), std::runtime_error);
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp(QStringLiteral("pelorin_qso_log.csv"))));
}

} // namespace
