/*
 * Checks n2yo_request against in-memory preference and secure stores, a fake clock and a replaced
 * N2YO base address. Address building must percent-encode the key into its last slot. readApiKey
 * must treat an unreadable or empty key as none. countRequest must count only while the caller's
 * still-wanted callback holds, and ApiKeyCache must keep a read key for its lifetime but never
 * keep a missing one.
 */
#include "services/n2yo_request.h"

#include "api_hit_counter.h"
#include "endpoints.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include <QElapsedTimer> // test_support.h uses it before its own include
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
namespace n2yo_request_test {

class N2YORequestTest : public ::testing::Test {
protected:
    // Each test starts with the key stored as KEY, both stores installed through ScopedStores, and
    // the hit counter's run state cleared, so counts from earlier tests do not carry over.
    void SetUp() override
    {
        prefs = std::make_shared<MemoryPreferenceStore>();
        secrets = std::make_shared<MemorySecureStore>();
        secrets->values.insert(n2yo_request::apiKeyName, QStringLiteral("KEY"));
        stores.emplace(prefs, secrets);
        Endpoints e;
        e.n2yoBase = QStringLiteral("http://127.0.0.1:9");
        Endpoints::set(e);
        ApiHitCounter::resetRunStateForTests();
    }
    void TearDown() override
    {
        // Restores the default endpoints before dropping the stores installed in SetUp.
        Endpoints::reset();
        stores.reset();
    }

    // The fake clock starts at a fixed millisecond value, which the cache test moves forward.
    ScopedFakeClock clock{1767225600000};
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secrets;
    std::optional<ScopedStores> stores;
};

TEST_F(N2YORequestTest, NoCharacterOfTheKeyCanLeaveItsPlaceInTheAddress)
{
    struct Case {
        const char *key;
        const char *encoded;
    };
    // Reserved characters such as / ? & # space % + = are encoded, as is each UTF-8 byte of the
    // Cyrillic letters. Letters, digits and hyphens stay as they are, and an empty key leaves the
    // address ending at apiKey=.
    const Case cases[] = {
        {"KEY-7Q2X-99", "KEY-7Q2X-99"}, // ordinary keys go unchanged
        {"a/b?c&d", "a%2Fb%3Fc%26d"},
        {"x#y z%", "x%23y%20z%25"},
        {"ключ+=", "%D0%BA%D0%BB%D1%8E%D1%87%2B%3D"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        const QString encoded = QString::fromLatin1(c.encoded);
        // Coordinates keep their decimal form: 151.0 is written as 151.0, and -0.125 stays as
        // given.
        EXPECT_EQ(n2yo_request::positionsAddress(25544, -33.5, 151.0, 60, key),
                  QStringLiteral("http://127.0.0.1:9/rest/v1/satellite/positions/25544/-33.5/151.0/0/60/&apiKey=")
                      + encoded);
        EXPECT_EQ(n2yo_request::radioPassesAddress(43017, 51.0, -0.125, 10, 5, key),
                  QStringLiteral("http://127.0.0.1:9/rest/v1/satellite/radiopasses/43017/51.0/-0.125/0/10/5/&apiKey=")
                      + encoded);
    }
}

TEST_F(N2YORequestTest, AnEmptyOrUnreadableKeyIsNoKey)
{
    EXPECT_EQ(runTask(n2yo_request::readApiKey()), std::optional<QString>(QStringLiteral("KEY")));
    // A failing read and an empty stored value both come back as nullopt rather than a key.
    secrets->failReads = true;
    EXPECT_EQ(runTask(n2yo_request::readApiKey()), std::nullopt);
    secrets->failReads = false;
    secrets->values.insert(n2yo_request::apiKeyName, QString());
    EXPECT_EQ(runTask(n2yo_request::readApiKey()), std::nullopt);
}

TEST_F(N2YORequestTest, ARequestIsCountedOnlyWhileItsCallerStillWantsIt)
{
    // The step at which the caller stops wanting the request (0: never), and what is counted.
    struct Case {
        int stopAfterStep;
        bool answer;
        qint64 counted;
    };
    // With stop step 2 the callback says yes on its first call and no on its second, so the hit is
    // counted yet the answer is false. Step 1 refuses at once, so nothing is counted.
    const Case cases[] = {{0, true, 1}, {1, false, 0}, {2, false, 1}};
    QObject page;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stopAfterStep);
        // The counter is reset for each case so the count measures that case alone.
        runTask(prefs->setInt(ApiHitCounter::counterKey, 0));
        int asked = 0;
        const bool answer = runTask(n2yo_request::countRequest(&page, [&asked, &c] {
            ++asked;
            return c.stopAfterStep == 0 || asked < c.stopAfterStep;
        }));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(runTask(ApiHitCounter::getCurrentCount()), c.counted);
    }
}

TEST_F(N2YORequestTest, AKeptKeyIsReusedForItsTimeButAMissingKeyIsNeverKept)
{
    // The cache keeps a key for 60000 ms of clock time.
    n2yo_request::ApiKeyCache cache(60000);
    EXPECT_EQ(runTask(cache.get(false)), std::optional<QString>(QStringLiteral("KEY")));
    secrets->values.insert(n2yo_request::apiKeyName, QStringLiteral("NEW"));
    clock->advance(59999);
    // At 59999 ms the kept KEY is returned although the store now holds NEW; get(true) reads the
    // store anyway.
    EXPECT_EQ(runTask(cache.get(false)), std::optional<QString>(QStringLiteral("KEY")));
    EXPECT_EQ(runTask(cache.get(true)), std::optional<QString>(QStringLiteral("NEW")));

    secrets->values.remove(n2yo_request::apiKeyName);
    clock->advance(60000);
    // With the key removed and the lifetime past, the read gives none; because none is not kept,
    // the key entered next is returned at once.
    EXPECT_EQ(runTask(cache.get(false)), std::nullopt);
    secrets->values.insert(n2yo_request::apiKeyName, QStringLiteral("ENTERED"));
    EXPECT_EQ(runTask(cache.get(false)), std::optional<QString>(QStringLiteral("ENTERED")));
    // clear drops the kept key, so the next get reads AFTER from the store.
    cache.clear();
    secrets->values.insert(n2yo_request::apiKeyName, QStringLiteral("AFTER"));
    EXPECT_EQ(runTask(cache.get(false)), std::optional<QString>(QStringLiteral("AFTER")));
}

} // namespace n2yo_request_test
} // namespace
