/*
 * Checks how ServiceEventsService reads and prunes the event list, which is kept as JSON text
 * under one preference key. Each test installs a MemoryPreferenceStore as the shared
 * PreferenceStore instance and writes the key directly. It then calls loadEvents or
 * removeExpiredEvents and checks both the stored text and how often ServiceEventsNotifier emits
 * changed.
 */
#include "service_events_service.h"

#include "platform/preference_store.h"
#include "support/fake_clock.h"
#include "support/test_support.h"


#include "support/signal_counter.h"

#include <gtest/gtest.h>

namespace {

namespace service_events_service_test {

const QString kEventsKey = QStringLiteral("sstv_events");

// A store whose writes fail.
class RefusingStore : public MemoryPreferenceStore {
public:
    // Every write reports failure, while reads still come from the memory store.
    QCoro::Task<bool> set(QString , PrefValue) override { co_return false; }
};

class ServiceEventsTest : public ::testing::Test {
protected:
    // TearDown clears the shared instance so that no later test sees this store.
    void SetUp() override { use(std::make_shared<MemoryPreferenceStore>()); }
    void TearDown() override { PreferenceStore::setInstanceForTests(nullptr); }
    void use(std::shared_ptr<MemoryPreferenceStore> s)
    {
        store = std::move(s);
        PreferenceStore::setInstanceForTests(store);
    }

    // The fake clock starts on 1 January 2026 (TZ=UTC in the test run).
    ScopedFakeClock clock;
    std::shared_ptr<MemoryPreferenceStore> store;
};

} // namespace service_events_service_test

using namespace service_events_service_test;

TEST_F(ServiceEventsTest, NoKeyMeansNoEventsAndNoWrite)
{
    EXPECT_TRUE(runTask(ServiceEventsService::loadEvents()).isEmpty());
    runTask(ServiceEventsService::removeExpiredEvents());
    EXPECT_FALSE(store->contains(kEventsKey));
}

TEST_F(ServiceEventsTest, PruningKeepsTodayDropsYesterdayAndFires)
{
    // With now at 1 January 2026, the first event ended on 31 December and is dropped, while the
    // second ends today and stays. The rewritten text pads day and month to two digits and writes
    // the frequency 145 as 145.0.
    runTask(store->setString(kEventsKey, QStringLiteral(
        "[{\"type\":\"sstv\",\"satellite\":\"ISS\",\"startDate\":\"20-12-2025\",\"endDate\":\"31-12-2025\",\"frequency\":145.8},"
        "{\"type\":\"music\",\"satellite\":\"SO-50\",\"startDate\":\"5-3-2025\",\"endDate\":\"01-01-2026\",\"frequency\":145}]")));
    SignalCounter fired(&ServiceEventsNotifier::instance(), &ChangeNotifier::changed);
    runTask(ServiceEventsService::removeExpiredEvents());
    EXPECT_EQ(fired.count(), 1);
    EXPECT_EQ(store->getString(kEventsKey),
              QStringLiteral("[{\"type\":\"music\",\"satellite\":\"SO-50\",\"startDate\":\"05-03-2025\",\"endDate\":\"01-01-2026\",\"frequency\":145.0}]"));

    runTask(ServiceEventsService::removeExpiredEvents()); // nothing more to drop
    EXPECT_EQ(fired.count(), 1);
}

TEST_F(ServiceEventsTest, FailedSaveDoesNotFire)
{
    use(std::make_shared<RefusingStore>());
    // The qualified call skips the refusing override, so the seed is stored even though every
    // write the service makes will fail.
    runTask(store->MemoryPreferenceStore::set(kEventsKey, PrefValue(QStringLiteral(
        "[{\"type\":\"sstv\",\"satellite\":\"ISS\",\"startDate\":\"01-12-2025\",\"endDate\":\"02-12-2025\",\"frequency\":145.8}]"))));
    SignalCounter fired(&ServiceEventsNotifier::instance(), &ChangeNotifier::changed);
    runTask(ServiceEventsService::removeExpiredEvents());
    // The expired event would be dropped, but because saving fails, no signal fires.
    EXPECT_EQ(fired.count(), 0);
}

TEST_F(ServiceEventsTest, ReadingRules)
{
    // Dates roll over instead of failing: 31 February 2025 becomes 3 March, month 13 of 2025
    // becomes January 2026, and day 0 of January 2026 becomes 31 December 2025. A type that is
    // missing, or not written exactly in lower case, reads as sstv.
    runTask(store->setString(kEventsKey, QStringLiteral(
        "[{\"type\":\"SSTV\",\"satellite\":\"A\",\"startDate\":\"31-02-2025\",\"endDate\":\"01-01-2027\",\"frequency\":1},"
        "{\"type\":\"Weather\",\"satellite\":\"B\",\"startDate\":\"1-1-2026\",\"endDate\":\"1-1-2026\",\"frequency\":2.5},"
        "{\"satellite\":\"C\",\"startDate\":\"1-1-2026\",\"endDate\":\"1-1-2026\",\"frequency\":3},"
        "{\"type\":\"weather\",\"satellite\":\"D\",\"startDate\":\"1-13-2025\",\"endDate\":\"0-1-2026\",\"frequency\":4}]")));
    const auto events = runTask(ServiceEventsService::loadEvents());
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].type, ServiceEventType::sstv);
    EXPECT_EQ(events[0].startDate, QDate(2025, 3, 3)); // rolls over
    EXPECT_EQ(events[1].type, ServiceEventType::sstv); // the comparison is exact
    EXPECT_EQ(events[2].type, ServiceEventType::sstv);
    EXPECT_EQ(events[3].type, ServiceEventType::weather);
    EXPECT_EQ(events[3].startDate, QDate(2026, 1, 1));
    EXPECT_EQ(events[3].endDate, QDate(2025, 12, 31));
    EXPECT_EQ(events[3].formattedEnd(), QStringLiteral("31-12-2025"));
}

TEST_F(ServiceEventsTest, OneUnreadableElementLosesTheListAndPruningLeavesTheStore)
{
    // Each text is bad in exactly one place: a satellite or type that is not a string, a date with
    // two parts or a non-numeric day, a frequency given as text, an object instead of an array, or
    // no JSON at all. For every one, loading yields nothing and pruning leaves the text unchanged.
    const QStringList unreadable{
        QStringLiteral("[{\"type\":\"sstv\",\"satellite\":7,\"startDate\":\"1-1-2020\",\"endDate\":\"1-1-2020\",\"frequency\":1}]"),
        QStringLiteral("[{\"type\":5,\"satellite\":\"A\",\"startDate\":\"1-1-2020\",\"endDate\":\"1-1-2020\",\"frequency\":1}]"),
        QStringLiteral("[{\"satellite\":\"A\",\"startDate\":\"1-1\",\"endDate\":\"1-1-2020\",\"frequency\":1}]"),
        QStringLiteral("[{\"satellite\":\"A\",\"startDate\":\"x-1-2020\",\"endDate\":\"1-1-2020\",\"frequency\":1}]"),
        QStringLiteral("[{\"satellite\":\"A\",\"startDate\":\"1-1-2020\",\"endDate\":\"1-1-2020\",\"frequency\":\"1\"}]"),
        QStringLiteral("{\"not\":\"an array\"}"),
        QStringLiteral("not json"),
    };
    for (const QString &text : unreadable) {
        runTask(store->setString(kEventsKey, text));
        EXPECT_TRUE(runTask(ServiceEventsService::loadEvents()).isEmpty()) << qPrintable(text);
        runTask(ServiceEventsService::removeExpiredEvents());
        EXPECT_EQ(store->getString(kEventsKey), text);
    }
}

TEST_F(ServiceEventsTest, AValueOfAnotherTypeFailsLoadingButNotPruning)
{
    // When the key holds an int, loading throws, while pruning lets no exception escape.
    runTask(store->setInt(kEventsKey, 3));
    EXPECT_THROW(runTask(ServiceEventsService::loadEvents()), std::exception);
    EXPECT_NO_THROW(runTask(ServiceEventsService::removeExpiredEvents()));
}

} // namespace
