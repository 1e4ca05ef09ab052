/*
 * Tests the bundled user manual in its light and dark editions: copying it to the temporary
 * folder, saving it to downloads without overwriting other files, and the content of the PDFs
 * themselves. Each test points the folders at a fresh root, and setAssetFolderForTests can swap
 * the source for an empty folder; TearDown clears both. The last two tests run the external
 * pdftotext and pdftoppm tools to check that each edition holds every chapter of the Markdown
 * source and has the expected overall brightness.
 */
#include "services/user_manual_files.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes, which compare unequal to real content
    // instead of failing here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // In a void helper, ASSERT only leaves the helper; the calling test carries on with the
    // failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class UserManualFilesTest : public ::testing::Test {
protected:
    void SetUp() override { folders::setRootForTests(m_root.path()); }
    void TearDown() override
    {
        folders::setRootForTests(QString());
        // Clearing the override restores the default asset folder for later tests.
        user_manual_files::setAssetFolderForTests(QString());
    }
    QString downloads() const { return folders::downloadsDir(); }

    QTemporaryDir m_root;
};

TEST_F(UserManualFilesTest, TheTemporaryCopyEqualsTheEditionOfTheTheme)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QByteArray embedded = readAll(user_manual_files::assetPath(dark));
        // The %PDF header shows the asset is a real PDF before copies are compared with it.
        ASSERT_TRUE(embedded.startsWith("%PDF"));
        const auto path = user_manual_files::copyToTemporary(dark);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(QFileInfo(*path).fileName(), dark ? QStringLiteral("user_manual_dark.pdf") : QStringLiteral("user_manual.pdf"));
        // Both sides are made absolute so two spellings of the same folder still match.
        EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(folders::temporaryDir()).absoluteFilePath());
        EXPECT_EQ(readAll(*path), embedded);
    }
    // The editions must differ, otherwise choosing by theme would prove nothing.
    EXPECT_NE(readAll(user_manual_files::assetPath(false)), readAll(user_manual_files::assetPath(true)));
}

TEST_F(UserManualFilesTest, AMissingEditionGivesNoCopyAndAFailedSave)
{
    QTemporaryDir empty;
    // An empty asset folder makes both editions missing.
    user_manual_files::setAssetFolderForTests(empty.path());
    EXPECT_FALSE(user_manual_files::copyToTemporary(false).has_value());
    const auto saved = user_manual_files::saveToDownloads(false);
    EXPECT_EQ(saved.outcome, user_manual_files::SaveResult::Outcome::failed);
    EXPECT_FALSE(saved.error.isEmpty());
    EXPECT_TRUE(QDir(downloads()).isEmpty());
}

TEST_F(UserManualFilesTest, SavingReplacesOnlyAFileWithTheSameBytes)
{
    const QByteArray manual = readAll(user_manual_files::assetPath(false));
    const QByteArray theirs("someone else's user_manual.pdf");
    // The naming rule: a file with identical bytes is replaced in place, a different file of that
    // name is kept and the next free -N name is used, and an identical earlier save under a
    // numbered name is reused instead of adding another.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, QByteArray>> before;
        const char *savedAs;
    } cases[] = {
        {"nothing there", {}, "user_manual.pdf"},
        {"an earlier save", {{"user_manual.pdf", manual}}, "user_manual.pdf"},
        {"another file of that name", {{"user_manual.pdf", theirs}}, "user_manual-1.pdf"},
        {"an earlier save under the next name", {{"user_manual.pdf", theirs}, {"user_manual-1.pdf", manual}}, "user_manual-1.pdf"},
        {"two names taken", {{"user_manual.pdf", theirs}, {"user_manual-1.pdf", theirs}}, "user_manual-2.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty downloads folder so files never carry over between cases.
        QDir(downloads()).removeRecursively();
        QDir().mkpath(downloads());
        for (const auto &[name, bytes] : c.before)
            writeFile(downloads() + QLatin1Char('/') + QLatin1String(name), bytes);
        const auto saved = user_manual_files::saveToDownloads(false);
        ASSERT_EQ(saved.outcome, user_manual_files::SaveResult::Outcome::saved) << saved.error.toStdString();
        EXPECT_EQ(QFileInfo(saved.path).fileName(), QLatin1String(c.savedAs));
        EXPECT_EQ(readAll(saved.path), manual);
        // Every file not chosen as the save target must keep its original bytes.
        for (const auto &[name, bytes] : c.before)
            if (QLatin1String(name) != QLatin1String(c.savedAs))
                EXPECT_EQ(readAll(downloads() + QLatin1Char('/') + QLatin1String(name)), bytes) << name;
        // No temporary file is left beside it.
        for (const QString &f : QDir(downloads()).entryList(QDir::Files))
            EXPECT_TRUE(f.endsWith(QLatin1String(".pdf"))) << f.toStdString();
    }
}

TEST_F(UserManualFilesTest, TheDarkEditionIsSavedUnderItsOwnName)
{
    const auto saved = user_manual_files::saveToDownloads(true);
    ASSERT_EQ(saved.outcome, user_manual_files::SaveResult::Outcome::saved);
    EXPECT_EQ(QFileInfo(saved.path).fileName(), QStringLiteral("user_manual_dark.pdf"));
    EXPECT_EQ(readAll(saved.path), readAll(user_manual_files::assetPath(true)));
}

// The chapter headings of the manual's source.
QStringList chapterHeadings()
{
    // The Markdown source is read from the source tree so the expected headings follow the manual
    // as it stands.
    const QString source = QString::fromUtf8(readAll(QStringLiteral(PELORIN_SOURCE_DIR "/docs/user_manual.md")));
    QStringList out;
    // Only level-one and level-two headings count as chapters.
    static const QRegularExpression heading(QStringLiteral("^#{1,2} (.+)$"), QRegularExpression::MultilineOption);
    for (auto it = heading.globalMatch(source); it.hasNext();)
        out << it.next().captured(1).trimmed();
    return out;
}

TEST_F(UserManualFilesTest, BothEditionsReadAsTextWithEveryChapter)
{
    const QStringList headings = chapterHeadings();
    // Requiring at least five headings stops a source that failed to read from passing the loop
    // below with nothing checked.
    ASSERT_GE(headings.size(), 5);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const auto path = user_manual_files::copyToTemporary(dark);
        ASSERT_TRUE(path.has_value());
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {*path, QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // simplified folds the line breaks and runs of spaces that text extraction produces, so a
        // heading wrapped across lines still matches.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        for (const QString &h : headings)
            EXPECT_TRUE(text.contains(h)) << h.toStdString();
    }
}

TEST_F(UserManualFilesTest, TheDarkEditionIsDarkAndTheLightOneLight)
{
    QTemporaryDir out;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const auto path = user_manual_files::copyToTemporary(dark);
        ASSERT_TRUE(path.has_value());
        const QString prefix = out.path() + (dark ? QStringLiteral("/dark") : QStringLiteral("/light"));
        QProcess p;
        // Only page 1 is rendered, at 20 dpi, to a PNG named from the prefix; pdftoppm adds a page
        // number to the name, hence the wildcard below.
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), *path, prefix});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QStringList pages = QDir(out.path()).entryList({QFileInfo(prefix).fileName() + QStringLiteral("*.png")});
        ASSERT_EQ(pages.size(), 1);
        const QImage page(out.path() + QLatin1Char('/') + pages.first());
        ASSERT_FALSE(page.isNull());
        // lightnessF runs from 0 for black to 1 for white, so the mean is the page's average
        // lightness.
        double sum = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                sum += QColor(page.pixel(x, y)).lightnessF();
        const double mean = sum / (page.width() * page.height());
        // A dark page must average below 0.3 and a light one above 0.8, leaving a wide band
        // between the two.
        if (dark)
            EXPECT_LT(mean, 0.3);
        else
            EXPECT_GT(mean, 0.8);
    }
}

} // namespace
