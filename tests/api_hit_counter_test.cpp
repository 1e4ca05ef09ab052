/*
 * Checks ApiHitCounter's daily count of N2YO API calls. The count resets on a new UTC day, or on a
 * key whose fingerprint is not in today's list. Keys are stored only as fingerprints. A warning is
 * shown once each at 80% and 100% of a 1000-call limit, and the fraction of the limit is published
 * through a notifier. The fixture installs memory preference and secure stores and pins a fake
 * clock to noon on 2026-01-01 UTC, so same-day checks never cross midnight. Warnings are captured
 * in shown instead of being displayed. Run state is reset around each test.
 */
#include "api_hit_counter.h"

#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include <QElapsedTimer> // test_support.h uses it before its own include
#include "support/test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Milliseconds in a day: 24 × 3600 × 1000.
constexpr qint64 kDayMs = 86400000;
constexpr qint64 kJan1 = 1767225600000; // 2026-01-01T00:00:00Z

// One call to the warning presenter: the context object, the message and how long it shows, in
// milliseconds.
struct Shown {
    QObject *context;
    QString text;
    int durationMs;
};

class ApiHitCounterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_shared<MemoryPreferenceStore>();
        secrets = std::make_shared<MemorySecureStore>();
        // Held in an optional so TearDown can end the installed stores after the presenter has
        // been cleared.
        stores.emplace(prefs, secrets);
        ApiHitCounter::resetRunStateForTests();
        ApiHitCounter::setWarningPresenter([this](QObject *ctx, const QString &text, int ms) { shown.push_back({ctx, text, ms}); });
    }
    void TearDown() override
    {
        ApiHitCounter::setWarningPresenter({});
        ApiHitCounter::resetRunStateForTests();
        stores.reset();
    }

    void useKey(const QString &key)
    {
        // An empty key removes n2yo_api_key altogether, rather than storing an empty string.
        if (key.isEmpty())
            secrets->values.remove(QStringLiteral("n2yo_api_key"));
        else
            secrets->values.insert(QStringLiteral("n2yo_api_key"), key);
    }
    void check() { runTask(ApiHitCounter::checkAndResetIfNeeded()); }
    // Counts against the fixture's page, so warnings carry &page as their context; n defaults to
    // one call.
    void count(int n = 1) { runTask(ApiHitCounter::incrementByAndCheck(&page, n)); }
    qint64 stored() { return runTask(ApiHitCounter::getCurrentCount()); }
    // "<absent>" tells a missing value apart from an empty string.
    QString text(const QString &key) { return prefs->getString(key).value_or(QStringLiteral("<absent>")); }
    QStringList list(const QString &key) { return prefs->getStringList(key).value_or(QStringList{QStringLiteral("<absent>")}); }
    static QString fp(const char *key) { return ApiHitCounter::keyFingerprint(QString::fromUtf8(key)); }

    ScopedFakeClock clock{kJan1 + 12 * 3600 * 1000};
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secrets;
    std::optional<ScopedStores> stores;
    QObject page;
    std::vector<Shown> shown;
};

TEST_F(ApiHitCounterTest, FirstCheckResetsAndRecordsTheKey)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    EXPECT_EQ(prefs->getInt(ApiHitCounter::counterKey), 0);
    EXPECT_EQ(text(ApiHitCounter::lastResetDateKey), QStringLiteral("2026-01-01"));
    EXPECT_EQ(text(ApiHitCounter::lastApiKeyKey), fp("KEY_A"));
    EXPECT_EQ(list(ApiHitCounter::usedApiKeysTodayKey), QStringList{fp("KEY_A")});
    // The key itself is never written.
    for (const QString &k : prefs->keys())
        EXPECT_FALSE(prefs->value(k) == PrefValue(QStringLiteral("KEY_A"))) << k.toStdString();
}

// Switching to KEY_B on the same day resets 5 to 0 and appends its fingerprint. Going back to
// KEY_A, which is already in today's list, keeps the count at 3 and leaves lastApiKey at KEY_B.
TEST_F(ApiHitCounterTest, NewKeySameDayResetsAndAKnownKeyCarriesOn)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    count(5);

    useKey(QStringLiteral("KEY_B"));
    check();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(list(ApiHitCounter::usedApiKeysTodayKey), (QStringList{fp("KEY_A"), fp("KEY_B")}));
    count(3);

    useKey(QStringLiteral("KEY_A"));
    check();
    EXPECT_EQ(stored(), 3);
    EXPECT_EQ(text(ApiHitCounter::lastApiKeyKey), fp("KEY_B"));
    count();
    EXPECT_EQ(stored(), 4);
}

TEST_F(ApiHitCounterTest, NewUtcDayResetsAtMidnightOnly)
{
    // One millisecond before midnight, the keys A, B, A are checked. A is already listed, so the
    // final check keeps the count, and 900 calls cross only the 80% warning.
    clock->setNow(kJan1 + kDayMs - 1); // 23:59:59.999 UTC
    useKey(QStringLiteral("KEY_A"));
    check();
    useKey(QStringLiteral("KEY_B"));
    check();
    useKey(QStringLiteral("KEY_A"));
    check();
    count(900);
    ASSERT_EQ(shown.size(), 1u);

    check();
    EXPECT_EQ(stored(), 900);

    // The 1 ms step reaches 2026-01-02: the count drops to 0, the list holds only the current key,
    // and the fraction is 0.
    clock->advance(1);
    check();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(text(ApiHitCounter::lastResetDateKey), QStringLiteral("2026-01-02"));
    EXPECT_EQ(list(ApiHitCounter::usedApiKeysTodayKey), QStringList{fp("KEY_A")});
    EXPECT_DOUBLE_EQ(ApiHitCounter::percentageNotifier().value(), 0.0);

    // The reset re-arms the warnings.
    count(800);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back().text, ApiHitCounter::nearLimitWarningText());
}

// Clearing the key keeps the count at 7 and lastApiKey at KEY_A. The next day still resets, and
// both the last key and the list's single entry become empty strings.
TEST_F(ApiHitCounterTest, ClearedKeyNeverResetsByItself)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    count(7);
    useKey(QString());
    check();
    EXPECT_EQ(stored(), 7);
    EXPECT_EQ(text(ApiHitCounter::lastApiKeyKey), fp("KEY_A"));

    // A new day without a key still starts a new period.
    clock->advance(kDayMs);
    check();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(text(ApiHitCounter::lastApiKeyKey), QString());
    EXPECT_EQ(list(ApiHitCounter::usedApiKeysTodayKey), QStringList{QString()});
}

// Raw key strings already in the preferences are rewritten as fingerprints, while entries that are
// already fingerprints stay as they are. The count of 42 survives because RAW_B, once
// fingerprinted, matches the stored last key.
TEST_F(ApiHitCounterTest, RawStoredKeysBecomeFingerprintsWithoutReset)
{
    runTask(prefs->setInt(ApiHitCounter::counterKey, 42));
    runTask(prefs->setString(ApiHitCounter::lastResetDateKey, QStringLiteral("2026-01-01")));
    runTask(prefs->setString(ApiHitCounter::lastApiKeyKey, QStringLiteral("RAW_B")));
    runTask(prefs->setStringList(ApiHitCounter::usedApiKeysTodayKey, {QStringLiteral("RAW_A"), fp("KEY_C"), QStringLiteral("RAW_B")}));
    useKey(QStringLiteral("RAW_B"));
    check();
    EXPECT_EQ(stored(), 42);
    EXPECT_EQ(text(ApiHitCounter::lastApiKeyKey), fp("RAW_B"));
    EXPECT_EQ(list(ApiHitCounter::usedApiKeysTodayKey), (QStringList{fp("RAW_A"), fp("KEY_C"), fp("RAW_B")}));

    // The migrated list still recognises the first raw key as used today.
    useKey(QStringLiteral("RAW_A"));
    check();
    EXPECT_EQ(stored(), 42);
}

// Call 800 brings the 80% warning (4 s, on &page) and call 1000 the limit warning; later calls add
// none. The count goes on to 1010, while the published fraction stays at 1.0.
TEST_F(ApiHitCounterTest, WarningsShowOnceEachAt80AndAt100Percent)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    count(799);
    EXPECT_TRUE(shown.empty());
    count();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("\u26A0\uFE0F You've reached 80% of your N2YO API limit"));
    EXPECT_EQ(shown[0].context, &page);
    EXPECT_EQ(shown[0].durationMs, 4000);
    for (int i = 0; i < 199; ++i)
        count();
    EXPECT_EQ(shown.size(), 1u);
    count();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, QStringLiteral("\U0001F6AB You've reached your daily N2YO API limit"));
    for (int i = 0; i < 10; ++i)
        count();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(stored(), 1010);
    EXPECT_DOUBLE_EQ(ApiHitCounter::percentageNotifier().value(), 1.0);
}

TEST_F(ApiHitCounterTest, BatchPastTheLimitWarnsLimitFirstThen80Percent)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    // A batch of 1200 jumps both thresholds at once, so only the limit warning shows. The 80%
    // warning stays armed and appears on the next call, then neither repeats.
    count(1200);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ApiHitCounter::limitWarningText());
    count();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, ApiHitCounter::nearLimitWarningText());
    count(50);
    EXPECT_EQ(shown.size(), 2u);
}

// Zero or negative counts neither write the counter key, nor notify listeners, nor warn.
TEST_F(ApiHitCounterTest, NonPositiveCountsChangeNothing)
{
    int notified = 0;
    QObject listener; // goes before notified does
    QObject::connect(&ApiHitCounter::percentageNotifier(), &ChangeNotifier::changed, &listener, [&] { ++notified; });
    for (int n : {0, -1, -1000}) {
        count(n);
        EXPECT_FALSE(prefs->contains(ApiHitCounter::counterKey)) << n;
    }
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ApiHitCounterTest, CountIsStoredAndPublishedAsAFraction)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    std::vector<double> published;
    QObject listener; // goes before published does
    QObject::connect(&ApiHitCounter::percentageNotifier(), &ChangeNotifier::changed, &listener,
                     [&] { published.push_back(ApiHitCounter::percentageNotifier().value()); });
    // 250 of 1000 publishes 0.25 and one more call publishes 0.251; the counter is stored as a
    // qint64.
    count(250);
    runTask(ApiHitCounter::incrementAndCheck(&page));
    EXPECT_EQ(prefs->value(ApiHitCounter::counterKey), PrefValue(qint64(251)));
    EXPECT_EQ(published, (std::vector<double>{0.25, 0.251}));
    EXPECT_DOUBLE_EQ(runTask(ApiHitCounter::getHitPercentage()), 0.251);

    // A restart keeps the stored count.
    ApiHitCounter::resetRunStateForTests();
    EXPECT_EQ(stored(), 251);
    count(2000);
    EXPECT_DOUBLE_EQ(runTask(ApiHitCounter::getHitPercentage()), 1.0);
}

// A null context uses up the 80% warning without showing it. The next call shows nothing, and 199
// more reach 1000 and show the limit warning.
TEST_F(ApiHitCounterTest, WarningForAClosedPageIsSkippedButSpent)
{
    useKey(QStringLiteral("KEY_A"));
    check();
    runTask(ApiHitCounter::incrementByAndCheck(nullptr, 800));
    EXPECT_TRUE(shown.empty());
    count();
    EXPECT_TRUE(shown.empty()); // the 80 % warning was spent on the closed page
    count(199);
    EXPECT_EQ(shown.size(), 1u);
}

// A string counter reads as 0, and an integer reset date is treated as no date, so check() writes
// today's date.
TEST_F(ApiHitCounterTest, WrongTypedStoredValuesCountAsAbsent)
{
    runTask(prefs->setString(ApiHitCounter::counterKey, QStringLiteral("lots")));
    runTask(prefs->setInt(ApiHitCounter::lastResetDateKey, 7));
    useKey(QStringLiteral("KEY_A"));
    EXPECT_EQ(stored(), 0);
    check();
    EXPECT_EQ(text(ApiHitCounter::lastResetDateKey), QStringLiteral("2026-01-01"));
    count();
    EXPECT_EQ(stored(), 1);
}

// Every write reports failure.
class RefusingPreferenceStore : public MemoryPreferenceStore {
public:
    QCoro::Task<bool> set(QString, PrefValue) override { co_return false; }
};

TEST_F(ApiHitCounterTest, StoreFailuresReachTheCaller)
{
    // Replaces the fixture's preference store with the refusing one, so both check() and count()
    // must throw std::runtime_error.
    PreferenceStore::setInstanceForTests(std::make_shared<RefusingPreferenceStore>());
    useKey(QStringLiteral("KEY_A"));
    EXPECT_THROW(check(), std::runtime_error);
    EXPECT_THROW(count(), std::runtime_error);
}

TEST(ApiHitCounterFingerprint, HashesTellKeysApartAndNeverHoldTheKey)
{
    // An empty key gives an empty fingerprint. Any other key gives "fp1:" and 16 lowercase hex
    // digits, the same for equal keys and different when a single character differs.
    EXPECT_EQ(ApiHitCounter::keyFingerprint(QString()), QString());
    EXPECT_EQ(ApiHitCounter::keyFingerprint(QStringLiteral("a")), QStringLiteral("fp1:e40c292c70772d5a"));
    EXPECT_EQ(ApiHitCounter::keyFingerprint(QStringLiteral("abc")), QStringLiteral("fp1:1a47e90bb9de7311"));
    const QString k1 = ApiHitCounter::keyFingerprint(QStringLiteral("ABCDEF-123456-ABCDEF-1234"));
    const QString k2 = ApiHitCounter::keyFingerprint(QStringLiteral("ABCDEF-123456-ABCDEF-1235"));
    EXPECT_EQ(k1, ApiHitCounter::keyFingerprint(QStringLiteral("ABCDEF-123456-ABCDEF-1234")));
    EXPECT_NE(k1, k2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^fp1:[0-9a-f]{16}$")).match(k1).hasMatch()) << k1.toStdString();
    // Non-ASCII keys hash their UTF-8 bytes.
    EXPECT_NE(ApiHitCounter::keyFingerprint(QStringLiteral("\u00e9")), ApiHitCounter::keyFingerprint(QStringLiteral("e")));

    // asFingerprint passes fingerprints and empty strings through unchanged and hashes anything
    // else.
    EXPECT_EQ(ApiHitCounter::asFingerprint(QString()), QString());
    EXPECT_EQ(ApiHitCounter::asFingerprint(k1), k1);
    EXPECT_EQ(ApiHitCounter::asFingerprint(QStringLiteral("a")), QStringLiteral("fp1:e40c292c70772d5a"));
}

TEST(ApiHitCounterDate, UtcDateWithTwoDigitMonthAndDay)
{
    EXPECT_EQ(ApiHitCounter::dateText(kJan1), QStringLiteral("2026-01-01"));
    EXPECT_EQ(ApiHitCounter::dateText(kJan1 - 1), QStringLiteral("2025-12-31"));
    // January has 31 days and February 2026 has 28, so 63 days after 1 January is 5 March; one
    // millisecond before 1 January falls on 31 December of the year before.
    EXPECT_EQ(ApiHitCounter::dateText(kJan1 + 63 * kDayMs), QStringLiteral("2026-03-05"));
}

} // namespace
