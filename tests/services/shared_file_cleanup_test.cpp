/*
 * Exercises the clean-up of exported files handed to a share action, and the text shown after a
 * share. Each fixture test points the folder root at a fresh temporary directory and installs a
 * fake clock, so writeExport puts files in the temporary folder and the tests move time forward by
 * hand to fire delayed deletions. A dismissed share removes the file at once, while success and
 * unavailable outcomes wait sixty seconds, and paths outside the temporary folder are left alone.
 * The last test checks how a saved-path marker in a share result becomes the saved-to label.
 */
#include "services/save_instead_of_share.h"
#include "services/shared_file_cleanup.h"

#include "globallables.h"
#include "platform/folders.h"
#include "support/fake_clock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SharedFileCleanupTest : public ::testing::Test {
protected:
    // Redirecting the root keeps temporaryDir and downloadsDir inside root, which QTemporaryDir
    // deletes along with the fixture; TearDown clears the override so later suites see the default
    // folders.
    void SetUp() override { folders::setRootForTests(root.path()); }
    void TearDown() override { folders::setRootForTests(QString()); }

    QString writeExport(const QString &name, const QByteArray &bytes)
    {
        // The file goes straight into temporaryDir because that is where removeSharedFile is
        // expected to act.
        const QString path = folders::temporaryDir() + "/" + name;
        QFile file(path);
        // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
        // returns a value; a failed open is still reported and the test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QTemporaryDir root;
    // As a member, the fake clock starts fresh for every test, and pending() reports how many
    // timers are still queued on it.
    ScopedFakeClock clock;
};

TEST_F(SharedFileCleanupTest, DismissedShareDeletesAtOnce)
{
    const QString path = writeExport("pelorin_passes_ISS.csv", "a,b");
    shared_file_cleanup::removeSharedFile(path, ShareStatus::dismissed);
    EXPECT_FALSE(QFile::exists(path));
    // Zero pending timers shows a dismissed share deletes on the spot instead of scheduling
    // anything.
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(SharedFileCleanupTest, OtherOutcomesDeleteAfterSixtySeconds)
{
    // Both outcomes share the same delay, and the loop reuses one name, so the second pass also
    // relies on the first pass's deletion having happened.
    for (const ShareStatus status : {ShareStatus::success, ShareStatus::unavailable}) {
        const QString path = writeExport("pelorin_passes_ISS.csv", "a,b");
        shared_file_cleanup::removeSharedFile(path, status);
        // 59 000 ms is one second short of the delay, so the file must survive; the next 1 000 ms
        // reaches exactly 60 000 ms and it must be gone.
        clock->advance(59000);
        EXPECT_TRUE(QFile::exists(path));
        clock->advance(1000);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(SharedFileCleanupTest, AFileAlreadyGoneIsNoError)
{
    const QString path = writeExport("pelorin_skyplot_ISS.png", "x");
    shared_file_cleanup::removeSharedFile(path, ShareStatus::success);
    // The file vanishes before its timer fires; firing the timer and then asking for an immediate
    // removal must both cope with nothing being there.
    QFile::remove(path);
    clock->advance(60000);
    shared_file_cleanup::removeSharedFile(path, ShareStatus::dismissed);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SharedFileCleanupTest, ANewerExportOfTheSameNameStays)
{
    const QString path = writeExport("pelorin_passes_ISS.csv", "old");
    shared_file_cleanup::removeSharedFile(path, ShareStatus::success);
    // Halfway through the delay the first export is replaced by a newer file of the same name.
    clock->advance(30000);
    // The operator exports again under the same name before the first clean-up.
    QFile::remove(path);
    writeExport("pelorin_passes_ISS.csv", "newer export");
    // This reaches the 60 s of the first scheduled removal, which must leave the newer file and
    // its contents intact.
    clock->advance(30000);
    ASSERT_TRUE(QFile::exists(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "newer export");
}

TEST_F(SharedFileCleanupTest, FilesOutsideTheTemporaryFolderAreNeverTouched)
{
    const QString outside = folders::downloadsDir() + "/pelorin_passes_ISS.ics";
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR");
    file.close();
    shared_file_cleanup::removeSharedFile(outside, ShareStatus::dismissed);
    // A path that begins with the temporary folder but climbs out with .. into downloads is
    // refused too, so starting with the temporary folder's text is not enough.
    shared_file_cleanup::removeSharedFile(folders::temporaryDir() + "/../downloads/pelorin_passes_ISS.ics",
                                          ShareStatus::dismissed);
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(ShareSuccessText, ReportsASavedPathOtherwiseTheSuccessText)
{
    const QString success = "Image shared successfully";
    const QString savedTo = globallables::tr(LabelKey::snackSavedTo);
    // The expected text is the translated label with its {path} placeholder replaced, so the label
    // must contain that placeholder.
    ASSERT_TRUE(savedTo.contains("{path}"));
    QString expected = savedTo;
    expected.replace("{path}", "/home/op/Downloads/pelorin_passes_ISS.png");
    // Only a success whose detail begins exactly with the saved marker gives the saved-to text; an
    // empty detail, another app's identifier, or an unavailable status all fall back to the given
    // success text.
    EXPECT_EQ(save_instead_of_share::shareSuccessText(
                  {ShareStatus::success, "pelorin:saved:/home/op/Downloads/pelorin_passes_ISS.png"}, success),
              expected);
    EXPECT_EQ(save_instead_of_share::shareSuccessText({ShareStatus::success, ""}, success), success);
    EXPECT_EQ(save_instead_of_share::shareSuccessText({ShareStatus::success, "com.example.mail"}, success), success);
    EXPECT_EQ(save_instead_of_share::shareSuccessText({ShareStatus::unavailable, "xpelorin:saved:/a"}, success), success);
}

} // namespace
