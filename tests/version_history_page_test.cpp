/*
 * Tests VersionHistoryPage, which reads a release-notes JSON file and shows one card per release
 * with a clickable header. The tests check that the shipped file opens with the first card
 * expanded, that header clicks toggle cards and that rebuild keeps what is open. Odd values must
 * show as the file gives them, and unreadable or empty files show a message instead of cards.
 * openHistory waits until loading ends, then processes events once more before the page is
 * inspected.
 */
#include "version_history_page.h"

#include "globaldata.h"
#include "support/ui_input.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString historyFixture(const char *name)
{
    // The build supplies PELORIN_TEST_DATA_DIR as a string literal, joined to the path by literal
    // concatenation.
    return QStringLiteral(PELORIN_TEST_DATA_DIR "/release_notes/") + QLatin1String(name);
}

std::unique_ptr<VersionHistoryPage> openHistory(const QString &path)
{
    auto page = std::make_unique<VersionHistoryPage>(path);
    page->resize(600, 700);
    page->show();
    ui_input::spinUntil([&] { return !page->isLoading(); });
    // One more pass lets events queued as loading ended run before the test looks at visibility.
    QCoreApplication::processEvents();
    return page;
}

QString releaseLabel(QWidget *root, const char *name)
{
    // A missing label gives empty text, so a wrong object name fails the comparison instead of
    // crashing.
    auto *l = root->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QString();
}

TEST(VersionHistoryPage, TheShippedHistoryOpensWithTheNewestReleaseExpanded)
{
    GlobalData::resetToDefaults();
    auto page = openHistory(release_notes::assetPath);
    const auto cards = page->cards();
    ASSERT_GE(cards.size(), 2);
    // The expected title is taken from the shipped file's first release, so changing that asset
    // means changing this string.
    EXPECT_EQ(releaseLabel(cards[0], "releaseTitle"), QStringLiteral("v6.0.0  (build 60)"));
    EXPECT_TRUE(cards[0]->isExpanded());
    EXPECT_TRUE(cards[0]->body()->isVisible());
    EXPECT_FALSE(cards[1]->isExpanded());
    EXPECT_FALSE(cards[1]->body()->isVisible());

    // A tap on a header opens or closes its card.
    ui_input::click(cards[1]->header());
    EXPECT_TRUE(cards[1]->body()->isVisible());
    ui_input::click(cards[0]->header());
    EXPECT_FALSE(cards[0]->body()->isVisible());
    // A rebuild (language, theme) keeps what the operator opened.
    ui_input::inLoop([&] { page->rebuild(); });
    const auto rebuilt = page->cards();
    ASSERT_EQ(rebuilt.size(), cards.size());
    // After the clicks card 0 is closed and card 1 is open, and the rebuilt cards must match.
    EXPECT_FALSE(rebuilt[0]->isExpanded());
    EXPECT_TRUE(rebuilt[1]->isExpanded());
}

TEST(VersionHistoryPage, CardsShowTheirValuesAsTheFileGivesThem)
{
    auto page = openHistory(historyFixture("odd_values.json"));
    const auto cards = page->cards();
    // The odd_values fixture yields exactly four cards, one per row below.
    ASSERT_EQ(cards.size(), 4);
    const struct {
        const char *title;
        const char *date;
        const char *headline; // nullptr: no headline line
        const char *notes;
    } rows[] = {
        {"v7  (build 70)", "Feb 3, 2026", "First real line", nullptr},
        {"v6.9", "3 February 2026", nullptr, "(no release notes for this version)"},
        {"v6.8", "Jan 5, 2026", nullptr, "\n  \n"},
        {"v", "", "true", "true"}, // a non-text value is still text, so it heads its card too
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(releaseLabel(cards[i], "releaseTitle"), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(releaseLabel(cards[i], "releaseDate"), QString::fromUtf8(rows[i].date));
        auto *headline = cards[i]->findChild<QLabel *>(QStringLiteral("releaseHeadline"));
        // The headline's text is read from its tooltip. A null headline in the table means no such
        // label may exist.
        if (rows[i].headline)
            EXPECT_EQ(headline ? headline->toolTip() : QString(), QString::fromUtf8(rows[i].headline));
        else
            EXPECT_EQ(headline, nullptr);
        // A row with notes is compared exactly, so blank-only notes must be kept as given, not
        // replaced.
        if (rows[i].notes)
            EXPECT_EQ(releaseLabel(cards[i], "releaseNotes"), QString::fromUtf8(rows[i].notes));
    }
}

TEST(VersionHistoryPage, AFileThatCannotBeReadShowsWhy)
{
    const struct {
        const char *file;
        const char *shown;
    } cases[] = {
        {"missing.json", "Failed to load release history.\n\nThe release notes could not be read"},
        {"no_releases.json", "Failed to load release history.\n\nThe release notes hold no \"releases\" list."},
        {"bad_json.json", "Failed to load release history.\n\nThe release notes are not valid JSON."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto page = openHistory(historyFixture(c.file));
        EXPECT_TRUE(page->cards().isEmpty());
        // Compared by prefix, since the message may continue after the shown text.
        EXPECT_TRUE(releaseLabel(page.get(), "historyMessage").startsWith(QString::fromUtf8(c.shown)));
    }
}

TEST(VersionHistoryPage, AnEmptyListSaysThereIsNoHistory)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("empty.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The list has entries, a number and a string, yet the page must show the no-history message.
    f.write(R"({"releases": [1, "x"]})");
    f.close();
    auto page = openHistory(f.fileName());
    EXPECT_EQ(releaseLabel(page.get(), "historyMessage"), QStringLiteral("No release history available."));
}

} // namespace
