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

namespace {

namespace desktop_file_dialogs_test_detail {

// The open save dialog, once it is up.
QFileDialog *openDialog()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (dialog && dialog->isVisible()
                && dialog->objectName() == QLatin1String(desktop_file_dialogs::dialogObjectName))
                return dialog;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return nullptr;
}

} // namespace desktop_file_dialogs_test_detail

using namespace desktop_file_dialogs_test_detail;

class DesktopShareSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders::setRootForTests(root.path());
        source = folders::temporaryDir() + "/pelorin_passes_ISS.csv";
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("start,end\n1,2\n");
    }
    void TearDown() override { folders::setRootForTests(QString()); }

    QTemporaryDir root;
    QTemporaryDir elsewhere;
    QString source;
};

TEST_F(DesktopShareSheetTest, SavesACopyWhereTheOperatorChose)
{
    DesktopShareSheet sheet;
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
    EXPECT_EQ(probe.value().raw, "pelorin:saved:" + target);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "start,end\n1,2\n");
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(DesktopShareSheetTest, ClosingTheDialogIsDismissed)
{
    DesktopShareSheet sheet;
    TaskProbe<ShareResult> probe(sheet.share(ShareRequest{{source}, QString(), QString(), std::nullopt, nullptr}));
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.value().status, ShareStatus::dismissed);
    EXPECT_TRUE(probe.value().raw.isEmpty());
}

TEST_F(DesktopShareSheetTest, SaveDialogAnswersThePathOrNone)
{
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
        EXPECT_EQ(probe.value(), elsewhere.filePath("pic.png"));
    }
    {
        TaskProbe<std::optional<QString>> probe(saveDialog.choosePath(request));
        QFileDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
        ASSERT_TRUE(probe.wait());
        EXPECT_FALSE(probe.value().has_value());
    }
}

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
        EXPECT_EQ(QFileInfo(probe.value().raw.mid(14)).canonicalFilePath(), QFileInfo(elsewhere.path()).canonicalFilePath())
            << probe.value().raw.toStdString();
        EXPECT_TRUE(probe.value().raw.startsWith("pelorin:saved:"));
        QFile a(elsewhere.filePath("pelorin_passes_ISS.csv")), b(elsewhere.filePath("pelorin_qso_log.json"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "start,end\n1,2\n");
        EXPECT_EQ(b.readAll(), "[]");
    }
    {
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

} // namespace
