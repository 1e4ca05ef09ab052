/*
 * Drives the desktop share sheet, the save dialog and the open dialog through the real QFileDialog
 * windows they raise. Each test starts an awaitable call, then finds its dialog by polling the
 * top-level widgets for the shared object name. It accepts or rejects that dialog and waits for
 * the task's answer. The fixture points the app's folders at a temporary root and writes a small
 * CSV there as the file to share, while a second temporary directory stands for the place the
 * operator picks. The tests check the answers (success with a "pelorin:saved:" raw result,
 * dismissal, a path or none) and how each kind of dialog is set up.
 */
#include "widgets/desktop_file_dialogs.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "platform/folders.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace desktop_file_dialogs_test_detail {

// The open save dialog, once it is up.
QFileDialog *openDialog()
{
    // Polls for at most 5000 ms of wall time. A dialog that never appears yields nullptr, which
    // every caller turns into a failed ASSERT instead of a hang.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            // Matching on the object name as well as visibility keeps any other visible
            // QFileDialog from being taken for the one under test. A dialog already rejected is
            // hidden, so it is not matched again.
            if (dialog && dialog->isVisible()
                && dialog->objectName() == QLatin1String(desktop_file_dialogs::dialogObjectName))
                return dialog;
        }
        // Runs queued events for up to 20 ms between scans, so the started task can get far enough
        // to create and show its dialog.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Reached only after the full 5 s without a match.
    return nullptr;
}

// Starts an answer-awaiting task; the result waits for it to end.
template <typename T>
std::function<bool()> started(QCoro::Task<T> task)
{
    // The probe lives in a shared_ptr captured by the returned lambda. The task therefore stays
    // alive after this function returns, until the last copy of the lambda is gone; the case table
    // below keeps only that lambda.
    auto probe = std::make_shared<TaskProbe<T>>(std::move(task));
    return [probe] { return probe->wait(); };
}

} // namespace desktop_file_dialogs_test_detail

using namespace desktop_file_dialogs_test_detail;

// Each test gets its own temporary root for the app's folders plus a separate destination
// directory, and both are deleted when the fixture is destroyed.
class DesktopShareSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The redirect must come before temporaryDir is asked for, so the source file lands inside
        // root and disappears with it.
        folders::setRootForTests(root.path());
        source = folders::temporaryDir() + "/pelorin_passes_ISS.csv";
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These exact bytes are compared against the copies later, so both the saved file and the
        // folder copy are checked byte for byte.
        file.write("start,end\n1,2\n");
    }
    // Clears the redirect so later tests use the default root again. The directory itself goes
    // when the QTemporaryDir member is destroyed after TearDown.
    void TearDown() override { folders::setRootForTests(QString()); }

    QTemporaryDir root;
    // A destination outside the app's folders, so a found copy there shows the file really left
    // its source folder.
    QTemporaryDir elsewhere;
    QString source;
};

TEST_F(DesktopShareSheetTest, SavesACopyWhereTheOperatorChose)
{
    DesktopShareSheet sheet;
    // A request with exactly one path leads to a save dialog, checked below by its title and
    // AcceptSave mode.
    TaskProbe<ShareResult> probe(sheet.share(ShareRequest{{source}, "ISS passes", QString(), std::nullopt, nullptr}));
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Save a copy as\u2026"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString target = elsewhere.filePath("my passes.csv");
    dialog->selectFile(target);
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(probe.wait());
    ASSERT_FALSE(probe.failed()) << probe.error().toStdString();
    EXPECT_EQ(probe.value().status, ShareStatus::success);
    // The raw answer is "pelorin:saved:" followed by exactly the path picked in the dialog, spaces
    // included.
    EXPECT_EQ(probe.value().raw, "pelorin:saved:" + target);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "start,end\n1,2\n");
    // Sharing copies rather than moves: the source is still in place after the save.
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(DesktopShareSheetTest, ClosingTheDialogIsDismissed)
{
    DesktopShareSheet sheet;
    TaskProbe<ShareResult> probe(sheet.share(ShareRequest{{source}, QString(), QString(), std::nullopt, nullptr}));
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Rejecting stands for the operator closing the dialog. The answer is a dismissal with an
    // empty raw string, not a failure.
    dialog->reject();
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.value().status, ShareStatus::dismissed);
    EXPECT_TRUE(probe.value().raw.isEmpty());
}

TEST_F(DesktopShareSheetTest, SaveDialogAnswersThePathOrNone)
{
    // The same request is asked twice: the first dialog is accepted with a path, the second
    // rejected.
    DesktopFileSaveDialog saveDialog;
    FileSaveRequest request;
    request.title = "Save image";
    request.suggestedName = "AO-91_compass.png";
    request.extensions = {"png"};
    {
        TaskProbe<std::optional<QString>> probe(saveDialog.choosePath(request));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Save image");
        dialog->selectFile(elsewhere.filePath("pic.png"));
        static_cast<QDialog *>(dialog)->accept();
        ASSERT_TRUE(probe.wait());
        // The optional holds the selected path unchanged.
        EXPECT_EQ(probe.value(), elsewhere.filePath("pic.png"));
    }
    {
        TaskProbe<std::optional<QString>> probe(saveDialog.choosePath(request));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
        ASSERT_TRUE(probe.wait());
        // Rejection gives an empty optional rather than an empty string.
        EXPECT_FALSE(probe.value().has_value());
    }
}

// With two or more files the sheet asks for a folder instead of a file name, and copies each file
// into it under its own name.
TEST_F(DesktopShareSheetTest, SeveralFilesAreCopiedIntoTheChosenFolder)
{
    const QString second = folders::temporaryDir() + "/pelorin_qso_log.json";
    {
        QFile file(second);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[]");
    }
    DesktopShareSheet sheet;
    {
        TaskProbe<ShareResult> probe(sheet.share(ShareRequest{{source, second}, "QSO Log - 2 QSOs", QString(), std::nullopt, nullptr}));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), DesktopShareSheet::folderTitle());
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->setDirectory(elsewhere.path());
        dialog->selectFile(elsewhere.path());
        static_cast<QDialog *>(dialog)->accept();
        ASSERT_TRUE(probe.wait());
        ASSERT_FALSE(probe.failed()) << probe.error().toStdString();
        EXPECT_EQ(probe.value().status, ShareStatus::success);
        // mid(14) drops the 14 characters of "pelorin:saved:". Both sides are canonicalised, so
        // symbolic links or a trailing slash in either path do not break the comparison.
        EXPECT_EQ(QFileInfo(probe.value().raw.mid(14)).canonicalFilePath(), QFileInfo(elsewhere.path()).canonicalFilePath())
            << probe.value().raw.toStdString();
        EXPECT_TRUE(probe.value().raw.startsWith("pelorin:saved:"));
        // Each copy keeps its source file name, since no name was asked for.
        QFile a(elsewhere.filePath("pelorin_passes_ISS.csv")), b(elsewhere.filePath("pelorin_qso_log.json"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "start,end\n1,2\n");
        EXPECT_EQ(b.readAll(), "[]");
    }
    {
        // Declining the folder chooser is a dismissal too, just as it is for the single-file save
        // dialog.
        TaskProbe<ShareResult> probe(sheet.share(ShareRequest{{source, second}, QString(), QString(), std::nullopt, nullptr}));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
        ASSERT_TRUE(probe.wait());
        EXPECT_EQ(probe.value().status, ShareStatus::dismissed);
    }
}

TEST_F(DesktopShareSheetTest, OpenDialogAnswersTheChosenFileOrNone)
{
    DesktopFileOpenDialog openFile;
    // Only ExistingFile mode is allowed here, so the file selected below must be one that exists:
    // the fixture's source.
    FileOpenRequest request{"Select JSON file to import", {"json"}, nullptr};
    {
        TaskProbe<std::optional<QString>> probe(openFile.choosePath(request));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select JSON file to import");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        dialog->setDirectory(QFileInfo(source).absolutePath());
        dialog->selectFile(source);
        static_cast<QDialog *>(dialog)->accept();
        ASSERT_TRUE(probe.wait());
        // The answer is the selected file's path exactly as the fixture built it.
        EXPECT_EQ(probe.value(), source);
    }
    {
        TaskProbe<std::optional<QString>> probe(openFile.choosePath(request));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
        ASSERT_TRUE(probe.wait());
        EXPECT_FALSE(probe.value().has_value());
    }
}

// Each kind of question opens a dialog that can only give its kind of answer.
TEST_F(DesktopShareSheetTest, EachDialogIsSetUpForItsKindOfAnswer)
{
    // The second file is created empty; this test never reads its contents.
    const QString second = folders::temporaryDir() + "/pelorin_qso_log.json";
    {
        QFile file(second);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DesktopShareSheet sheet;
    DesktopFileSaveDialog saveDialog;
    DesktopFileOpenDialog openFile;
    // Canonicalised in the same way as the dialog's directory below, so the two compare equal
    // despite links.
    const QString downloads = QFileInfo(folders::downloadsDir()).canonicalFilePath();
    // Each case starts its call through ask and gets back the waiter. An empty optional or string
    // marks a check that is skipped for that case.
    const struct {
        const char *why;
        std::function<std::function<bool()>()> ask;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
        std::optional<QStringList> filters; // none: not looked at
        QString suffix;
        bool dirsOnly;
        QString directory; // empty: not looked at
        QString suggested; // empty: not looked at
    } cases[] = {
        {"a picture to save",
         [&] { return started(saveDialog.choosePath({"Save image", "AO-91_compass.png", {"png", "jpg"}, nullptr})); },
         QFileDialog::AcceptSave, QFileDialog::AnyFile, QStringList{"*.png *.jpg"}, "png", false, QString(),
         "AO-91_compass.png"},
        {"one shared file",
         [&] { return started(sheet.share(ShareRequest{{source}, QString(), QString(), std::nullopt, nullptr})); },
         QFileDialog::AcceptSave, QFileDialog::AnyFile, QStringList{"*.csv"}, "csv", false, downloads,
         "pelorin_passes_ISS.csv"},
        {"a file to import",
         [&] { return started(openFile.choosePath({"Select JSON file to import", {"json"}, nullptr})); },
         QFileDialog::AcceptOpen, QFileDialog::ExistingFile, QStringList{"*.json"}, QString(), false, downloads,
         QString()},
        {"a file to import, or a kept copy shown first where the copies are",
         [&] {
             // The label and patterns are expected to come out as a second name filter, "Kept
             // copies (…)", after the plain "*.json" filter.
             FileOpenRequest request{"Select JSON file to import", {"json"}, nullptr};
             request.otherLabel = "Kept copies";
             request.otherPatterns = {"log.json.unreadable_*", "log.json.bak1"};
             request.othersFirst = true;
             request.directory = QFileInfo(source).absolutePath();
             return started(openFile.choosePath(request));
         },
         QFileDialog::AcceptOpen, QFileDialog::ExistingFile,
         QStringList{"*.json", "Kept copies (log.json.unreadable_* log.json.bak1)"}, QString(), false,
         QFileInfo(QFileInfo(source).absolutePath()).canonicalFilePath(), QString()},
        {"several shared files",
         [&] { return started(sheet.share(ShareRequest{{source, second}, QString(), QString(), std::nullopt, nullptr})); },
         QFileDialog::AcceptOpen, QFileDialog::Directory, std::nullopt, QString(), true, downloads, QString()},
    };
    // Every case ends by rejecting its dialog, so each call must have finished with its dismissal
    // before the next case starts.
    for (const auto &c : cases) {
        // Called before openDialog, so the task is already running when the search for its dialog
        // begins.
        const std::function<bool()> wait = c.ask();
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr) << c.why;
        EXPECT_EQ(dialog->acceptMode(), c.accept) << c.why;
        EXPECT_EQ(dialog->fileMode(), c.mode) << c.why;
        if (c.filters)
            EXPECT_EQ(dialog->nameFilters(), *c.filters) << c.why;
        EXPECT_EQ(dialog->defaultSuffix(), c.suffix) << c.why;
        // Of the five cases, only the several-files folder chooser expects ShowDirsOnly.
        EXPECT_EQ(dialog->testOption(QFileDialog::ShowDirsOnly), c.dirsOnly) << c.why;
        if (!c.directory.isEmpty())
            EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(), c.directory) << c.why;
        if (!c.suggested.isEmpty()) {
            ASSERT_FALSE(dialog->selectedFiles().isEmpty()) << c.why;
            EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), c.suggested) << c.why;
        }
        dialog->reject();
        EXPECT_TRUE(wait()) << c.why;
        // No event loop runs between cases, so pending deleteLater deletions are carried out here
        // by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
