/*
 * Tests for SkedwirePage, run against a loopback HTTP server that plays the alerts service. The
 * fixture sends the endpoints there, moves the app folders into a temporary directory, clears
 * SkedwireCache, and builds a window that holds a snackbar host. Each test opens a page inside a
 * PushedPage, spins the event loop until tiles, a hint or a snack appear, and then checks the
 * result. The alerts route answers from the `replies` queue. The tests cover failed first loads,
 * reuse of the cache, overlapping loads, entries with unreadable times, the announce flow,
 * sharing, where the app bar puts its buttons, and the timed quiet reload.
 */
#include "skedwire_page.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "endpoints.h"
#include "globallables.h"
#include "platform/folders.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_stores.h"
#include "support/signal_counter.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/pushed_page.h"
#include "widgets/skedwire_announce_sheet.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;
// Served by the fixture's default route and by the announce test's replacement route, so both must
// use the same path.
const QByteArray alertsPath = "/api/alerts";

// Each entry uses the same satellite and the same AOS and LOS times: AOS is 3600 s after now and
// LOS is 4200 s after now, which makes a ten-minute pass.
QByteArray listOf(const QStringList &callsigns)
{
    // Upcoming for a day from now, so the filter keeps them.
    const QString aos = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    const QString los = QDateTime::currentDateTimeUtc().addSecs(4200).toString(Qt::ISODate);
    // ordered_json keeps keys in the order they are inserted, so the dumped body is the same on
    // every run.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString &call : callsigns)
        list.push_back({{"callsign", call.toStdString()}, {"satellite", "SO-50"}, {"aos_at", aos.toStdString()},
                        {"los_at", los.toStdString()}});
    return QByteArray::fromStdString(list.dump());
}

class SkedwirePageTest : public ::testing::Test {
protected:
    // The endpoints and the route must be in place before any page opens, because opening a page
    // starts a load at once (the first test sees the spinner right after open()).
    void SetUp() override
    {
        // Pictures go to a folder of this test's own, apart from other test programs running at once.
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        SkedwireCache::resetForTests();
        Endpoints endpoints;
        endpoints.skedwireBase = server.baseUrl();
        Endpoints::set(endpoints);
        // Replies are taken off the front while more than one is left, and the last one is then
        // repeated. With [A, B, C], the requests get A, B, C, C and so on, so the queue never runs
        // empty.
        server.route(alertsPath, [this](const LoopbackHttpServer::Request &) {
            return replies.size() > 1 ? replies.takeFirst() : replies.first();
        });
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        // The layout is parented to the window because open() calls window->layout()->addWidget().
        new QVBoxLayout(window.get());
        host = AppSnackBarHost::install(window.get());
        window->show();
    }
    void TearDown() override
    {
        // Destroying the window first takes the pages and their bars with it. processEvents then
        // runs the deleteLater calls still pending before the global endpoints, cache, share sheet
        // and folders are restored.
        window.reset();
        QCoreApplication::processEvents();
        Endpoints::reset();
        SkedwireCache::resetForTests();
        ShareSheet::setInstance(nullptr);
        folders::setRootForTests(QString());
    }

    // The page under the app bar the shell pushes it with; the bar goes with the page.
    SkedwirePage *open()
    {
        // The bar is parented to the window. The destroyed connection means a test that deletes
        // only the page also gets rid of its bar.
        auto *page = new SkedwirePage();
        auto *pushed = new PushedPage(page, QStringLiteral("Skedwire"), window.get());
        QObject::connect(page, &QObject::destroyed, pushed, &QObject::deleteLater);
        window->layout()->addWidget(pushed);
        return page;
    }
    // A label is skipped when its grandparent widget has a true "dying" property, so tiles that
    // are being removed are not counted.
    static QStringList tileTitles(SkedwirePage *page)
    {
        QStringList titles;
        for (QLabel *label : page->findChildren<QLabel *>(QStringLiteral("skedwireTileTitle")))
            if (!label->parentWidget()->parentWidget()->property("dying").toBool())
                titles.append(label->text());
        return titles;
    }
    static QString hintText(SkedwirePage *page)
    {
        // The last hint label found is taken, and an empty string means no hint is shown.
        const auto hints = page->findChildren<QLabel *>(QStringLiteral("skedwireHintText"));
        return hints.isEmpty() ? QString() : hints.last()->text();
    }
    static bool spinnerShown(SkedwirePage *page)
    {
        return !page->findChildren<QProgressBar *>(QStringLiteral("skedwireSpinner")).isEmpty();
    }
    // Returns an empty string when no bar is showing, which the spin loops use to tell whether a
    // new snack has appeared.
    QString snack() const { return host->currentBar() ? host->currentBar()->message() : QString(); }

    QTemporaryDir root;
    ScopedStores stores;
    LoopbackHttpServer server;
    // By default every request gets an empty JSON array, so a page opened without setting replies
    // loads an empty list.
    QList<Reply> replies{Reply::json("[]")};
    std::unique_ptr<QWidget> window;
    AppSnackBarHost *host = nullptr;
};

TEST_F(SkedwirePageTest, FailedFirstLoadsShowTheirMessageByKind)
{
    // A case with no reply points the endpoint at port 9 on loopback, where nothing listens. That
    // case is last, so its endpoint change reaches no other case.
    struct Case {
        const char *name;
        std::optional<Reply> reply; // none: nothing listens
        QString expected;
    };
    const std::vector<Case> cases = {
        {"status 500", Reply::json("{}", 500, "Internal Server Error"), SkedwirePageState::tryLaterText},
        {"not JSON", Reply::json("<html>"), SkedwirePageState::tryLaterText},
        {"no listener", std::nullopt, SkedwirePageState::noNetworkText},
    };
    for (const Case &c : cases) {
        // The cache is cleared for each case so that every page does a first load with the spinner
        // shown.
        SkedwireCache::resetForTests();
        if (c.reply) {
            replies = {*c.reply};
        } else {
            Endpoints endpoints;
            endpoints.skedwireBase = QStringLiteral("http://127.0.0.1:9");
            Endpoints::set(endpoints);
        }
        SkedwirePage *page = open();
        EXPECT_TRUE(spinnerShown(page)) << c.name;
        ASSERT_TRUE(ui_input::spinUntil([&] { return !hintText(page).isEmpty(); })) << c.name;
        EXPECT_EQ(hintText(page), c.expected) << c.name;
        // Share-all stays disabled because no alerts were loaded.
        EXPECT_FALSE(page->shareAllButton()->isEnabled());
        delete page;
    }
}

// The first page fills the cache. The second page must show that cached list without a spinner,
// then swap it for the new reply.
TEST_F(SkedwirePageTest, ASecondOpeningShowsTheCachedListAtOnceAndReplacesItQuietly)
{
    replies = {Reply::json(listOf({"AA1A"}))};
    SkedwirePage *first = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(first).size() == 1; }));
    delete first;

    Reply later = Reply::json(listOf({"BB2B", "CC3C"}));
    // The 300 ms delay keeps the new reply away long enough for the checks on the cached list to
    // run first.
    later.delayMs = 300;
    replies = {later};
    SkedwirePage *second = open();
    EXPECT_FALSE(spinnerShown(second));
    // Tile titles have the form callsign, two spaces, a middle dot, two spaces, then the satellite
    // name.
    EXPECT_EQ(tileTitles(second), QStringList{QStringLiteral("AA1A  \u00b7  SO-50")});
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(second).size() == 2; }));
    EXPECT_EQ(SkedwireCache::alerts.size(), 2);
    EXPECT_TRUE(second->shareAllButton()->isEnabled());
}

TEST_F(SkedwirePageTest, OnlyTheNewestOfOverlappingLoadsIsShownAndCached)
{
    Reply slow = Reply::json(listOf({"OLD1"}));
    slow.delayMs = 600;
    // The replies go in order: FIRST answers the opening load, OLD1 answers the refresh after a
    // 600 ms delay, and NEW1/NEW2 answer the direct startLoad(true).
    replies = {Reply::json(listOf({"FIRST"})), slow, Reply::json(listOf({"NEW1", "NEW2"}))};
    SkedwirePage *page = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 1; }));
    // The refresh button starts a shown load whose reply is slow; a newer one overtakes it.
    ui_input::click(page->refreshButton());
    // Waiting for the second request makes sure the slow request has reached the server before the
    // newer load is started.
    ASSERT_TRUE(ui_input::spinUntil([&] { return server.requests().size() == 2; }));
    page->state()->startLoad(true);
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 2; }));
    // With a predicate that is always false, spinUntil just runs the event loop for 900 ms, which
    // is longer than the slow reply's 600 ms delay.
    ui_input::spinUntil([] { return false; }, 900); // the slow reply arrives meanwhile
    EXPECT_EQ(tileTitles(page).size(), 2);
    // The late OLD1 reply must neither replace the shown list nor overwrite the two cached alerts.
    EXPECT_EQ(SkedwireCache::alerts.size(), 2);
    EXPECT_FALSE(page->state()->loading());
}

TEST_F(SkedwirePageTest, UnreadableTimesAreCountedInANote)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::parse(listOf({"AA1A"}).toStdString());
    // One added entry has an AOS that cannot be parsed, and the other has no times at all. Both
    // are dropped from the tiles and both are counted in the note's {n}.
    list.push_back({{"callsign", "X1"}, {"aos_at", "soon"}});
    list.push_back({{"callsign", "X2"}});
    replies = {Reply::json(QByteArray::fromStdString(list.dump()))};
    SkedwirePage *page = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 1; }));
    const auto note = page->findChild<QLabel *>(QStringLiteral("skedwireUnreadableRow"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), globallables::tr(LabelKey::skedwireTimesUnreadable).replace("{n}", "2"));
}

TEST_F(SkedwirePageTest, AnnouncingWithoutAKeyOnlyTellsWhereToAddIt)
{
    SkedwirePage *page = open();
    // A null key writes nothing to the secure store, while a key of only spaces is written. Both
    // must give the same snack and open no sheet.
    for (const QString &key : {QString(), QStringLiteral("   ")}) {
        if (!key.isNull())
            runTask(stores.secure->write(QStringLiteral("skedwire_api_key"), key));
        ui_input::click(page->announceButton());
        ASSERT_TRUE(ui_input::spinUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), globallables::tr(LabelKey::skedwireNeedsKey));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->findChildren<SkedwireAnnounceSheet *>().isEmpty());
        // The snack is hidden and the loop waits until it is gone, so the next pass waits for a
        // new snack and does not see this one.
        host->hideCurrent();
        ui_input::spinUntil([&] { return snack().isEmpty(); });
    }
}

TEST_F(SkedwirePageTest, SharingOneOrAllReportsTheShareSheetsAnswer)
{
    replies = {Reply::json(listOf({"AA1A", "BB2B", "CC3C"}))};
    auto sheet = RecordingShareSheet::install();
    SkedwirePage *page = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 3; }));

    // Two quick taps on a tile's share button share once.
    QToolButton *shareOne = page->findChildren<QToolButton *>(QStringLiteral("skedwireShareOne")).first();
    ui_input::click(shareOne);
    ui_input::click(shareOne);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !snack().isEmpty(); }));
    ASSERT_EQ(sheet->calls.size(), 1) << snack().toStdString();
    EXPECT_TRUE(QFileInfo(sheet->calls[0].request.filePath()).fileName().startsWith("pelorin_skedwire_2"));
    // The shared bytes must begin with the PNG file signature.
    EXPECT_TRUE(sheet->calls[0].bytes.startsWith("\x89PNG"));
    EXPECT_TRUE(QFileInfo::exists(sheet->calls[0].request.filePath())) << "pictures stay in the temporary folder";
    EXPECT_EQ(snack(), globallables::tr(LabelKey::snackImageShared));
    // Waiting until sharing ends before the next tap keeps that tap from being ignored as a
    // repeat.
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->sharing(); }));

    host->hideCurrent();
    ui_input::spinUntil([&] { return snack().isEmpty(); });
    ui_input::click(page->shareAllButton());
    ASSERT_TRUE(ui_input::spinUntil([&] { return !snack().isEmpty(); }));
    ASSERT_EQ(sheet->calls.size(), 2);
    EXPECT_TRUE(QFileInfo(sheet->calls[1].request.filePath()).fileName().startsWith("pelorin_skedwire_all_"));
    // For share-all, the snack reports the number of alerts shared, here all three.
    EXPECT_EQ(snack(), globallables::tr(LabelKey::skedwireSharedCount).replace("{n}", "3"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->sharing(); }));

    host->hideCurrent();
    ui_input::spinUntil([&] { return snack().isEmpty(); });
    // The recorded sheet's answer is set before the tap, so this share gets a dismissed answer and
    // the cancelled snack.
    sheet->result = ShareResult{ShareStatus::dismissed, QString()};
    ui_input::click(shareOne);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), globallables::tr(LabelKey::snackExportCancelled));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->sharing(); }));

    sheet->result = ShareResult{ShareStatus::unavailable, QString()};
    host->hideCurrent();
    ui_input::spinUntil([&] { return snack().isEmpty(); });
    ui_input::click(shareOne);
    // An unavailable answer shows no snack, so the wait is on the fourth recorded call and the end
    // of sharing, not on a snack.
    ASSERT_TRUE(ui_input::spinUntil([&] { return sheet->calls.size() == 4 && !page->state()->sharing(); }))
        << sheet->calls.size() << " " << snack().toStdString();
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(SkedwirePageTest, TheAppBarCarriesTheActionsAboveTheFirstTile)
{
    replies = {Reply::json(listOf({"AA1A"}))};
    SkedwirePage *page = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 1; }));
    auto *pushed = qobject_cast<PushedPage *>(page->parentWidget());
    ASSERT_NE(pushed, nullptr);
    // Each action button must be visible and must lie entirely outside the page's rectangle in
    // window coordinates, which puts it in the bar above the list.
    for (QToolButton *button : {page->refreshButton(), page->announceButton(), page->shareAllButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->isVisible());
        const QRect inWindow(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        const QRect pageArea(page->mapTo(window.get(), QPoint(0, 0)), page->size());
        EXPECT_FALSE(inWindow.intersects(pageArea));
    }
    // Not pushed, a page keeps them out of sight rather than over its list.
    SkedwirePage loose;
    EXPECT_FALSE(loose.refreshButton()->isVisibleTo(&loose));
}

TEST_F(SkedwirePageTest, EveryMinuteAQuietReloadReplacesTheListAndAFailedOneKeepsIt)
{
    // The fake clock starts at the current time and moves forward only when advance() is called.
    ScopedFakeClock clock(QDateTime::currentMSecsSinceEpoch());
    replies = {Reply::json(listOf({"AA1A"}))};
    SkedwirePage *page = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 1; }));
    ASSERT_EQ(server.requests().size(), 1);

    replies = {Reply::json(listOf({"BB2B", "CC3C"}))};
    // One millisecond short of the period, no reload request may be sent. The final millisecond
    // must then trigger one.
    clock->advance(SkedwirePageState::reloadPeriodMs - 1);
    ui_input::spinUntil([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
    clock->advance(1);
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 2; }));
    EXPECT_FALSE(spinnerShown(page)) << "the tick is silent";
    EXPECT_EQ(server.requests().size(), 2);

    // A failing quiet reload must leave the two tiles in place and show neither a hint nor a
    // snack.
    replies = {Reply::json("{}", 500, "Internal Server Error")};
    clock->advance(SkedwirePageState::reloadPeriodMs);
    // The wait covers both the third request being served and the load ending. The 100 ms after it
    // gives any late change to the view a chance to show.
    ASSERT_TRUE(ui_input::spinUntil([&] { return server.requests().size() == 3 && !page->state()->loading(); }));
    ui_input::spinUntil([] { return false; }, 100);
    EXPECT_EQ(tileTitles(page).size(), 2);
    EXPECT_TRUE(hintText(page).isEmpty());
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(SkedwirePageTest, ClosingTheSheetAfterAnAnnouncementReloadsTheListAndCancellingDoesNot)
{
    LoopbackHttpServer n2yo;
    // This second server answers the radiopasses path with one pass that starts an hour from now
    // and ends 600 s later.
    n2yo.route("/rest/v1/satellite/radiopasses/", [](const LoopbackHttpServer::Request &) {
        const qint64 aos = QDateTime::currentSecsSinceEpoch() + 3600;
        return Reply::json(QStringLiteral(R"({"info":{"satid":43017},"passes":[{"startAz":311.2,"startUTC":%1,)"
                                          R"("maxAz":35.1,"maxEl":47.5,"maxUTC":%2,"endAz":118.3,"endUTC":%3}]})")
                               .arg(aos)
                               .arg(aos + 300)
                               .arg(aos + 600)
                               .toUtf8());
    });
    Endpoints endpoints = Endpoints::current();
    endpoints.n2yoBase = n2yo.baseUrl();
    Endpoints::set(endpoints);
    (void)runTask(stores.prefs->setBool(QStringLiteral("sat_AO-91"), true));
    (void)runTask(stores.prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("FN31pr")));
    (void)runTask(stores.prefs->setString(QStringLiteral("default_callsign"), QStringLiteral("N0CALL")));
    stores.secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("N2YO-KEY"));
    stores.secure->values.insert(QStringLiteral("skedwire_api_key"), QStringLiteral("SKED-KEY"));
    // This route replaces the fixture's route. A POST gets 201 Created with the announced
    // activation, and GET requests still take from `replies`.
    server.route(alertsPath, [this](const LoopbackHttpServer::Request &r) {
        if (r.method == "POST")
            return Reply::json(R"({"data":{"callsign":"N0CALL","satellite":{"name":"AO-91"}}})", 201, "Created");
        return replies.size() > 1 ? replies.takeFirst() : replies.first();
    });
    replies = {Reply::json(listOf({"AA1A"}))};
    SkedwirePage *page = open();
    ASSERT_TRUE(ui_input::spinUntil([&] { return tileTitles(page).size() == 1; }));
    // Only GET requests are counted, so the POST made by the announcement does not count as a list
    // load.
    const auto gets = [&] {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "GET" ? 1 : 0;
        return n;
    };
    // The sheet counts as ready only once it has a selected satellite. Clicking before then could
    // act on an empty form.
    const auto openSheet = [&] {
        ui_input::click(page->announceButton());
        SkedwireAnnounceSheet *sheet = nullptr;
        EXPECT_TRUE(ui_input::spinUntil([&] {
            const auto sheets = window->findChildren<SkedwireAnnounceSheet *>();
            sheet = sheets.isEmpty() ? nullptr : sheets.first();
            return sheet && sheet->state()->selectedSatellite.has_value();
        }));
        return sheet;
    };

    // Cancelled: nothing is asked again.
    SkedwireAnnounceSheet *sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    SignalCounter finished(page, &SkedwirePage::announceFinished);
    ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwireCancel")));
    ASSERT_TRUE(ui_input::spinUntil([&] { return finished.count() == 1; }));
    // Cancelling fires announceFinished but sends no new GET for the list.
    EXPECT_EQ(gets(), 1);

    // Announced and closed: the list is loaded again and shows the new activation.
    replies = {Reply::json(listOf({"AA1A", "N0CALL"}))};
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwireFindPasses")));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->findChildren<QRadioButton *>().isEmpty(); }));
    QRadioButton *tile = sheet->findChildren<QRadioButton *>().first();
    // The click goes 10 px from the left edge at half the tile's height.
    ui_input::click(tile, QPoint(10, tile->height() / 2)); // on its mark
    ASSERT_TRUE(ui_input::spinUntil([&] { return sheet->state()->selectedPass.has_value(); }));
    ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost")));
    QPushButton *close = nullptr;
    ASSERT_TRUE(ui_input::spinUntil([&] {
        close = sheet->findChild<QPushButton *>(QStringLiteral("skedwireClose"));
        return close && close->isVisible();
    }));
    // After a successful post the list is not reloaded yet. The reload waits until the sheet is
    // closed.
    EXPECT_EQ(gets(), 1);
    ui_input::click(close);
    ASSERT_TRUE(ui_input::spinUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(gets(), 2);
    // The reloaded list is the queued reply, which includes the new N0CALL activation.
    EXPECT_EQ(tileTitles(page), (QStringList{QStringLiteral("AA1A  \u00b7  SO-50"), QStringLiteral("N0CALL  \u00b7  SO-50")}));
}

} // namespace
