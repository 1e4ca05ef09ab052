/*
 * Drives SatMatchPage through its widgets against a loopback HTTP server and a fake clock,
 * checking a mutual-pass search between a home grid and a destination grid. The fixture seeds
 * in-memory preference and secure stores, points the pass service at the server, and answers each
 * request by the grid it names. open() builds the page under a PushedPage and waits for the
 * enabled satellites to load. search() fills in the destination, clicks check and waits. Tests
 * read the results, tiles, hint and snackbar to cover request counting, state between visits,
 * failed replies, alert bells, image sharing, the compass and the satellite drop-down.
 */
#include "satmatch_page.h"

#include "api_hit_counter.h"
#include "compass_dialog.h"
#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "n2yo_service.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "satmatch_search.h"
#include "services/image_export_helper.h"
#include "support/loopback_endpoints.h"
#include "support/pass_reply_json.h"
#include "support/picker_keys.h"
#include "support/alert_list_failing_store.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/recording_share_sheet.h"
#include "support/signal_counter.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/azimuth_compass.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"
#include "widgets/app_snackbar.h"
#include "widgets/pushed_page.h"

#include <QFileInfo>
#include <QImageReader>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <QTimer>
#include <QTimeZone>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace satmatch_page_test_detail {

// The fake clock's start, 2026-01-01T00:00:00Z.
constexpr qint64 smT0 = 1767225600;
// All page requests in these tests go to this path with the observer's position appended, and
// requests() counts by this prefix.
const QByteArray ao91Path = "/rest/v1/satellite/radiopasses/43017/";

// Joins the pass objects with commas into the passes array of a single reply.
LoopbackHttpServer::Reply smReply(const QList<QByteArray> &items)
{
    QByteArray list;
    for (const QByteArray &p : items)
        list += (list.isEmpty() ? "" : ",") + p;
    return LoopbackHttpServer::Reply::json(R"({"info":{"satid":43017},"passes":[)" + list + "]}");
}

// A stored alert of AO-91 whose AOS is aosSecs.
QString smAlert(const QString &id, qint64 aosSecs)
{
    // Notification time and AOS are the same instant; only the id and the AOS vary between alerts.
    const QString aos = QDateTime::fromSecsSinceEpoch(aosSecs, Qt::UTC).toString(Qt::ISODateWithMs);
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"AO-91\",\"aosTime\":\"%2\",\"notificationTime\":\"%2\","
                          "\"maxElevation\":60.0,\"aosAzimuth\":300.5,\"losAzimuth\":110.0,\"duration\":\"10m 0s\","
                          "\"minutesBefore\":5}")
        .arg(id, aos);
}


// A store whose writes of the alert list take a while, so that a second tap comes while the first runs.
class SmSlowAlertStore : public MemoryPreferenceStore {
public:
    // Only writes of the alert list wait 150 ms on a single-shot timer before storing; other keys
    // are stored at once.
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        if (key == QLatin1String("scheduled_notifications")) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(150);
            co_await wait;
        }
        co_return co_await MemoryPreferenceStore::set(std::move(key), std::move(value));
    }
};

} // namespace satmatch_page_test_detail

using namespace satmatch_page_test_detail;

class SatMatchPageTest : public ::testing::Test {
protected:
    // Global data, the API counter and the page cache are reset so no result from one test can
    // appear in the next. Two satellites are enabled, home is 52.5,13.4 and the API key goes into
    // the secure store.
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ApiHitCounter::resetRunStateForTests();
        SatMatchCache::instance() = SatMatchCache{};
        prefs = std::make_shared<MemoryPreferenceStore>();
        runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("52.5,13.4")));
        runTask(prefs->setBool(QStringLiteral("sat_AO-91"), true));
        runTask(prefs->setBool(QStringLiteral("sat_QO-100"), true));
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-SM-1"));
        stores.emplace(prefs, secure);
        pointPassServicesAt(server.baseUrl());
        // Home (latitude 52.5) and destination answer by position; replies in scrambled order.
        server.route(ao91Path, [](const LoopbackHttpServer::Request &r) {
            // "/52.5/" is the home latitude in the request path; any other request is treated as
            // the destination.
            if (r.target.contains("/52.5/"))
                return smReply({passReplyJson(smT0 + 7200, smT0 + 7800, 40), passReplyJson(smT0 + 600, smT0 + 1200, 60)});
            // The home passes are 600–1200 and 7200–7800. These give overlaps 900–1100 (200 s),
            // 1000–1200 (200 s) and 7500–7800 (300 s). The 1200–1500 pass only touches the first
            // home pass at 1200, so it yields no match.
            return smReply({passReplyJson(smT0 + 7500, smT0 + 8000, 25), passReplyJson(smT0 + 1200, smT0 + 1500, 10), // touches
                            passReplyJson(smT0 + 1000, smT0 + 1300, 12), passReplyJson(smT0 + 900, smT0 + 1100, 15)});
        });
    }
    void TearDown() override
    {
        // The page is destroyed before the stores it reads are removed.
        host.reset();
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
        SatMatchCache::instance() = SatMatchCache{};
    }

    void open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new SatMatchPage();
        // Under the app bar the shell gives it, where its export-all button lives.
        layout->addWidget(new PushedPage(page, QStringLiteral("Sat Match"), host.get()));
        host->resize(600, 900);
        snackHost = AppSnackBarHost::install(host.get());
        host->show();
        // The enabled satellites load asynchronously, and the page is not usable until at least
        // one is listed.
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->enabledSatellites().isEmpty(); }));
    }
    void close()
    {
        host.reset();
        page = nullptr;
    }
    // Counts home and destination requests alike since the last clearRequests.
    int requests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.target.startsWith(ao91Path) ? 1 : 0;
        return n;
    }
    // Empty when no bar is showing.
    QString barText() const { return snackHost->currentBar() ? snackHost->currentBar()->message() : QString(); }
    void clearBar()
    {
        snackHost->hideCurrent();
        clock->advance(AppSnackBarHost::hideTransitionMs); // the bar leaves on the page's clock
        ui_input::spinUntil([&] { return barText().isEmpty(); });
    }
    void search()
    {
        page->destGridField()->setText(QStringLiteral("40.5,-74.25"));
        ui_input::click(page->checkButton());
        // Allows up to 20 s of real time for both requests to come back.
        ASSERT_TRUE(ui_input::spinUntil([&] { return page->hasSearched() && !page->isChecking(); }, 20000));
    }
    // Spins 100 ms on a never-true condition to let queued events run.
    void settle() { ui_input::spinUntil([] { return false; }, 100); }
    // Replaces the preference store by one seeded like SetUp's.
    void useStore(std::shared_ptr<MemoryPreferenceStore> store)
    {
        // Same seeds as SetUp, except the QO-100 flag.
        runTask(store->setBool(QStringLiteral("first_time_launch"), false));
        runTask(store->setString(QStringLiteral("default_grid_location"), QStringLiteral("52.5,13.4")));
        runTask(store->setBool(QStringLiteral("sat_AO-91"), true));
        prefs = std::move(store);
        // The old scoped stores are ended before the new pair is installed.
        stores.reset();
        stores.emplace(prefs, secure);
    }

    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    SatMatchPage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(SatMatchPageTest, CheckListsTheSortedMutualWindowsAndCountsTwoRequests)
{
    open();
    EXPECT_EQ(page->enabledSatellites(), QStringList{QStringLiteral("AO-91")}); // QO-100 is geostationary
    EXPECT_EQ(page->selectedSatellite(), QStringLiteral("AO-91"));
    EXPECT_EQ(page->homeGridField()->text(), QStringLiteral("52.5,13.4"));
    EXPECT_EQ(page->hintText()->text(), globallables::tr(LabelKey::satmatchHintStart));

    // Without a destination nothing is asked.
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), globallables::tr(LabelKey::satmatchNoDestGrid));
    // A missing destination is reported in the snackbar before any request goes out.
    EXPECT_EQ(requests(), 0);

    page->destGridField()->setText(QStringLiteral(" 40.5,-74.25 "));
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->hasSearched() && !page->isChecking(); }, 20000));
    EXPECT_EQ(page->errorText(), std::nullopt);
    // There is one request per grid, and the hit counter in the preference store rises by one for
    // each.
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(prefs->getInt(ApiHitCounter::counterKey).value_or(0), 2);
    // The searched destination is kept trimmed, though the field held outer spaces.
    EXPECT_EQ(page->searchedDestGrid(), QStringLiteral("40.5,-74.25"));
    ASSERT_EQ(page->results().size(), 3);
    // Results are sorted by start: 900 and 1000, each 200 s long, then 7500 for 300 s.
    EXPECT_EQ(page->results()[0]["match_start"], satmatch_search::isoUtc(QDateTime::fromSecsSinceEpoch(smT0 + 900, QTimeZone::utc())).toStdString());
    EXPECT_EQ(page->results()[0]["match_seconds"].get<qint64>(), 200);
    EXPECT_EQ(page->results()[1]["match_seconds"].get<qint64>(), 200);
    EXPECT_EQ(page->results()[2]["match_seconds"].get<qint64>(), 300);
    ASSERT_EQ(page->tiles().size(), 3);
    const QLabel *strip = page->tiles().at(0)->findChild<QLabel *>(QStringLiteral("matchStrip"));
    ASSERT_NE(strip, nullptr);
    // The strip shows each grid with its pass's maximum elevation. That is 60.0 for the home pass
    // and 15.0 for the 900–1100 destination pass.
    EXPECT_TRUE(strip->text().contains(QStringLiteral("Match: 52.5,13.4 (60.0°) ⇄ 40.5,-74.25 (15.0°)"))) << strip->text().toStdString();

    // The first home pass ends at T0+1200: its two matches stay until more than 5 s after.
    clock->advance(1205'000);
    // At T0+1205 both matches of the first home pass remain. One more second leaves only the 7500
    // match.
    EXPECT_EQ(page->results().size(), 3);
    clock->advance(1000);
    EXPECT_EQ(page->results().size(), 1);
    EXPECT_EQ(page->tiles().size(), 1);
}

TEST_F(SatMatchPageTest, StateIsKeptBetweenVisitsAndASearchCutShortStartsFromTheHint)
{
    open();
    page->destGridField()->setText(QStringLiteral("40.5,-74.25 "));
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->hasSearched() && !page->isChecking(); }, 20000));
    ASSERT_EQ(page->results().size(), 3);
    close();

    // A changed default grid must not replace the home text kept from the last visit.
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    open();
    // The results come back from the page cache without a new search.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->results().size() == 3; }));
    EXPECT_EQ(page->homeGridField()->text(), QStringLiteral("52.5,13.4"));
    // The destination field keeps its text as typed, trailing space included.
    EXPECT_EQ(page->destGridField()->text(), QStringLiteral("40.5,-74.25 "));
    EXPECT_EQ(page->tiles().size(), 3);

    // Closed while its search runs: the next visit shows the start hint.
    server.route(ao91Path, LoopbackHttpServer::Reply::silent());
    ui_input::click(page->checkButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->isChecking(); }));
    close();
    open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->hintText()->text() == globallables::tr(LabelKey::satmatchHintStart); }));
    EXPECT_FALSE(page->hasSearched());
    EXPECT_TRUE(page->results().isEmpty());
}

TEST_F(SatMatchPageTest, FailedSearchesShowTheirTextAndCountOnlyTheRepliesThatCame)
{
    using Reply = LoopbackHttpServer::Reply;
    const Reply good = smReply({passReplyJson(smT0 + 600, smT0 + 1200, 60)});
    struct Case {
        const char *name;
        std::optional<Reply> home; // none: home answers as SetUp's route
        std::optional<Reply> dest;
        bool withoutKey;
        qint64 advanceMs; // on the fake clock, once the requests are out
        QString expected;
        // requests is how many calls must reach the server, and counted is the value the hit
        // counter must hold afterwards.
        int requests;
        int counted;
    };
    const QString keyText = QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings.");
    const QString generic = QStringLiteral("Unable to fetch satellite passes. Please try again later.");
    // A home failure stops the search after one request, so nothing is counted. A destination
    // failure follows a good home reply, and only that reply is counted.
    const std::vector<Case> cases = {
        {"no key", std::nullopt, std::nullopt, true, 0, keyText, 0, 0},
        {"key refused", Reply::json("{}", 401, "Unauthorized"), std::nullopt, false, 0, keyText, 1, 0},
        {"rate limit", Reply::json("{}", 429, "Too Many Requests"), std::nullopt, false, 0,
         QStringLiteral("N2YO API rate limit exceeded. Please wait a few minutes and try again."), 1, 0},
        {"home status 500", Reply::json("{}", 500, "Internal Server Error"), std::nullopt, false, 0, generic, 1, 0},
        {"home reply names an error", Reply::json(R"({"error":"Invalid parameters"})"), std::nullopt, false, 0, generic, 1, 0},
        {"home reply not JSON", Reply::json("<html>"), std::nullopt, false, 0, generic, 1, 0},
        {"destination status 500", good, Reply::json("{}", 500, "Internal Server Error"), false, 0, generic, 2, 1},
        {"destination never answers", good, Reply::silent(), false, N2YOService::requestTimeoutMs,
         QStringLiteral("Connection timeout. Check your internet connection and try again."), 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The counter and its stored value are cleared so each case counts from zero.
        ApiHitCounter::resetRunStateForTests();
        runTask(prefs->remove(ApiHitCounter::counterKey));
        if (c.withoutKey)
            secure->values.remove(QStringLiteral("n2yo_api_key"));
        else
            secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-SM-1"));
        // When neither reply is overridden, the route installed earlier stays; for the first case
        // that is SetUp's.
        if (c.home || c.dest) {
            server.route(ao91Path, [&c, good](const LoopbackHttpServer::Request &r) {
                return r.target.contains("/52.5/") ? c.home.value_or(good) : c.dest.value_or(good);
            });
        }
        open();
        page->destGridField()->setText(QStringLiteral("40.5,-74.25"));
        ui_input::click(page->checkButton());
        // The timeout runs on the fake clock. It is advanced only once the expected requests have
        // reached the server and the wait has begun.
        if (c.advanceMs) {
            ASSERT_TRUE(ui_input::spinUntil([&] { return requests() == c.requests; }));
            clock->advance(c.advanceMs);
        }
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->isChecking(); }, 20000));
        EXPECT_EQ(page->errorText().value_or(QStringLiteral("<none>")), c.expected);
        // The error text also replaces the hint label.
        EXPECT_EQ(page->hintText()->text(), c.expected);
        EXPECT_TRUE(page->results().isEmpty());
        // Export-all stays disabled while there are no results.
        EXPECT_FALSE(page->exportAllButton()->isEnabled());
        EXPECT_EQ(requests(), c.requests);
        EXPECT_EQ(prefs->getInt(ApiHitCounter::counterKey).value_or(0), c.counted);
        // The key never reaches the screen.
        EXPECT_FALSE(page->hintText()->text().contains(QStringLiteral("KEY-SM-1")));
        close();
    }
}

TEST_F(SatMatchPageTest, BellsCancelTheStoredAlertOfTheirHomePassOrShowTheRefusal)
{
    // The slow store keeps the cancel running long enough for the second tap to land during it.
    useStore(std::make_shared<SmSlowAlertStore>());
    // The first home pass (AOS T0+600) is stored; its two matches share the mark.
    runTask(prefs->setStringList(QStringLiteral("scheduled_notifications"),
                                 {smAlert(QStringLiteral("7"), smT0 + 600), smAlert(QStringLiteral("8"), smT0 + 99000)}));
    open();
    search();
    ASSERT_EQ(page->tiles().size(), 3);
    // Tiles 0 and 1 are both matches of the home pass with AOS T0+600, while tile 2 belongs to the
    // T0+7200 pass.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->tiles().at(0)->alertSet(); }));
    EXPECT_TRUE(page->tiles().at(1)->alertSet());
    EXPECT_FALSE(page->tiles().at(2)->alertSet());
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    QToolButton *bell = page->tiles().at(1)->bellButton();
    ui_input::click(bell);
    ui_input::click(bell); // while the first runs: nothing
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    settle();
    // No second bar is queued, so the second tap produced nothing.
    EXPECT_EQ(snackHost->queuedCount(), 0u);
    EXPECT_EQ(barText(), QStringLiteral("Success: AO-91"));
    // One change notification for the one cancel.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(page->tiles().size(), 3);
    // Cancelling from tile 1 clears tile 0 as well, since both share the stored alert.
    EXPECT_FALSE(page->tiles().at(0)->alertSet());
    EXPECT_FALSE(page->tiles().at(1)->alertSet());
    EXPECT_EQ(page->results().size(), 3) << "no action changes the results";
    const QList<ScheduledNotification> left = runTask(NotificationService::instance().getScheduledNotifications());
    ASSERT_EQ(left.size(), 1);
    // Only alert 8 is left in the stored list.
    EXPECT_EQ(left.first().id, QStringLiteral("8"));

    // A plain bell asks for a new alert, which this computer refuses for 6 s.
    clearBar();
    ui_input::click(page->tiles().at(2)->bellButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), QStringLiteral("Pass alerts are not available on this computer."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_FALSE(page->tiles().at(2)->alertSet());
    // The refused request sends no change notification.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SatMatchPageTest, ABellWhoseCancelIsNotStoredSaysOperationFailedAndKeepsTheMark)
{
    auto failing = std::make_shared<AlertListFailingStore>();
    // Seeded through the base class: only later writes of the list fail.
    runTask(failing->MemoryPreferenceStore::set(QStringLiteral("scheduled_notifications"),
                                                PrefValue(QStringList{smAlert(QStringLiteral("7"), smT0 + 600)})));
    useStore(failing);
    open();
    search();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->tiles().isEmpty() && page->tiles().at(0)->alertSet(); }));
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    ui_input::click(page->tiles().at(0)->bellButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    settle();
    EXPECT_EQ(barText(), QStringLiteral("Operation failed."));
    EXPECT_TRUE(page->tiles().at(0)->alertSet());
    // The match stays among the page's followed keys, which is what keeps its mark.
    EXPECT_TRUE(page->followedKeys().contains(SatMatchPage::matchKey(page->results().at(0))));
    // No notification, because nothing was stored.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SatMatchPageTest, OneMatchAndAllMatchesAreSharedAsPicturesThatStay)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Pictures are written under this temporary root, which is cleared at the end of the test.
    folders::setRootForTests(root.path());
    // Restores the share doubles when the test ends. The recording sheet keeps each share request
    // together with the bytes of its file.
    ScopedShareDoubles restoreSheets;
    auto sheet = RecordingShareSheet::install();
    open();
    // The button is visible but disabled before any search.
    EXPECT_FALSE(page->exportAllButton()->isEnabled());
    EXPECT_TRUE(page->exportAllButton()->isVisible());
    search();
    ASSERT_EQ(page->tiles().size(), 3);
    ASSERT_TRUE(page->exportAllButton()->isEnabled());

    // A match's card carries its window and the grids of the search.
    struct CardCase {
        int index;
        bool watermark;
        QString label;
        QString duration;
        QString destElevation;
    };
    // Durations are 200 s and 300 s. The destination elevations 15.0 and 25.0 come from the
    // destination passes 900–1100 and 7500–8000.
    const CardCase cards[] = {{0, true, QStringLiteral("Match #1"), QStringLiteral("3m 20s"), QStringLiteral("15.0°")},
                              {2, false, QStringLiteral("Match #3"), QStringLiteral("5m 0s"), QStringLiteral("25.0°")}};
    for (const CardCase &k : cards) {
        const PassShareCard card = page->buildShareCardFor(page->results().at(k.index), k.index, k.watermark);
        EXPECT_EQ(card.passLabel, k.label);
        EXPECT_EQ(card.satellite, QStringLiteral("AO-91"));
        EXPECT_EQ(card.homeGrid, QStringLiteral("52.5,13.4"));
        EXPECT_EQ(card.destinationGrid, QStringLiteral("40.5,-74.25"));
        EXPECT_EQ(card.matchDurationText, k.duration);
        EXPECT_EQ(card.destinationMaxElevationText, k.destElevation);
        EXPECT_EQ(card.showWatermark, k.watermark);
    }

    // One match: its own card, shared from the temporary folder.
    ui_input::click(page->tiles().at(1)->shareButton());
    // The capture runs on the fake clock, so the clock is moved on for it to finish.
    clock->advance(1000);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    ASSERT_EQ(sheet->calls.size(), 1);
    EXPECT_TRUE(QFileInfo(sheet->calls[0].request.filePath()).fileName().startsWith(QStringLiteral("pelorin_satmatch_2026")));
    // The shared file starts with the PNG signature.
    EXPECT_TRUE(sheet->calls[0].bytes.startsWith("\x89PNG"));
    EXPECT_EQ(barText(), QStringLiteral("Image shared successfully"));
    clearBar();

    // All matches, by each answer of the share sheet; a second tap while one runs is ignored.
    struct Case {
        ShareStatus status;
        QString expected;
    };
    // An unavailable share sheet leaves no bar text.
    const Case cases[] = {
        {ShareStatus::success, QStringLiteral("Image shared successfully")},
        {ShareStatus::dismissed, QStringLiteral("Export cancelled")},
        {ShareStatus::unavailable, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        // Each case sets what the share sheet answers next.
        sheet->result = {c.status, QString()};
        const qsizetype before = sheet->calls.size();
        SignalCounter finished(page, &SatMatchPage::exportFinished);
        ui_input::click(page->exportAllButton());
        // The click starts the export. The exporting state and the disabled button hold until it
        // ends.
        EXPECT_TRUE(page->isExporting());
        EXPECT_FALSE(page->exportAllButton()->isEnabled());
        runTask(page->exportAllAsImage()); // returns at once
        // The capture waits captureDelayMs on the fake clock before the picture is drawn.
        clock->advance(image_export_helper::captureDelayMs);
        ASSERT_TRUE(ui_input::spinUntil([&] { return finished.count() == 1; }));
        settle();
        // Exactly one new share call per export, which shows the ignored tap made none.
        ASSERT_EQ(sheet->calls.size(), before + 1);
        const ShareRequest &request = sheet->calls.last().request;
        EXPECT_EQ(request.subject, QStringLiteral("Sat Match — 3 mutual passes"));
        EXPECT_TRUE(QFileInfo(request.filePath()).fileName().startsWith(QStringLiteral("pelorin_satmatch_all_2026")))
            << request.filePath().toStdString();
        EXPECT_TRUE(QFileInfo::exists(request.filePath())) << "the picture stays in the temporary folder";
        // Three 600-wide cards in a 12 px margin, at three pixels per logical pixel.
        EXPECT_EQ(QImageReader(request.filePath()).size().width(), (600 + 24) * 3);
        EXPECT_EQ(barText(), c.expected);
        EXPECT_FALSE(page->isExporting());
        EXPECT_TRUE(page->exportAllButton()->isEnabled());
        clearBar();
    }

    // Pruning the last match disables it again.
    clock->advance((8000 + 6) * 1000);
    // The clock is now 6 s past T0+8000, the latest pass end in the replies.
    ui_input::spinUntil([&] { return page->results().isEmpty(); });
    EXPECT_TRUE(page->results().isEmpty());
    EXPECT_FALSE(page->exportAllButton()->isEnabled());
    // Clears the test root so later tests use the normal folders.
    folders::setRootForTests(QString());
}

TEST_F(SatMatchPageTest, TheCompassOpensTheSkyPlotForTheSearchedHomeGrid)
{
    open();
    search();
    ASSERT_FALSE(page->tiles().isEmpty());
    page->homeGridField()->setText(QStringLiteral("JO62qm")); // edited after the search: not used
    ui_input::click(page->tiles().at(0)->compass());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->findChild<CompassDialog *>() != nullptr; }));
    const CompassDialog *dialog = page->findChild<CompassDialog *>();
    EXPECT_EQ(dialog->satellite(), QStringLiteral("AO-91"));
    // The dialog takes the grid of the search, not the edited field.
    EXPECT_EQ(dialog->grid(), QStringLiteral("52.5,13.4"));
    ASSERT_TRUE(dialog->start().has_value());
    // The sky plot starts at the AOS of the first match's home pass, T0+600.
    EXPECT_EQ(dialog->start()->toSecsSinceEpoch(), smT0 + 600);
    const QLabel *strip = page->tiles().at(0)->findChild<QLabel *>(QStringLiteral("matchStrip"));
    EXPECT_TRUE(strip->text().contains(QStringLiteral("52.5,13.4"))) << strip->text().toStdString();
}

// Alt+Down and F4 open the satellite list, as they open the program's other
// drop-downs, and the focus stays on the box.
TEST_F(SatMatchPageTest, AltDownAndF4OpenTheSatelliteListAndKeepTheFocusOnIt)
{
    open();
    // The shared helper checks the key handling on the page's satellite button.
    picker_keys::expectListKeysOpenTheMenu(page->satelliteButton());
}

TEST_F(SatMatchPageTest, ASatelliteChosenFromTheDropdownIsSelectedWithoutASearch)
{
    runTask(prefs->setBool(QStringLiteral("sat_SO-50"), true));
    open();
    ASSERT_EQ(page->enabledSatellites().size(), 2);
    // Picks whichever of the two satellites is not already selected.
    const QString other = page->enabledSatellites().at(page->selectedSatellite() == page->enabledSatellites().at(0) ? 1 : 0);
    QStringList offered;
    // The menu runs while the button is held open: pick the entry from inside it.
    QTimer::singleShot(100, [&] {
        // The timer fires while the menu is open, so the active popup widget is that menu.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            offered << a->text();
        for (QAction *a : menu->actions())
            if (a->text() == other)
                ui_input::sendClick(menu, menu->actionGeometry(a).center());
    });
    ui_input::click(page->satelliteButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->selectedSatellite() == other; }));
    // The menu lists exactly the enabled satellites.
    EXPECT_EQ(offered, page->enabledSatellites()) << "no geostationary satellite is offered";
    EXPECT_EQ(page->satelliteButton()->text(), other);
    // Choosing a satellite sends no request and does not mark the page as searched.
    EXPECT_EQ(requests(), 0);
    EXPECT_FALSE(page->hasSearched());
    // Only the chosen entry is checked.
    for (QAction *a : page->satelliteButton()->menu()->actions())
        EXPECT_EQ(a->isChecked(), a->text() == other) << a->text().toStdString();
}

} // namespace
