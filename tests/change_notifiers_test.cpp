/*
 * Runs one parameterized suite against each of the four change notifiers, each reached through its
 * instance() accessor, plus one plain test that they are separate. The suite expects one shared
 * object per notifier and listeners called synchronously in connection order. A listener
 * disconnected, or whose context object is deleted, during a notification must be skipped for that
 * round. Every connection uses a local QObject as context, so it ends with the test and leaves the
 * singletons clean for the next.
 */
#include "callsign_changed_notifier.h"
#include "location_settings_notifier.h"
#include "satellite_settings_notifier.h"
#include "theme_notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct NotifierCase {
    const char *name;
    std::function<ChangeNotifier &()> instance;
};

// Names each instance after its notifier in gtest output instead of a byte dump of the struct.
void PrintTo(const NotifierCase &c, std::ostream *os) { *os << c.name; }

class ChangeNotifiersTest : public ::testing::TestWithParam<NotifierCase> {
protected:
    ChangeNotifier &notifier() { return GetParam().instance(); }
};

TEST_P(ChangeNotifiersTest, OneSharedInstance)
{
    EXPECT_EQ(&GetParam().instance(), &GetParam().instance());
}

TEST_P(ChangeNotifiersTest, ListenersRunInRegistrationOrderBeforeNotifyReturns)
{
    QObject owner;
    std::vector<int> calls;
    // The local owner ends all four connections when the test returns, because the singleton
    // outlives the test.
    for (int i = 0; i < 4; ++i)
        QObject::connect(&notifier(), &ChangeNotifier::changed, &owner, [&calls, i] { calls.push_back(i); });
    notifier().notifyListeners();
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
    notifier().notifyListeners();
    EXPECT_EQ(calls.size(), 8u);
}

TEST_P(ChangeNotifiersTest, ListenerRemovedDuringANotificationIsNotCalled)
{
    QObject owner;
    std::vector<int> calls;
    QMetaObject::Connection second;
    QObject::connect(&notifier(), &ChangeNotifier::changed, &owner, [&] {
        calls.push_back(0);
        // Disconnecting the second listener from inside the first must take effect within the same
        // emission.
        QObject::disconnect(second);
    });
    second = QObject::connect(&notifier(), &ChangeNotifier::changed, &owner, [&calls] { calls.push_back(1); });
    QObject::connect(&notifier(), &ChangeNotifier::changed, &owner, [&calls] { calls.push_back(2); });
    notifier().notifyListeners();
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
}

TEST_P(ChangeNotifiersTest, ListenerWhoseViewWentAwayDuringANotificationIsNotCalled)
{
    QObject owner;
    auto view = std::make_unique<QObject>();
    bool viewCalled = false;
    // The first listener deletes the context object of the second, and Qt drops a connection whose
    // context is destroyed, so the second must not run.
    QObject::connect(&notifier(), &ChangeNotifier::changed, &owner, [&view] { view.reset(); });
    QObject::connect(&notifier(), &ChangeNotifier::changed, view.get(), [&viewCalled] { viewCalled = true; });
    notifier().notifyListeners();
    EXPECT_FALSE(viewCalled);
    EXPECT_EQ(view, nullptr);
}

TEST_P(ChangeNotifiersTest, NotifyingWithoutListenersDoesNothing)
{
    EXPECT_NO_THROW(notifier().notifyListeners());
}

// The last argument gives each case its notifier name in the test id.
INSTANTIATE_TEST_SUITE_P(All, ChangeNotifiersTest, ::testing::Values(
    NotifierCase{"ThemeNotifier", []() -> ChangeNotifier & { return ThemeNotifier::instance(); }},
    NotifierCase{"CallsignChangedNotifier", []() -> ChangeNotifier & { return CallsignChangedNotifier::instance(); }},
    NotifierCase{"LocationSettingsNotifier", []() -> ChangeNotifier & { return LocationSettingsNotifier::instance(); }},
    NotifierCase{"SatelliteSettingsNotifier", []() -> ChangeNotifier & { return SatelliteSettingsNotifier::instance(); }}
), [](const auto &info) { return std::string(info.param.name); });

// Notifying the other three must not reach a theme listener, which shows each group has a distinct
// object.
TEST(ChangeNotifiers, EachGroupHasItsOwnNotifier)
{
    int theme = 0;
    QObject owner;
    QObject::connect(&ThemeNotifier::instance(), &ChangeNotifier::changed, &owner, [&theme] { ++theme; });
    LocationSettingsNotifier::instance().notifyListeners();
    SatelliteSettingsNotifier::instance().notifyListeners();
    CallsignChangedNotifier::instance().notifyListeners();
    EXPECT_EQ(theme, 0);
    ThemeNotifier::instance().notifyListeners();
    EXPECT_EQ(theme, 1);
}

} // namespace
