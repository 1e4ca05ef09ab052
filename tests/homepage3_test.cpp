/*
 * Exercises the field-trip pass page against a loopback HTTP server, in-memory preference and
 * secure stores, and a fake clock starting at tripT0. Each test enables satellites through
 * "sat_<name>" preferences and routes canned N2YO-style replies per catalogue number. It then
 * builds the page with makePage, clicks search and waits for searchEnded. Afterwards it checks the
 * texts, cards, summaries, requests sent and hits counted. FieldTripPageTest covers validation,
 * merging, countdown, settings following and pickers. FieldTripActionsTest adds a temporary folder
 * root and covers the calendar, CSV and picture exports, the sweep of old exports, the alert bells
 * and desk tracking.
 */
#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "homepage3.h"
#include "notifications_changed_notifier.h"
#include "n2yo_service.h"
#include "pass_calendar.h"
#include "pass_list_csv.h"
#include "pass_list_picture.h"
#include "pass_readers.h"
#include "platform/folders.h"
#include "pass_timeline_page.h"
#include "platform/preference_store.h"
#include "satellite_defaults.h"
#include "satellite_settings_notifier.h"
#include "support/loopback_endpoints.h"
#include "support/signal_counter.h"
#include "support/alert_list_failing_store.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/layout_fit.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/picker_keys.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/geo_look_card.h"
#include "widgets/pass_card.h"
#include "widgets/pass_window_fields.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace homepage3_test_detail {

// Prefix of every pass request target; passTargets filters the server log by it, so other requests
// to the loopback server are not counted.
const QByteArray tripPassesPath = "/rest/v1/satellite/radiopasses/";
// The fake clock's start, 2026-01-01T00:00:00Z, in Unix seconds; tests run with TZ=UTC.
constexpr qint64 tripT0 = 1767225600;
// Stored under n2yo_api_key in the secure store; several tests check that each pass request ends
// with "&apiKey=" followed by this value.
const QString tripKey = QStringLiteral("KEY-7Q2X-99");

// One N2YO pass; maxEl absent when negative.
QByteArray tripPass(qint64 start, qint64 end, double maxEl)
{
    // A negative maxEl leaves %2 empty, so the key disappears from the object; 55 instead inserts
    // "maxEl":55, just before maxUTC.
    QString el = maxEl < 0 ? QString() : QStringLiteral(R"("maxEl":%1,)").arg(maxEl);
    // maxUTC is the integer midpoint of start and end: tripT0+600 and tripT0+1200 give tripT0+900.
    // The azimuths are fixed and match the aosAzimuth and losAzimuth used in the alert JSON
    // further down.
    return QStringLiteral(R"({"startAz":300.5,"startUTC":%1,"maxAz":20.0,%2"maxUTC":%3,"endAz":110.0,"endUTC":%4})")
        .arg(start)
        .arg(el)
        .arg((start + end) / 2)
        .arg(end)
        .toUtf8();
}

// An empty list still yields a well-formed body with "passes":[]. NothingFoundExplainsWhy shows
// that the page treats this as an answer with no passes, not as a failed request.
LoopbackHttpServer::Reply tripReply(const QList<QByteArray> &items)
{
    // Items are joined with a comma only between them, so the array stays valid JSON for zero, one
    // or many passes.
    QByteArray list;
    for (const QByteArray &p : items)
        list += (list.isEmpty() ? "" : ",") + p;
    return LoopbackHttpServer::Reply::json(R"({"info":{"satid":1},"passes":[)" + list + "]}");
}

// The trailing slash keeps startsWith from matching a longer catalogue number with the same
// leading digits, e.g. 25544 against 255440.
QByteArray tripPath(int norad)
{
    return tripPassesPath + QByteArray::number(norad) + "/";
}

} // namespace homepage3_test_detail

using namespace homepage3_test_detail;

// Fixture shared by all page tests. The fake clock and loopback server live for the whole test.
// Preference and secure stores are rebuilt in SetUp. The page and its host widget exist only after
// makePage.
class FieldTripPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static defaults and the hit counter's run state are reset before the stores are built,
        // so values left by an earlier test don't reach this one.
        GlobalData::resetToDefaults();
        ApiHitCounter::resetRunStateForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
        // JO62qm is what the location field shows when the page loads;
        // LocationFollowsTheDefaultGridUntilEdited relies on it.
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), tripKey);
        // Kept in an optional so FieldTripActionsTest can reset it and emplace it again around a
        // different preference store.
        stores.emplace(prefs, secure);
        // From here on, pass requests made by the page go to the loopback server, whose log
        // passTargets reads.
        pointPassServicesAt(server.baseUrl());
    }
    void TearDown() override
    {
        // The page is a child of host, so this deletes the page first, while Endpoints and the
        // stores are still in place.
        host.reset();
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
    }

    // Each name becomes a "sat_<name>" preference set to true; the page reads these when it loads
    // its settings.
    void enable(const QStringList &names)
    {
        for (const QString &n : names)
            runTask(prefs->setBool(QStringLiteral("sat_") + n, true));
    }

    PrepareFieldTripPage *makePage()
    {
        // Replacing host deletes any page built earlier, so a test may call makePage more than
        // once, as the refusal cases do.
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new PrepareFieldTripPage(host.get());
        layout->addWidget(page);
        host->resize(600, 900);
        // The snackbar host sits on the same host widget, so barText sees the bars this page
        // raises.
        snackHost = AppSnackBarHost::install(host.get());
        host->show();
        // loadSettings is run to completion so enabled satellites, minimum angle and location are
        // in place before the test touches the page.
        runTask(page->loadSettings());
        return page;
    }

    // Clicks the search button and waits for the search to end; the fake
    // clock moves on by itself only when a silent satellite must time out.
    void search(const QList<int> &silentNorads = {})
    {
        bool ended = false;
        // The connection is removed again at the end so a later searchEnded cannot write through a
        // reference to this returned stack frame.
        const auto c = QObject::connect(page, &PrepareFieldTripPage::searchEnded, [&ended] { ended = true; });
        ui_input::click(page->searchButton());
        ui_input::spinUntil(
            [&] {
                for (int norad : silentNorads) {
                    // When a silent satellite has had its one request and the page still waits,
                    // the clock jumps 30,001 ms once, just past a 30 s wait. timedOut stops the
                    // same satellite from being pushed twice.
                    if (requestsTo(norad) == 1 && !timedOut.contains(norad) && page->isLoading()) {
                        timedOut << norad;
                        clock->advance(30'001);
                    }
                }
                return ended;
            },
            20000);
        QObject::disconnect(c);
        ASSERT_TRUE(ended);
    }

    // Targets come back in the order the server logged them, which is the order tests compare
    // against catalogue order.
    QList<QByteArray> passTargets() const
    {
        QList<QByteArray> out;
        for (const auto &r : server.requests())
            if (r.target.startsWith(tripPassesPath))
                out << r.target;
        return out;
    }
    // Counts requests for one catalogue number; tripPath's trailing slash keeps similar numbers
    // apart.
    int requestsTo(int norad) const
    {
        int n = 0;
        for (const QByteArray &t : passTargets())
            n += t.startsWith(tripPath(norad)) ? 1 : 0;
        return n;
    }
    // Reads the persisted hit counter; a missing key means nothing was counted and gives 0.
    qint64 counted() const { return prefs->getInt(ApiHitCounter::counterKey).value_or(0); }
    // Returns an empty string when no bar is up, so tests can check for "no message" with isEmpty.
    QString barText() const { return snackHost->currentBar() ? snackHost->currentBar()->message() : QString(); }
    // Names are listed in card order, which the tests show to be AOS order.
    QStringList cardNames() const
    {
        QStringList out;
        for (PassCard *c : page->passCards())
            out << c->name();
        return out;
    }

    // Timers used by the page — the countdown, request timeouts and snackbar lifetimes — move only
    // when a test calls clock->advance.
    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    PrepareFieldTripPage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
    // Catalogue numbers already timed out by search during this test.
    QList<int> timedOut;
};

TEST_F(FieldTripPageTest, RefusalsShowTheirTextAndSendNothing)
{
    // One refusal: a trace name, the satellites to enable, edits made on the page before
    // searching, and the text expected in both the error and the result message.
    struct Case {
        const char *name;
        QStringList enabled;
        std::function<void(PrepareFieldTripPage &)> setup;
        QString expected;
    };
    const QString noLocation =
        QStringLiteral("Please enter a grid location or coordinates (e.g., HF25ab12 or 40.7128,-74.0060)");
    const QString noSatellites = QStringLiteral("No satellites are enabled. Please enable at least one satellite in Settings");
    const QString badLocation = QStringLiteral("Invalid location format. Please use a grid square (e.g., HF25ab12) or "
                                               "coordinates (e.g., 40.7128,-74.0060)");
    const QString pastHorizon =
        QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00.");
    // The order of checks shows in the cases. Blank location beats no satellites, and no
    // satellites beats a malformed "ZZ99". With ISS on, latitude 91 is refused. A start on
    // 11-01-2026 00:00, exactly ten days after the clock, is refused like one in 2099.
    const Case cases[] = {
        {"empty location wins over no satellites", {}, [](auto &p) { p.locationField()->setText(QStringLiteral("  ")); },
         noLocation},
        {"no satellites wins over a bad location", {}, [](auto &p) { p.locationField()->setText(QStringLiteral("ZZ99")); },
         noSatellites},
        {"bad location", {QStringLiteral("ISS")}, [](auto &p) { p.locationField()->setText(QStringLiteral("91,0")); },
         badLocation},
        {"start at the horizon", {QStringLiteral("ISS"), QStringLiteral("QO-100")},
         [](auto &p) { p.windowFields()->setPickedStartDate(QDate(2026, 1, 11)); }, pastHorizon},
        {"start in 2099", {QStringLiteral("AO-91")},
         [](auto &p) { p.windowFields()->setPickedStartDate(QDate(2099, 6, 1)); }, pastHorizon},
        {"unreadable start", {QStringLiteral("ISS")},
         [](auto &p) {
             // A valid time is picked first and the text is then overwritten, so the field holds
             // "7:xx" while a picked value exists.
             p.windowFields()->setPickedStartTime(QTime(1, 0));
             p.windowFields()->startTimeField()->setText(QStringLiteral("7:xx"));
         },
         QStringLiteral("Please enter valid date (DD-MM-YYYY) and time (HH:MM) formats")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All catalogue satellites are switched off before each case, so only that case's list is
        // enabled.
        for (const QString &n : SatelliteData::appSatellites())
            runTask(prefs->remove(QStringLiteral("sat_") + n));
        enable(c.enabled);
        // A fresh page per case reads the switched satellites, since makePage runs loadSettings.
        makePage();
        c.setup(*page);
        search();
        EXPECT_EQ(page->errorText(), c.expected);
        EXPECT_EQ(page->resultMessage()->text(), c.expected);
        // The message is shown through its parent widget being the current result view, not
        // through a pass list.
        EXPECT_EQ(page->currentResultView(), page->resultMessage()->parentWidget());
        EXPECT_FALSE(page->isLoading());
        EXPECT_TRUE(page->searchButton()->isEnabled());
    }
    // Checked once after all six cases: no refusal sent a pass request or counted a hit.
    EXPECT_TRUE(passTargets().isEmpty());
    EXPECT_EQ(counted(), 0);
}

TEST_F(FieldTripPageTest, AsksEachSatelliteOnceInTurnAndListsTheMergedPassesByAos)
{
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("AO-91"), QStringLiteral("QO-100")});
    // 20.7 is used unrounded for filtering, while the request below carries 20.
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 20.7));
    server.route(tripPath(25544), tripReply({
                                    tripPass(tripT0 - 3600, tripT0 - 3000, 70),           // ended before the window
                                    tripPass(tripT0 - 120, tripT0 + 300, 55),             // began before, ends inside
                                    tripPass(tripT0 + 5400, tripT0 + 6000, 20.6),         // below the unrounded minimum
                                    tripPass(tripT0 + 7 * 3600, tripT0 + 7 * 3600 + 600, 80), // after the window
                                }));
    // SO-50's pass at +3600 reaches exactly 20.7 and is kept, so equality passes the filter. The
    // pass at +600 has no maxEl and is kept as well.
    server.route(tripPath(27607), tripReply({tripPass(tripT0 + 3600, tripT0 + 4200, 20.7), tripPass(tripT0 + 600, tripT0 + 1000, -1)}));
    server.route(tripPath(43017), tripReply({tripPass(tripT0 + 1800, tripT0 + 2300, 45)}));
    makePage();
    // The button shows the minimum as stored, with one decimal.
    EXPECT_EQ(page->searchButton()->text(), QStringLiteral("Get Bundle Passes for enabled Satellites (≥20.7°)"));
    // The surrounding spaces are trimmed; the trimmed grid is what gets saved as grid_location.
    page->locationField()->setText(QStringLiteral(" JO62qm "));
    search();

    // One request per non-geostationary satellite, in catalogue order; none for QO-100.
    const QList<QByteArray> targets = passTargets();
    // Three requests for four satellites: QO-100 is geostationary and gets no request.
    ASSERT_EQ(targets.size(), 3);
    EXPECT_TRUE(targets[0].startsWith(tripPath(25544)));
    EXPECT_TRUE(targets[1].startsWith(tripPath(27607)));
    EXPECT_TRUE(targets[2].startsWith(tripPath(43017)));
    for (const QByteArray &t : targets) // one day, the minimum truncated to 20
        EXPECT_TRUE(t.endsWith("/0/1/20/&apiKey=" + tripKey.toUtf8())) << t.constData();
    // One hit per request sent.
    EXPECT_EQ(counted(), 3);
    EXPECT_EQ(prefs->getString(QStringLiteral("grid_location")), QStringLiteral("JO62qm"));

    EXPECT_EQ(page->errorText(), QString());
    // The window is 00:00 to 06:00 (default six hours), so this is the AOS order ISS −120 s, SO-50
    // +600 s, AO-91 +1800 s, SO-50 +3600 s. The other ISS passes fall outside or below the
    // minimum.
    EXPECT_EQ(cardNames(), (QStringList{QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("AO-91"),
                                        QStringLiteral("SO-50")}));
    for (const PassRecord &p : page->passes())
        EXPECT_TRUE(p.contains("satellite_name"));
    EXPECT_EQ(page->currentResultView(), page->passListView());
    // ISS rose 120 s before the clock, so it shows "Started"; SO-50 rises in 600 s, shown as
    // "10m".
    EXPECT_EQ(page->passCards().at(0)->countdownChip()->text(), QStringLiteral("Started"));
    EXPECT_EQ(page->passCards().at(1)->countdownChip()->text(), QStringLiteral("10m"));
    EXPECT_EQ(page->summaryTotal()->text(), QStringLiteral("Total Passes: 4"));
    EXPECT_EQ(page->summaryUnique()->text(), QStringLiteral("Unique Satellites: 3"));
    // Four of the 101 catalogue satellites are enabled, QO-100 included.
    EXPECT_EQ(page->summaryEnabled()->text(), QStringLiteral("Enabled Satellites: 4/101"));
    EXPECT_TRUE(page->summaryEnabled()->isVisibleTo(page));
    // SO-50 has two passes, the others one each.
    EXPECT_EQ(page->summaryMostActive()->text(), QStringLiteral("Most Active: SO-50"));

    // QO-100 is seen from JO62: its look card stands above the list.
    ASSERT_EQ(page->geoCards().size(), 1);
    EXPECT_EQ(page->geoCards().at(0)->visibility(), GeoVisibility::inView);
    EXPECT_TRUE(page->geoCards().at(0)->isVisibleTo(page));
    EXPECT_EQ(page->searchedLocation(), QStringLiteral("JO62qm"));
    EXPECT_TRUE(barText().isEmpty());

    // The countdown drops the first card 5 s after its LOS, keeps the others'
    // widgets and counts them down.
    PassCard *second = page->passCards().at(1);
    // ISS sets at tripT0+300. At +305 s it is still listed; one second later it is gone, so
    // removal needs more than five seconds past LOS.
    clock->advance(305'000);
    EXPECT_EQ(page->passes().size(), 4);
    clock->advance(1000);
    ASSERT_EQ(page->passes().size(), 3);
    ASSERT_EQ(page->passCards().size(), 3);
    // The remaining cards are the same widgets, renumbered from 1.
    EXPECT_EQ(page->passCards().at(0), second);
    EXPECT_EQ(second->numberLabel()->text(), QStringLiteral("Pass #1"));
    // SO-50 rises at +600 and the clock is at +306, so 294 s remain. The chip shows 4m: whole
    // minutes, rounded down.
    EXPECT_EQ(second->countdownChip()->text(), QStringLiteral("4m"));
    EXPECT_EQ(page->summaryTotal()->text(), QStringLiteral("Total Passes: 3"));
    // The clock reaches +4506 s, past the last LOS at +4200 plus five seconds, so every pass is
    // dropped and the countdown stops.
    clock->advance(4200'000);
    EXPECT_TRUE(page->passes().isEmpty());
    EXPECT_FALSE(page->countdownActive());
    EXPECT_EQ(page->geoCards().size(), 1); // the look card stays
    // With no passes left but a look card, the page switches to the geo-only view rather than the
    // no-data text.
    EXPECT_EQ(page->currentResultView(), page->geoOnlyView());
    EXPECT_EQ(passTargets().size(), 3);
}

TEST_F(FieldTripPageTest, FailedSatellitesAreNamedAfterTheOthersResults)
{
    // ISS answers; five others fail each in its own way, one by silence.
    enable({QStringLiteral("ISS"), QStringLiteral("AO-7"), QStringLiteral("FO-29"), QStringLiteral("RS-44"),
            QStringLiteral("NO-44"), QStringLiteral("SO-50")});
    server.route(tripPath(25544), tripReply({tripPass(tripT0 + 600, tripT0 + 1200, 30)}));
    // Four failures by status: 401, 429 and 500 with empty bodies, then a route that never
    // answers.
    server.route(tripPath(7530), LoopbackHttpServer::Reply::json("{}", 401, "Unauthorized"));
    server.route(tripPath(24278), LoopbackHttpServer::Reply::json("{}", 429, "Too Many Requests"));
    server.route(tripPath(44909), LoopbackHttpServer::Reply::json("{}", 500, "Internal Server Error"));
    server.route(tripPath(26931), LoopbackHttpServer::Reply::silent());
    // A 200 reply whose body carries an error field counts as a failure too.
    server.route(tripPath(27607), LoopbackHttpServer::Reply::json(R"({"error":"bad satellite"})"));
    makePage();
    // The silent satellite is timed out by search's clock jump so the search can end.
    search({26931});
    EXPECT_EQ(passTargets().size(), 6);
    EXPECT_EQ(counted(), 6); // every request sent counts, failed or not
    EXPECT_EQ(page->passes().size(), 1);
    EXPECT_EQ(page->errorText(), QString());
    // Five satellites failed: three are named and the rest are counted as "2 more", after ISS's
    // pass is shown.
    EXPECT_EQ(barText(), QStringLiteral("Warning: Could not fetch data for AO-7, FO-29, RS-44 and 2 more. "
                                        "Showing results from other satellites."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
}

TEST_F(FieldTripPageTest, NothingFoundExplainsWhy)
{
    // The same text is expected when no key is stored at all (WithoutAKeyNothingIsSentOrCounted).
    const QString allFailed = QStringLiteral("Unable to fetch satellite data. Please check:\n• Your N2YO API key in Settings\n"
                                             "• Your internet connection\n• That the API service is available");
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50")});
    bool soAnswers = false;
    server.route(tripPath(25544), LoopbackHttpServer::Reply::json("{}", 500, "Internal Server Error"));
    // The handler reads soAnswers when each request arrives, so flipping it later changes the
    // reply without routing again.
    server.route(tripPath(27607), [&soAnswers](const LoopbackHttpServer::Request &) {
        return soAnswers ? tripReply({}) : LoopbackHttpServer::Reply::json("{}", 500, "Internal Server Error");
    });
    makePage();
    // Both requests fail, so the all-failed text appears and both still count.
    search();
    EXPECT_EQ(page->errorText(), allFailed);
    EXPECT_EQ(counted(), 2);

    // Some answered with nothing: the no-passes text, without names.
    soAnswers = true;
    // ISS still fails, but SO-50 now answers with no passes, so the no-passes text replaces the
    // fetch-failure text.
    search();
    EXPECT_EQ(page->errorText(), QStringLiteral("No satellite passes found for the specified time period.\n\nTry:\n"
                                                "• Choosing a longer duration\n• Enabling more satellites in Settings"));
    // With no passes to show, ISS's failure does not raise a warning bar.
    EXPECT_TRUE(barText().isEmpty() || !barText().startsWith(QStringLiteral("Warning")));

    // With a minimum set and a window past the horizon: the angle text and the note.
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 12.5));
    // The notifier makes the page reload its settings; the spin waits until the new minimum has
    // been read.
    SatelliteSettingsNotifier::instance().notifyListeners();
    ui_input::spinUntil([&] { return page->minElevation() == 12.5; });
    // A start of 10-01-2026 23:00 plus 72 hours ends on 13-01, past the horizon of 11-01 00:00.
    // The request asks for 10 days, and the horizon note is appended to the angle text.
    page->windowFields()->setPickedStartDate(QDate(2026, 1, 10));
    page->windowFields()->setPickedStartTime(QTime(23, 0));
    page->windowFields()->durationField()->setText(QStringLiteral("72"));
    search();
    // 12.5 is sent truncated as 12.
    EXPECT_TRUE(passTargets().last().endsWith("/0/10/12/&apiKey=" + tripKey.toUtf8()));
    EXPECT_EQ(page->errorText(),
              QStringLiteral("No passes found above 12.5° elevation for the specified time period.\n\n"
                             "Try lowering the elevation filter in Settings or choosing a longer duration.\n\n"
                             "N2YO predicts passes only 10 days ahead: nothing after 11-01-2026 00:00 is listed."));
}

TEST_F(FieldTripPageTest, WithoutAKeyNothingIsSentOrCounted)
{
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("AO-91")});
    // Without a stored key the search fails before any request and shows the all-failed text.
    secure->values.clear();
    makePage();
    search();
    EXPECT_TRUE(passTargets().isEmpty());
    EXPECT_EQ(counted(), 0);
    EXPECT_EQ(page->errorText(),
              QStringLiteral("Unable to fetch satellite data. Please check:\n• Your N2YO API key in Settings\n"
                             "• Your internet connection\n• That the API service is available"));
}

TEST_F(FieldTripPageTest, HorizonNoteIsAnEightSecondInfoBarWhenPassesRemain)
{
    enable({QStringLiteral("ISS")});
    // AOS at tripT0 + 10 days − 1800 s is 10-01-2026 23:30, inside both the window and the
    // horizon.
    server.route(tripPath(25544), tripReply({tripPass(tripT0 + 10 * 86400 - 1800, tripT0 + 10 * 86400 - 1200, 40)}));
    makePage();
    page->windowFields()->setPickedStartDate(QDate(2026, 1, 10));
    // Starting 10-01 01:00 for 72 hours runs past the horizon, yet a pass remains, so the note
    // appears as a bar instead of an error.
    page->windowFields()->setPickedStartTime(QTime(1, 0));
    page->windowFields()->durationField()->setText(QStringLiteral("72"));
    search();
    ASSERT_EQ(page->passes().size(), 1);
    // With no minimum stored, the request carries 0 as its last field.
    EXPECT_TRUE(passTargets().last().endsWith("/0/10/0/&apiKey=" + tripKey.toUtf8()));
    EXPECT_EQ(barText(), QStringLiteral("N2YO predicts passes only 10 days ahead: nothing after 11-01-2026 00:00 is listed."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::info);
    // At 7.9 s the info bar is still up.
    clock->advance(7900);
    EXPECT_NE(snackHost->currentBar(), nullptr);
}

// The page's share of a small laptop window, under the shell's bars: the page
// scrolls as a whole, its list with it.
TEST_F(FieldTripPageTest, AShortWindowScrollsThePageWithItsList)
{
    // QO-100 adds a look card above the two lists of four passes, so the content is taller than
    // the window.
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("QO-100")});
    QList<QByteArray> passes;
    for (int i = 0; i < 4; ++i)
        passes << tripPass(tripT0 + 600 + i * 3600, tripT0 + 1200 + i * 3600, 30 + i);
    server.route(tripPath(25544), tripReply(passes));
    server.route(tripPath(27607), tripReply(passes));
    makePage();
    // The host is shrunk after the page is built, so the layout must fit this smaller size.
    host->resize(800, 420);
    search();
    ASSERT_GE(page->passCards().size(), 2);
    // Runs one event-loop turn so pending layout requests are handled before sizes are read.
    ui_input::inLoop([] {});
    // The page must not have forced the window to grow.
    EXPECT_EQ(host->size(), QSize(800, 420));
    const QStringList problems = layout_fit::problems(host.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();

    // The wheel over the page scrolls it down to the end of the list.
    auto *pageScroll = page->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
    ASSERT_NE(pageScroll, nullptr);
    QScrollBar *bar = pageScroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // At most 80 wheel steps down; the loop stops as soon as the bar reaches its maximum.
    for (int i = 0; i < 80 && bar->value() < bar->maximum(); ++i)
        ui_input::wheel(pageScroll->viewport(), -1);
    EXPECT_EQ(bar->value(), bar->maximum());
    PassCard *last = page->passCards().last();
    // The last card's rectangle in viewport coordinates lies fully inside the viewport: the page,
    // not only the list, scrolled.
    const QRect shown(last->mapTo(pageScroll->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(pageScroll->viewport()->rect().contains(shown));
}

TEST_F(FieldTripPageTest, OnlyQo100IgnoresTheHorizonAndShowsItsCardWithoutARequest)
{
    enable({QStringLiteral("QO-100")});
    makePage();
    // A 2099 start is accepted because only QO-100 is enabled and it needs no prediction.
    page->windowFields()->setPickedStartDate(QDate(2099, 6, 1));
    search();
    EXPECT_EQ(page->errorText(), QString());
    ASSERT_EQ(page->geoCards().size(), 1);
    EXPECT_EQ(page->currentResultView(), page->geoOnlyView());
    EXPECT_FALSE(page->noDataText()->isVisibleTo(page));
    EXPECT_FALSE(page->showsNoResults());
    EXPECT_TRUE(passTargets().isEmpty());
    EXPECT_EQ(counted(), 0);

    // Its Track button opens desk tracking from the searched position.
    std::optional<DeskTrackingOpener::Request> opened;
    // The factory records what the page asks for and returns a dummy widget; the pusher collects
    // it so the test can delete it.
    page->setDeskPageFactory([&opened](const DeskTrackingOpener::Request &r) {
        opened = r;
        return new QWidget();
    });
    QList<QWidget *> pushed;
    page->setPagePusher([&pushed](QWidget *p, const QString &) { pushed << p; });
    ui_input::click(page->geoCards().at(0)->trackButton());
    ASSERT_TRUE(opened.has_value());
    // 43700 is the catalogue number the page uses for QO-100.
    EXPECT_EQ(opened->noradId, 43700);
    EXPECT_EQ(opened->satelliteName, QStringLiteral("QO-100"));
    EXPECT_DOUBLE_EQ(opened->latitude, page->searchedLat());
    EXPECT_DOUBLE_EQ(opened->longitude, page->searchedLon());
    // A geostationary track carries no AOS or LOS.
    EXPECT_FALSE(opened->aos.has_value());
    EXPECT_FALSE(opened->los.has_value());
    qDeleteAll(pushed);

    // From a place where QO-100 is below the horizon nothing is shown at all.
    page->locationField()->setText(QStringLiteral("-40,-150"));
    search();
    EXPECT_TRUE(page->geoCards().isEmpty());
    EXPECT_EQ(page->currentResultView(), page->noDataText()->parentWidget());
    EXPECT_EQ(page->noDataText()->text(), QStringLiteral("No pass data available..."));
}

TEST_F(FieldTripPageTest, MostActiveTieGoesToTheSatelliteWhoseFirstPassComesLater)
{
    enable({QStringLiteral("ISS"), QStringLiteral("AO-7"), QStringLiteral("FO-29"), QStringLiteral("RS-44"),
            QStringLiteral("NO-44")});
    // ISS has three passes, the first at +600 s.
    server.route(tripPath(25544), tripReply({tripPass(tripT0 + 600, tripT0 + 900, 30), tripPass(tripT0 + 5000, tripT0 + 5300, 30),
                                        tripPass(tripT0 + 9000, tripT0 + 9300, 30)}));
    // AO-7 also has three passes, but its first comes at +1200 s, later than ISS's. The tie goes
    // to AO-7.
    server.route(tripPath(7530), tripReply({tripPass(tripT0 + 1200, tripT0 + 1500, 30), tripPass(tripT0 + 6000, tripT0 + 6300, 30),
                                       tripPass(tripT0 + 8000, tripT0 + 8300, 30)}));
    // These answer with no passes, so they count as enabled but add nothing.
    server.route(tripPath(24278), tripReply({}));
    server.route(tripPath(44909), tripReply({}));
    server.route(tripPath(26931), tripReply({}));
    makePage();
    search();
    ASSERT_EQ(page->passes().size(), 6);
    EXPECT_EQ(page->summaryTitle()->text(), QStringLiteral("<<<  Summary  >>>"));
    EXPECT_EQ(page->summaryMostActive()->text(), QStringLiteral("Most Active: AO-7"));
    EXPECT_EQ(page->summaryEnabled()->text(), QStringLiteral("Enabled Satellites: 5/101"));

    // With ten or more switched on the enabled count is not shown.
    enable({QStringLiteral("SO-50"), QStringLiteral("AO-73"), QStringLiteral("IO-86"), QStringLiteral("AO-91"),
            QStringLiteral("JO-97")});
    SatelliteSettingsNotifier::instance().notifyListeners();
    // The page reloads its satellite list after the notifier; the spin waits for all ten.
    ui_input::spinUntil([&] { return page->enabledSatellites().size() == 10; });
    search();
    EXPECT_FALSE(page->summaryEnabled()->isVisibleTo(page));
    EXPECT_TRUE(page->summaryMostActive()->isVisibleTo(page));
}

TEST_F(FieldTripPageTest, TimelineOpensOverTheWindowOfTheFields)
{
    enable({QStringLiteral("ISS")});
    server.route(tripPath(25544), tripReply({tripPass(tripT0 + 600, tripT0 + 900, 30)}));
    makePage();
    QList<QWidget *> pushed;
    page->setPagePusher([&pushed](QWidget *p, const QString &) { pushed << p; });
    search();
    ASSERT_EQ(page->passes().size(), 1);
    // Edited after the search: the timeline takes the fields as they are at click time, trimmed,
    // not those of the last search.
    page->locationField()->setText(QStringLiteral("  FN31pr "));
    // 00:05 plus a duration of 3 hours gives a window ending 03:05 the same day.
    page->windowFields()->setPickedStartTime(QTime(0, 5));
    page->windowFields()->durationField()->setText(QStringLiteral("3"));
    ui_input::click(page->timelineButton());
    ASSERT_EQ(pushed.size(), 1);
    auto *timeline = qobject_cast<PassTimelinePage *>(pushed.first());
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->passes().size(), 1);
    EXPECT_EQ(timeline->location(), QStringLiteral("FN31pr"));
    EXPECT_EQ(timeline->windowStart(), QDateTime(QDate(2026, 1, 1), QTime(0, 5)));
    EXPECT_EQ(timeline->windowEnd(), QDateTime(QDate(2026, 1, 1), QTime(3, 5)));
    qDeleteAll(pushed);
    pushed.clear();

    // "1-1" is not DD-MM-YYYY, so the click raises a bar and pushes nothing.
    page->windowFields()->startDateField()->setText(QStringLiteral("1-1"));
    ui_input::click(page->timelineButton());
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(barText(), QStringLiteral("Invalid input."));
}

TEST_F(FieldTripPageTest, TypedDurationKeepsItsLastValidValueAndSuggestsByPrefix)
{
    enable({QStringLiteral("ISS")});
    makePage();
    QLineEdit *field = page->windowFields()->durationField();
    field->setFocus();
    // Selecting all inside the event loop, after focus, makes the Backspace below empty the field.
    ui_input::inLoop([field] { field->selectAll(); });
    ui_input::key(field, Qt::Key_Backspace);
    // An emptied field keeps the last valid duration, the default 6.
    EXPECT_EQ(page->windowFields()->durationHours(), 6);
    // An emptied field offers all 72, the first "1 hour", the last "72 hours".
    QCompleter *completer = page->windowFields()->durationCompleter();
    QAbstractItemView *popup = completer->popup();
    EXPECT_EQ(completer->completionCount(), 72);
    ASSERT_EQ(popup->model()->rowCount(), 72);
    EXPECT_EQ(popup->model()->index(0, 0).data().toString(), QStringLiteral("1 hour"));
    EXPECT_EQ(popup->model()->index(71, 0).data().toString(), QStringLiteral("72 hours"));

    // Typing "1", then "0", then "0" gives 1, 10, then "100". 100 is beyond 72, so the value stays
    // 10 while the text reads "100".
    for (const auto &[typed, hours] : {std::pair{"1", 1}, std::pair{"0", 10}, std::pair{"0", 10}}) {
        ui_input::type(field, QString::fromLatin1(typed));
        EXPECT_EQ(page->windowFields()->durationHours(), hours) << field->text().toStdString();
    }
    EXPECT_EQ(field->text(), QStringLiteral("100"));

    // "7" offers 7, 70, 71 and 72.
    field->clear();
    ui_input::type(field, QStringLiteral("7"));
    EXPECT_EQ(page->windowFields()->durationHours(), 7);
    // Options are the durations 1–72 whose text starts with the prefix.
    EXPECT_EQ(PassWindowFields::durationOptionsFor(QStringLiteral("7")),
              (QStringList{QStringLiteral("7"), QStringLiteral("70"), QStringLiteral("71"), QStringLiteral("72")}));
    EXPECT_EQ(page->windowFields()->durationCompleter()->completionCount(), 4);
    // Neither "0" nor a non-number changes the value; it stays 7.
    for (const char *bad : {"0", "abc"}) {
        field->setText(QString::fromLatin1(bad));
        EXPECT_EQ(page->windowFields()->durationHours(), 7) << bad;
    }
}

TEST_F(FieldTripPageTest, LocationFollowsTheDefaultGridUntilEdited)
{
    enable({QStringLiteral("ISS")});
    makePage();
    EXPECT_EQ(page->locationField()->text(), QStringLiteral("JO62qm"));
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("FN31pr")));
    SatelliteSettingsNotifier::instance().notifyListeners();
    // The field was never edited, so it follows the new default.
    ui_input::spinUntil([&] { return page->locationField()->text() == QStringLiteral("FN31pr"); });
    EXPECT_EQ(page->locationField()->text(), QStringLiteral("FN31pr"));

    page->locationField()->setText(QStringLiteral("IO91wm"));
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("KP20")));
    SatelliteSettingsNotifier::instance().notifyListeners();
    // After the user has typed a grid, reloading settings leaves it alone.
    runTask(page->loadSettings());
    EXPECT_EQ(page->locationField()->text(), QStringLiteral("IO91wm"));
    page->locationField()->clear();
    // Once the field is cleared, reloading settings fills in the current default again.
    runTask(page->loadSettings());
    EXPECT_EQ(page->locationField()->text(), QStringLiteral("KP20"));
}

TEST_F(FieldTripPageTest, StartFollowsTheClockOnShowAndResumeUntilPicked)
{
    enable({QStringLiteral("ISS")});
    makePage();
    QLineEdit *time = page->windowFields()->startTimeField();
    // The fake clock starts at 00:00 UTC.
    EXPECT_EQ(time->text(), QStringLiteral("00:00"));

    // Switching tabs away and back.
    clock->advance(3 * 60'000);
    // Hiding and showing the page re-reads the clock: three minutes on gives 00:03.
    page->hide();
    page->show();
    EXPECT_EQ(time->text(), QStringLiteral("00:03"));
    // Coming back to the foreground.
    clock->advance(2 * 60'000);
    // The application becoming active refreshes the start the same way.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(time->text(), QStringLiteral("00:05"));
    // A rebuild for language or theme.
    clock->advance(60'000);
    // A rebuild refreshes it too.
    page->rebuild();
    EXPECT_EQ(time->text(), QStringLiteral("00:06"));

    // Once a time is picked, none of the three refreshes changes it.
    page->windowFields()->setPickedStartTime(QTime(18, 45));
    clock->advance(60'000);
    page->hide();
    page->show();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(time->text(), QStringLiteral("18:45"));
}

TEST_F(FieldTripPageTest, ShownResultsStopTheClockFollowing)
{
    enable({QStringLiteral("ISS")});
    server.route(tripPath(25544), tripReply({tripPass(tripT0 + 3600, tripT0 + 4200, 30)}));
    makePage();
    search();
    ASSERT_FALSE(page->showsNoResults());
    clock->advance(2 * 60'000);
    page->hide();
    page->show();
    // After a search has shown passes, showing the page again leaves the start where it was.
    EXPECT_EQ(page->windowFields()->startTimeField()->text(), QStringLiteral("00:00"));
}

TEST_F(FieldTripPageTest, LoadingShowsHowManySatellitesAreScanned)
{
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50")});
    // ISS never answers, which keeps the search in its loading state.
    server.route(tripPath(25544), LoopbackHttpServer::Reply::silent());
    server.route(tripPath(27607), tripReply({}));
    makePage();
    ui_input::click(page->searchButton());
    // Waits until the request is actually on the wire before checking the loading view.
    ASSERT_TRUE(ui_input::spinUntil([&] { return requestsTo(25544) == 1; }));
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->searchButton()->isEnabled());
    EXPECT_EQ(page->currentResultView(), page->loadingText()->parentWidget());
    // The count is of enabled satellites, here two.
    EXPECT_EQ(page->loadingText()->text(), QStringLiteral("Scanning 2 enabled satellites passes, Please Hang On..."));
    // A page gone mid-search ends it quietly.
    host.reset();
    // After ISS's wait runs out, SO-50 is never asked: requests go one at a time and stop with the
    // page.
    clock->advance(30'001);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(27607), 0);
}

// The start date and time open their pickers from the keyboard, with any key a
// drop-down opens with, as a click does; Escape there leaves them as they were.
TEST_F(FieldTripPageTest, TheStartFieldsOpenTheirPickersFromTheKeyboard)
{
    makePage();
    // Each start field paired with the object name of the picker dialog it opens.
    const std::pair<QLineEdit *, const char *> fields[] = {
        {page->windowFields()->startDateField(), "startDatePicker"},
        {page->windowFields()->startTimeField(), "startTimePicker"}};
    for (const auto &[field, picker] : fields) {
        SCOPED_TRACE(picker);
        picker_keys::expectEveryKeyOpensAndEscapeKeeps(field, QString::fromLatin1(picker));
    }
}

TEST_F(FieldTripPageTest, ADatePickedIn2099IsRefusedUnlessOnlyQo100IsOn)
{
    enable({QStringLiteral("ISS"), QStringLiteral("QO-100")});
    makePage();
    ui_input::click(page->windowFields()->startDateField());
    QPointer<QDialog> picker = ui_input::waitForDialog(QStringLiteral("startDatePicker"));
    ASSERT_TRUE(picker);
    auto *calendar = picker->findChild<QCalendarWidget *>();
    // The date picker allows 01-01-1957 to 01-01-2100.
    EXPECT_EQ(calendar->minimumDate(), QDate(1957, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    calendar->setSelectedDate(QDate(2099, 12, 31));
    ui_input::click(picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !picker; }));
    EXPECT_EQ(page->windowFields()->startDateField()->text(), QStringLiteral("31-12-2099"));
    // With ISS enabled, the 2099 start is refused and no look card is shown either.
    search();
    EXPECT_EQ(page->errorText(),
              QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00."));
    EXPECT_TRUE(page->geoCards().isEmpty());

    // Switching ISS off leaves QO-100 alone, and the same start is then accepted.
    runTask(prefs->setBool(QStringLiteral("sat_ISS"), false));
    SatelliteSettingsNotifier::instance().notifyListeners();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->enabledSatellites().size() == 1; }));
    search();
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(page->geoCards().size(), 1);
    // The picked start is kept: it does not follow the clock.
    EXPECT_EQ(page->windowFields()->startDateField()->text(), QStringLiteral("31-12-2099"));
    EXPECT_TRUE(passTargets().isEmpty());
}

TEST_F(FieldTripPageTest, StoredAlertsMarkTheirPassesAndFollowTheNotifier)
{
    enable({QStringLiteral("ISS"), QStringLiteral("SO-50")});
    server.route(tripPath(25544), tripReply({tripPass(tripT0 + 600, tripT0 + 1200, 30)}));
    server.route(tripPath(27607), tripReply({tripPass(tripT0 + 600, tripT0 + 1200, 30)}));
    makePage();
    search();
    ASSERT_EQ(page->passCards().size(), 2);
    EXPECT_FALSE(page->passCards().at(0)->alertSet());

    // An alert for SO-50's pass at the same AOS marks that card only.
    const QString aos = QDateTime::fromSecsSinceEpoch(tripT0 + 600, Qt::UTC).toString(Qt::ISODateWithMs);
    // Both passes rise at the same time. The alert names SO-50, so only SO-50's card is marked:
    // matching uses the satellite name together with AOS.
    const QString alert = QStringLiteral("{\"id\":\"7\",\"satelliteName\":\"SO-50\",\"aosTime\":\"%1\","
                                         "\"notificationTime\":\"%1\",\"maxElevation\":30.0,\"aosAzimuth\":300.5,"
                                         "\"losAzimuth\":110.0,\"duration\":\"10m 0s\",\"minutesBefore\":5}")
                              .arg(aos);
    runTask(prefs->setStringList(QStringLiteral("scheduled_notifications"), {alert}));
    NotificationsChangedNotifier::instance().notifyListeners();
    // The notifier makes the page reload stored alerts; the spin waits for the one key.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->alertKeys().size() == 1; }));
    for (PassCard *card : page->passCards())
        EXPECT_EQ(card->alertSet(), card->name() == QStringLiteral("SO-50")) << card->name().toStdString();

    // Removing the list and notifying again clears every mark.
    runTask(prefs->remove(QStringLiteral("scheduled_notifications")));
    NotificationsChangedNotifier::instance().notifyListeners();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->alertKeys().isEmpty(); }));
    for (PassCard *card : page->passCards())
        EXPECT_FALSE(card->alertSet());
}

// ---- Card actions and exports ------------------------------------------------

namespace homepage3_test_detail {

// Runs a python3 script on path and answers what it printed.
QString tripPython(const char *script, const QString &path)
{
    QProcess python;
    // The script path is the file to inspect and arrives as sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    // A timeout or nonzero exit returns stderr with a "python failed" prefix, so the comparison
    // shows why.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
    // trimmed drops the newline print adds.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}


// Same shape as the alert built inline in StoredAlertsMarkTheirPassesAndFollowTheNotifier;
// notificationTime equals aosTime.
QString tripAlert(const QString &id, const QString &sat, qint64 aosSecs)
{
    const QString aos = QDateTime::fromSecsSinceEpoch(aosSecs, Qt::UTC).toString(Qt::ISODateWithMs);
    // The three-argument arg fills %1, %2 and %3 in one pass, so text in id or sat is not itself
    // substituted.
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"%2\",\"aosTime\":\"%3\",\"notificationTime\":\"%3\","
                          "\"maxElevation\":30.0,\"aosAzimuth\":300.5,\"losAzimuth\":110.0,\"duration\":\"10m 0s\","
                          "\"minutesBefore\":5}")
        .arg(id, sat, aos);
}

} // namespace homepage3_test_detail

// Adds a temporary folder root so downloads and temporary exports land in a directory removed
// after each test.
class FieldTripActionsTest : public FieldTripPageTest {
protected:
    void SetUp() override
    {
        FieldTripPageTest::SetUp();
        // Without a usable temporary directory the folder redirect below would point nowhere.
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
    }
    void TearDown() override
    {
        // The base tear-down runs first, deleting the page, before the folder root is cleared.
        FieldTripPageTest::TearDown();
        folders::setRootForTests(QString());
    }

    // ISS, SO-50 and AO-91 with one pass each, listed in that order.
    void searchThree(const QString &location = QStringLiteral("JO62qm"))
    {
        // Three satellites, one pass each at +600, +1800 and +3000 s. With no minimum stored, even
        // the 12° pass is kept.
        enable({QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("AO-91")});
        server.route(tripPath(25544), tripReply({tripPass(tripT0 + 600, tripT0 + 1200, 62.4)}));
        server.route(tripPath(27607), tripReply({tripPass(tripT0 + 1800, tripT0 + 2400, 33)}));
        server.route(tripPath(43017), tripReply({tripPass(tripT0 + 3000, tripT0 + 3500, 12)}));
        makePage();
        page->locationField()->setText(location);
        search();
        // Later tests index cards 0, 1 and 2 as ISS, SO-50 and AO-91.
        ASSERT_EQ(cardNames(), (QStringList{QStringLiteral("ISS"), QStringLiteral("SO-50"), QStringLiteral("AO-91")}));
    }
    // The predicate never succeeds, so this spins the full 100 ms and lets queued work finish.
    void settle() { ui_input::spinUntil([] { return false; }, 100); }
    // File names only, in the redirected temporary directory.
    QStringList tempFiles() const { return QDir(folders::temporaryDir()).entryList(QDir::Files); }

    QTemporaryDir root;
    ScopedShareDoubles restoreSheets;
};

TEST_F(FieldTripActionsTest, CalendarFileNamesThePassesOwnSatelliteAndReadsBackWithIcalendar)
{
    // A latitude and longitude put a comma into LOCATION; it must stay one TEXT value.
    searchThree(QStringLiteral(" 52.5,13.4 "));
    // Card 1 is SO-50, so the file is named after that pass's satellite, not the first one.
    ui_input::click(page->passCards().at(1)->calendarButton());
    settle();
    EXPECT_EQ(barText(), QStringLiteral("Calendar file saved to Downloads: SO-50_pass.ics"));
    const QString path = folders::downloadsDir() + QStringLiteral("/SO-50_pass.ics");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The comma is written escaped as "\," so LOCATION stays one TEXT value.
    EXPECT_TRUE(bytes.contains("\r\nLOCATION:52.5\\,13.4\r\n")) << bytes.constData();
    // The file ends without a trailing CRLF, and every LF is part of a CRLF.
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));

    static const char *script = "import sys\n"
                                "from icalendar import Calendar\n"
                                "e = list(Calendar.from_ical(open(sys.argv[1], 'rb').read()).walk('VEVENT'))[0]\n"
                                "print('|'.join([str(e['UID']), str(e['SUMMARY']), str(e['LOCATION']),\n"
                                "  e.decoded('DTSTART').isoformat(), e.decoded('DTEND').isoformat()]))\n";
    // (1767225600 + 1800) × 1000 = 1767227400000, the SO-50 AOS in milliseconds used in the UID.
    const qint64 aosMs = (tripT0 + 1800) * 1000;
    // DTSTART 00:30 and DTEND 00:40 match SO-50's pass from +1800 to +2400 s.
    EXPECT_EQ(tripPython(script, path),
              QStringLiteral("SO-50-%1@%2|Satellite Pass - SO-50|52.5,13.4|2026-01-01T00:30:00+00:00|2026-01-01T00:40:00+00:00")
                  .arg(aosMs)
                  .arg(QLatin1String(pass_calendar::uidDomain)));
}

TEST_F(FieldTripActionsTest, ExportCsvSharesEveryRowWithItsOwnSatelliteColumns)
{
    searchThree();
    auto sheet = RecordingShareSheet::install();
    sheet->result = {ShareStatus::unavailable, QString()}; // keeps the file for reading
    ui_input::click(page->exportCsvButton());
    settle();
    // The export shares exactly once.
    ASSERT_EQ(sheet->calls.size(), 1);
    EXPECT_EQ(sheet->calls.first().request.subject, QStringLiteral("Satellite Pass Predictions - 3 Passes"));
    // The file name is fixed, so repeated exports overwrite one file.
    const QString path = folders::temporaryDir() + QStringLiteral("/pelorin_passes_multi.csv");
    EXPECT_EQ(sheet->calls.first().request.filePath(), path);
    EXPECT_TRUE(barText().isEmpty());

    // Sat, Mode, TX, SSTV and Digital of each row, as python's strict reader sees them.
    static const char *script = "import csv, sys\n"
                                "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True))\n"
                                "assert all(len(r) == 24 for r in rows)\n"
                                "print(';'.join('|'.join([r[0], r[1], r[16], r[18], r[20], r[22]]) for r in rows[1:]))\n";
    // The script requires every row to have 24 fields and prints fields 0, 1, 16, 18, 20 and 22
    // for each data row.
    const QStringList rows = tripPython(script, path).split(QLatin1Char(';'));
    ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    // The first field is the row number, 1 to 3.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("1|ISS|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("2|SO-50|"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("3|AO-91|"))) << rows[2].toStdString();
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        // Mode and TX of each row must equal those of that row's own satellite, not of the first.
        const SatelliteDefaults *own = SatelliteDefaultsData::getDefaults(cells.at(1));
        ASSERT_NE(own, nullptr) << row.toStdString();
        EXPECT_EQ(cells.at(2), own->mode()) << row.toStdString();
        EXPECT_EQ(cells.at(3), own->txFreq()) << row.toStdString();
    }
    // section from field 2 takes mode onward; ISS's and SO-50's differ, so a copied first row
    // would fail here.
    EXPECT_NE(rows[0].section(QLatin1Char('|'), 2), rows[1].section(QLatin1Char('|'), 2)); // modes differ

    // A shared export goes 15 s later; a dismissed one at once with its message.
    sheet->result = {ShareStatus::success, QString()};
    ui_input::click(page->exportCsvButton());
    settle();
    // The bar text after a successful share is "Image shared successfully", even for CSV.
    EXPECT_EQ(barText(), QStringLiteral("Image shared successfully"));
    // The file still exists 100 ms before deleteDelayMs and is gone 100 ms after it.
    clock->advance(pass_list_csv::deleteDelayMs - 100);
    EXPECT_TRUE(QFile::exists(path));
    clock->advance(200);
    EXPECT_FALSE(QFile::exists(path));
    sheet->result = {ShareStatus::dismissed, QString()};
    clock->advance(4000); // the earlier bar goes first
    ui_input::click(page->exportCsvButton());
    settle();
    // A dismissed share deletes the file at once and says so.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(barText(), QStringLiteral("Export cancelled"));
}

TEST_F(FieldTripActionsTest, ScreenshotSharesOnePictureOfTheListAndIgnoresASecondTap)
{
    searchThree();
    auto sheet = RecordingShareSheet::install();
    sheet->result = {ShareStatus::unavailable, QString()};
    ASSERT_TRUE(page->screenshotButton()->isEnabled());
    // The click starts the share: while rendering, the page reports it is sharing and disables the
    // button.
    ui_input::click(page->screenshotButton());
    EXPECT_TRUE(page->isSharingImage());
    EXPECT_FALSE(page->screenshotButton()->isEnabled());
    runTask(page->shareAsImage()); // a second request returns at once
    // Advancing by renderWaitMs lets the render wait run out so the picture is taken.
    clock->advance(pass_list_picture::renderWaitMs);
    settle();
    ASSERT_EQ(sheet->calls.size(), 1);
    EXPECT_FALSE(page->isSharingImage());
    EXPECT_TRUE(page->screenshotButton()->isEnabled());
    EXPECT_EQ(sheet->calls.first().request.subject, QStringLiteral("Satellite Pass Predictions - 3 Passes"));
    const QString path = sheet->calls.first().request.filePath();
    // The name carries the clock's date, 20260101, followed by a time part.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("pelorin_passes_multi_20260101_")))
        << path.toStdString();
    static const char *script = "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size[0])\n";
    // The picture is 1800 pixels wide.
    EXPECT_EQ(tripPython(script, path), QStringLiteral("1800"));
}

TEST_F(FieldTripActionsTest, SweepAtSetUpRemovesOnlyHourOldListExports)
{
    // The temporary directory may not exist yet in a fresh root.
    QDir().mkpath(folders::temporaryDir());
    const QDateTime now = clock->nowUtc();
    struct Case {
        const char *name;
        qint64 ageSecs;
        bool removed;
    };
    // Exactly 3600 s old is swept, 3540 s is kept. The older CSV name is swept too, while the .txt
    // and the single-pass picture stay even at 7200 s.
    const Case cases[] = {
        {"pelorin_passes_multi.csv", 3600, true},
        {"pelorin_passes_multi_20251231_230000.png", 3600, true},
        {"pelorin_passes_multi_20251231_230100.png", 3540, false},
        {"Multi_Satellite_Pass_Predictions_1.csv", 7200, true},
        {"pelorin_passes_multi.txt", 7200, false},
        {"pelorin_pass_20251231_230000.png", 7200, false},
    };
    // Each file is written with a modification time ageSecs before the fake clock's now.
    for (const Case &k : cases)
        ASSERT_TRUE(writeFileModifiedAt(folders::temporaryDir() + QLatin1Char('/') + QLatin1String(k.name),
                                        now.addSecs(-k.ageSecs)));
    // Building the page runs the sweep; no search is needed.
    makePage();
    for (const Case &k : cases)
        EXPECT_EQ(!tempFiles().contains(QLatin1String(k.name)), k.removed) << k.name;
}

TEST_F(FieldTripActionsTest, BellCancelsTheStoredAlertOfItsOwnPassOnly)
{
    // SO-50's alert matches its pass at +1800 s. ISS's alert at +7200 s matches no listed pass, so
    // it must survive the cancel.
    runTask(prefs->setStringList(QStringLiteral("scheduled_notifications"),
                                 {tripAlert(QStringLiteral("7"), QStringLiteral("SO-50"), tripT0 + 1800),
                                  tripAlert(QStringLiteral("8"), QStringLiteral("ISS"), tripT0 + 7200)}));
    searchThree();
    // Stored alerts are loaded after the search; the spin waits for SO-50's mark.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->passCards().at(1)->alertSet(); }));
    EXPECT_FALSE(page->passCards().at(0)->alertSet());
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    ui_input::click(page->passCards().at(1)->bellButton());
    // A second tap while the first cancel is running is ignored, so only one change is signalled.
    ui_input::click(page->passCards().at(1)->bellButton()); // while the first runs: nothing
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(page->passCards().at(1)->alertSet());
    EXPECT_EQ(barText(), QStringLiteral("Success: SO-50"));
    // No pass is left marked as being toggled.
    EXPECT_TRUE(page->togglingAlertKeys().isEmpty());
    const QList<ScheduledNotification> left = runTask(NotificationService::instance().getScheduledNotifications());
    ASSERT_EQ(left.size(), 1);
    // Only ISS's alert, id 8, remains.
    EXPECT_EQ(left.first().id, QStringLiteral("8"));

    // A plain bell asks for a new alert, which this computer refuses for 6 s.
    clock->advance(4000);
    // ISS's card carries no alert, so its bell asks to schedule one.
    ui_input::click(page->passCards().at(0)->bellButton());
    settle();
    EXPECT_EQ(barText(), QStringLiteral("Pass alerts are not available on this computer."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_FALSE(page->passCards().at(0)->alertSet());
    // The refusal stores nothing, so no change is signalled.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(FieldTripActionsTest, BellWhoseCancelIsNotStoredSaysOperationFailedAndKeepsTheMark)
{
    auto failing = std::make_shared<AlertListFailingStore>();
    runTask(failing->setBool(QStringLiteral("first_time_launch"), false));
    runTask(failing->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    // Seeded through the base class: only later writes of the list fail.
    runTask(failing->MemoryPreferenceStore::set(
        QStringLiteral("scheduled_notifications"),
        PrefValue(QStringList{tripAlert(QStringLiteral("7"), QStringLiteral("SO-50"), tripT0 + 1800)})));
    // prefs is swapped and the stores are rebuilt so the page and the notification service use the
    // failing store.
    prefs = failing;
    stores.reset();
    stores.emplace(prefs, secure);
    searchThree();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->passCards().at(1)->alertSet(); }));
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    ui_input::click(page->passCards().at(1)->bellButton());
    settle();
    EXPECT_EQ(barText(), QStringLiteral("Operation failed."));
    // The cancel's write failed, so the mark stays and no change is signalled.
    EXPECT_TRUE(page->passCards().at(1)->alertSet());
    EXPECT_EQ(changed.count(), 0);
    // The failed toggle still clears its in-progress key.
    EXPECT_TRUE(page->togglingAlertKeys().isEmpty());
}

TEST_F(FieldTripActionsTest, TrackOpensDeskTrackingForThePassesOwnSatellite)
{
    searchThree();
    QList<DeskTrackingOpener::Request> opened;
    page->setDeskPageFactory([&opened](const DeskTrackingOpener::Request &r) {
        opened << r;
        return new QWidget;
    });
    QPointer<QWidget> pushed;
    page->setPagePusher([&pushed](QWidget *p, const QString &) { pushed = p; });
    // Card 2 is AO-91, the last card; the request must use its number, not the first card's.
    ui_input::click(page->passCards().at(2)->trackButton());
    settle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().noradId, 43017);
    EXPECT_EQ(opened.first().satelliteName, QStringLiteral("AO-91"));
    // AOS is the pass start, tripT0+3000, in local time, which is UTC in these runs.
    EXPECT_EQ(opened.first().aos, QDateTime::fromSecsSinceEpoch(tripT0 + 3000));
    // The pushed page is deleted by the test; the QPointer holds null if it is already gone.
    delete pushed.data();
    settle();

    // An empty location field opens nothing.
    page->locationField()->clear();
    // With the location cleared, Track raises a bar and opens nothing; the request count stays 1.
    ui_input::click(page->passCards().at(0)->trackButton());
    settle();
    EXPECT_EQ(barText(), QStringLiteral("Location not set. Please enter a grid location in the form above."));
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
