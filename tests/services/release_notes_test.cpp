/*
 * Checks the release-notes service through its four entry points: loading the shipped asset,
 * loading fixture files that are broken or hold odd values, picking a headline from note text, and
 * formatting dates. Most tests are table-driven, with SCOPED_TRACE naming the failing row.
 */
#include "services/release_notes.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Joins at compile time the PELORIN_TEST_DATA_DIR string macro and the release_notes folder, then
// appends the file name at run time, so every fixture resolves under one data directory.
QString fixture(const char *name)
{
    return QStringLiteral(PELORIN_TEST_DATA_DIR "/release_notes/") + QLatin1String(name);
}

TEST(ReleaseNotes, TheShippedAssetHoldsThisBuildFirst)
{
    // With no path, load() reads the asset shipped with the build, so the first entry must be
    // updated with each release's version and build.
    const auto reading = release_notes::load();
    ASSERT_FALSE(reading.error.has_value()) << reading.error->toStdString();
    ASSERT_FALSE(reading.releases.empty());
    EXPECT_EQ(reading.releases.front().version, QStringLiteral("6.0.0"));
    EXPECT_EQ(reading.releases.front().build, QStringLiteral("60"));
}

TEST(ReleaseNotes, UnreadableFilesGiveTheReasonInsteadOfReleases)
{
    // Each row names a fixture and a phrase its error text must contain; a failed load must also
    // give no releases at all, not a partial list.
    const struct {
        const char *file;
        const char *errorHolds;
    } cases[] = {
        {"missing.json", "could not be read"},
        {"bad_json.json", "not valid JSON"},
        {"no_releases.json", "\"releases\""},
        {"releases_not_a_list.json", "\"releases\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const auto reading = release_notes::load(fixture(c.file));
        ASSERT_TRUE(reading.error.has_value());
        EXPECT_TRUE(reading.error->contains(QLatin1String(c.errorHolds))) << reading.error->toStdString();
        EXPECT_TRUE(reading.releases.empty());
    }
}

TEST(ReleaseNotes, OddValuesBecomeTextAndNonObjectsAreSkipped)
{
    // The fixture holds four object entries plus entries that are not objects; only the objects
    // survive, in order.
    const auto reading = release_notes::load(fixture("odd_values.json"));
    ASSERT_FALSE(reading.error.has_value());
    ASSERT_EQ(reading.releases.size(), 4u);
    EXPECT_EQ(reading.releases[0].version, QStringLiteral("7"));
    EXPECT_EQ(reading.releases[0].build, QStringLiteral("70"));
    // A missing build stays an empty optional, while an empty build becomes an empty string (as in
    // the next row), so callers can tell the two apart.
    EXPECT_FALSE(reading.releases[1].build.has_value());
    EXPECT_EQ(reading.releases[1].whatsNew, QString());
    EXPECT_EQ(reading.releases[2].build, QString());
    EXPECT_EQ(reading.releases[3].version, QString());
    EXPECT_FALSE(reading.releases[3].build.has_value());
    // A non-string value such as a JSON boolean comes back as its text, here "true".
    EXPECT_EQ(reading.releases[3].whatsNew, QStringLiteral("true"));
}

TEST(ReleaseNotes, HeadlineIsTheFirstLineWithTextCutAfterEightyCharacters)
{
    // With an 80-character line, the first two rows below fix the cut point: 80 characters pass
    // unchanged, and 81 keep the first 80 plus an ellipsis.
    const QString eighty(80, QLatin1Char('a'));
    const struct {
        const char *name;
        QString notes;
        QString headline;
    } cases[] = {
        {"first line", QStringLiteral("Fixes\nMore"), QStringLiteral("Fixes")},
        {"leading blank lines", QStringLiteral("\n  \n\t Real line \nnext"), QStringLiteral("Real line")},
        {"exactly eighty", eighty, eighty},
        {"eighty-one", eighty + QStringLiteral("b"), eighty + QStringLiteral("…")},
        {"only blanks", QStringLiteral(" \n \n"), QString()},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(release_notes::headline(c.notes), c.headline);
    }
}

TEST(ReleaseNotes, DatesInIsoFormShowMonthDayYearOthersStayAsWritten)
{
    // ISO dates, with or without a time and offset, show as month, day and year; free text, empty
    // text and an ISO-shaped string with month 13 come back exactly as written.
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"2025-01-05", "Jan 5, 2025"},
        {"2025-12-31T23:59:00Z", "Dec 31, 2025"},
        {"2025-03-07T09:05:02.250+02:00", "Mar 7, 2025"},
        {"5 January 2025", "5 January 2025"},
        {"", ""},
        {"2025-13-01", "2025-13-01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(release_notes::formatDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
}

} // namespace
