// A multi-key settings save cut off by the death of the process: the tests run
// their own executable as a child that opens the save bracket, writes part of
// the keys and dies; the parent then starts over on the same file.

#include "services/settings_manager.h"

#include "platform/preference_store.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr char kChildDirEnv[] = "PELORIN_SETTINGS_CRASH_CHILD_DIR";
constexpr char kSweepDirEnv[] = "PELORIN_SETTINGS_SWEEP_DIR";
constexpr char kSweepFromEnv[] = "PELORIN_SETTINGS_SWEEP_FROM";
constexpr char kSweepKillEnv[] = "PELORIN_SETTINGS_SWEEP_KILL";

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

// ---- a kill after every store write --------------------------------------------

// Passes everything to the file store and dies by SIGKILL once the n-th write
// (a set, a removal or a batch) has reached the disk, before its caller hears of it.
class DyingStore final : public PreferenceStore {
public:
    DyingStore(std::shared_ptr<PreferenceStore> inner, int killAt) : m_inner(std::move(inner)), m_killAt(killAt) {}
    std::optional<PrefValue> value(const QString &key) const override { return m_inner->value(key); }
    QStringList keys() const override { return m_inner->keys(); }
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        const bool ok = co_await m_inner->set(std::move(key), std::move(value));
        landed();
        co_return ok;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        const bool ok = co_await m_inner->remove(std::move(key));
        landed();
        co_return ok;
    }
    QCoro::Task<bool> change(std::vector<PrefChange> changes) override
    {
        const bool ok = co_await m_inner->change(std::move(changes));
        landed();
        co_return ok;
    }

private:
    void landed()
    {
        if (++m_count != m_killAt)
            return;
        ::kill(::getpid(), SIGKILL);
        for (;;)
            ::pause();
    }
    std::shared_ptr<PreferenceStore> m_inner;
    int m_killAt;
    int m_count = 0;
};

// The keys the sweep follows.
struct Values {
    QString callsign;
    bool tips = false;
    qint64 port = 0;
    bool operator==(const Values &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Values &v)
{
    return os << v.callsign.toStdString() << ", tips " << v.tips << ", port " << v.port;
}

const Values kSeeded{QStringLiteral("DL1OLD"), false, 4532};

// One step of the user's session: a settings save inside the bracket, or a
// single write outside it (the tip dialog's "never show again", a reset).
struct Step {
    bool bracketed;
    std::optional<QString> callsign;
    std::optional<bool> tips;
    std::optional<qint64> port;
};

const std::vector<Step> &steps()
{
    static const std::vector<Step> s = {
        {true, QStringLiteral("DL1NEW"), true, std::nullopt},
        {false, std::nullopt, false, std::nullopt},
        {true, QStringLiteral("DL2NEW"), std::nullopt, 4600},
        {false, std::nullopt, std::nullopt, 4700},
    };
    return s;
}

Values after(Values v, const Step &s)
{
    if (s.callsign)
        v.callsign = *s.callsign;
    if (s.tips)
        v.tips = *s.tips;
    if (s.port)
        v.port = *s.port;
    return v;
}

QCoro::Task<> perform(const Step &s, std::shared_ptr<PreferenceStore> store)
{
    auto &sm = SettingsManager::instance();
    if (s.bracketed) {
        SettingsSnapshot record = SettingsSnapshot::object();
        record["v"] = 1;
        record["ts"] = 1767225600000;
        if (s.callsign)
            record["default_callsign"] = s.callsign->toStdString();
        if (s.tips)
            record["tips_enabled"] = *s.tips;
        if (s.port)
            record["rig_port"] = *s.port;
        co_await sm.beginAtomicSave(record);
    }
    if (s.callsign)
        co_await store->setString(QStringLiteral("default_callsign"), *s.callsign);
    if (s.tips)
        co_await store->setBool(QStringLiteral("tips_enabled"), *s.tips);
    if (s.port)
        co_await store->setInt(QStringLiteral("rig_port"), *s.port);
    if (s.bracketed)
        co_await sm.endAtomicSave();
}

// Starts like the application (replay first), then takes the steps from `from`
// on, printing each one completed; dies inside the killAt-th store write.
[[noreturn]] void runSweepChild(const QString &dir, int from, int killAt)
{
    auto file = runTask(JsonFilePreferenceStore::open(prefsPath(dir)));
    auto store = std::make_shared<DyingStore>(file, killAt);
    PreferenceStore::setInstanceForTests(store);
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    runTask(SettingsManager::instance().recoverFromSnapshotIfNeeded());
    for (int i = from; i < int(steps().size()); ++i) {
        runTask(perform(steps()[size_t(i)], store));
        std::printf("done %d\n", i);
        std::fflush(stdout);
    }
    std::_Exit(0);
}

struct ChildRun {
    bool killed = false;
    int completed = 0;
};

struct Attempt {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> child;
    ChildRun run;
};

constexpr int kBatch = 4;

// Children started together, each on its own copy of the preference file
// `start`, from step `from`, killed after writes firstKill, firstKill + 1, ...
std::vector<Attempt> runBatch(const QByteArray &start, int from, int firstKill)
{
    std::vector<Attempt> batch(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        Attempt &a = batch[size_t(i)];
        a.dir = std::make_unique<QTemporaryDir>();
        QFile file(prefsPath(a.dir->path()));
        if (!file.open(QIODevice::WriteOnly) || file.write(start) != start.size()) {
            ADD_FAILURE() << "cannot copy the preference file";
            return {};
        }
        file.close();
        a.child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kSweepDirEnv), a.dir->path());
        env.insert(QString::fromLatin1(kSweepFromEnv), QString::number(from));
        env.insert(QString::fromLatin1(kSweepKillEnv), QString::number(firstKill + i));
        a.child->setProcessEnvironment(env);
        a.child->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SettingsSaveCrash.KillAfterAnyStoreWriteUndoesNothingCompleted")});
    }
    for (Attempt &a : batch) {
        if (!a.child->waitForFinished(60000)) {
            ADD_FAILURE() << "a child did not end";
            a.child->kill();
            a.child->waitForFinished();
            continue;
        }
        a.run.killed = a.child->exitStatus() == QProcess::CrashExit;
        if (!a.run.killed)
            EXPECT_EQ(a.child->exitCode(), 0) << a.child->readAllStandardError().toStdString();
        a.run.completed = int(a.child->readAllStandardOutput().count("done "));
    }
    return batch;
}

// Kills a child after each store write in turn (a few at once), from the file
// `start` and step `from`, until one runs to its end; `each` looks at every run.
void sweep(const QByteArray &start, int from, const std::function<void(int, const ChildRun &, const QString &)> &each)
{
    for (int first = 1;; first += kBatch) {
        const std::vector<Attempt> batch = runBatch(start, from, first);
        if (batch.empty())
            return;
        for (int i = 0; i < kBatch; ++i) {
            const Attempt &a = batch[size_t(i)];
            each(first + i, a.run, a.dir->path());
            if (!a.run.killed || ::testing::Test::HasFailure())
                return;
        }
    }
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The next start of the application on what the dead process left: the replay,
// then the values as read back from disk, with the bracket closed.
Values startUp(const QString &dir)
{
    openStore(dir);
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    runTask(SettingsManager::instance().recoverFromSnapshotIfNeeded());
    auto store = openStore(dir);
    EXPECT_NE(store->getBool(QStringLiteral("settings_save_in_flight")), std::optional<bool>(true));
    EXPECT_FALSE(store->contains(QStringLiteral("settings_atomic_snapshot")));
    Values v;
    v.callsign = store->getString(QStringLiteral("default_callsign")).value_or(QString());
    v.tips = store->getBool(QStringLiteral("tips_enabled")).value_or(true);
    v.port = store->getInt(QStringLiteral("rig_port")).value_or(0);
    PreferenceStore::setInstanceForTests(nullptr);
    SecureStore::setInstance(nullptr);
    return v;
}

// What the steps completed in a run left must all be there; the step cut off
// may have ended either way, whole.
void expectNothingUndone(const Values &before, int from, const ChildRun &run, const Values &found)
{
    Values done = before;
    for (int i = from; i < from + run.completed; ++i)
        done = after(done, steps()[size_t(i)]);
    const int cut = from + run.completed;
    if (found == done)
        return;
    if (run.killed && cut < int(steps().size()) && found == after(done, steps()[size_t(cut)]))
        return;
    ADD_FAILURE() << "found {" << found << "} after " << run.completed << " completed steps from step " << from
                  << ", expected {" << done << "}" << (run.killed && cut < int(steps().size()) ? " or that with the step cut off" : "");
}

TEST(SettingsSaveCrash, KillAfterAnyStoreWriteUndoesNothingCompleted)
{
    const QString childDir = qEnvironmentVariable(kSweepDirEnv);
    if (!childDir.isEmpty())
        runSweepChild(childDir, qEnvironmentVariableIntValue(kSweepFromEnv), qEnvironmentVariableIntValue(kSweepKillEnv));

    // A first process dies after its k-th write; the application starts again and
    // the user goes on from the step after the one cut off, in a second process
    // that dies after its m-th write; then one more start. Second runs from a
    // file and step already followed are the same runs again and are skipped.
    QTemporaryDir seedDir;
    ASSERT_TRUE(seedDir.isValid());
    {
        auto store = openStore(seedDir.path());
        std::vector<PrefChange> seed;
        seed.push_back({QStringLiteral("default_callsign"), PrefValue(kSeeded.callsign)});
        seed.push_back({QStringLiteral("tips_enabled"), PrefValue(kSeeded.tips)});
        seed.push_back({QStringLiteral("rig_port"), PrefValue(kSeeded.port)});
        ASSERT_TRUE(runTask(store->change(std::move(seed))));
        PreferenceStore::setInstanceForTests(nullptr);
    }
    std::set<std::pair<QByteArray, int>> followed;
    sweep(fileBytes(prefsPath(seedDir.path())), 0, [&](int k, const ChildRun &run, const QString &dir) {
        SCOPED_TRACE(testing::Message() << "first process killed after write " << k);
        const Values restarted = startUp(dir);
        expectNothingUndone(kSeeded, 0, run, restarted);
        const int next = run.completed + 1;
        if (!run.killed || next >= int(steps().size()) || HasFailure())
            return;
        const QByteArray left = fileBytes(prefsPath(dir));
        if (!followed.insert({left, next}).second)
            return;
        sweep(left, next, [&](int m, const ChildRun &goOn, const QString &second) {
            SCOPED_TRACE(testing::Message() << "second process from step " << next << " killed after write " << m);
            expectNothingUndone(restarted, next, goOn, startUp(second));
        });
    });
}

} // namespace
