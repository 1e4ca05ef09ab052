/*
 * Tests NotificationService's stored alert list against an in-memory preference store, along with
 * its platform answers, the pass alert key, the blocked-alert texts, the change notifier and
 * NotificationSettingsManager. The fixture installs a fresh MemoryPreferenceStore as the shared
 * instance before each test and removes it afterwards, so the singleton service only reads and
 * writes that store. record builds one stored entry as JSON text with times offset from the fake
 * clock's start, so a negative offset makes an alert that has already passed. Most tests seed the
 * key directly, run the service's coroutine to completion with runTask, then check both the
 * returned list and what remains in the store.
 */
#include "notification_service.h"
#include "globallables.h"
#include "notification_settings_manager.h"
#include "notifications_changed_notifier.h"

#include "platform/preference_store.h"
#include "support/fake_clock.h"
#include "support/scoped_time_zone.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include "support/signal_counter.h"

#include <gtest/gtest.h>

namespace {

namespace notification_service_test {

// The service keeps one JSON text per alert in a string list under this key.
const QString kAlertsKey = QStringLiteral("scheduled_notifications");

// One stored record as the service writes it; times relative to the fake clock's start.
QString record(const QString &id, const QString &sat, qint64 aosOffsetMs, const char *maxElevation = "45.0")
{
    // Must equal the fake clock's start so offsets line up with the service's now: an offset of 0
    // is an AOS exactly at now.
    const qint64 start = 1767225600000; // FakeClock default
    const QString aos = QDateTime::fromMSecsSinceEpoch(start + aosOffsetMs, Qt::UTC).toString(Qt::ISODateWithMs);
    // 300000 ms is five minutes, which matches minutesBefore 5 in the text below.
    const QString notif = QDateTime::fromMSecsSinceEpoch(start + aosOffsetMs - 300000, Qt::UTC).toString(Qt::ISODateWithMs);
    // maxElevation is inserted unquoted, so a caller can pass a number without a fraction part.
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"%2\",\"aosTime\":\"%3\",\"notificationTime\":\"%4\","
                          "\"maxElevation\":%5,\"aosAzimuth\":120.5,\"losAzimuth\":300.0,\"duration\":\"12m 5s\",\"minutesBefore\":5}")
        .arg(id, sat, aos, notif, QString::fromLatin1(maxElevation));
}

// A fresh store per test keeps the singleton service from carrying entries from one test into the
// next.
class NotificationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(store);
    }
    void TearDown() override { PreferenceStore::setInstanceForTests(nullptr); }

    // Writes straight to the store and bypasses the service, so tests can plant entries the
    // service would never write.
    void storeList(const QStringList &entries) { runTask(store->setStringList(kAlertsKey, entries)); }
    QStringList ids(const QList<ScheduledNotification> &list)
    {
        QStringList out;
        for (const auto &n : list)
            out << n.id;
        return out;
    }
    static NotificationService &service() { return NotificationService::instance(); }

    ScopedFakeClock clock;
    std::shared_ptr<MemoryPreferenceStore> store;
};

} // namespace notification_service_test

using namespace notification_service_test;

TEST_F(NotificationServiceTest, AbsentKeyGivesEmptyListAndWritesNothing)
{
    EXPECT_TRUE(runTask(service().getScheduledNotifications()).isEmpty());
    // contains checks for the key itself, so even an empty list written back would fail here.
    EXPECT_FALSE(store->contains(kAlertsKey));
}

// Entries that are not JSON objects, that lack fields, or whose lead time is out of range are
// skipped. The rest come back ordered by AOS, whatever their stored order.
TEST_F(NotificationServiceTest, ReadingSkipsUnreadableEntriesAndSortsByAos)
{
    const QStringList stored{
        record(QStringLiteral("2"), QStringLiteral("SO-50"), 7200000),
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        record(QStringLiteral("9"), QStringLiteral("AO-91"), 600000, "45"), // angle without fraction part
        record(QStringLiteral("1"), QStringLiteral("ISS"), 3600000),
        QStringLiteral("{\"id\":3}"),
        // Lead times no alert can have: negative, or past the field's range.
        record(QStringLiteral("4"), QStringLiteral("ISS"), 3600000).replace(QStringLiteral("\"minutesBefore\":5"), QStringLiteral("\"minutesBefore\":-5")),
        record(QStringLiteral("5"), QStringLiteral("ISS"), 3600000).replace(QStringLiteral("\"minutesBefore\":5"), QStringLiteral("\"minutesBefore\":4294967301")),
    };
    storeList(stored);
    const auto list = runTask(service().getScheduledNotifications());
    // Entry 9 is missing even though its AOS is ten minutes ahead: writing 45 in place of 45.0
    // makes it unreadable, not past.
    EXPECT_EQ(ids(list), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(list.first().satelliteName, QStringLiteral("ISS"));
    // Records are handed out in local time, even though they were stored as UTC texts.
    EXPECT_EQ(list.first().aosTime.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(list.first().maxElevation, 45.0);
    EXPECT_EQ(list.first().duration, QStringLiteral("12m 5s"));
    EXPECT_EQ(list.first().minutesBefore, 5);
    EXPECT_EQ(store->getStringList(kAlertsKey), stored); // nothing was dropped by time: store untouched
}

// A single past entry, here including an AOS exactly at now, triggers a rewrite that keeps only
// the surviving records. The unreadable entry is lost in that rewrite too.
TEST_F(NotificationServiceTest, PastAlertsAreDroppedAndTheStoreRewritten)
{
    storeList({record(QStringLiteral("1"), QStringLiteral("ISS"), -60000), QStringLiteral("garbage"),
               record(QStringLiteral("2"), QStringLiteral("ISS"), 0), // AOS exactly now is not after now
               record(QStringLiteral("3"), QStringLiteral("SO-50"), 1)});
    const auto list = runTask(service().getScheduledNotifications());
    EXPECT_EQ(ids(list), QStringList{QStringLiteral("3")});
    const auto rewritten = store->getStringList(kAlertsKey);
    ASSERT_TRUE(rewritten.has_value());
    ASSERT_EQ(rewritten->size(), 1);
    // The stored text is now the service's own serialisation of the parsed record, not the planted
    // text.
    EXPECT_EQ(rewritten->first(), QString::fromStdString(list.first().toJson().dump()));
}

TEST_F(NotificationServiceTest, OnlyPastAndUnreadableLeavesAnEmptyList)
{
    storeList({record(QStringLiteral("1"), QStringLiteral("ISS"), -1), QStringLiteral("{}")});
    EXPECT_TRUE(runTask(service().getScheduledNotifications()).isEmpty());
    // When nothing survives, the key is rewritten as an empty list rather than removed.
    EXPECT_EQ(store->getStringList(kAlertsKey), QStringList());
}

TEST_F(NotificationServiceTest, CancelRemovesTheRecordEvenThoughThePlatformRefuses)
{
    storeList({record(QStringLiteral("1"), QStringLiteral("ISS"), 3600000), record(QStringLiteral("2"), QStringLiteral("SO-50"), 7200000),
               record(QStringLiteral("0"), QStringLiteral("AO-91"), -5000), QStringLiteral("junk")});
    // Cancelling rewrites the list without the id and drops past and unreadable entries as a read
    // would. This happens even when the platform side cannot cancel anything.
    runTask(service().cancelNotification(QStringLiteral("1")));
    EXPECT_EQ(ids(runTask(service().getScheduledNotifications())), QStringList{QStringLiteral("2")});
    EXPECT_EQ(store->getStringList(kAlertsKey)->size(), 1); // past and unreadable entries went too

    // An unknown id changes nothing: the single remaining entry stays.
    runTask(service().cancelNotification(QStringLiteral("no-such-id")));
    EXPECT_EQ(store->getStringList(kAlertsKey)->size(), 1);
}

TEST_F(NotificationServiceTest, CancelAllRemovesTheKeyWhateverItHeld)
{
    // Empty store: the key stays absent.
    runTask(service().cancelAllNotifications());
    EXPECT_FALSE(store->contains(kAlertsKey));

    // Future, past and unreadable entries all go, and the key with them.
    storeList({record(QStringLiteral("1"), QStringLiteral("ISS"), 3600000), record(QStringLiteral("2"), QStringLiteral("SO-50"), -5000),
               QStringLiteral("junk")});
    runTask(service().cancelAllNotifications());
    EXPECT_FALSE(store->contains(kAlertsKey));
    EXPECT_TRUE(runTask(service().getScheduledNotifications()).isEmpty());
}

// Both coroutines are started before either is awaited. The empty result shows that the single
// cancel's rewrite does not bring entries back after cancelAll removed the key.
TEST_F(NotificationServiceTest, CancelAllQueuedBehindACancelOfOneLeavesNothing)
{
    storeList({record(QStringLiteral("1"), QStringLiteral("ISS"), 3600000), record(QStringLiteral("2"), QStringLiteral("SO-50"), 7200000)});
    TaskProbe<bool> one([]() -> QCoro::Task<bool> {
        co_await service().cancelNotification(QStringLiteral("1"));
        co_return true;
    }());
    TaskProbe<bool> all([]() -> QCoro::Task<bool> {
        co_await service().cancelAllNotifications();
        co_return true;
    }());
    ASSERT_TRUE(one.wait());
    ASSERT_TRUE(all.wait());
    EXPECT_FALSE(store->contains(kAlertsKey));
}

TEST(ScheduledNotificationText, FormattedAosTimeIsLocalWithAnUnpaddedYear)
{
    // formattedAosTime writes day-month-year and a 24-hour time in the local zone, here five hours
    // behind UTC in winter.
    const ScopedTimeZone zone("America/New_York");
    struct Case {
        qint64 utcMs;
        const char *expected;
    };
    const Case cases[] = {
        {1740855840000, "01-03-2025 14:04"},  // 2025-03-01T19:04Z, five hours behind
        {1767225600000, "31-12-2025 19:00"},  // the UTC new year is still the old year here
    };
    for (const Case &c : cases) {
        ScheduledNotification n;
        n.aosTime = QDateTime::fromMSecsSinceEpoch(c.utcMs, Qt::UTC).toLocalTime();
        EXPECT_EQ(n.formattedAosTime(), QString::fromLatin1(c.expected)) << c.utcMs;
    }
}

// Times are read back as millisecond UTC texts ending in Z and angles keep a fraction, so the
// serialisation matches record's input exactly, and a read followed by a rewrite keeps the stored
// form.
TEST_F(NotificationServiceTest, RecordRoundTripsWithFractionsAndUtcTimes)
{
    storeList({record(QStringLiteral("7"), QStringLiteral("ISS"), 86400000)});
    const auto list = runTask(service().getScheduledNotifications());
    ASSERT_EQ(list.size(), 1);
    const std::string json = list.first().toJson().dump();
    EXPECT_EQ(json, "{\"id\":\"7\",\"satelliteName\":\"ISS\",\"aosTime\":\"2026-01-02T00:00:00.000Z\","
                    "\"notificationTime\":\"2026-01-01T23:55:00.000Z\",\"maxElevation\":45.0,\"aosAzimuth\":120.5,"
                    "\"losAzimuth\":300.0,\"duration\":\"12m 5s\",\"minutesBefore\":5}");
}

// Two reads started together both return only the live alert and leave exactly one stored entry.
// The second read's rewrite neither restores the passed alert nor drops the live one.
TEST_F(NotificationServiceTest, ConcurrentReadsBothDropThePassedAlert)
{
    storeList({record(QStringLiteral("1"), QStringLiteral("ISS"), -1), record(QStringLiteral("2"), QStringLiteral("ISS"), 5000)});
    TaskProbe<QList<ScheduledNotification>> a(service().getScheduledNotifications());
    TaskProbe<QList<ScheduledNotification>> b(service().getScheduledNotifications());
    ASSERT_TRUE(a.wait());
    ASSERT_TRUE(b.wait());
    EXPECT_EQ(ids(a.value()), QStringList{QStringLiteral("2")});
    EXPECT_EQ(ids(b.value()), QStringList{QStringLiteral("2")});
    EXPECT_EQ(store->getStringList(kAlertsKey)->size(), 1);
}

// initialize can be called twice. cancelAllIfSwitchedOff cancels nothing, the exact-alarm settings
// cannot be opened, and setting an alert reports notOnThisComputer.
TEST_F(NotificationServiceTest, PlatformAnswers)
{
    runTask(service().initialize());
    runTask(service().initialize());
    EXPECT_EQ(runTask(service().cancelAllIfSwitchedOff()), 0);
    EXPECT_FALSE(runTask(service().openExactAlarmSettings()));
    EXPECT_EQ(runTask(service().checkBeforeSettingAlert()), PassAlertBlock::notOnThisComputer);
}

// The key is the name, an underscore and the milliseconds since the epoch, so one instant gives
// one key in any zone.
TEST(PassAlertKey, IndependentOfTheTimeZone)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
    const QDateTime berlin = utc.toTimeZone(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(notification_service::passAlertKey(QStringLiteral("ISS"), utc), QStringLiteral("ISS_1767225600123"));
    EXPECT_EQ(notification_service::passAlertKey(QStringLiteral("ISS"), berlin), QStringLiteral("ISS_1767225600123"));
    EXPECT_EQ(notification_service::passAlertKey(QStringLiteral("ISS"), utc.toLocalTime()), QStringLiteral("ISS_1767225600123"));
}

TEST(PassAlertBlockedText, TextsPerBlock)
{
    // For every language, none has no text. The offInSettings text has no braces left, so its
    // placeholders are filled with the setting's label and the settings page's name.
    for (const auto &lang : globallables::languages()) {
        SCOPED_TRACE(lang.code.toStdString());
        EXPECT_TRUE(notification_service::passAlertBlockedText(PassAlertBlock::none, lang.code).isEmpty());
        EXPECT_EQ(notification_service::passAlertBlockedText(PassAlertBlock::notOnThisComputer, lang.code),
                  globallables::tr(LabelKey::notifAlertsNotOnThisComputer, lang.code));
        const QString off = notification_service::passAlertBlockedText(PassAlertBlock::offInSettings, lang.code);
        EXPECT_FALSE(off.contains(QLatin1Char('{')) || off.contains(QLatin1Char('}')));
        EXPECT_TRUE(off.contains(globallables::tr(LabelKey::settingEnablePassNotifications, lang.code)));
        EXPECT_TRUE(off.contains(globallables::tr(LabelKey::navSettings, lang.code)));
        EXPECT_EQ(notification_service::passAlertBlockedText(PassAlertBlock::offOnDevice, lang.code),
                  globallables::tr(LabelKey::notifAlertsOffOnDevice, lang.code));
    }
    EXPECT_EQ(notification_service::passAlertBlockedText(PassAlertBlock::notOnThisComputer, QStringLiteral("en")),
              QStringLiteral("Pass alerts are not available on this computer."));
    EXPECT_EQ(notification_service::passAlertBlockedText(PassAlertBlock::offInSettings, QStringLiteral("en")),
              QStringLiteral("Pass alerts are off. Turn on \"Enable Pass Notifications\" in My Settings."));
}

// instance always returns the same object, and one notifyListeners call emits changed exactly
// once.
TEST(NotificationsChangedNotifier, SharedInstanceFires)
{
    SignalCounter spy(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);
    NotificationsChangedNotifier::instance().notifyListeners();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(&NotificationsChangedNotifier::instance(), &NotificationsChangedNotifier::instance());
}

// With nothing stored, notifications are off, sound and vibration are on, and the lead time is 5
// minutes. Values written to the store afterwards are seen by the same manager instance.
TEST(NotificationSettingsManager, DefaultsAndStoredValues)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(store);
    auto &m = NotificationSettingsManager::instance();
    EXPECT_FALSE(runTask(m.isNotificationEnabled()));
    EXPECT_TRUE(runTask(m.isSoundEnabled()));
    EXPECT_TRUE(runTask(m.isVibrationEnabled()));
    EXPECT_EQ(runTask(m.getMinutesBefore()), 5);
    runTask(store->setBool(QStringLiteral("notif_enabled"), true));
    runTask(store->setBool(QStringLiteral("notif_sound_enabled"), false));
    runTask(store->setInt(QStringLiteral("notif_minutes_before"), 15));
    EXPECT_TRUE(runTask(m.isNotificationEnabled()));
    EXPECT_FALSE(runTask(m.isSoundEnabled()));
    EXPECT_EQ(runTask(m.getMinutesBefore()), 15);
    PreferenceStore::setInstanceForTests(nullptr);
}

// Values set through the manager are written to a JSON file store and are still there after the
// file is reopened as a new store.
TEST(NotificationSettingsManager, SettersSurviveAReopenedStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    auto &m = NotificationSettingsManager::instance();
    {
        std::shared_ptr<PreferenceStore> file = runTask(JsonFilePreferenceStore::open(path));
        PreferenceStore::setInstanceForTests(file);
        runTask(m.setNotificationEnabled(true));
        runTask(m.setSoundEnabled(false));
        runTask(m.setVibrationEnabled(false));
        runTask(m.setMinutesBefore(12));
        // Detaches the first store before the reopened one is installed, so the file is only read
        // through the new instance.
        PreferenceStore::setInstanceForTests(nullptr);
    }
    std::shared_ptr<PreferenceStore> reopened = runTask(JsonFilePreferenceStore::open(path));
    PreferenceStore::setInstanceForTests(reopened);
    EXPECT_TRUE(runTask(m.isNotificationEnabled()));
    EXPECT_FALSE(runTask(m.isSoundEnabled()));
    EXPECT_FALSE(runTask(m.isVibrationEnabled()));
    EXPECT_EQ(runTask(m.getMinutesBefore()), 12);
    // The values are stored with their own types.
    EXPECT_EQ(reopened->getBool(QStringLiteral("notif_enabled")), true);
    EXPECT_EQ(reopened->getInt(QStringLiteral("notif_minutes_before")), 12);

    // The settings page's reset writes the defaults back.
    runTask(m.setNotificationEnabled(false));
    runTask(m.setSoundEnabled(true));
    runTask(m.setVibrationEnabled(true));
    runTask(m.setMinutesBefore(5));
    EXPECT_FALSE(runTask(m.isNotificationEnabled()));
    EXPECT_TRUE(runTask(m.isSoundEnabled()));
    EXPECT_TRUE(runTask(m.isVibrationEnabled()));
    EXPECT_EQ(runTask(m.getMinutesBefore()), 5);
    // Detaches the file store so later tests do not write into this temporary folder.
    PreferenceStore::setInstanceForTests(nullptr);
}

} // namespace
