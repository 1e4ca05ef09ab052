/*
 * Checks the picture_save helpers. pictureFileName and safeFileNamePart turn free text into a
 * single-segment file name, and pictureSaveMessage maps each outcome to its label. savePicture
 * asks a recording save dialog for a path, writes the bytes there and reports saved, cancelled or
 * a thrown error.
 */
#include "services/picture_save.h"

#include "globallables.h"
#include "platform/folders.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PictureFileName, MakesAPlainPngName)
{
    // Spaces and other characters outside the kept set become underscores and runs of them merge,
    // so "a  //  b" gives a_b. Text with nothing usable left, such as Cyrillic or only
    // punctuation, falls back to pelorin.png. Leading dots go, so ..hidden gives hidden.
    const std::vector<std::pair<QString, QString>> cases = {
        {"AO-91 compass 2026", "AO-91_compass_2026.png"},
        {"ISS", "ISS.png"},
        {"!!! ???", "pelorin.png"},
        {QString::fromUtf8("Спутник"), "pelorin.png"},
        {"___", "pelorin.png"},
        {"", "pelorin.png"},
        {"a  //  b", "a_b.png"},
        {"../../etc/passwd", "_.._etc_passwd.png"},
        {"..hidden", "hidden.png"},
        {QString::fromUtf8("SO-50 (Saudi)\\x"), "SO-50_Saudi_x.png"},
        {QString("a") + QChar(0) + "b", "a_b.png"},
    };
    for (const auto &[base, expected] : cases)
        EXPECT_EQ(picture_save::pictureFileName(base), expected) << base.toStdString();
}

TEST(PictureFileName, SafePartNeverLeavesItsFolder)
{
    // Includes the look-alike division slash U+2215; each result must lack both separators and
    // NUL, must not start with a dot, and must not be empty.
    const QStringList hostile = {"/", "\\", "..", ".", "../x", "..\\x", "/etc/passwd", QString(QChar(0)),
                                 ".bashrc", "a/../../b", QString::fromUtf8("ISS\u2215x")};
    for (const QString &text : hostile) {
        const QString part = picture_save::safeFileNamePart(text);
        EXPECT_FALSE(part.contains('/')) << text.toStdString();
        EXPECT_FALSE(part.contains('\\')) << text.toStdString();
        EXPECT_FALSE(part.contains(QChar(0))) << text.toStdString();
        EXPECT_FALSE(part.startsWith('.')) << text.toStdString();
        EXPECT_FALSE(part.isEmpty()) << text.toStdString();
    }
}

TEST(PictureSaveMessage, NamesTheOutcome)
{
    EXPECT_EQ(picture_save::pictureSaveMessage(PictureSaveOutcome::savedToFile), globallables::tr(LabelKey::lblImageSaved));
    EXPECT_EQ(picture_save::pictureSaveMessage(PictureSaveOutcome::cancelled),
              globallables::tr(LabelKey::snackExportCancelled));
}

class SavePictureTest : public ::testing::Test {
protected:
    // The recording dialog takes the place of the real one; ScopedShareDoubles puts the previous
    // doubles back when the fixture ends.
    void SetUp() override { dialog = RecordingFileSaveDialog::install(); }
    ScopedShareDoubles restore;
    QTemporaryDir dir;
    std::shared_ptr<RecordingFileSaveDialog> dialog;
};

TEST_F(SavePictureTest, WritesTheBytesWhereTheOperatorChose)
{
    const QString target = dir.filePath("chosen.png");
    dialog->path = target;
    // The length is given so the array holds exactly these 15 bytes.
    const QByteArray bytes("\x89PNG fake bytes", 15);
    EXPECT_EQ(runTask(picture_save::savePicture(bytes, "AO-91 compass 2026")), PictureSaveOutcome::savedToFile);

    ASSERT_EQ(dialog->requests.size(), 1);
    EXPECT_EQ(dialog->requests[0].title, globallables::tr(LabelKey::lblSaveImage));
    // The suggested name is pictureFileName of the base text, and only the png extension is
    // offered.
    EXPECT_EQ(dialog->requests[0].suggestedName, "AO-91_compass_2026.png");
    EXPECT_EQ(dialog->requests[0].extensions, QStringList{"png"});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(SavePictureTest, CancelledDialogWritesNothing)
{
    // A dialog with no path stands for the operator cancelling, so nothing may be written to the
    // folder.
    dialog->path.reset();
    EXPECT_EQ(runTask(picture_save::savePicture("x", "pic")), PictureSaveOutcome::cancelled);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(SavePictureTest, AFailedWriteReachesTheCaller)
{
    // The chosen folder does not exist, so the write fails and the error reaches the caller as
    // std::runtime_error.
    dialog->path = dir.filePath("no/such/folder/pic.png");
    EXPECT_THROW(runTask(picture_save::savePicture("x", "pic")), std::runtime_error);
}

} // namespace
