// A multi-key settings save cut off by the death of the process: the test runs
// its own executable as a child that opens the save bracket, writes part of the
// keys and aborts; the parent then starts over on the same file.

#include "services/settings_manager.h"

#include "platform/preference_store.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr char kChildDirEnv[] = "PELORIN_SETTINGS_CRASH_CHILD_DIR";

QString prefsPath(const QString &dir) { return dir + QStringLiteral("/preferences.json"); }

std::shared_ptr<JsonFilePreferenceStore> openStore(const QString &dir)
{
    auto store = runTask(JsonFilePreferenceStore::open(prefsPath(dir)));
    PreferenceStore::setInstanceForTests(store);
    return store;
}

[[noreturn]] void runChild(const QString &dir)
{
    auto store = openStore(dir);
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());

    SettingsSnapshot record = SettingsSnapshot::object();
    record["v"] = 1;
    record["ts"] = 1767225600000;
    record["default_callsign"] = "DL1NEW";
    record["font_scale"] = 1.25;
    record["language_code"] = "de";
    record["previous_callsigns"] = {"DL1OLD"};
    record["sat_selections"] = {{"ISS", true}, {"AO-7", false}};
    record["rig_host"] = "new.host";
    record["rig_port"] = 4600;
    record["rotor_max_az"] = 450.0;
    runTask(SettingsManager::instance().beginAtomicSave(record));

    // The first writes of the save reach the disk, then the process dies.
    runTask(store->setString(QStringLiteral("default_callsign"), QStringLiteral("DL1NEW")));
    runTask(store->setDouble(QStringLiteral("font_scale"), 1.25));
    runTask(store->setString(QStringLiteral("rig_host"), QStringLiteral("new.host")));

    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::abort();
}

TEST(SettingsSaveCrash, InterruptedSaveEndsWithEveryNewValue)
{
    const QString childDir = qEnvironmentVariable(kChildDirEnv);
    if (!childDir.isEmpty())
        runChild(childDir);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        auto store = openStore(dir.path());
        ASSERT_TRUE(runTask(store->setString(QStringLiteral("default_callsign"), QStringLiteral("DL1OLD"))));
        ASSERT_TRUE(runTask(store->setDouble(QStringLiteral("font_scale"), 1.0)));
        ASSERT_TRUE(runTask(store->setString(QStringLiteral("language_code"), QStringLiteral("en"))));
        ASSERT_TRUE(runTask(store->setBool(QStringLiteral("sat_AO-7"), true)));
        ASSERT_TRUE(runTask(store->setString(QStringLiteral("rig_host"), QStringLiteral("old.host"))));
        ASSERT_TRUE(runTask(store->setInt(QStringLiteral("rig_port"), 4532)));
        PreferenceStore::setInstanceForTests(nullptr);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDirEnv), dir.path());
    child.setProcessEnvironment(env);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();

    // What the dead process left: the bracket open and a mix of old and new values.
    auto store = openStore(dir.path());
    EXPECT_EQ(store->getBool(QStringLiteral("settings_save_in_flight")), std::optional<bool>(true));
    EXPECT_EQ(store->getString(QStringLiteral("rig_host")), std::optional<QString>(QStringLiteral("new.host")));
    EXPECT_EQ(store->getInt(QStringLiteral("rig_port")), std::optional<qint64>(4532));

    auto secrets = std::make_shared<MemorySecureStore>();
    SecureStore::setInstance(secrets);
    EXPECT_TRUE(runTask(SettingsManager::instance().recoverFromSnapshotIfNeeded()));

    // Read back from disk, not from the object that did the replay.
    store = openStore(dir.path());
    EXPECT_EQ(store->getString(QStringLiteral("default_callsign")), std::optional<QString>(QStringLiteral("DL1NEW")));
    EXPECT_EQ(store->getDouble(QStringLiteral("font_scale")), std::optional<double>(1.25));
    EXPECT_EQ(store->getString(QStringLiteral("language_code")), std::optional<QString>(QStringLiteral("de")));
    EXPECT_EQ(store->getStringList(QStringLiteral("previous_callsigns")), std::optional<QStringList>(QStringList{QStringLiteral("DL1OLD")}));
    EXPECT_EQ(store->getBool(QStringLiteral("sat_ISS")), std::optional<bool>(true));
    EXPECT_EQ(store->getBool(QStringLiteral("sat_AO-7")), std::optional<bool>(false));
    EXPECT_EQ(store->getString(QStringLiteral("rig_host")), std::optional<QString>(QStringLiteral("new.host")));
    EXPECT_EQ(store->value(QStringLiteral("rig_port")), std::optional<PrefValue>(PrefValue(qint64(4600))));
    EXPECT_EQ(store->value(QStringLiteral("rotor_max_az")), std::optional<PrefValue>(PrefValue(450.0)));
    EXPECT_EQ(store->getBool(QStringLiteral("settings_save_in_flight")), std::optional<bool>(false));
    EXPECT_TRUE(secrets->values.isEmpty());

    PreferenceStore::setInstanceForTests(nullptr);
    SecureStore::setInstance(nullptr);
}

} // namespace
