#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/grid_locator_page.h"
#include "homepage.h"
#include "homepage2.h"
#include "homepage3.h"
#include "widgets/pass_card.h"
#include "masterpage.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "settings_page.h"
#include "services/rotor_service.h"
#include "settings/secret_mirrors.h"
#include "startup_providers.h"
#include "services/settings_manager.h"
#include "support/loopback_endpoints.h"
#include "support/pass_reply_json.h"
#include "support/test_support.h"
#include "grid_locator/grid_locator_state.h"
#include "support/app_look.h"
#include "support/canned_location.h"
#include "support/fake_clock.h"
#include "support/ink.h"
#include "support/layout_fit.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/ui_input.h"
#include "theme_notifier.h"
#include "widgets/app_snackbar.h"
#include "widgets/nav_item_button.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QTimer>

#include <QToolButton>

#include <algorithm>
#include <climits>
#include <functional>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

class MasterPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        stores.emplace();
        // The map asks for the device position after the first frame: answered
        // here, no platform message joins the bars a test shows.
        installCannedLocation(DeviceFix{48.15, 11.6, 500.0});
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new MasterPage(host.get());
        layout->addWidget(page);
        host->resize(900, 640);
        snackHost = AppSnackBarHost::install(host.get());
    }
    void TearDown() override
    {
        host.reset();
        GridLocatorPageState::setDefaultLocationSourceFactory({});
        stores.reset();
        GlobalData::resetToDefaults();
    }
    QStringList navLabels() const
    {
        QStringList out;
        for (auto *item : page->findChildren<NavItemButton *>())
            out << item->text();
        return out;
    }
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    MasterPage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(MasterPageTest, BuildsSixPagesOnceAndTellsMapAndSettingsWhetherTheyShow)
{
    std::array<QWidget *, MasterPage::tabCount> first{};
    for (int i = 0; i < MasterPage::tabCount; ++i)
        first[static_cast<std::size_t>(i)] = page->page(i);
    auto *map = dynamic_cast<GridLocatorPage *>(page->page(0));
    auto *settings = dynamic_cast<SettingsPage *>(page->page(4));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(dynamic_cast<HomePage *>(page->page(1)), nullptr);
    EXPECT_TRUE(map->visibleFlag());
    EXPECT_FALSE(settings->isActiveTab());

    page->selectTab(4);
    EXPECT_FALSE(map->visibleFlag());
    EXPECT_TRUE(settings->isActiveTab());
    page->selectTab(2);
    EXPECT_FALSE(settings->isActiveTab());
    page->selectTab(0);
    EXPECT_TRUE(map->visibleFlag());
    for (int i = 0; i < MasterPage::tabCount; ++i)
        EXPECT_EQ(page->page(i), first[static_cast<std::size_t>(i)]) << "page " << i << " was rebuilt";
}

// A small laptop window: each tab fits it, scrolling where its content is
// taller, with every control whole and within reach.
TEST_F(MasterPageTest, EveryTabFitsASmallLaptopWindow)
{
    host->resize(800, 560);
    host->show();
    for (int tab = 0; tab < MasterPage::tabCount; ++tab) {
        SCOPED_TRACE(tab);
        page->selectTab(tab);
        ui_input::inLoop([] {});
        EXPECT_EQ(host->size(), QSize(800, 560));
        const QStringList problems = layout_fit::problems(host.get());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// The whole shell on a small laptop screen: the field-trip pass list scrolls
// with its page, the page's scroll area the only one, and a screenful of the
// list shows several whole cards.
TEST_F(MasterPageTest, OnASmallLaptopScreenTheFieldTripListScrollsWithItsPage)
{
    ApiHitCounter::resetRunStateForTests();
    // The page's start fields were filled from the clock when the shell was built.
    const qint64 t0 = Clock::instance().nowMs() / 1000;
    QByteArray passes;
    for (int i = 0; i < 6; ++i) {
        const qint64 start = t0 + 600 + i * 1800;
        passes += (i ? "," : "") + passReplyJson(start, start + 600, 30 + i);
    }
    LoopbackHttpServer server;
    server.route("/rest/", LoopbackHttpServer::Reply::json(R"({"info":{"satid":1},"passes":[)" + passes + "]}"));
    pointPassServicesAt(server.baseUrl());
    stores->secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-1"));
    runTask(stores->prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    for (const char *name : {"ISS", "SO-50"})
        runTask(stores->prefs->setBool(QStringLiteral("sat_") + QLatin1String(name), true));

    host->layout()->setContentsMargins(0, 0, 0, 0);
    host->resize(1024, 640);
    host->show();
    page->selectTab(2);
    auto *trip = static_cast<PrepareFieldTripPage *>(page->page(2));
    ui_input::inLoop([] {});
    runTask(trip->loadSettings());
    bool ended = false;
    QObject::connect(trip, &PrepareFieldTripPage::searchEnded, trip, [&ended] { ended = true; });
    ui_input::click(trip->searchButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return ended; }, 20000));
    ASSERT_EQ(trip->passCards().size(), 12);
    ui_input::inLoop([] {});
    EXPECT_EQ(host->size(), QSize(1024, 640));

    QList<QAbstractScrollArea *> scrolls;
    for (QAbstractScrollArea *area : trip->findChildren<QAbstractScrollArea *>())
        if (area->isVisible())
            scrolls << area;
    ASSERT_EQ(scrolls.size(), 1);
    auto *pageScroll = qobject_cast<QScrollArea *>(scrolls.first());
    ASSERT_NE(pageScroll, nullptr);
    EXPECT_EQ(pageScroll->objectName(), QStringLiteral("pageScroll"));

    // The wheel over the list scrolls the page until the first card is at the top.
    QWidget *viewport = pageScroll->viewport();
    PassCard *first = trip->passCards().first();
    const auto topOf = [&](QWidget *w) { return w->mapTo(viewport, QPoint(0, 0)).y(); };
    for (int i = 0; i < 20 && topOf(first) > first->height() / 2; ++i)
        ui_input::systemWheel(first, -1);
    EXPECT_LE(topOf(first), first->height() / 2);
    int whole = 0;
    for (PassCard *card : trip->passCards())
        whole += viewport->rect().contains(QRect(card->mapTo(viewport, QPoint(0, 0)), card->size())) ? 1 : 0;
    EXPECT_GE(whole, 3) << "card height " << first->height() << ", viewport " << viewport->height();

    // And down to the last card.
    QScrollBar *bar = pageScroll->verticalScrollBar();
    for (int i = 0; i < 80 && bar->value() < bar->maximum(); ++i)
        ui_input::systemWheel(viewport, -1);
    EXPECT_EQ(bar->value(), bar->maximum());
    PassCard *last = trip->passCards().last();
    EXPECT_TRUE(viewport->rect().contains(QRect(last->mapTo(viewport, QPoint(0, 0)), last->size())));
    Endpoints::reset();
}

// The map tab is the first frame's page, built before it: its first ask for
// the device position (which loads the platform's position plugin) waits until
// the shell has painted, then runs without any further step.
TEST_F(MasterPageTest, TheMapAsksForTheDevicePositionAfterTheFirstFrame)
{
    auto asks = std::make_shared<int>(0);
    GridLocatorPageState::setDefaultLocationSourceFactory(
        [asks] { return std::make_shared<CountedLocation>(asks, DeviceFix{48.15, 11.6, 500.0}); });
    auto *map = dynamic_cast<GridLocatorPage *>(page->page(0));
    ASSERT_NE(map, nullptr);
    ui_input::inLoop([] {});
    EXPECT_EQ(*asks, 0) << "asked before any frame";

    struct FirstPaint : QObject {
        std::shared_ptr<int> asks;
        std::optional<int> asksThen;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !asksThen)
                asksThen = *asks;
            return false;
        }
    } firstPaint;
    firstPaint.asks = asks;
    page->installEventFilter(&firstPaint);
    host->show();
    ASSERT_TRUE(ui_input::spinUntil([&] { return map->state()->deviceLocation.has_value(); }));
    page->removeEventFilter(&firstPaint);
    EXPECT_EQ(firstPaint.asksThen, std::optional<int>(0));
    EXPECT_GE(*asks, 1);
    EXPECT_EQ(*map->state()->deviceLocation, (LatLng{48.15, 11.6}));
}

// The first frame shows the map's loading view alone: its credit line, info
// panel and buttons are added once that frame is painted, and then work.
TEST_F(MasterPageTest, TheMapsOverlaysComeAfterTheFirstFrameAndWork)
{
    auto *map = dynamic_cast<GridLocatorPage *>(page->page(0));
    ASSERT_NE(map, nullptr);
    const char *overlays[] = {"mapInfoPanel", "mapControlButtons", "zoom_in", "aprs_tower"};
    ui_input::inLoop([] {});
    for (const char *name : overlays)
        EXPECT_EQ(map->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name << " built before the first frame";

    host->show();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !map->state()->isLoading && map->mapBoundary()->isVisible(); }));
    for (const char *name : overlays)
        EXPECT_NE(map->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(map->findChild<QWidget *>(QStringLiteral("mapInfoPanel"))->isVisible());
    auto *zoomIn = map->findChild<QToolButton *>(QStringLiteral("zoom_in"));
    ASSERT_TRUE(zoomIn->isVisible());
    const double zoom = map->state()->mapController->camera().zoom;
    ui_input::click(zoomIn);
    EXPECT_TRUE(ui_input::spinUntil([&] { return map->state()->mapController->camera().zoom > zoom; }));
}

// A fresh profile whose keychain still holds the key of an earlier install:
// that look waits for the shell's first frame, and the map and the settings
// page then show the satellites such an install had on, as a look at the
// start would have.
TEST_F(MasterPageTest, AnEarlierInstallsSatellitesAreOnOnceTheFirstFrameIsPainted)
{
    stores->secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("K"));
    auto writes = runTask(SettingsManager::instance().startSatelliteDefaultOff(
        SettingsManager::KeychainLook::heldForFirstFrame));
    ASSERT_TRUE(SettingsManager::instance().satelliteDefaultOffHeld());

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *shell = new MasterPage(&window);
    layout->addWidget(shell);
    window.resize(900, 640);
    auto *map = dynamic_cast<GridLocatorPage *>(shell->page(0));
    ASSERT_NE(map, nullptr);
    ui_input::inLoop([] {});
    EXPECT_TRUE(map->state()->enabledSatellites.isEmpty());
    EXPECT_FALSE(stores->prefs->contains(QStringLiteral("satellites_default_off_applied")));

    window.show();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !map->state()->enabledSatellites.isEmpty(); }));
    EXPECT_EQ(map->state()->enabledSatellites, SettingsManager::formerDefaultOnSatellites());
    EXPECT_EQ(stores->prefs->getBool(QStringLiteral("satellites_default_off_applied")), std::optional<bool>(true));
    EXPECT_EQ(stores->prefs->getBool(QStringLiteral("sat_ISS")), std::optional<bool>(true));
    // The settings page builds its satellite rows when it first shows.
    shell->selectTab(4);
    auto *issBox = shell->page(4)->findChild<QAbstractButton *>(QStringLiteral("sat_ISS"));
    ASSERT_NE(issBox, nullptr);
    EXPECT_TRUE(ui_input::spinUntil([&] { return issBox->isChecked(); }));
    runTask(SettingsManager::finishSatelliteDefaultOff(std::move(writes)));
}

// The start-up leaves the secrets in the keychain until the shell has painted:
// a rotator pass asked for meanwhile waits for them and then connects with the
// stored password, and the settings page shows the stored passcode.
TEST_F(MasterPageTest, TheSecretsAreReadAfterTheFirstFrameAndAPassWaitsForThem)
{
    stores->secure->values.insert(QStringLiteral("rotor_password"), QStringLiteral("rotor-pw"));
    stores->secure->values.insert(QStringLiteral("aprs_is_passcode"), QStringLiteral("12345"));
    secret_mirrors::hold();
    ASSERT_TRUE(secret_mirrors::held());
    std::optional<QString> passwordSeen;
    RotorService::enabledProvider = [] { return true; };
    RotorService::profileProvider = [&passwordSeen] {
        RotorConnectionProfile p = startup_providers::rotorProfileFromMirrors();
        passwordSeen = p.password;
        p.host.clear(); // the pass ends at its profile: nothing to connect to
        return p;
    };
    TaskProbe<bool> pass([]() -> QCoro::Task<bool> {
        co_await RotorService::instance().startPass();
        co_return true;
    }());
    ui_input::inLoop([] {});
    EXPECT_FALSE(passwordSeen.has_value());
    EXPECT_TRUE(GlobalData::aprsIsPasscode.isEmpty());

    host->show();
    ASSERT_TRUE(pass.wait(5000));
    RotorService::restoreDefaultProviders();
    EXPECT_EQ(passwordSeen, std::optional<QString>(QStringLiteral("rotor-pw")));
    EXPECT_EQ(GlobalData::rotorPassword, QStringLiteral("rotor-pw"));
    EXPECT_FALSE(secret_mirrors::held());
    auto *settings = dynamic_cast<SettingsPage *>(page->page(4));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(ui_input::spinUntil([&] { return settings->field(QStringLiteral("aprs_is_passcode"))->text() == QLatin1String("12345"); }));
    EXPECT_EQ(GlobalData::aprsIsPasscode, QStringLiteral("12345"));
}

// The pages built after the first frame hold no form until their tab is first
// chosen; then the form is there and shown, with what was read while it was
// out of sight (the home grid, changed after the page was built).
TEST_F(MasterPageTest, PagesBuiltOutOfSightBuildTheirFormWhenTheirTabIsFirstChosen)
{
    struct Case {
        const char *name;
        int tab;
        QString navLabel;
        std::function<QWidget *(QWidget *)> control;
        // The field that shows the home grid, where the page has one.
        std::function<QLineEdit *(QWidget *)> gridField;
    };
    const Case cases[] = {
        {"passes", 1, QStringLiteral("One Sat"),
         [](QWidget *p) -> QWidget * { return static_cast<HomePage *>(p)->requestButton(); },
         [](QWidget *p) { return static_cast<HomePage *>(p)->gridField(); }},
        {"field trip", 2, QStringLiteral("Many Sats"),
         [](QWidget *p) -> QWidget * { return static_cast<PrepareFieldTripPage *>(p)->searchButton(); },
         [](QWidget *p) { return static_cast<PrepareFieldTripPage *>(p)->locationField(); }},
        {"QSO entry", 3, QStringLiteral("New QSO"),
         [](QWidget *p) -> QWidget * { return static_cast<HomePage2 *>(p)->saveButton(); }, {}},
        {"settings", 4, QStringLiteral("My Settings"),
         [](QWidget *p) -> QWidget * { return p->findChild<QPushButton *>(QStringLiteral("resetButton")); }, {}},
    };
    runTask(stores->prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    host->show();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->findChildren<HomePage2 *>().size() == 1; }));
    runTask(stores->prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("KP20")));
    // What a settings change does, finished before either page shows.
    runTask(static_cast<HomePage *>(page->page(1))->loadSavedSettings());
    runTask(static_cast<PrepareFieldTripPage *>(page->page(2))->loadSettings());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *built = page->page(c.tab);
        EXPECT_EQ(c.control(built), nullptr);
        NavItemButton *item = nullptr;
        for (auto *candidate : page->findChildren<NavItemButton *>())
            if (candidate->text() == c.navLabel)
                item = candidate;
        ASSERT_NE(item, nullptr);
        ui_input::click(item);
        ASSERT_EQ(page->selectedIndex(), c.tab);
        EXPECT_EQ(page->page(c.tab), built);
        QWidget *control = c.control(built);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        if (c.gridField)
            EXPECT_EQ(c.gridField(built)->text(), QStringLiteral("KP20"));
    }
}

TEST_F(MasterPageTest, LanguageChangeRelabelsBottomItemsAndTitleAtOnce)
{
    EXPECT_EQ(navLabels(), (QStringList{QStringLiteral("Map"), QStringLiteral("One Sat"), QStringLiteral("Many Sats"),
                                        QStringLiteral("New QSO"), QStringLiteral("My Settings"), QStringLiteral("About")}));
    QWidget *before = page->page(3);
    page->selectTab(3);
    GlobalData::languageCode = QStringLiteral("de");
    ThemeNotifier::instance().notifyListeners();
    const QStringList german = navLabels();
    EXPECT_NE(german.at(0), QStringLiteral("Map"));
    EXPECT_EQ(german.at(4), globallables::tr(LabelKey::navSettings, QStringLiteral("de")));
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
    GlobalData::languageCode = QStringLiteral("ar");
    ThemeNotifier::instance().notifyListeners();
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    // State survives: same page objects, same tab.
    EXPECT_EQ(page->page(3), before);
    EXPECT_EQ(page->selectedIndex(), 3);
}

// A keyboard user sees where Tab went in the bottom navigation: past the bell,
// each of the six items in turn shows a ring that stands out from the bar at
// 3:1 or more, in the light and the dark theme, and no item shows one once
// the focus has gone on.
TEST_F(MasterPageTest, TabThroughTheBottomItemsRingsEachInTurn)
{
    ScopedAppLook look(false);
    host->show();
    QApplication::setActiveWindow(host.get());
    auto *bell = page->findChild<QToolButton *>(QStringLiteral("alertListButton"));
    ASSERT_NE(bell, nullptr);
    QList<NavItemButton *> items = page->findChildren<NavItemButton *>();
    std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    ASSERT_EQ(items.size(), 6);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        look.setTheme(dark);
        page->rebuild();
        ui_input::inLoop([bell] { bell->setFocus(Qt::TabFocusReason); });
        ASSERT_TRUE(bell->hasFocus());
        const QImage unfocused = ink::render(host.get());
        for (NavItemButton *item : items) {
            SCOPED_TRACE(item->text().toStdString());
            ui_input::windowKey(host.get(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), item);
            const QImage focused = ink::render(host.get());
            const QRect area = ink::rectIn(host.get(), item);
            EXPECT_GE(ink::focusMarkContrast(unfocused, focused, area, 4), 3.0);
            for (NavItemButton *other : items)
                if (other != item)
                    EXPECT_LT(ink::focusMarkContrast(unfocused, focused, ink::rectIn(host.get(), other), 4), 1.1)
                        << other->text().toStdString() << " shows no mark";
        }
        // Space opens the page of the item that shows the ring.
        ui_input::windowKey(host.get(), Qt::Key_Space);
        EXPECT_EQ(page->selectedIndex(), 5);
        page->selectTab(0);
    }
}

// The app bar keeps its trailing margin in both directions: the last action
// stands 8 pixels from the window's edge, never on it.
TEST_F(MasterPageTest, AppBarActionsKeepTheirMarginFromTheTrailingEdge)
{
    host->show();
    auto *bar = page->findChild<QWidget *>(QStringLiteral("appBar"));
    ASSERT_NE(bar, nullptr);
    for (const char *lang : {"en", "ar"}) {
        GlobalData::languageCode = QString::fromLatin1(lang);
        ThemeNotifier::instance().notifyListeners();
        QCoreApplication::processEvents();
        bar->layout()->activate();
        int nearLeft = INT_MAX, nearRight = INT_MAX;
        for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            nearLeft = std::min(nearLeft, b->geometry().left());
            nearRight = std::min(nearRight, bar->width() - 1 - b->geometry().right());
        }
        const int trailingGap = QString::fromLatin1(lang) == QLatin1String("ar") ? nearLeft : nearRight;
        EXPECT_EQ(trailingGap, 8) << lang;
    }
}

TEST_F(MasterPageTest, FailedStartBannerShowsOnceForSixSeconds)
{
    ScopedFakeClock clock;
    GlobalData::startupErrorText = QStringLiteral("store timed out");
    page->maybeShowInitError();
    EXPECT_FALSE(GlobalData::startupErrorText.has_value());
    ASSERT_NE(snackHost->currentBar(), nullptr);
    EXPECT_TRUE(snackHost->currentBar()->message().startsWith(QStringLiteral("Some app services failed to start.")));
    EXPECT_FALSE(snackHost->currentBar()->message().contains(QStringLiteral("timed out")));
    clock->advance(5999);
    EXPECT_FALSE(snackHost->isHiding());
    clock->advance(1);
    EXPECT_TRUE(snackHost->isHiding());
    clock->advance(1000);
    page->selectTab(2);
    page->selectTab(0);
    page->maybeShowInitError();
    EXPECT_EQ(snackHost->currentBar(), nullptr);
}

// A left click at a point of the window, delivered from inside a running loop
// as the platform would: the window itself decides which widget gets it.
void clickWindowAt(QWidget *window, QPoint at)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        QWindow *handle = window->windowHandle();
        const QPointF local(at);
        const QPointF global(window->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

TEST_F(MasterPageTest, NavigationUnderASnackBarStillTakesClicks)
{
    ScopedFakeClock clock;
    host->show();
    QCoreApplication::processEvents();
    AppSnackBar::success(page, QStringLiteral("Details saved"));
    QCoreApplication::processEvents();
    AppSnackBarView *bar = snackHost->currentBar();
    ASSERT_NE(bar, nullptr);

    const auto items = page->findChildren<NavItemButton *>();
    NavItemButton *oneSat = nullptr;
    for (auto *item : items)
        if (item->text() == QStringLiteral("One Sat"))
            oneSat = item;
    ASSERT_NE(oneSat, nullptr);
    // A point of "One Sat" that the bar covers, on the bar's message.
    const QRect itemRect(oneSat->mapTo(host.get(), QPoint(0, 0)), oneSat->size());
    const QRect covered = itemRect.intersected(bar->geometry());
    ASSERT_FALSE(covered.isEmpty()) << "the bar does not cover the navigation here";
    clickWindowAt(host.get(), covered.center());
    EXPECT_EQ(page->selectedIndex(), 1);
    EXPECT_EQ(snackHost->currentBar(), bar);

    // The bar's own action still answers.
    int pressed = 0;
    AppSnackBar::warn(page, QStringLiteral("Could not save"), 4000,
                      AppSnackAction{QStringLiteral("RETRY"), [&pressed] { ++pressed; }});
    clock->advance(AppSnackBarHost::hideTransitionMs);
    QCoreApplication::processEvents();
    ASSERT_NE(snackHost->currentBar(), nullptr);
    QPushButton *action = snackHost->currentBar()->actionButton();
    ASSERT_NE(action, nullptr);
    clickWindowAt(host.get(), action->mapTo(host.get(), action->rect().center()));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(page->selectedIndex(), 1);
}

} // namespace
