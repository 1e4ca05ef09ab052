/*
 * Tests tip pacing, the record of shown tips, tip choice, tip-file parsing, switching tips on and
 * off, localized text fallback and the first-launch check. Each test gets a fresh in-memory store
 * installed as the preference instance, a fake clock and a temporary directory. asset() writes
 * numbered JSON tip files there for a TipsService to load. Pacing state is kept under store keys:
 * the last-shown time, the start of the seven-day window, the count in that window, and a JSON
 * array of the ids shown in the current cycle.
 */
#include "tips_service.h"
#include "first_time_dialog.h"

#include "platform/preference_store.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QFile>

#include <limits>
#include <QSet>
#include <QTemporaryDir>

#include "support/signal_counter.h"

#include <gtest/gtest.h>

namespace {

namespace tips_service_test {

// One day in milliseconds: 24 × 60 × 60 × 1000.
constexpr qint64 kDay = 86400000;

class TipsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(store);
        // The notifier is process-wide: pages opened by earlier tests may have set it from their stores.
        TipsService::enabledNotifier().setValue(true);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { PreferenceStore::setInstanceForTests(nullptr); }

    QString asset(const QByteArray &contents)
    {
        // The pre-increment gives each call a fresh name (tips1.json, tips2.json, …), so a file an
        // earlier service loaded is never overwritten.
        const QString path = dir.filePath(QStringLiteral("tips%1.json").arg(++assets));
        QFile f(path);
        // The file is closed, and so flushed, when f goes out of scope, before any service reads
        // the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        return path;
    }
    QString twoTips()
    {
        // Tip 1 uses plain strings. Tip 2 has a title map with no English entry and a body map
        // with English beside a null French entry, which the fallback test relies on.
        return asset(R"({"tips":[{"id":1,"category":"a","title":"One","body":"First"},
                                 {"id":2,"category":"b","title":{"de":"Zwei"},"body":{"en":"Second","fr":null}}]})");
    }
    void confirmedFirstLaunch() { runTask(store->setBool(QStringLiteral("first_time_launch"), false)); }
    // A missing key reads as -1.
    qint64 getInt(const char *key) { return store->getInt(QString::fromLatin1(key)).value_or(-1); }

    ScopedFakeClock clock;
    std::shared_ptr<MemoryPreferenceStore> store;
    QTemporaryDir dir;
    int assets = 0;
};

} // namespace tips_service_test

using namespace tips_service_test;

TEST_F(TipsServiceTest, ShippedTipsLoadFromTheResource)
{
    // The default constructor loads the shipped tips. tips() is read only after an awaited call,
    // as in the fallback test.
    TipsService service;
    confirmedFirstLaunch();
    EXPECT_TRUE(runTask(service.shouldShowTip()));
    ASSERT_GE(service.tips().size(), 5);
    QSet<int> ids;
    for (const AppTip &t : service.tips()) {
        ids.insert(t.id);
        EXPECT_FALSE(t.titleFor(QStringLiteral("en")).isEmpty());
        EXPECT_FALSE(t.bodyFor(QStringLiteral("en")).isEmpty());
    }
    EXPECT_EQ(ids.size(), service.tips().size());
}

TEST_F(TipsServiceTest, ShouldShowTipPacing)
{
    const qint64 now = clock->nowMs();
    struct Case {
        const char *what;
        std::optional<bool> firstTime;
        std::optional<bool> enabled;
        std::optional<qint64> lastShown;
        std::optional<qint64> weekStart;
        std::optional<qint64> weekCount;
        bool expected;
    };
    // Pacing rules. A missing first_time_launch counts as a first launch (false), and a missing
    // tips_enabled counts as on. Tips must be at least three days apart: three days minus 1 ms is
    // refused, exactly three days is allowed. A window holds at most two tips: a window started
    // six days ago with two shown refuses, and one started exactly seven days ago has ended. The
    // lowest integer must count as long ago, so now minus it must not overflow.
    const Case cases[] = {
        {"first launch not confirmed", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"first launch still true", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"confirmed, no history", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"switched off", false, false, std::nullopt, std::nullopt, std::nullopt, false},
        {"switched on", false, true, std::nullopt, std::nullopt, std::nullopt, true},
        {"last tip 3 days less 1 ms ago", false, std::nullopt, now - 3 * kDay + 1, now - 3 * kDay + 1, 1, false},
        {"last tip exactly 3 days ago", false, std::nullopt, now - 3 * kDay, now - 3 * kDay, 1, true},
        {"two tips in this window", false, std::nullopt, now - 4 * kDay, now - 6 * kDay, 2, false},
        {"two tips, window just ended", false, std::nullopt, now - 4 * kDay, now - 7 * kDay, 2, true},
        // A damaged file may hold any integer; the lowest is far in the past, not an overflow.
        {"stamps at the lowest integer", false, std::nullopt, std::numeric_limits<qint64>::min(),
         std::numeric_limits<qint64>::min(), 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store for each case, so keys from the previous case do not carry over.
        store = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(store);
        if (c.firstTime)
            runTask(store->setBool(QStringLiteral("first_time_launch"), *c.firstTime));
        if (c.enabled)
            runTask(store->setBool(QStringLiteral("tips_enabled"), *c.enabled));
        if (c.lastShown)
            runTask(store->setInt(QStringLiteral("tips_last_shown_ms"), *c.lastShown));
        if (c.weekStart)
            runTask(store->setInt(QStringLiteral("tips_week_start_ms"), *c.weekStart));
        if (c.weekCount)
            runTask(store->setInt(QStringLiteral("tips_shown_this_week_count"), *c.weekCount));
        TipsService service(twoTips());
        EXPECT_EQ(runTask(service.shouldShowTip()), c.expected);
    }
}

// First call: last-shown and window start are both set to now, the count is 1 and the ids are [1].
// Three days later the window start stays, the count reaches 2 and id 1 is not listed twice. Seven
// days after the start the window restarts at now with a count of 1, and marking tip 2 completes
// the set {1, 2}, so the list is emptied for a new cycle.
TEST_F(TipsServiceTest, MarkTipShownKeepsTheWindow)
{
    TipsService service(twoTips());
    const qint64 start = clock->nowMs();
    runTask(service.markTipShown(1));
    EXPECT_EQ(getInt("tips_last_shown_ms"), start);
    EXPECT_EQ(getInt("tips_week_start_ms"), start);
    EXPECT_EQ(getInt("tips_shown_this_week_count"), 1);
    EXPECT_EQ(store->getString(QStringLiteral("tips_shown_ids")), QStringLiteral("[1]"));

    clock->advance(3 * kDay);
    runTask(service.markTipShown(1)); // already in the cycle: listed once
    EXPECT_EQ(getInt("tips_last_shown_ms"), start + 3 * kDay);
    EXPECT_EQ(getInt("tips_week_start_ms"), start);
    EXPECT_EQ(getInt("tips_shown_this_week_count"), 2);
    EXPECT_EQ(store->getString(QStringLiteral("tips_shown_ids")), QStringLiteral("[1]"));

    clock->advance(4 * kDay); // the window has ended
    runTask(service.markTipShown(2));
    EXPECT_EQ(getInt("tips_week_start_ms"), start + 7 * kDay);
    EXPECT_EQ(getInt("tips_shown_this_week_count"), 1);
    EXPECT_EQ(store->getString(QStringLiteral("tips_shown_ids")), QStringLiteral("[]")); // all seen: new cycle
}

TEST_F(TipsServiceTest, NextTipIsOneNotYetShown)
{
    TipsService service(twoTips());
    runTask(service.markTipShown(1));
    // Twenty draws in a row give tip 2, so the choice leaves out shown ids, and these draws do not
    // add 2 to the list.
    for (int i = 0; i < 20; ++i) {
        const auto tip = runTask(service.getNextTip());
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->id, 2);
    }
    runTask(store->setString(QStringLiteral("tips_shown_ids"), QStringLiteral("[1,2]"))); // every tip seen
    QSet<int> seen;
    // Once all tips are seen the choice spans the whole list again. The pick is random, so the
    // loop stops as soon as both ids appear and is capped at 200 draws.
    for (int i = 0; i < 200 && seen.size() < 2; ++i)
        seen.insert(runTask(service.getNextTip())->id);
    EXPECT_EQ(seen, (QSet<int>{1, 2}));
}

TEST_F(TipsServiceTest, UnreadableShownIdsCountAsEmpty)
{
    TipsService service(twoTips());
    // Not JSON, an object, a string id and a fractional id are each read as an empty list. Marking
    // tip 2 alone does not complete the set, so the result is [2].
    for (const char *bad : {"not json", "{}", "[1,\"2\"]", "[1.5]"}) {
        runTask(store->setString(QStringLiteral("tips_shown_ids"), QString::fromLatin1(bad)));
        runTask(service.markTipShown(2));
        EXPECT_EQ(store->getString(QStringLiteral("tips_shown_ids")), QStringLiteral("[2]")) << bad;
    }
}

TEST_F(TipsServiceTest, MalformedAssetMeansNoTips)
{
    // A tip file is rejected as a whole if it is not JSON, if tips is missing or not an array, or
    // if any entry lacks a numeric id, lacks a category, or is not an object; the last case fails
    // even though its first entry is valid.
    const QByteArray bad[] = {
        "not json",
        R"({"tips":{}})",
        R"({"other":[]})",
        R"({"tips":[{"id":"1","category":"a"}]})",
        R"({"tips":[{"id":1}]})",
        R"({"tips":[{"id":1,"category":"a"},3]})",
    };
    confirmedFirstLaunch();
    for (const QByteArray &contents : bad) {
        SCOPED_TRACE(contents.constData());
        TipsService service(asset(contents));
        EXPECT_FALSE(runTask(service.shouldShowTip()));
        EXPECT_FALSE(runTask(service.getNextTip()).has_value());
        // With no tips loaded, the stored list reads [] after marking an id.
        runTask(service.markTipShown(4));
        EXPECT_EQ(store->getString(QStringLiteral("tips_shown_ids")), QStringLiteral("[]"));
    }
    TipsService missing(dir.filePath(QStringLiteral("absent.json")));
    EXPECT_FALSE(runTask(missing.shouldShowTip()));
}

TEST_F(TipsServiceTest, EnableClearsTheHistoryDisableKeepsIt)
{
    TipsService service(twoTips());
    runTask(service.markTipShown(1));
    // The spy is attached after SetUp has set the notifier to true, so it counts only the two
    // changes below.
    SignalCounter spy(&TipsService::enabledNotifier(), &TipsEnabledNotifier::valueChanged);

    // Switching off keeps the pacing history; switching on removes all four history keys, so
    // pacing starts over.
    runTask(service.disableTips());
    EXPECT_EQ(store->getBool(QStringLiteral("tips_enabled")), false);
    EXPECT_FALSE(TipsService::enabledNotifier().value());
    EXPECT_TRUE(store->contains(QStringLiteral("tips_last_shown_ms")));
    EXPECT_FALSE(runTask(service.isTipsEnabled()));

    runTask(service.enableTips());
    EXPECT_EQ(store->getBool(QStringLiteral("tips_enabled")), true);
    EXPECT_TRUE(TipsService::enabledNotifier().value());
    for (const char *key : {"tips_last_shown_ms", "tips_week_start_ms", "tips_shown_this_week_count", "tips_shown_ids"})
        EXPECT_FALSE(store->contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TipsServiceTest, TextsFallBackToEnglishThenTheFirstEntry)
{
    TipsService service(twoTips());
    // The awaited call loads the file before tips() is read.
    ASSERT_TRUE(runTask(service.getNextTip()).has_value());
    const AppTip &one = service.tips().at(0);
    // A plain string counts as English, so a missing French title falls back to it.
    EXPECT_EQ(one.titleFor(QStringLiteral("fr")), QStringLiteral("One")); // a plain text is English
    const AppTip &two = service.tips().at(1);
    EXPECT_EQ(two.titleFor(QStringLiteral("fr")), QStringLiteral("Zwei")); // no English: the first entry
    // A null entry for the asked language gives empty text rather than falling back.
    EXPECT_EQ(two.bodyFor(QStringLiteral("fr")), QString());                // null is the empty text
    EXPECT_EQ(two.bodyFor(QStringLiteral("ja")), QStringLiteral("Second"));

    // A title that is neither text nor a map, and a missing body, both give empty text.
    const AppTip bare = AppTip::fromJson(nlohmann::ordered_json::parse(R"({"id":3,"category":"c","title":5})"));
    EXPECT_EQ(bare.titleFor(QStringLiteral("en")), QString());
    EXPECT_EQ(bare.bodyFor(QStringLiteral("en")), QString());
}

TEST_F(TipsServiceTest, FirstTimeUntilConfirmed)
{
    // Only a stored false ends first-launch status; a missing key and true both count as first
    // time.
    EXPECT_TRUE(runTask(FirstTimeDialog::isFirstTime()));
    runTask(store->setBool(QStringLiteral("first_time_launch"), true));
    EXPECT_TRUE(runTask(FirstTimeDialog::isFirstTime()));
    confirmedFirstLaunch();
    EXPECT_FALSE(runTask(FirstTimeDialog::isFirstTime()));
}

} // namespace
