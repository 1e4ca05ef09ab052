/*
 * Checks app_startup::loadCriticalPrefs with the preference store's opener replaced in each test.
 * Covered cases: an opener slower than the 8 s limit, tried twice 200 ms apart; a second attempt
 * that succeeds and fills globals and services while moving secrets to the secure store; a named
 * pipe in place of the file; writes that stall on the way to disk; a wrongly typed value; and the
 * font warmup. It also checks async_util::withTimeout in virtual time. The fixture resets globals
 * and service providers and installs a memory secure store; TearDown removes the opener and that
 * store.
 */
#include "app_startup.h"
#include "globaldata.h"
#include "platform/async_util.h"
#include "platform/font_warmup.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "settings/secret_mirrors.h"
#include "support/fake_clock.h"
#include "support/memory_secure_store.h"
#include "support/odd_files.h"
#include "support/test_support.h"
#include "utils/change_notifier.h"

#include <QCoroSignal>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        RigService::restoreDefaultProviders();
        RotorService::restoreDefaultProviders();
        secure = std::make_shared<MemorySecureStore>();
        SecureStore::setInstance(secure);
    }
    void TearDown() override
    {
        PreferenceStore::setOpener({});
        SecureStore::setInstance(nullptr);
        GlobalData::resetToDefaults();
        RigService::restoreDefaultProviders();
        RotorService::restoreDefaultProviders();
    }
    std::shared_ptr<MemorySecureStore> secure;
};

// A store that only answers after a delay of virtual time.
void slowStore(qint64 delayMs, std::shared_ptr<PreferenceStore> store, int *attempts)
{
    PreferenceStore::setOpener([delayMs, store, attempts]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        ++*attempts;
        co_await Clock::instance().sleep(delayMs);
        co_return store;
    });
}

// With each attempt sleeping 9 s: attempt 1 starts at 0 and times out at 8000, the retry starts at
// 8200 and times out at 16200, and the load then ends without an exception, leaving every default
// in place and the error text set.
TEST_F(StartupTest, StoreThatAnswersAfter9sTwiceLeavesDefaultsAndNotesTheFailure)
{
    ScopedFakeClock clock;
    auto store = std::make_shared<MemoryPreferenceStore>();
    runTask(store->setBool(QStringLiteral("dark_mode_enabled"), true));
    runTask(store->setString(QStringLiteral("language_code"), QStringLiteral("de")));
    int attempts = 0;
    slowStore(9000, store, &attempts);

    // Wraps the load in a coroutine that returns a value so TaskProbe can watch it finish.
    TaskProbe<bool> probe([]() -> QCoro::Task<bool> { co_await app_startup::loadCriticalPrefs(); co_return true; }());
    clock->advance(7999);
    EXPECT_FALSE(probe.done());
    EXPECT_EQ(attempts, 1);
    clock->advance(1);   // first limit of 8 s
    clock->advance(199);
    EXPECT_EQ(attempts, 1);
    clock->advance(1);   // the retry 200 ms later
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(probe.done());
    clock->advance(7999);
    EXPECT_FALSE(probe.done()) << GlobalData::startupErrorText.value_or(QStringLiteral("-")).toStdString();
    clock->advance(1);
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());

    ASSERT_TRUE(GlobalData::startupErrorText.has_value());
    EXPECT_FALSE(GlobalData::darkModeEnabled);
    EXPECT_EQ(GlobalData::fontScale, 1.0);
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("en"));
    // The services keep their own defaults.
    EXPECT_FALSE(RigService::enabledProvider());
    // Rig port 4532 is RigService's own default, untouched by the failed load.
    EXPECT_EQ(RigService::profileProvider().port, 4532);
}

TEST_F(StartupTest, SecondAttemptThatSucceedsLoadsTheMirrors)
{
    ScopedFakeClock clock;
    auto store = std::make_shared<MemoryPreferenceStore>();
    runTask(store->setBool(QStringLiteral("dark_mode_enabled"), true));
    runTask(store->setDouble(QStringLiteral("font_scale"), 1.2));
    runTask(store->setString(QStringLiteral("language_code"), QStringLiteral("ar")));
    runTask(store->setBool(QStringLiteral("rig_enabled"), true));
    runTask(store->setInt(QStringLiteral("rotor_port"), 4600));
    // Secrets found in the preference store move to the secure store on the way.
    runTask(store->setString(QStringLiteral("rig_password"), QStringLiteral("s3cret")));
    int attempts = 0;
    // The first attempt outlasts the 8 s limit, while the second answers at once at 8200 ms.
    // wait(2000) then lets the rest of the load finish.
    PreferenceStore::setOpener([&attempts, store]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        if (++attempts == 1)
            co_await Clock::instance().sleep(9000);
        co_return store;
    });

    TaskProbe<bool> probe([]() -> QCoro::Task<bool> { co_await app_startup::loadCriticalPrefs(); co_return true; }());
    clock->advance(8200);
    ASSERT_TRUE(probe.wait(2000));
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(GlobalData::startupErrorText.has_value());
    EXPECT_TRUE(GlobalData::darkModeEnabled);
    EXPECT_DOUBLE_EQ(GlobalData::fontScale, 1.2);
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("ar"));
    EXPECT_TRUE(RigService::enabledProvider());
    EXPECT_EQ(RotorService::profileProvider().port, 4600);
    // rig_password must leave the preference store and land in the secure store.
    EXPECT_FALSE(store->contains(QStringLiteral("rig_password")));
    EXPECT_EQ(secure->values.value(QStringLiteral("rig_password")), QStringLiteral("s3cret"));
    // The secrets' mirrors are filled once the shell has painted.
    EXPECT_TRUE(GlobalData::rigPassword.isEmpty());
    ASSERT_TRUE(secret_mirrors::held());
    runTask(secret_mirrors::fillHeld());
    EXPECT_FALSE(secret_mirrors::held());
    EXPECT_EQ(GlobalData::rigPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(RigService::profileProvider().password, QStringLiteral("s3cret"));
}

// A named pipe where the preferences file belongs: the start goes on at once
// (so the window shows), with the failure noted for the banner.
TEST_F(StartupTest, APipeInPlaceOfThePreferencesDoesNotHoldTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/preferences.json");
    // FifoInPlace puts the pipe at the preferences path; the load must end within 5 s of real
    // time, with an error noted and defaults kept.
    FifoInPlace pipe(path);
    ASSERT_TRUE(pipe.made());
    PreferenceStore::setOpener([path]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        auto opening = JsonFilePreferenceStore::open(path);
        co_return co_await std::move(opening);
    });

    TaskProbe<bool> probe([]() -> QCoro::Task<bool> { co_await app_startup::loadCriticalPrefs(); co_return true; }());
    ASSERT_TRUE(probe.wait(5000)) << "the start waited on the pipe";
    EXPECT_FALSE(probe.failed());
    EXPECT_TRUE(GlobalData::startupErrorText.has_value());
    EXPECT_FALSE(GlobalData::darkModeEnabled);
}

// Takes a value into memory at once and holds its way to disk until released,
// as the file store does on a slow disk.
class SlowDiskStore : public MemoryPreferenceStore {
public:
    // The value lands in memory first. While diskFree is false, the write then waits for disk to
    // signal before it reports success.
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        auto inMemory = MemoryPreferenceStore::set(std::move(key), std::move(value));
        co_await std::move(inMemory);
        if (!diskFree) {
            auto released = qCoro(&disk, &ChangeNotifier::changed);
            co_await std::move(released);
        }
        co_return true;
    }
    bool diskFree = true;
    ChangeNotifier disk;
};

TEST_F(StartupTest, TheStartDoesNotWaitForTheSatelliteMigrationToReachTheDisk)
{
    auto store = std::make_shared<SlowDiskStore>();
    runTask(store->setBool(QStringLiteral("dark_mode_enabled"), true));
    runTask(store->setString(QStringLiteral("language_code"), QStringLiteral("fr")));
    runTask(store->setBool(QStringLiteral("first_time_launch"), false));
    // From here on every write stalls; with first_time_launch false, the store is one already in
    // use.
    store->diskFree = false;
    PreferenceStore::setOpener([store]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> { co_return store; });

    TaskProbe<bool> probe([]() -> QCoro::Task<bool> { co_await app_startup::loadCriticalPrefs(); co_return true; }());
    ASSERT_TRUE(probe.wait(5000));
    EXPECT_FALSE(GlobalData::startupErrorText.has_value());
    EXPECT_TRUE(GlobalData::darkModeEnabled);
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("fr"));
    // The migration ran: an install in use has its former satellites switched on, in memory already.
    EXPECT_EQ(store->getBool(QStringLiteral("satellites_default_off_applied")), std::optional<bool>(true));
    EXPECT_EQ(store->getBool(QStringLiteral("sat_ISS")), std::optional<bool>(true));

    // Releases the stalled writes and lets them finish before the store goes away.
    store->diskFree = true;
    store->disk.notifyListeners();
    QCoreApplication::processEvents();
}

// Values are read in the order dark_mode_enabled, font_scale, language_code. The string font_scale
// stops the load there, so dark mode is already applied while the language stays "en".
TEST_F(StartupTest, WronglyTypedCriticalValueEndsTheLoadThere)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    runTask(store->setBool(QStringLiteral("dark_mode_enabled"), true));
    runTask(store->setString(QStringLiteral("font_scale"), QStringLiteral("large")));
    runTask(store->setString(QStringLiteral("language_code"), QStringLiteral("fr")));
    PreferenceStore::setOpener([store]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> { co_return store; });

    runTask(app_startup::loadCriticalPrefs());
    ASSERT_TRUE(GlobalData::startupErrorText.has_value());
    EXPECT_TRUE(GlobalData::darkModeEnabled);                  // read before the bad value
    EXPECT_EQ(GlobalData::languageCode, QStringLiteral("en")); // never reached
}

TEST_F(StartupTest, WithTheFontConfigurationReadAheadTheLoadEndsOnlyOnceTheFontsAreListed)
{
    // As main starts it: the configuration is read on a worker and the font
    // database filled after it there. The load may not end before the fill (the
    // root view measures text next, and the worker must be done before anything
    // can tear the application down).
    font_warmup::start();
    PreferenceStore::setOpener([]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        co_return std::make_shared<MemoryPreferenceStore>();
    });
    // The load must wait for the worker, so the font database is filled by the time it returns.
    runTask(app_startup::loadCriticalPrefs());
    EXPECT_TRUE(font_warmup::started());
    EXPECT_TRUE(font_warmup::finished().isFinished());
    EXPECT_FALSE(GlobalData::startupErrorText.has_value());
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// The task of 100 ms finishes within the 3000 ms limit with 7. The task of 5000 ms fails at 3000
// ms with the message "late".
TEST(WithTimeout, ResultOrTimeoutInVirtualTime)
{
    ScopedFakeClock clock;
    auto slow = [](qint64 ms) -> QCoro::Task<int> {
        co_await Clock::instance().sleep(ms);
        co_return 7;
    };
    TaskProbe<int> quick(async_util::withTimeout(slow(100), 3000, "late"));
    TaskProbe<int> late(async_util::withTimeout(slow(5000), 3000, "late"));
    clock->advance(100);
    ASSERT_TRUE(quick.done());
    EXPECT_EQ(quick.value(), 7);
    EXPECT_FALSE(late.done());
    clock->advance(2900);
    ASSERT_TRUE(late.done());
    EXPECT_EQ(late.error(), QStringLiteral("late"));
    // This reaches 6000 ms, past the abandoned task's 5000 ms sleep, so that task runs to its end.
    clock->advance(3000); // the abandoned task finishes without harm
}

} // namespace
