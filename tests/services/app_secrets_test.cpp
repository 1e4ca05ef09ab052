/*
 * Checks AppSecrets, which keeps a fixed list of seven secret keys in a secure store and moves
 * plain-text copies left in the preference store into it. Each test gets fresh in-memory
 * preference and secure stores, installed together through ScopedStores in SetUp and dropped in
 * TearDown. Async calls are run to completion with runTask, or watched with TaskProbe when the
 * task is expected to fail. Missing, non-text or unreadable values read as empty text, and a
 * legacy preference is removed only after the secure store has taken it.
 */
#include "services/app_secrets.h"

#include "platform/preference_store.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class AppSecretsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_shared<MemoryPreferenceStore>();
        secure = std::make_shared<MemorySecureStore>();
        // Both stores must exist before ScopedStores is built, since it is handed the two shared
        // pointers.
        stores.emplace(prefs, secure);
    }
    void TearDown() override
    {
        stores.reset();
    }
    // Writes straight into the preference store, past AppSecrets, to plant a legacy plain-text
    // value; runTask waits for the set to finish.
    void putPref(const char *key, PrefValue v) { runTask(prefs->set(QString::fromLatin1(key), std::move(v))); }

    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
};

// QStringList equality compares element by element, so order counts as well as membership.
TEST_F(AppSecretsTest, KeysAreTheSevenInOrder)
{
    EXPECT_EQ(AppSecrets::keys(), (QStringList{QStringLiteral("n2yo_api_key"), QStringLiteral("skedwire_api_key"),
                                               QStringLiteral("vellox_api_key"), QStringLiteral("aprs_is_passcode"),
                                               QStringLiteral("rig_password"), QStringLiteral("rotor_password"),
                                               QStringLiteral("rig_kns_default_password")}));
}

// check throws SecretKeyError at once, while read and write report the same message as a task
// error. Matching is case-sensitive: the upper-case form of a listed key is refused, and the
// secure store stays untouched.
TEST_F(AppSecretsTest, OtherKeyIsAnArgumentError)
{
    try {
        AppSecrets::check(QStringLiteral("default_callsign"));
        FAIL() << "no error";
    } catch (const SecretKeyError &e) {
        EXPECT_STREQ(e.what(), "not one of AppSecrets.keys");
        EXPECT_EQ(e.argumentName(), QStringLiteral("key"));
        EXPECT_EQ(e.invalidValue(), QStringLiteral("default_callsign"));
    }
    TaskProbe<QString> read(AppSecrets::read(QStringLiteral("default_callsign")));
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(read.error(), QStringLiteral("not one of AppSecrets.keys"));
    TaskProbe<bool> write(AppSecrets::write(QStringLiteral("N2YO_API_KEY"), QStringLiteral("x")));
    ASSERT_TRUE(write.wait());
    EXPECT_EQ(write.error(), QStringLiteral("not one of AppSecrets.keys"));
    EXPECT_TRUE(secure->values.isEmpty());
}

// The secret lands only in the secure store; the preference store gets no key at all.
TEST_F(AppSecretsTest, WriteThenReadGivesTheText)
{
    EXPECT_TRUE(runTask(AppSecrets::write(QStringLiteral("rig_password"), QStringLiteral("s3cret"))));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("rig_password"))), QStringLiteral("s3cret"));
    EXPECT_TRUE(prefs->keys().isEmpty());
}

TEST_F(AppSecretsTest, MissingSecretReadsEmpty)
{
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("n2yo_api_key"))), QString());
}

// The first read finds nothing in the secure store, returns the preference text, copies it over
// and deletes the preference; the second read is then served by the secure store.
TEST_F(AppSecretsTest, LegacySecretIsMovedOnFirstRead)
{
    putPref("n2yo_api_key", PrefValue(QStringLiteral("LEGACY")));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("n2yo_api_key"))), QStringLiteral("LEGACY"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("n2yo_api_key")));
    EXPECT_EQ(secure->values.value(QStringLiteral("n2yo_api_key")), QStringLiteral("LEGACY"));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("n2yo_api_key"))), QStringLiteral("LEGACY"));
}

// A preference that is not text is neither returned nor copied into the secure store.
TEST_F(AppSecretsTest, NonTextLegacyValueReadsEmpty)
{
    putPref("aprs_is_passcode", PrefValue(qint64(12345)));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("aprs_is_passcode"))), QString());
    EXPECT_TRUE(secure->values.isEmpty());
}

// A failing secure-store read becomes empty text rather than a failed task.
TEST_F(AppSecretsTest, UnreadableSecureStoreReadsEmpty)
{
    secure->values.insert(QStringLiteral("rotor_password"), QStringLiteral("pw"));
    secure->failReads = true;
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("rotor_password"))), QString());
}

TEST_F(AppSecretsTest, WriteRemovesALegacyCopy)
{
    putPref("skedwire_api_key", PrefValue(QStringLiteral("OLD")));
    EXPECT_TRUE(runTask(AppSecrets::write(QStringLiteral("skedwire_api_key"), QStringLiteral("NEW"))));
    EXPECT_FALSE(prefs->contains(QStringLiteral("skedwire_api_key")));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("skedwire_api_key"))), QStringLiteral("NEW"));
}

// A refused write resolves to false instead of failing; once writes work again, reading shows
// nothing was kept.
TEST_F(AppSecretsTest, RefusedWriteReturnsFalseAndNothingIsSaved)
{
    secure->failWrites = true;
    EXPECT_FALSE(runTask(AppSecrets::write(QStringLiteral("vellox_api_key"), QStringLiteral("K"))));
    EXPECT_TRUE(secure->values.isEmpty());
    EXPECT_FALSE(prefs->contains(QStringLiteral("vellox_api_key")));
    secure->failWrites = false;
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("vellox_api_key"))), QString());
}

// Writing empty text replaces the earlier value instead of leaving it in place.
TEST_F(AppSecretsTest, EmptyTextIsStoredAsSuch)
{
    runTask(AppSecrets::write(QStringLiteral("n2yo_api_key"), QStringLiteral("K")));
    EXPECT_TRUE(runTask(AppSecrets::write(QStringLiteral("n2yo_api_key"), QString())));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("n2yo_api_key"))), QString());
}

// migrate answers how many keys it moved: the two listed keys here, while the unlisted preference
// stays. The second call finds no legacy copies left and answers zero.
TEST_F(AppSecretsTest, MigrateMovesLegacyTextsOnce)
{
    putPref("n2yo_api_key", PrefValue(QStringLiteral("N")));
    putPref("rig_password", PrefValue(QStringLiteral("R")));
    putPref("default_callsign", PrefValue(QStringLiteral("DL1ABC")));
    EXPECT_EQ(runTask(AppSecrets::migrate()), 2);
    EXPECT_EQ(runTask(AppSecrets::migrate()), 0);
    EXPECT_EQ(prefs->keys(), QStringList{QStringLiteral("default_callsign")});
    EXPECT_EQ(secure->values.value(QStringLiteral("n2yo_api_key")), QStringLiteral("N"));
    EXPECT_EQ(secure->values.value(QStringLiteral("rig_password")), QStringLiteral("R"));
}

// When the secure store refuses, the migrate task fails and the legacy preference is kept, so the
// value is not lost.
TEST_F(AppSecretsTest, MigrateFailsWhenTheSecureStoreRefuses)
{
    putPref("rotor_password", PrefValue(QStringLiteral("R")));
    secure->failWrites = true;
    TaskProbe<int> probe(AppSecrets::migrate());
    ASSERT_TRUE(probe.wait());
    EXPECT_TRUE(probe.failed());
    EXPECT_TRUE(prefs->contains(QStringLiteral("rotor_password")));
}

} // namespace
