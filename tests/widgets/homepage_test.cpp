/*
 * Exercises the home page against a loopback HTTP server. The fixture fills an in-memory
 * preference store and secure store, points the endpoints at the server and installs a fake clock.
 * makePage builds a fresh page inside a host widget with a snackbar host and loads the saved
 * settings. Tests then set fields, run submitRequest to the end and check four things: the page's
 * texts and views, the pass cards, the pass requests that reached the server, and the API hit
 * counter kept in the preferences. Some tests advance the fake clock to drive the countdown, and
 * one closes the page while a request hangs.
 */
#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "homepage.h"
#include "pass_readers.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "satellite_settings_notifier.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"
#include "widgets/app_snackbar.h"
#include "widgets/geo_look_card.h"
#include "widgets/pass_summary_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

namespace homepage_test_detail {

// Only targets with this prefix count as pass requests, so the page's other calls to the same
// server are ignored.
const QByteArray passesPath = "/rest/v1/satellite/radiopasses/";
// The fake clock's start, 2026-01-01T00:00:00Z, in Unix seconds; tests run with TZ=UTC.
constexpr qint64 t0 = 1767225600;

// Builds one pass object whose maxUTC is the midpoint of start and end; for example, start t0+3600
// and end t0+4200 give t0+3900.
QByteArray passJson(qint64 start, qint64 end, double maxEl)
{
    return QStringLiteral(R"({"startAz":300.5,"startUTC":%1,"maxAz":20.0,"maxEl":%2,"maxUTC":%3,"endAz":110.0,"endUTC":%4})")
        .arg(start)
        .arg(maxEl)
        .arg((start + end) / 2)
        .arg(end)
        .toUtf8();
}

// Wraps the passes in the reply envelope for satid 25544, putting a comma before every pass but
// the first. An empty list gives "passes":[].
QByteArray reply(const QList<QByteArray> &passes)
{
    QByteArray list = "[";
    for (int i = 0; i < passes.size(); ++i)
        list += (i ? "," : "") + passes[i];
    return R"({"info":{"satid":25544,"satname":"SPACE STATION"},"passes":)" + list + "]}";
}

} // namespace homepage_test_detail

using namespace homepage_test_detail;

class HomePageTest : public ::testing::Test {
protected:
    // ISS and QO-100 switched on with AO-91 off fixes the satellite menu at two items. A minimum
    // angle of 0 keeps the elevation clause out of the texts.
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ApiHitCounter::resetRunStateForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        // Each write is run to completion before the store is installed, so the page sees all of
        // them on its first load.
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
        runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 0.0));
        runTask(prefs->setBool(QStringLiteral("sat_ISS"), true));
        runTask(prefs->setBool(QStringLiteral("sat_QO-100"), true));
        runTask(prefs->setBool(QStringLiteral("sat_AO-91"), false));
        PreferenceStore::setInstanceForTests(prefs);
        secure = std::make_shared<MemorySecureStore>();
        // This key is what the pass requests carry in their query, as the list test checks.
        secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-7Q2X-99"));
        SecureStore::setInstance(secure);
        Endpoints e;
        e.n2yoBase = server.baseUrl();
        e.amsatStatus = server.baseUrl() + QStringLiteral("/amsat/");
        Endpoints::set(e);
    }
    void TearDown() override
    {
        // Deleting the host deletes the page it owns first. This happens before the endpoints and
        // secure store it used are cleared.
        host.reset();
        Endpoints::reset();
        SecureStore::setInstance(nullptr);
        GlobalData::resetToDefaults();
    }

    // Each call replaces host, so a page from an earlier call is deleted with its old host. page
    // and snackHost are children owned by the new host. Settings are loaded to completion so the
    // fields hold the stored values before a test acts.
    HomePage *makePage()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new HomePage(host.get());
        layout->addWidget(page);
        host->resize(600, 800);
        snackHost = AppSnackBarHost::install(host.get());
        runTask(page->loadSavedSettings());
        return page;
    }

    // The last request for passes (the page's AMSAT refresh may ask the same server meanwhile).
    QByteArray lastPassTarget() const
    {
        // A later match overwrites an earlier one, so the last pass request wins. The result is
        // empty when there was none.
        QByteArray target;
        for (const auto &r : server.requests())
            if (r.target.startsWith(passesPath))
                target = r.target;
        return target;
    }
    int passRequests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.target.startsWith(passesPath) ? 1 : 0;
        return n;
    }

    // Reads the API hit counter straight from the preferences, with 0 when the key was never
    // written.
    qint64 counted() const { return prefs->getInt(ApiHitCounter::counterKey).value_or(0); }

    // Declared first, so the fake clock is installed before the server and page exist, and it is
    // destroyed after them.
    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::unique_ptr<QWidget> host;
    HomePage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(HomePageTest, LoadsSettingsIntoTheFields)
{
    makePage();
    // Only the switched-on satellites are listed, with the first one preselected and checked in a
    // menu of two.
    EXPECT_EQ(page->enabledSatellites(), (QStringList{QStringLiteral("ISS"), QStringLiteral("QO-100")}));
    EXPECT_EQ(page->satelliteText(), QStringLiteral("ISS"));
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("JO62qm"));
    // The start fields show the fake clock's start, 2026-01-01 00:00 UTC.
    EXPECT_EQ(page->startDateField()->text(), QStringLiteral("01-01-2026"));
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(page->requestButton()->text(), QStringLiteral("Get Passes for This Satellite"));
    EXPECT_EQ(page->satelliteMenu()->actions().size(), 2);
    EXPECT_TRUE(page->satelliteMenu()->actions().at(0)->isChecked());
    EXPECT_TRUE(page->showsNoResults());
}

TEST_F(HomePageTest, NoSwitchedOnSatelliteLeavesTheMenuWithOneDisabledItem)
{
    runTask(prefs->setBool(QStringLiteral("sat_ISS"), false));
    runTask(prefs->setBool(QStringLiteral("sat_QO-100"), false));
    makePage();
    // With nothing switched on, no satellite is chosen and the menu holds one disabled placeholder
    // instead.
    EXPECT_TRUE(page->satelliteText().isEmpty());
    EXPECT_EQ(page->satelliteButton()->text(), QStringLiteral("Select Satellite"));
    ASSERT_EQ(page->satelliteMenu()->actions().size(), 1);
    EXPECT_EQ(page->satelliteMenu()->actions().at(0)->text(), QStringLiteral("No satellites enabled"));
    EXPECT_FALSE(page->satelliteMenu()->actions().at(0)->isEnabled());
}

// Each case gets a fresh page. Every case also asserts that no pass request reached the server and
// the hit counter stayed at 0.
TEST_F(HomePageTest, RefusalsShowTheirTextAndSendNothing)
{
    struct Case {
        const char *name;
        std::function<void(HomePage &)> setup;
        QString expected;
    };
    const Case cases[] = {
        {"no satellite", [](HomePage &p) { p.setSatelliteText(QString()); },
         QStringLiteral("Please enter both satellite name and grid location")},
        {"no grid", [](HomePage &p) { p.gridField()->setText(QStringLiteral("   ")); },
         QStringLiteral("Please enter both satellite name and grid location")},
        {"not switched on", [](HomePage &p) { p.setSatelliteText(QStringLiteral("AO-91")); },
         QStringLiteral("Satellite \"AO-91\" is not enabled in Settings or not supported")},
        {"bad grid", [](HomePage &p) { p.gridField()->setText(QStringLiteral("ZZ99zz")); },
         QStringLiteral("Invalid location format. Please use a grid square (e.g., HF25ab12) or coordinates "
                        "(e.g., 40.7128,-74.0060)")},
        {"start exactly at the horizon", [](HomePage &p) { p.setPickedStartDate(QDate(2026, 1, 11)); },
         QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00.")},
        {"start past the horizon",
         [](HomePage &p) {
             // Picked date and time together land well past the horizon. The message still names
             // the horizon itself, 10 days after the clock's start.
             p.setPickedStartDate(QDate(2026, 2, 1));
             p.setPickedStartTime(QTime(13, 30));
         },
         QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00.")},
        {"unreadable start",
         [](HomePage &p) {
             p.setPickedStartTime(QTime(1, 0));
             // The picked time is valid but the field text is not, and the text is what gets read,
             // so the format message appears.
             p.startTimeField()->setText(QStringLiteral("25:00"));
         },
         QStringLiteral("Please enter valid date (DD-MM-YYYY) and time (HH:MM) formats")},
    };
    for (const Case &c : cases) {
        makePage();
        c.setup(*page);
        runTask(page->submitRequest());
        EXPECT_EQ(page->errorMessage(), c.expected) << c.name;
        EXPECT_FALSE(page->isLoading()) << c.name;
        EXPECT_EQ(page->resultMessage()->text(), c.expected) << c.name;
        // The message view is the parent of the result label; the list view is a different widget.
        EXPECT_EQ(page->currentResultView(), page->resultMessage()->parentWidget()) << c.name;
        EXPECT_EQ(passRequests(), 0) << c.name;
        EXPECT_EQ(counted(), 0) << c.name;
    }
}

TEST_F(HomePageTest, ListsGradedPassesOfTheWindowCountedOnceAndDropsThemAfterLos)
{
    // The window runs 6 hours from t0, the default duration. Only the two passes overlapping it
    // are kept: one that ended at t0-3000 and one starting at t0+7h fall outside.
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({
                                 passJson(t0 - 3600, t0 - 3000, 70),    // ended before the start
                                 passJson(t0 - 120, t0 + 300, 55),      // began before, ends inside
                                 passJson(t0 + 3600, t0 + 4200, 20),    // inside
                                 passJson(t0 + 7 * 3600, t0 + 7 * 3600 + 600, 80), // after the window
                             })));
    makePage();
    // "iss" still resolves to the satellite id 25544 in the request path.
    page->setSatelliteText(QStringLiteral("iss")); // other letter case, requested as the list writes it
    runTask(page->submitRequest());

    EXPECT_EQ(page->errorMessage(), QString());
    ASSERT_EQ(page->passes().size(), 2);
    ASSERT_EQ(passRequests(), 1);
    const QByteArray target = lastPassTarget();
    EXPECT_TRUE(target.startsWith(passesPath + "25544/")) << target.constData();
    // The tail after the satellite id changes with the window and the minimum angle; compare the
    // 72-hour, 12.5° request below.
    EXPECT_TRUE(target.endsWith("/0/1/0/&apiKey=KEY-7Q2X-99")) << target.constData();
    // Two listed passes come from one request and raise the counter by one.
    EXPECT_EQ(counted(), 1);

    ASSERT_EQ(page->passCards().size(), 2);
    // A card's view is three parents up from the card.
    EXPECT_EQ(page->currentResultView(), page->passCards().at(0)->parentWidget()->parentWidget()->parentWidget());
    // maxEl 55 grades as Excellent and 20 as Fair. The first pass began at t0-120, so it reads
    // "Started", while the second, at t0+3600, counts down "1h 0m".
    EXPECT_EQ(page->passCards().at(0)->gradeText(), QStringLiteral("Excellent"));
    EXPECT_EQ(page->passCards().at(0)->countdownText(), QStringLiteral("Started"));
    EXPECT_EQ(page->passCards().at(1)->gradeText(), QStringLiteral("Fair"));
    EXPECT_EQ(page->passCards().at(1)->countdownText(), QStringLiteral("1h 0m"));
    // AOS at t0+3600 shows as 01:00:00 UTC, and 600 s between start and end shows as "10m 0s".
    EXPECT_TRUE(page->passCards().at(1)->aosLine().contains(QStringLiteral("01:00:00")));
    EXPECT_TRUE(page->passCards().at(1)->detailsLine().contains(QStringLiteral("10m 0s")));
    EXPECT_TRUE(page->countdownActive());

    // LOS of the first pass is at 300 s: still listed 5 s after it, gone at the next tick.
    clock->advance(305'000);
    EXPECT_EQ(page->passes().size(), 2);
    clock->advance(1000);
    ASSERT_EQ(page->passes().size(), 1);
    EXPECT_EQ(page->passCards().size(), 1);
    EXPECT_EQ(page->passCards().at(0)->countdownText(), QStringLiteral("54m"));

    // Moves to t0+4206, 6 s past the second pass's LOS at t0+4200. The list empties, the countdown
    // stops and no new request is sent.
    clock->advance((4200 - 306 + 6) * 1000LL);
    EXPECT_TRUE(page->passes().isEmpty());
    EXPECT_FALSE(page->countdownActive());
    EXPECT_TRUE(page->showsNoResults());
    EXPECT_EQ(passRequests(), 1);
}

TEST_F(HomePageTest, ServiceFailuresShowTheirFixedText)
{
    struct Case {
        LoopbackHttpServer::Reply reply;
        QString expected;
    };
    const Case cases[] = {
        {LoopbackHttpServer::Reply::json("{}", 401, "Unauthorized"),
         QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings.")},
        {LoopbackHttpServer::Reply::json("{}", 429, "Too Many Requests"),
         QStringLiteral("N2YO API rate limit exceeded. Please wait a few minutes and try again.")},
        {LoopbackHttpServer::Reply::json("oops", 200),
         QStringLiteral("Unable to fetch satellite passes. Please try again later.")},
    };
    const Case *current = nullptr;
    // The route reads current through the captured reference, so one route serves each case in
    // turn as the loop moves it.
    server.route(passesPath, [&current](const LoopbackHttpServer::Request &) { return current->reply; });
    for (const Case &c : cases) {
        current = &c;
        makePage();
        runTask(page->submitRequest());
        EXPECT_EQ(page->errorMessage(), c.expected);
        EXPECT_EQ(page->resultMessage()->text(), c.expected);
        EXPECT_FALSE(page->isLoading());
        // After any failure the page leaves its loading state and the button can be pressed again.
        EXPECT_TRUE(page->requestButton()->isEnabled());
    }

    // Without a stored key the page gives the same text as a 401 reply.
    secure->values.clear();
    makePage();
    runTask(page->submitRequest());
    EXPECT_EQ(page->errorMessage(),
              QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings."));
}

TEST_F(HomePageTest, NoPassesExplainsAndAppendsTheHorizonNote)
{
    // An empty passes list with the default settings gives the short advice, with no elevation
    // clause and no horizon note.
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({})));
    makePage();
    runTask(page->submitRequest());
    EXPECT_EQ(page->errorMessage(), QStringLiteral("No passes found for ISS in the specified time period.\n\n"
                                                   "Try choosing a longer duration"));

    // A minimum of 12.5 adds the elevation advice. A start at 23:00 on the 10th plus 72 hours runs
    // past 11-01-2026 00:00, so the horizon note is appended.
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 12.5));
    runTask(page->loadSavedSettings());
    page->setPickedStartDate(QDate(2026, 1, 10));
    page->setPickedStartTime(QTime(23, 0));
    page->durationField()->setText(QStringLiteral("72"));
    runTask(page->submitRequest());
    EXPECT_TRUE(lastPassTarget().endsWith("/0/10/12/&apiKey=KEY-7Q2X-99"));
    EXPECT_EQ(page->errorMessage(),
              QStringLiteral("No passes found for ISS above 12.5° elevation in the specified time period.\n\n"
                             "Try lowering the elevation filter in Settings or choosing a longer duration.\n\n"
                             "N2YO predicts passes only 10 days ahead: nothing after 11-01-2026 00:00 is listed."));
}

TEST_F(HomePageTest, HorizonNoteIsAnInfoBarWhenPassesRemain)
{
    // One pass falls 30 to 20 minutes before the horizon. While passes remain, the horizon note
    // moves out of the message into an info snack bar.
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({passJson(t0 + 10 * 86400 - 1800, t0 + 10 * 86400 - 1200, 40)})));
    makePage();
    page->setPickedStartDate(QDate(2026, 1, 10));
    page->setPickedStartTime(QTime(23, 0));
    page->durationField()->setText(QStringLiteral("72"));
    runTask(page->submitRequest());
    ASSERT_EQ(page->passes().size(), 1);
    ASSERT_NE(snackHost->currentBar(), nullptr);
    EXPECT_EQ(snackHost->currentBar()->message(),
              QStringLiteral("N2YO predicts passes only 10 days ahead: nothing after 11-01-2026 00:00 is listed."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::info);
}

TEST_F(HomePageTest, GeostationarySatelliteShowsTheLookCardWithoutARequest)
{
    makePage();
    // QO-100 is answered with a look card built from the grid alone. No request is sent and
    // nothing is counted.
    page->setSatelliteText(QStringLiteral("QO-100"));
    runTask(page->submitRequest());
    ASSERT_TRUE(page->geoLookAngle().has_value());
    EXPECT_EQ(page->geoSatelliteName(), QStringLiteral("QO-100"));
    EXPECT_EQ(page->errorMessage(), QString());
    auto *card = page->findChild<GeoLookCard *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(page->currentResultView(), card->parentWidget());
    EXPECT_EQ(card->visibility(), GeoVisibility::inView);
    EXPECT_TRUE(card->messageLabel()->text().contains(QStringLiteral("JO62qm")));
    EXPECT_EQ(passRequests(), 0);
    EXPECT_EQ(counted(), 0);
    EXPECT_FALSE(page->showsNoResults());
}

TEST_F(HomePageTest, SettingsNotifierReloadsSatellitesGridAndAngle)
{
    makePage();
    // Writing the preferences alone changes nothing on the page. The notifier call plus
    // processEvents triggers the reload. AO-91 comes back between ISS and QO-100, not at the end.
    runTask(prefs->setBool(QStringLiteral("sat_AO-91"), true));
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 12.5));
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("FN31pr")));
    SatelliteSettingsNotifier::instance().notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->enabledSatellites(),
              (QStringList{QStringLiteral("ISS"), QStringLiteral("AO-91"), QStringLiteral("QO-100")}));
    EXPECT_EQ(page->minPassAngle(), 12.5);
    EXPECT_EQ(page->requestButton()->text(), QStringLiteral("Get Passes for This Satellite (≥12.5°)"));
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("FN31pr"));

    // An edited field stays; an emptied one is refilled.
    page->gridField()->setText(QStringLiteral("IO91wm"));
    // The grid the user typed survives a reload. Only once the field is emptied does the stored
    // KP20 fill it.
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("KP20")));
    SatelliteSettingsNotifier::instance().notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("IO91wm"));
    page->gridField()->clear();
    SatelliteSettingsNotifier::instance().notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("KP20"));
}

TEST_F(HomePageTest, DurationKeepsTheLastValidValueAndOffersPrefixOptions)
{
    makePage();
    // The default is 6 hours. "100", "0", a non-number and an empty field all leave the last valid
    // value, 12, in place.
    EXPECT_EQ(page->durationHours(), 6);
    page->durationField()->setText(QStringLiteral("12"));
    EXPECT_EQ(page->durationHours(), 12);
    for (const char *bad : {"100", "0", "abc", ""}) {
        page->durationField()->setText(QString::fromLatin1(bad));
        EXPECT_EQ(page->durationHours(), 12) << bad;
    }
    // Options are the values from 1 to 72 that start with the typed text: "8" gives only 8, "7"
    // gives 7 and 70 to 72, "1" gives 1 and 10 to 19, and an empty text gives all 72.
    EXPECT_EQ(HomePage::durationOptionsFor(QStringLiteral("8")), (QStringList{QStringLiteral("8")}));
    EXPECT_EQ(HomePage::durationOptionsFor(QStringLiteral("7")),
              (QStringList{QStringLiteral("7"), QStringLiteral("70"), QStringLiteral("71"), QStringLiteral("72")}));
    QStringList ones{QStringLiteral("1")};
    for (int i = 10; i <= 19; ++i)
        ones << QString::number(i);
    EXPECT_EQ(HomePage::durationOptionsFor(QStringLiteral("1")), ones);
    EXPECT_EQ(HomePage::durationOptionsFor(QString()).size(), 72);
    EXPECT_EQ(HomePage::durationOptionLabel(QStringLiteral("1")), QStringLiteral("1 hour"));
    EXPECT_EQ(HomePage::durationOptionLabel(QStringLiteral("2")), QStringLiteral("2 hours"));
}

TEST_F(HomePageTest, StartFollowsTheClockUntilPicked)
{
    makePage();
    // Three minutes on the fake clock move an untouched start to 00:03. Once a time is picked,
    // neither a rebuild nor a submit moves it again.
    clock->advance(3 * 60'000);
    page->followClockIfStartUntouched();
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("00:03"));
    page->setPickedStartTime(QTime(18, 45));
    clock->advance(60'000);
    page->rebuild();
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({})));
    runTask(page->submitRequest());
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("18:45"));
    EXPECT_TRUE(page->startTouched());
}

} // namespace

namespace {

TEST_F(HomePageTest, ClosingThePageDuringARequestEndsItQuietly)
{
    // The silent route never answers, so the request stays open while the page is closed.
    server.route(passesPath, LoopbackHttpServer::Reply::silent());
    makePage();
    TaskProbe<bool> probe([](HomePage *p) -> QCoro::Task<bool> {
        co_await p->submitRequest();
        co_return true;
    }(page));
    QElapsedTimer waited;
    waited.start();
    // Waits up to 5 s for the request to reach the server before the page is taken down.
    while (passRequests() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(passRequests(), 1);
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->requestButton()->isEnabled());
    // Deleting the host deletes the page while submitRequest is still waiting on the network.
    host.reset();
    // The closed client may leave its waiter unresumed; whatever it does, the
    // gone page is not touched and nothing escapes.
    probe.wait(300);
    EXPECT_FALSE(probe.failed()) << probe.error().toStdString();
}

// A refused request switches to the message view but keeps the earlier passes in the page's list.
TEST_F(HomePageTest, ARefusalHidesButKeepsAnEarlierList)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({passJson(t0 + 600, t0 + 1200, 35)})));
    makePage();
    runTask(page->submitRequest());
    ASSERT_EQ(page->passes().size(), 1);
    page->gridField()->setText(QStringLiteral("nowhere"));
    runTask(page->submitRequest());
    EXPECT_EQ(page->passes().size(), 1);
    EXPECT_FALSE(page->errorMessage().isEmpty());
    EXPECT_EQ(page->currentResultView(), page->resultMessage()->parentWidget());
}

} // namespace
