/*
 * Runs a whole GridLocatorPage against the AprsIsFake server and a loopback web service for
 * station lookups, under a ScopedFakeClock and scoped stores. The fixture points the endpoints at
 * these, sets a callsign, passcode and key, and shows the page without putting it on screen.
 * switchOn waits for the load, taps the tower button, and waits for a connected client and the
 * messenger's verification result. Tests then push raw APRS lines through the peer, move the
 * clock, toggle visibility or routes, or change settings. Finally they read the page state, the
 * logins the server saw and the web requests made.
 */
#include "grid_locator/grid_locator_page.h"

#include "aprs/aprs_is_source.h"
#include "aprs/aprs_location_lookup.h"
#include "aprs/aprs_messenger.h"
#include "aprs/aprs_ssid_filter_chips.h"
#include "aprs/aprs_tap_popup.h"
#include "aprs_callsign_changed_notifier.h"
#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_route_observer.h"
#include "support/aprs_is_fake.h"
#include "support/fake_clock.h"
#include "support/loopback_endpoints.h"
#include "support/loopback_http_server.h"
#include "support/scoped_stores.h"
#include "support/ui_input.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using ui_input::spinUntil;

const QString kKey = QStringLiteral("webKey123");

// Beacons as an iGate passes them on: the last call of the path heard it on RF.
const QByteArray kBeacon9 = "OH2XYZ-9>APRS,WIDE1-1,qAR,OH7RDA:!6010.00N/02450.00E>moving\r\n";
const QByteArray kBeacon9Moved = "OH2XYZ-9>APRS,WIDE1-1,qAR,OH7RDA:!6011.00N/02451.00E>\r\n";
// Sent over TCPIP rather than heard on RF; its SSID 13 is the one the filter test selects.
const QByteArray kWeather13 = "DL1ABC-13>APRS,TCPIP*,qAC,T2TEST:!5000.00N/00800.00E_\r\n";

class AprsOnTheMap : public ::testing::Test {
protected:
    AprsOnTheMap()
    {
        pointEndpointsAtLoopback();
        Endpoints::reset();
        aprs.peer.setKeepEarlierClients(true);
        web.route("/api/get", [this](const LoopbackHttpServer::Request &req) {
            // The request target holds only the path and query, so a dummy scheme and host are
            // prefixed to let QUrlQuery read the name parameter.
            const QUrlQuery q(QUrl::fromEncoded("http://x" + req.target));
            const QString name = q.queryItemValue(QStringLiteral("name"));
            if (name == QLatin1String("OH7RDA"))
                return LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[{"name":"OH7RDA","lat":"62.0","lng":"25.5"}]})");
            // The own-call seeding asks for the base and its SSIDs as one comma-separated name,
            // and this answer holds only OH2XYZ-5.
            if (name.startsWith(QLatin1String("OH2XYZ,")))
                return LoopbackHttpServer::Reply::json(
                    R"({"result":"ok","entries":[{"name":"OH2XYZ-5","lat":"61.0","lng":"23.0","lasttime":1767225000}]})");
            // Any other name finds no entries.
            return LoopbackHttpServer::Reply::json(R"({"result":"ok","entries":[]})");
        });
        Endpoints e = Endpoints::current();
        e.aprsLookupBase = web.baseUrl();
        e.aprsIsHost = QStringLiteral("127.0.0.1");
        e.aprsIsPort = aprs.peer.port();
        Endpoints::set(e);
        AprsLocationLookup::instance().clear();
        GlobalData::aprsEnabled = true;
        GlobalData::aprsCallsign = QStringLiteral("oh2xyz-7");
        GlobalData::aprsIsPasscode = QStringLiteral("12345");
        GlobalData::velloxApiKey = kKey;
        // The page is built after the endpoints and settings are in place, so it finds the local
        // servers from the start.
        page = std::make_unique<GridLocatorPage>(true, nullptr, cache.path());
        page->resize(700, 600);
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->show();
        state = page->state();
        QObject::connect(state, &GridLocatorPageState::warningRequested, [this](const QString &t) { warnings << t; });
        QObject::connect(state, &GridLocatorPageState::aprsMessageArrived, [this](const QString &f) { messageSnacks << f; });
    }
    ~AprsOnTheMap() override
    {
        // The page goes first and its deferred deletions are flushed, so nothing of it is still
        // alive when the lookup cache, globals and endpoints are reset.
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AprsLocationLookup::instance().clear();
        GlobalData::resetToDefaults();
        Endpoints::reset();
    }

    void waitLoaded() { ASSERT_TRUE(spinUntil([&] { return !state->isLoading; })); }
    void switchOn()
    {
        waitLoaded();
        ui_input::click(page->aprsTowerButton());
        ASSERT_TRUE(spinUntil([&] { return state->aprsOn && aprs.peer.hasClient(); }));
        // Waiting for the messenger's verification result as well means each test starts from a
        // settled login.
        ASSERT_TRUE(spinUntil([&] { return state->messenger() && state->messenger()->verified().has_value(); }));
    }
    int lookups(const QString &name) const
    {
        int n = 0;
        // Counts only requests whose name parameter equals the given one exactly, so the comma
        // list sent by the own-call seeding never counts as a lookup of a single call.
        for (const auto &r : web.requests())
            if (QUrlQuery(QUrl::fromEncoded("http://x" + r.target)).queryItemValue(QStringLiteral("name")) == name)
                ++n;
        return n;
    }
    // The condition never holds, so this turns the event loop until spinUntil's limit of 150 runs
    // out, giving late replies time to arrive before counts are read.
    void settle() { spinUntil([] { return false; }, 150); }

    ScopedFakeClock clock;
    ScopedStores stores;
    AprsIsFake aprs;
    LoopbackHttpServer web;
    QTemporaryDir cache;
    std::unique_ptr<GridLocatorPage> page;
    GridLocatorPageState *state = nullptr;
    QStringList warnings;
    QStringList messageSnacks;
};

TEST_F(AprsOnTheMap, TheTowerNeedsACallAndASecondTapWhileConnectingDoesNothing)
{
    // A blank callsign must stop the tower with a warning before any connection is made.
    GlobalData::aprsCallsign = QStringLiteral("   ");
    waitLoaded();
    // The page shows its loaded state on a later turn of the loop.
    EXPECT_TRUE(spinUntil([&] { return page->aprsTowerButton()->isVisible(); }));
    EXPECT_EQ(page->aprsTowerButton()->toolTip(), QStringLiteral("Show APRS layer"));
    ui_input::click(page->aprsTowerButton());
    settle();
    EXPECT_EQ(warnings, QStringList{"Set your APRS callsign in Settings to enable APRS."});
    EXPECT_FALSE(state->aprsOn);
    EXPECT_EQ(aprs.peer.connections(), 0);

    GlobalData::aprsCallsign = QStringLiteral("oh2xyz-7");
    // Both clicks land in the same turn of the loop, while the first is still connecting, and only
    // one login may reach the server.
    ui_input::inLoop([&] {
        page->aprsTowerButton()->click();
        page->aprsTowerButton()->click();
    });
    ASSERT_TRUE(spinUntil([&] { return state->aprsOn; }));
    EXPECT_TRUE(spinUntil([&] { return !aprs.logins().isEmpty(); }));
    settle();
    // The stored "oh2xyz-7" goes out upper-cased, both as the user and inside the b/ and g/ filter
    // parts.
    EXPECT_EQ(aprs.logins(), QList<QByteArray>{"user OH2XYZ-7 pass 12345 vers Pelorin 6.0.0 filter b/OH2XYZ-7* g/OH2XYZ*\r\n"});
    // The page shows the layer on a later turn of the loop, after the map's pictures.
    EXPECT_TRUE(spinUntil([&] { return page->aprsFilterChips()->isVisible(); }));
    EXPECT_EQ(page->aprsTowerButton()->toolTip(), QStringLiteral("Hide APRS layer"));
    EXPECT_TRUE(page->aprsMessagesButton()->isVisible());
    EXPECT_FALSE(page->aprsBulletinsButton()->isVisible());
    // The own positions are seeded from the web: the base and its 15 SSIDs in one request.
    ASSERT_TRUE(spinUntil([&] { return state->findAprsStation(QStringLiteral("OH2XYZ-5")); }));

    ui_input::click(page->aprsTowerButton());
    ASSERT_TRUE(spinUntil([&] { return !state->aprsOn && aprs.peer.liveConnections() == 0; }));
    EXPECT_TRUE(state->aprsStations.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !page->aprsFilterChips()->isVisible(); }));
}

TEST_F(AprsOnTheMap, BeaconsMergeIntoTrailsTheirIGatesAreLookedUpOnceAndOldOnesGo)
{
    switchOn();
    aprs.peer.send(kBeacon9);
    ASSERT_TRUE(spinUntil([&] { return state->findHeardBy(QStringLiteral("OH7RDA")); }));
    const AprsStation *s = state->findAprsStation(QStringLiteral("OH2XYZ-9"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->comment, QStringLiteral("moving"));
    // OH7RDA is the last call of the path before the colon, so it is recorded as the RF gate.
    EXPECT_EQ(s->rfHeardBy, QStringList{"OH7RDA"});

    // Thirty seconds later the same station reports a new place, and its first position moves into
    // the trail.
    clock->advance(30000);
    aprs.peer.send(kBeacon9Moved);
    // 6011.00N is 60 + 11/60 ≈ 60.1833 degrees, above 60.17, so this waits for the new position;
    // the earlier 6010.00N ≈ 60.1667 becomes the one trail point.
    ASSERT_TRUE(spinUntil([&] { s = state->findAprsStation(QStringLiteral("OH2XYZ-9")); return s && s->lat > 60.17; }));
    ASSERT_EQ(s->trail.size(), 1);
    EXPECT_NEAR(s->trail.first().lat, 60.1667, 1e-3);
    EXPECT_FALSE(s->comment.has_value()) << "replaced, even by no comment";
    settle();
    // Two beacons through the same gate still made only one lookup.
    EXPECT_EQ(lookups(QStringLiteral("OH7RDA")), 1);
    // The gate's heard time follows the station's latest beacon.
    EXPECT_EQ(state->heardBy.first().time, s->heardAt);

    // Drawn: a trail, station markers, the heard-by marker and the line from home.
    state->savedQth = LatLng{60.0, 24.0};
    // The layers are built straight from the state, with the home just set, without waiting for
    // the page to redraw.
    const auto layers = grid_locator_layers::buildAprsLayers(*state, 6);
    EXPECT_EQ(layers.trails.size(), 1);
    EXPECT_EQ(layers.stationMarkers.size(), state->aprsStations.size());
    EXPECT_EQ(layers.heardByMarkers.size(), 1);
    EXPECT_FALSE(layers.bearingLines.isEmpty());
    EXPECT_TRUE(layers.originLines.isEmpty());

    // The card opens on a marker's tap and shows the station.
    ui_input::inLoop([&] { layers.stationMarkers.last().onTap(); });
    // The tap ran in a turn of the event loop above, and by its end the page holds a popup for the
    // tapped station.
    ASSERT_NE(page->aprsPopup(), nullptr);
    EXPECT_EQ(page->aprsPopup()->station().callsign, state->aprsStations.last().callsign);

    // Aux records: statuses and bulletins land on known stations only.
    aprs.peer.send("OH2XYZ-9>APRS:>QRV on SO-50\r\nOH2XYZ-9>APRS::BLN1     :Net at 19 UTC\r\nZZ9ZZ>APRS:>lost\r\n");
    ASSERT_TRUE(spinUntil([&] { s = state->findAprsStation(QStringLiteral("OH2XYZ-9")); return s && s->bulletins; }));
    EXPECT_EQ(s->status, QStringLiteral("QRV on SO-50"));
    // The next redraw offers the bulletins button.
    clock->advance(GridLocatorPageState::aprsRedrawMs);
    // Moving the clock by one redraw period above ran the page's redraw, which is what offers the
    // button.
    EXPECT_TRUE(page->aprsBulletinsButton()->isVisibleTo(page.get()));

    // 3600 s old stays, 3601 s goes, and its card closes.
    ui_input::inLoop([&] { state->selectAprsStation(*state->findAprsStation(QStringLiteral("OH2XYZ-9"))); });
    // heardAt comes from the clock, so the clock is put 3599 s after it and then stepped by 1 s
    // twice: at exactly 3600 s the station stays, and at 3601 s it is removed.
    const qint64 heard = s->heardAt.toMSecsSinceEpoch();
    clock->setNow(heard + 3600 * 1000 - 1000);
    clock->advance(1000);
    EXPECT_TRUE(state->findAprsStation(QStringLiteral("OH2XYZ-9")));
    clock->advance(1000);
    EXPECT_FALSE(state->findAprsStation(QStringLiteral("OH2XYZ-9")));
    EXPECT_FALSE(state->selectedAprsStation.has_value());
    // The popup goes on a later event, so the loop is turned once before checking it.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->aprsPopup(), nullptr);
    // The gateways stay for the session.
    EXPECT_TRUE(state->findHeardBy(QStringLiteral("OH7RDA")));
}

TEST_F(AprsOnTheMap, TabsAndFullPagesPauseDialogsDoNotAndEachResumeReconnectsOnce)
{
    switchOn();
    aprs.peer.send(kBeacon9);
    ASSERT_TRUE(spinUntil([&] { return state->findAprsStation(QStringLiteral("OH2XYZ-9")); }));
    ui_input::inLoop([&] { state->selectAprsStation(*state->findAprsStation(QStringLiteral("OH2XYZ-9"))); });

    // Hiding the page drops the connection while the layer itself stays on.
    page->setVisibleFlag(false);
    ASSERT_TRUE(spinUntil([&] { return aprs.peer.liveConnections() == 0; }));
    EXPECT_TRUE(state->aprsOn);
    EXPECT_TRUE(state->aprsPulseTimer.isActive()) << "the button keeps pulsing";
    page->setVisibleFlag(true);
    // A reconnect counts as ready once the server has a client again and the state knows the
    // callsign in use.
    ASSERT_TRUE(spinUntil([&] { return aprs.peer.liveConnections() == 1 && state->aprsCallsignInUse.has_value(); }));
    settle();
    // Each resume sends exactly one new login: the first came from switchOn and the second from
    // here.
    EXPECT_EQ(aprs.logins().size(), 2);
    EXPECT_TRUE(state->findAprsStation(QStringLiteral("OH2XYZ-9")));
    EXPECT_NE(page->aprsPopup(), nullptr) << "the card stays open";

    // Routes are pushed on the shared observer by hand, each identified by the address of a local
    // int.
    auto &routes = map_route_observer::routeObserver();
    int dialog = 0, fullPage = 0;
    // A popup route over the map leaves the connection alone.
    routes.didPush(Route{&dialog, RouteKind::popup});
    settle();
    EXPECT_EQ(aprs.peer.liveConnections(), 1);
    routes.didPop(&dialog);
    // A full page covering the map pauses the connection, and popping it resumes with one more
    // login, three in all.
    routes.didPush(Route{&fullPage, RouteKind::page});
    ASSERT_TRUE(spinUntil([&] { return aprs.peer.liveConnections() == 0; }));
    routes.didPop(&fullPage);
    ASSERT_TRUE(spinUntil([&] { return aprs.peer.liveConnections() == 1 && state->aprsCallsignInUse.has_value(); }));
    settle();
    EXPECT_EQ(aprs.logins().size(), 3);
    EXPECT_EQ(aprs.peer.liveConnections(), 1);
}

TEST_F(AprsOnTheMap, NewCallsAndPasscodesReconnectAndAHiddenMapReconnectsAtOnce)
{
    switchOn();
    // A message to us: kept, acknowledged and told in a bar.
    aprs.peer.send("DL1ABC>APRS,TCPIP*::OH2XYZ-7 :Hello there{42\r\n");
    // The addressee field is the callsign padded to nine characters, and {42 numbers the message.
    // The reply therefore acknowledges it as ack42, addressed to DL1ABC padded the same way.
    ASSERT_TRUE(spinUntil([&] { return !messageSnacks.isEmpty(); }));
    EXPECT_EQ(messageSnacks, QStringList{"DL1ABC"});
    ASSERT_TRUE(spinUntil([&] { return aprs.peer.received().contains("::DL1ABC   :ack42"); }));
    EXPECT_TRUE(spinUntil([&] { return page->aprsUnreadBadge()->isVisible(); }));
    EXPECT_EQ(page->aprsUnreadBadge()->text(), QStringLiteral("1"));
    EXPECT_EQ(page->aprsUnreadBadge()->size(), page->aprsUnreadBadge()->sizeHint()) << "sized to its count once shown";
    // An ack of nothing ours adds no entry and no bar.
    aprs.peer.send("DL1ABC>APRS,TCPIP*::OH2XYZ-7 :ack7\r\n");
    settle();
    EXPECT_EQ(messageSnacks.size(), 1);

    // The same call and passcode: nothing happens.
    AprsCallsignChangedNotifier::instance().notifyListeners();
    settle();
    EXPECT_EQ(aprs.logins().size(), 1);

    // A new passcode reconnects and keeps the conversation.
    GlobalData::aprsIsPasscode = QStringLiteral("23456");
    AprsCallsignChangedNotifier::instance().notifyListeners();
    ASSERT_TRUE(spinUntil([&] { return aprs.logins().size() == 2 && aprs.peer.liveConnections() == 1; }));
    EXPECT_TRUE(aprs.logins().last().startsWith("user OH2XYZ-7 pass 23456 "));
    EXPECT_EQ(state->messenger()->entries().size(), 1);

    // Hidden, a new call reconnects at once and empties the conversation.
    page->setVisibleFlag(false);
    ASSERT_TRUE(spinUntil([&] { return aprs.peer.liveConnections() == 0; }));
    GlobalData::aprsCallsign = QStringLiteral("OH3NEW");
    AprsCallsignChangedNotifier::instance().notifyListeners();
    ASSERT_TRUE(spinUntil([&] { return aprs.logins().size() == 3 && state->aprsCallsignInUse == QStringLiteral("OH3NEW"); }));
    EXPECT_TRUE(state->messenger()->entries().isEmpty());
    EXPECT_FALSE(state->findAprsStation(QStringLiteral("OH2XYZ-5"))) << "the stations of the old call are gone";
    // The third login came while the page was still hidden; showing it again brings the fourth.
    page->setVisibleFlag(true);
    ASSERT_TRUE(spinUntil([&] { return aprs.logins().size() == 4; }));
    settle();
    EXPECT_EQ(aprs.peer.liveConnections(), 1) << "exactly one client after all of it";

    // An emptied call switches the layer off with a warning.
    GlobalData::aprsCallsign.clear();
    AprsCallsignChangedNotifier::instance().notifyListeners();
    ASSERT_TRUE(spinUntil([&] { return !state->aprsOn && aprs.peer.liveConnections() == 0; }));
    EXPECT_EQ(warnings.last(), QStringLiteral("APRS callsign cleared — APRS layer disabled."));
}

TEST_F(AprsOnTheMap, AnUnreachableServerIsToldAndLeavesTheLayerOff)
{
    waitLoaded();
    // With the server no longer listening, the connect attempt must fail.
    aprs.peer.stopListening();
    ui_input::click(page->aprsTowerButton());
    // aprsBusy clearing marks the end of the failed attempt, so the warning and the state are
    // checked only once both hold.
    ASSERT_TRUE(spinUntil([&] { return !warnings.isEmpty() && !state->aprsBusy; }));
    EXPECT_EQ(warnings.first(), QStringLiteral("Could not reach APRS-IS server. Check your internet."));
    EXPECT_FALSE(state->aprsOn);
    EXPECT_EQ(state->aprsClient(), nullptr);
    EXPECT_TRUE(state->aprsStations.isEmpty());
}

TEST_F(AprsOnTheMap, TheFilterKeepsOwnBeaconsIsStoredAndReadByTheNextPage)
{
    switchOn();
    aprs.peer.send(kBeacon9);
    aprs.peer.send(kWeather13);
    aprs.peer.send("DL2XX-9>APRS,TCPIP*,qAC,T2TEST:!5100.00N/00900.00E>\r\n");
    // Four stations are expected: the seeded OH2XYZ-5 and the three beacons just sent.
    ASSERT_TRUE(spinUntil([&] { return state->aprsStations.size() >= 4; }));
    // Choosing the -13 chip stores "13" under aprs_ssid_filter in the scoped preferences.
    ui_input::click(page->aprsFilterChips()->chipFor(AprsSsidFilter::ssid13));
    ASSERT_TRUE(spinUntil([&] { return stores.prefs->getString(QStringLiteral("aprs_ssid_filter")) == QStringLiteral("13"); }));
    QStringList shown;
    for (const AprsStation &s : state->filteredAprsStations())
        shown << s.callsign;
    // Own beacons on every SSID stay; of the others only -13.
    EXPECT_TRUE(shown.contains(QStringLiteral("OH2XYZ-9")));
    EXPECT_TRUE(shown.contains(QStringLiteral("OH2XYZ-5")));
    EXPECT_TRUE(shown.contains(QStringLiteral("DL1ABC-13")));
    EXPECT_FALSE(shown.contains(QStringLiteral("DL2XX-9")));

    // A second page on the same stores picks up the saved filter once it has loaded.
    GridLocatorPage second(true, nullptr, cache.path());
    ASSERT_TRUE(spinUntil([&] { return second.state()->aprsSsidFilter == AprsSsidFilter::ssid13; }));
    EXPECT_FALSE(second.state()->aprsOn) << "a new page starts with the layer off";
}

} // namespace
