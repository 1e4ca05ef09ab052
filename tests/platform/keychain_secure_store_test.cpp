// Runs against a real Secret Service (gnome-keyring in a private D-Bus session,
// see scripts/with-keyring).

#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/app_secrets.h"
#include "support/test_support.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Each test gets a service name of its own. TearDown removes every AppSecrets key and "plain" from
// that service. It then clears the shared SecureStore and PreferenceStore instances so later tests
// find none installed.
class KeychainSecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A service name of its own per run, so nothing of the user's is touched.
        service = QStringLiteral("PelorinTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        store = std::make_shared<KeychainSecureStore>(service);
    }
    void TearDown() override
    {
        for (const QString &key : AppSecrets::keys())
            runTask(store->remove(key));
        runTask(store->remove(QStringLiteral("plain")));
        SecureStore::setInstance(nullptr);
        PreferenceStore::setInstanceForTests(nullptr);
    }

    QString service;
    std::shared_ptr<KeychainSecureStore> store;
};

TEST_F(KeychainSecureStoreTest, WriteReadOverwriteRemove)
{
    const QString key = QStringLiteral("plain");
    EXPECT_EQ(runTask(store->read(key)), std::nullopt);

    runTask(store->write(key, QStringLiteral("first value")));
    EXPECT_EQ(runTask(store->read(key)), std::optional<QString>(QStringLiteral("first value")));

    // Overwrites the value with non-ASCII text, which must come back unchanged.
    runTask(store->write(key, QStringLiteral("zweiter Wert — ✓")));
    EXPECT_EQ(runTask(store->read(key)), std::optional<QString>(QStringLiteral("zweiter Wert — ✓")));

    // An empty value is stored as a real entry; only remove makes the key read as absent again.
    runTask(store->write(key, QString()));
    EXPECT_EQ(runTask(store->read(key)), std::optional<QString>(QString()));

    runTask(store->remove(key));
    EXPECT_EQ(runTask(store->read(key)), std::nullopt);
    // Removing what is not there is not an error.
    EXPECT_NO_THROW(runTask(store->remove(key)));
}

TEST_F(KeychainSecureStoreTest, EntriesOfAnotherServiceAreSeparate)
{
    // Same key, different service: the write through store must not be visible here.
    KeychainSecureStore other(service + QStringLiteral("-other"));
    runTask(store->write(QStringLiteral("plain"), QStringLiteral("mine")));
    EXPECT_EQ(runTask(other.read(QStringLiteral("plain"))), std::nullopt);
}

TEST_F(KeychainSecureStoreTest, AppSecretsGoThroughTheKeychain)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    // Both shared instances are installed before AppSecrets is used, since it goes through them.
    PreferenceStore::setInstanceForTests(prefs);
    SecureStore::setInstance(store);

    // Through AppSecrets, a missing secret reads as an empty string rather than nullopt.
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("n2yo_api_key"))), QString());
    EXPECT_TRUE(runTask(AppSecrets::write(QStringLiteral("n2yo_api_key"), QStringLiteral("ABCD-1234"))));
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("n2yo_api_key"))), QStringLiteral("ABCD-1234"));
    EXPECT_EQ(runTask(store->read(QStringLiteral("n2yo_api_key"))), std::optional<QString>(QStringLiteral("ABCD-1234")));

    // A secret left in the preference store moves into the keychain on first read.
    runTask(prefs->setString(QStringLiteral("rig_password"), QStringLiteral("legacy-pw")));
    // The legacy value is returned, removed from the preferences and written to the keychain, as
    // the next two checks confirm.
    EXPECT_EQ(runTask(AppSecrets::read(QStringLiteral("rig_password"))), QStringLiteral("legacy-pw"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("rig_password")));
    EXPECT_EQ(runTask(store->read(QStringLiteral("rig_password"))), std::optional<QString>(QStringLiteral("legacy-pw")));

    // No key remains in the preferences: the migrated one was removed, and the API key write never
    // went there.
    EXPECT_TRUE(prefs->keys().isEmpty());
}

} // namespace
