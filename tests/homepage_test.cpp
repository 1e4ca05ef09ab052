#include "api_hit_counter.h"
#include "compass_dialog.h"
#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "homepage.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_list_picture.h"
#include "pass_readers.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "satellite_settings_notifier.h"
#include "support/ui_input.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/recording_share_sheet.h"
#include "support/signal_counter.h"
#include "support/test_support.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/geo_look_card.h"
#include "widgets/pass_card.h"
#include "widgets/service_freq_row.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace homepage_test_detail {

const QByteArray passesPath = "/rest/v1/satellite/radiopasses/";
// The fake clock's start, 2026-01-01T00:00:00Z, in Unix seconds; tests run with TZ=UTC.
constexpr qint64 t0 = 1767225600;

QByteArray passJson(qint64 start, qint64 end, double maxEl)
{
    return QStringLiteral(R"({"startAz":300.5,"startUTC":%1,"maxAz":20.0,"maxEl":%2,"maxUTC":%3,"endAz":110.0,"endUTC":%4})")
        .arg(start)
        .arg(maxEl)
        .arg((start + end) / 2)
        .arg(end)
        .toUtf8();
}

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
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ApiHitCounter::resetRunStateForTests();
        prefs = std::make_shared<MemoryPreferenceStore>();
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
        runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 0.0));
        runTask(prefs->setBool(QStringLiteral("sat_ISS"), true));
        runTask(prefs->setBool(QStringLiteral("sat_QO-100"), true));
        runTask(prefs->setBool(QStringLiteral("sat_AO-91"), false));
        secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY-7Q2X-99"));
        stores.emplace(prefs, secure);
        Endpoints e;
        e.n2yoBase = server.baseUrl();
        e.amsatStatus = server.baseUrl() + QStringLiteral("/amsat/");
        Endpoints::set(e);
    }
    void TearDown() override
    {
        host.reset();
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
    }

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

    qint64 counted() const { return prefs->getInt(ApiHitCounter::counterKey).value_or(0); }

    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    HomePage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(HomePageTest, LoadsSettingsIntoTheFields)
{
    makePage();
    EXPECT_EQ(page->enabledSatellites(), (QStringList{QStringLiteral("ISS"), QStringLiteral("QO-100")}));
    EXPECT_EQ(page->satelliteText(), QStringLiteral("ISS"));
    EXPECT_EQ(page->gridField()->text(), QStringLiteral("JO62qm"));
    EXPECT_EQ(page->startDateField()->text(), QStringLiteral("01-01-2026"));
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(page->requestButton()->text(), QStringLiteral("Get Passes for This Satellite"));
    EXPECT_EQ(page->satelliteMenu()->actions().size(), 2);
    EXPECT_TRUE(page->satelliteMenu()->actions().at(0)->isChecked());
    EXPECT_TRUE(page->showsNoResults());
}

// Typing in the open satellite list highlights the first satellite whose name
// begins with what was typed, as any desktop drop-down does; Enter picks it.
TEST_F(HomePageTest, TypingInTheOpenSatelliteListSelectsByPrefix)
{
    for (const char *sat : {"sat_AO-7", "sat_AO-91", "sat_SO-50"})
        runTask(prefs->setBool(QString::fromLatin1(sat), true));
    makePage();
    host->show();
    auto *button = page->findChild<QToolButton *>(QStringLiteral("satelliteMenuButton"));
    ASSERT_NE(button, nullptr);
    QMenu *menu = page->satelliteMenu();
    // Opens the list with a click, types into it and answers with endKey; the
    // entry highlighted before endKey. The keys come from the loop the open
    // list runs in, whichever it is.
    const auto typeInList = [&](const QString &typed, int endKey) {
        QString highlighted;
        bool done = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!menu->isVisible())
                return;
            poll.stop();
            const auto press = [&](int key, const QString &text) {
                QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
                QCoreApplication::sendEvent(menu, &down);
                QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QCoreApplication::sendEvent(menu, &up);
            };
            for (const QChar c : typed)
                press(c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode(), QString(c));
            highlighted = menu->activeAction() ? menu->activeAction()->text() : QString();
            press(endKey, QString());
            done = true;
        });
        poll.start();
        QTimer::singleShot(0, button, [button] { ui_input::sendClick(button, button->rect().center()); });
        EXPECT_TRUE(ui_input::spinUntil([&] { return done && !menu->isVisible(); })) << typed.toStdString();
        clock->advance(2000); // the next search starts afresh
        return highlighted;
    };

    const std::pair<const char *, const char *> cases[] = {
        {"QO", "QO-100"}, {"so", "SO-50"}, {"ao-9", "AO-91"}, {"i", "ISS"}, {"Ao-7", "AO-7"}};
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(typeInList(QString::fromLatin1(typed), Qt::Key_Escape), QString::fromLatin1(expected)) << typed;
    // The same letter again steps to the next satellite that begins with it.
    const QString first = typeInList(QStringLiteral("a"), Qt::Key_Escape);
    const QString second = typeInList(QStringLiteral("aa"), Qt::Key_Escape);
    EXPECT_TRUE(first.startsWith(QStringLiteral("AO-")) && second.startsWith(QStringLiteral("AO-"))) << first.toStdString() << second.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(page->satelliteText(), QStringLiteral("ISS")) << "typing alone picks nothing";

    EXPECT_EQ(typeInList(QStringLiteral("qo"), Qt::Key_Return), QStringLiteral("QO-100"));
    EXPECT_EQ(page->satelliteText(), QStringLiteral("QO-100"));
}

TEST_F(HomePageTest, NoSwitchedOnSatelliteLeavesTheMenuWithOneDisabledItem)
{
    runTask(prefs->setBool(QStringLiteral("sat_ISS"), false));
    runTask(prefs->setBool(QStringLiteral("sat_QO-100"), false));
    makePage();
    EXPECT_TRUE(page->satelliteText().isEmpty());
    EXPECT_EQ(page->satelliteButton()->text(), QStringLiteral("Select Satellite"));
    ASSERT_EQ(page->satelliteMenu()->actions().size(), 1);
    EXPECT_EQ(page->satelliteMenu()->actions().at(0)->text(), QStringLiteral("No satellites enabled"));
    EXPECT_FALSE(page->satelliteMenu()->actions().at(0)->isEnabled());
}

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
             p.setPickedStartDate(QDate(2026, 2, 1));
             p.setPickedStartTime(QTime(13, 30));
         },
         QStringLiteral("N2YO predicts passes only 10 days ahead. Choose a start before 11-01-2026 00:00.")},
        {"unreadable start",
         [](HomePage &p) {
             p.setPickedStartTime(QTime(1, 0));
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
        EXPECT_EQ(page->currentResultView(), page->resultMessage()->parentWidget()) << c.name;
        EXPECT_EQ(passRequests(), 0) << c.name;
        EXPECT_EQ(counted(), 0) << c.name;
    }
}

TEST_F(HomePageTest, ListsGradedPassesOfTheWindowCountedOnceAndDropsThemAfterLos)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({
                                 passJson(t0 - 3600, t0 - 3000, 70),    // ended before the start
                                 passJson(t0 - 120, t0 + 300, 55),      // began before, ends inside
                                 passJson(t0 + 3600, t0 + 4200, 20),    // inside
                                 passJson(t0 + 7 * 3600, t0 + 7 * 3600 + 600, 80), // after the window
                             })));
    makePage();
    page->setSatelliteText(QStringLiteral("iss")); // other letter case, requested as the list writes it
    runTask(page->submitRequest());

    EXPECT_EQ(page->errorMessage(), QString());
    ASSERT_EQ(page->passes().size(), 2);
    ASSERT_EQ(passRequests(), 1);
    const QByteArray target = lastPassTarget();
    EXPECT_TRUE(target.startsWith(passesPath + "25544/")) << target.constData();
    EXPECT_TRUE(target.endsWith("/0/1/0/&apiKey=KEY-7Q2X-99")) << target.constData();
    EXPECT_EQ(counted(), 1);

    ASSERT_EQ(page->passCards().size(), 2);
    EXPECT_EQ(page->currentResultView(), page->passListView());
    EXPECT_TRUE(page->passListView()->isAncestorOf(page->passCards().at(0)));
    EXPECT_EQ(page->passCards().at(0)->gradeChip()->text(), QStringLiteral("Excellent"));
    EXPECT_EQ(page->passCards().at(0)->countdownChip()->text(), QStringLiteral("Started"));
    EXPECT_EQ(page->passCards().at(1)->gradeChip()->text(), QStringLiteral("Fair"));
    EXPECT_EQ(page->passCards().at(1)->countdownChip()->text(), QStringLiteral("1h 0m"));
    EXPECT_TRUE(page->passCards().at(1)->aosValue()->text().startsWith(QStringLiteral("01:00:00")));
    EXPECT_EQ(page->passCards().at(1)->durationValue()->text(), QStringLiteral("10m 0s"));
    EXPECT_TRUE(page->countdownActive());

    // LOS of the first pass is at 300 s: still listed 5 s after it, gone at the next tick.
    clock->advance(305'000);
    EXPECT_EQ(page->passes().size(), 2);
    clock->advance(1000);
    ASSERT_EQ(page->passes().size(), 1);
    ASSERT_EQ(page->passCards().size(), 1);
    EXPECT_EQ(page->passCards().at(0)->countdownChip()->text(), QStringLiteral("54m"));
    EXPECT_EQ(page->passCards().at(0)->numberLabel()->text(), QStringLiteral("Pass #1")); // renumbered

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
    server.route(passesPath, [&current](const LoopbackHttpServer::Request &) { return current->reply; });
    for (const Case &c : cases) {
        current = &c;
        makePage();
        runTask(page->submitRequest());
        EXPECT_EQ(page->errorMessage(), c.expected);
        EXPECT_EQ(page->resultMessage()->text(), c.expected);
        EXPECT_FALSE(page->isLoading());
        EXPECT_TRUE(page->requestButton()->isEnabled());
    }

    secure->values.clear();
    makePage();
    runTask(page->submitRequest());
    EXPECT_EQ(page->errorMessage(),
              QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings."));
}

TEST_F(HomePageTest, NoPassesExplainsAndAppendsTheHorizonNote)
{
    server.route(passesPath, LoopbackHttpServer::Reply::json(reply({})));
    makePage();
    runTask(page->submitRequest());
    EXPECT_EQ(page->errorMessage(), QStringLiteral("No passes found for ISS in the specified time period.\n\n"
                                                   "Try choosing a longer duration"));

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
    EXPECT_EQ(page->durationHours(), 6);
    page->durationField()->setText(QStringLiteral("12"));
    EXPECT_EQ(page->durationHours(), 12);
    for (const char *bad : {"100", "0", "abc", ""}) {
        page->durationField()->setText(QString::fromLatin1(bad));
        EXPECT_EQ(page->durationHours(), 12) << bad;
    }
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

// The pickers open their real dialogs; the answer reaches the page through
// their OK buttons, clicked from the running loop that deletes the dialogs.
TEST_F(HomePageTest, PickedDateAndTimeReachTheFieldsThroughTheRealPickers)
{
    makePage();
    host->show();
    const auto okOf = [](QDialog *d) {
        auto *box = d->findChild<QDialogButtonBox *>();
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    };

    ui_input::click(page->startDateField());
    QPointer<QDialog> dateDialog = ui_input::waitForDialog(QStringLiteral("startDatePicker"));
    ASSERT_TRUE(dateDialog);
    dateDialog->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 2, 14));
    ui_input::click(okOf(dateDialog));
    EXPECT_TRUE(ui_input::spinUntil([&] { return !dateDialog; })) << "the picker deletes itself";
    EXPECT_TRUE(ui_input::spinUntil([&] { return page->startDateField()->text() == QStringLiteral("14-02-2026"); }))
        << page->startDateField()->text().toStdString();

    ui_input::click(page->startTimeField());
    QPointer<QDialog> timeDialog = ui_input::waitForDialog(QStringLiteral("startTimePicker"));
    ASSERT_TRUE(timeDialog);
    timeDialog->findChild<QTimeEdit *>()->setTime(QTime(18, 45));
    ui_input::click(okOf(timeDialog));
    EXPECT_TRUE(ui_input::spinUntil([&] { return page->startTimeField()->text() == QStringLiteral("18:45"); }))
        << page->startTimeField()->text().toStdString();
    EXPECT_TRUE(page->startTouched());

    // Cancel leaves the field as it was.
    ui_input::click(page->startTimeField());
    QPointer<QDialog> cancelled = ui_input::waitForDialog(QStringLiteral("startTimePicker"));
    ASSERT_TRUE(cancelled);
    cancelled->findChild<QTimeEdit *>()->setTime(QTime(6, 5));
    ui_input::click(cancelled->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
    EXPECT_TRUE(ui_input::spinUntil([&] { return !cancelled; }));
    EXPECT_EQ(page->startTimeField()->text(), QStringLiteral("18:45"));
}

} // namespace

namespace {

TEST_F(HomePageTest, ClosingThePageDuringARequestEndsItQuietly)
{
    server.route(passesPath, LoopbackHttpServer::Reply::silent());
    makePage();
    TaskProbe<bool> probe([](HomePage *p) -> QCoro::Task<bool> {
        co_await p->submitRequest();
        co_return true;
    }(page));
    QElapsedTimer waited;
    waited.start();
    while (passRequests() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(passRequests(), 1);
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->requestButton()->isEnabled());
    host.reset();
    // The closed client may leave its waiter unresumed; whatever it does, the
    // gone page is not touched and nothing escapes.
    probe.wait(300);
    EXPECT_FALSE(probe.failed()) << probe.error().toStdString();
}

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

namespace {

namespace homepage_cards_test_detail {

QString isoAt(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toString(Qt::ISODate);
}

// A pass record as the list holds it; times in seconds after the fake clock's start.
struct Rec {
    std::optional<QString> name = QStringLiteral("ISS");
    std::optional<QString> aos = isoAt(t0 + 3600);
    std::optional<QString> los = isoAt(t0 + 4200);
    std::optional<double> maxEl = 62.4;
};

PassRecord record(const Rec &r)
{
    PassRecord p = PassRecord::object();
    if (r.name)
        p["satellite"] = r.name->toStdString();
    if (r.aos)
        p["start"] = r.aos->toStdString();
    if (r.los)
        p["end"] = r.los->toStdString();
    if (r.maxEl)
        p["pass"]["az_el_time"] = PassRecord::array({PassRecord::array({300.5, 0.0}), PassRecord::array({20.0, *r.maxEl}),
                                                    PassRecord::array({110.0, 0.0})});
    return p;
}

// One stored pass alert as the alert store keeps it.
QString storedAlert(const QString &id, const QString &satellite, qint64 aosUnixSeconds)
{
    const QString aos = QDateTime::fromSecsSinceEpoch(aosUnixSeconds, Qt::UTC).toString(Qt::ISODateWithMs);
    const QString notif = QDateTime::fromSecsSinceEpoch(aosUnixSeconds - 300, Qt::UTC).toString(Qt::ISODateWithMs);
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"%2\",\"aosTime\":\"%3\",\"notificationTime\":\"%4\","
                          "\"maxElevation\":62.4,\"aosAzimuth\":300.5,\"losAzimuth\":110.0,\"duration\":\"10m 0s\","
                          "\"minutesBefore\":5}")
        .arg(id, satellite, aos, notif);
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void tap(QWidget *w)
{
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace homepage_cards_test_detail

using namespace homepage_cards_test_detail;

class HomePageCardsTest : public HomePageTest {
protected:
    HomePage *makeListedPage(const QList<Rec> &recs)
    {
        makePage();
        QList<PassRecord> passes;
        for (const Rec &r : recs)
            passes << record(r);
        page->setPassesForTests(passes);
        page->setDeskPageFactory([this](const HomePage::DeskTrackingRequest &r) {
            requests.append(r);
            return new QWidget();
        });
        page->setPagePusher([this](QWidget *p, const QString &title) {
            pushed = p;
            pushedTitle = title;
        });
        return page;
    }
    PassCard *card(int i = 0) const { return page->passCards().at(i); }
    QString barMessage() const { return snackHost->currentBar() ? snackHost->currentBar()->message() : QString(); }
    void storeAlerts(const QStringList &alerts)
    {
        runTask(prefs->setStringList(QStringLiteral("scheduled_notifications"), alerts));
        runTask(page->loadScheduledNotifications());
    }

    QList<HomePage::DeskTrackingRequest> requests;
    QPointer<QWidget> pushed;
    QString pushedTitle;
};

TEST_F(HomePageCardsTest, CardShowsTimesDirectionsGradeAndCountdown)
{
    makeListedPage({Rec{}});
    PassCard *c = card();
    EXPECT_EQ(c->numberLabel()->text(), QStringLiteral("Pass #1"));
    ASSERT_NE(c->nameChip(), nullptr);
    EXPECT_EQ(c->nameChip()->text(), QStringLiteral("ISS"));
    ASSERT_NE(c->maxChip(), nullptr);
    EXPECT_EQ(c->maxChip()->text(), QStringLiteral("Max: 62.4°"));
    EXPECT_EQ(c->gradeChip()->text(), QStringLiteral("Excellent"));
    EXPECT_EQ(c->countdownChip()->text(), QStringLiteral("1h 0m"));
    EXPECT_EQ(c->aosValue()->text(), QStringLiteral("01:00:00\n300.5° NW"));
    EXPECT_EQ(c->losValue()->text(), QStringLiteral("01:10:00\n110.0° E"));
    EXPECT_EQ(c->dateValue()->text(), QStringLiteral("01-01-2026"));
    EXPECT_EQ(c->durationValue()->text(), QStringLiteral("10m 0s"));
    EXPECT_EQ(c->compass()->compassSize(), 30.0);
    EXPECT_EQ(c->compass()->aosAz(), 300.5);
    EXPECT_EQ(c->compass()->losAz(), 110.0);
    EXPECT_EQ(c->statusDot()->satellite(), QStringLiteral("ISS"));
    EXPECT_FALSE(c->alertSet());

    // The countdown refreshes the card every second without rebuilding it.
    clock->advance(60'000);
    ASSERT_EQ(page->passCards().at(0), c);
    EXPECT_EQ(c->countdownChip()->text(), QStringLiteral("59m"));
}

TEST_F(HomePageCardsTest, TransponderRowFollowsCatalogueAndServiceFrequencies)
{
    struct Case {
        std::optional<QString> name;
        bool transponder;
        bool services;
    };
    const Case cases[] = {
        {QStringLiteral("ISS"), true, true},
        {QStringLiteral("BY70-4"), false, true}, // service frequencies, no catalogue row
        {QStringLiteral("MYSAT-1"), false, false},
        {std::nullopt, false, false},
    };
    for (const Case &k : cases) {
        Rec r;
        r.name = k.name;
        makeListedPage({r});
        const QString label = k.name.value_or(QStringLiteral("<none>"));
        EXPECT_EQ(card()->transponderRow() != nullptr, k.transponder) << label.toStdString();
        EXPECT_EQ(card()->serviceRow() != nullptr, k.services) << label.toStdString();
        if (card()->transponderRow()) {
            const auto cells = card()->transponderRow()->findChildren<QLabel *>();
            ASSERT_EQ(cells.size(), 4);
            EXPECT_TRUE(cells.at(0)->text().startsWith(QStringLiteral("<b>TX: </b>")));
            EXPECT_TRUE(cells.at(3)->text().startsWith(QStringLiteral("<b>Tone: </b>")));
        }
        if (card()->serviceRow())
            EXPECT_FALSE(card()->serviceRow()->entries().isEmpty());
    }
}

TEST_F(HomePageCardsTest, RecordWithoutNameFallsBackToTheSatelliteField)
{
    Rec r;
    r.name.reset();
    makeListedPage({r});
    page->setSatelliteText(QStringLiteral(" iss "));
    page->setPassesForTests({record(r)});
    PassCard *c = card();
    EXPECT_EQ(c->nameChip(), nullptr);
    EXPECT_EQ(c->transponderRow(), nullptr);
    EXPECT_EQ(c->serviceRow(), nullptr);
    EXPECT_EQ(c->statusDot()->satellite(), QStringLiteral("iss")); // trimmed, not upper-cased
    const QString key = QStringLiteral("ISS_") + QString::number((t0 + 3600) * 1000);
    EXPECT_EQ(page->alertKeyFor(c->pass()), key);

    storeAlerts({storedAlert(QStringLiteral("4"), QStringLiteral("ISS"), t0 + 3600)});
    EXPECT_TRUE(c->alertSet());

    c->trackButton()->click();
    settle();
    EXPECT_EQ(barMessage(), QStringLiteral("Satellite name not available for this pass"));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(pushed.isNull());
}

TEST_F(HomePageCardsTest, MissingMaximumElevationGivesNoMaxChipAndUnknownGrade)
{
    Rec r;
    r.maxEl.reset();
    makeListedPage({r});
    EXPECT_EQ(card()->maxChip(), nullptr);
    EXPECT_EQ(card()->gradeChip()->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(card()->aosValue()->text(), QStringLiteral("01:00:00\nN/A° N/A"));
    EXPECT_FALSE(card()->compass()->aosAz().has_value());
    EXPECT_FALSE(page->summaryBest()->isVisibleTo(page));
    EXPECT_EQ(page->summaryTotal()->text(), QStringLiteral("Total Passes: 1"));
}

TEST_F(HomePageCardsTest, SummaryNamesTheFieldCountsAndShowsTheBestElevation)
{
    Rec low, high, mid;
    low.maxEl = 20.0;
    high.maxEl = 62.45;
    mid.maxEl = 35.0;
    makeListedPage({low, high, mid});
    EXPECT_EQ(page->currentResultView(), page->passListView());
    EXPECT_TRUE(page->summaryBlock()->isVisibleTo(page));
    EXPECT_EQ(page->summaryTitle()->text(), QStringLiteral("<<<  ISS Pass Summary  >>>"));
    EXPECT_EQ(page->summaryTotal()->text(), QStringLiteral("Total Passes: 3"));
    EXPECT_TRUE(page->summaryBest()->isVisibleTo(page));
    EXPECT_EQ(page->summaryBest()->text(), QStringLiteral("Best Elevation: 62.5°"));
    EXPECT_EQ(page->screenshotButton()->text(), QStringLiteral("Screenshot"));
    EXPECT_EQ(page->exportCsvButton()->text(), QStringLiteral("Export CSV"));
    EXPECT_EQ(card(2)->numberLabel()->text(), QStringLiteral("Pass #3"));

    // The title follows the field, not the request.
    page->setSatelliteText(QStringLiteral(" ao-91"));
    EXPECT_EQ(page->summaryTitle()->text(), QStringLiteral("<<<  AO-91 Pass Summary  >>>"));

    // The picture export holds its button while it runs, ignores a second tap
    // and frees the button again at the end.
    auto sheet = RecordingShareSheet::install();
    TaskProbe<bool> first([](HomePage *p) -> QCoro::Task<bool> { co_await p->shareAsImage(); co_return true; }(page));
    EXPECT_TRUE(page->isExportingImage());
    EXPECT_FALSE(page->screenshotButton()->isEnabled());
    TaskProbe<bool> second([](HomePage *p) -> QCoro::Task<bool> { co_await p->shareAsImage(); co_return true; }(page));
    EXPECT_TRUE(second.done());
    clock->advance(pass_list_picture::renderWaitMs);
    settle();
    ASSERT_TRUE(first.done());
    EXPECT_EQ(sheet->calls.size(), 1);
    EXPECT_EQ(barMessage(), globallables::tr(LabelKey::snackImageShared));
    EXPECT_FALSE(page->isExportingImage());
    EXPECT_TRUE(page->screenshotButton()->isEnabled());

    page->setPassesForTests({});
    EXPECT_FALSE(page->summaryBlock()->isVisibleTo(page));
    runTask(page->shareAsImage());
    clock->advance(1000); // the earlier bar fades out first
    settle();
    EXPECT_EQ(barMessage(), globallables::tr(LabelKey::passesNoPassesToDisplay));
    EXPECT_FALSE(page->isExportingImage());
}

TEST_F(HomePageCardsTest, BellWithoutStoredAlertSaysAlertsAreNotAvailableForSixSeconds)
{
    makeListedPage({Rec{}});
    const QString before = card()->bellButton()->text();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);
    card()->bellButton()->click();
    settle();
    EXPECT_EQ(barMessage(), QStringLiteral("Pass alerts are not available on this computer."));
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_FALSE(card()->alertSet());
    EXPECT_EQ(card()->bellButton()->text(), before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());

    clock->advance(5900);
    EXPECT_FALSE(snackHost->isHiding());
    clock->advance(200);
    EXPECT_TRUE(snackHost->isHiding() || snackHost->currentBar() == nullptr);
}

TEST_F(HomePageCardsTest, BellWithStoredAlertCancelsItAndClearsTheMark)
{
    makeListedPage({Rec{}});
    storeAlerts({storedAlert(QStringLiteral("7"), QStringLiteral("ISS"), t0 + 3600),
                 storedAlert(QStringLiteral("8"), QStringLiteral("ISS"), t0 + 9000)});
    ASSERT_TRUE(card()->alertSet());
    const QString setGlyph = card()->bellButton()->text();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    card()->bellButton()->click();
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(card()->alertSet());
    EXPECT_NE(card()->bellButton()->text(), setGlyph);
    EXPECT_EQ(barMessage(), QStringLiteral("Success: ISS"));
    const QList<ScheduledNotification> left = runTask(NotificationService::instance().getScheduledNotifications());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id, QStringLiteral("8"));
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());
}

TEST_F(HomePageCardsTest, TwoQuickTapsOnOneBellRunOneToggle)
{
    makeListedPage({Rec{}});
    storeAlerts({storedAlert(QStringLiteral("7"), QStringLiteral("ISS"), t0 + 3600)});
    ASSERT_TRUE(card()->alertSet());
    // The alert store opens slowly, so the first toggle is still waiting at the second tap.
    const std::shared_ptr<PreferenceStore> store = prefs;
    PreferenceStore::setOpener([store]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        co_await Clock::instance().sleep(1000);
        co_return std::shared_ptr<PreferenceStore>(store);
    });
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    card()->bellButton()->click();
    card()->bellButton()->click();
    EXPECT_EQ(page->alertTogglesInFlight().size(), 1);
    clock->advance(1000);
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(card()->alertSet());
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());
    EXPECT_EQ(barMessage(), QStringLiteral("Success: ISS"));
    PreferenceStore::setInstanceForTests(prefs);
}

TEST_F(HomePageCardsTest, UnreadableAosMakesTheBellSayOperationFailed)
{
    Rec r;
    r.aos = QStringLiteral("soon");
    makeListedPage({r});
    card()->bellButton()->click();
    settle();
    EXPECT_EQ(barMessage(), QStringLiteral("Operation failed."));
    EXPECT_TRUE(page->alertTogglesInFlight().isEmpty());
}

TEST_F(HomePageCardsTest, TrackOfASatelliteWithoutCatalogueNumberWarnsAndOpensNothing)
{
    makeListedPage({Rec{QStringLiteral("MYSAT-1")}});
    ui_input::click(card()->trackButton());
    settle();
    EXPECT_EQ(barMessage(), N2YOService::unknownSatelliteText());
    EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(pushed.isNull());
    clock->advance(2900);
    EXPECT_FALSE(snackHost->isHiding());
    clock->advance(200);
    EXPECT_TRUE(snackHost->isHiding() || snackHost->currentBar() == nullptr);
}

TEST_F(HomePageCardsTest, TrackOpensDeskTrackingWithTheWindowAndWaitsUntilItCloses)
{
    const auto jo62qm = GridConverter::parseLocation(QStringLiteral("JO62qm"));
    ASSERT_TRUE(jo62qm.has_value());
    const QDateTime aos = QDateTime::fromSecsSinceEpoch(t0 + 3600);
    const QDateTime los = QDateTime::fromSecsSinceEpoch(t0 + 4200);
    struct Case {
        const char *what;
        Rec rec;
        int noradId;
        std::optional<QDateTime> aos;
        std::optional<QDateTime> los;
    };
    const Case cases[] = {
        {"known satellite", Rec{QStringLiteral("AO-91")}, 43017, aos, los},
        {"no AOS text", Rec{QStringLiteral("AO-91"), std::nullopt}, 43017, std::nullopt, los},
        {"unreadable AOS", Rec{QStringLiteral("AO-91"), QStringLiteral("soon")}, 43017, std::nullopt, std::nullopt},
        {"unreadable LOS", Rec{QStringLiteral("AO-91"), isoAt(t0 + 3600), QStringLiteral("later")}, 43017, aos,
         std::nullopt},
    };
    for (const Case &k : cases) {
        makeListedPage({k.rec});
        TaskProbe<bool> probe([](HomePage *p, PassRecord pass) -> QCoro::Task<bool> {
            co_await p->navigateToARTracking(pass);
            co_return true;
        }(page, card()->pass()));
        ASSERT_EQ(requests.size(), 1) << k.what;
        const HomePage::DeskTrackingRequest &r = requests.first();
        EXPECT_EQ(r.noradId, k.noradId) << k.what;
        EXPECT_EQ(r.satelliteName, *k.rec.name) << k.what;
        EXPECT_EQ(r.latitude, jo62qm->latitude) << k.what;
        EXPECT_EQ(r.longitude, jo62qm->longitude) << k.what;
        EXPECT_EQ(r.aos, k.aos) << k.what;
        EXPECT_EQ(r.los, k.los) << k.what;
        ASSERT_FALSE(pushed.isNull()) << k.what;
        EXPECT_EQ(pushedTitle, *k.rec.name) << k.what;

        settle();
        EXPECT_FALSE(probe.done()) << k.what;
        delete pushed.data();
        EXPECT_TRUE(probe.wait(2000)) << k.what;
        requests.clear();
    }
}

TEST_F(HomePageCardsTest, TrackRefusesWithoutAUsableGrid)
{
    struct Case {
        QString grid;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("  "), QStringLiteral("Location not set. Please enter a grid location in the form above.")},
        {QStringLiteral("nowhere"), QStringLiteral("Invalid grid location format. Please use format like HF25ab12")},
    };
    for (const Case &k : cases) {
        makeListedPage({Rec{}});
        page->gridField()->setText(k.grid);
        card()->trackButton()->click();
        settle();
        EXPECT_EQ(barMessage(), k.message);
        EXPECT_EQ(snackHost->currentBar()->tone(), AppSnackTone::warn);
        EXPECT_TRUE(requests.isEmpty());
        EXPECT_TRUE(pushed.isNull());
    }
}

TEST_F(HomePageCardsTest, GeostationaryTrackButtonOpensDeskTrackingWithoutWindow)
{
    makeListedPage({});
    page->setSatelliteText(QStringLiteral("QO-100"));
    runTask(page->submitRequest());
    auto *geo = page->findChild<GeoLookCard *>();
    ASSERT_NE(geo, nullptr);
    ASSERT_NE(geo->trackButton(), nullptr);
    geo->trackButton()->click();
    settle();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().noradId, 43700);
    EXPECT_EQ(requests.first().satelliteName, QStringLiteral("QO-100"));
    EXPECT_FALSE(requests.first().aos.has_value());
    EXPECT_FALSE(requests.first().los.has_value());
    EXPECT_EQ(pushedTitle, QStringLiteral("QO-100"));
    delete pushed.data();
    settle();
}

TEST_F(HomePageCardsTest, CompassTapOpensTheSkyPlot)
{
    makeListedPage({Rec{}});
    host->show();
    EXPECT_EQ(page->findChild<CompassDialog *>(), nullptr);
    tap(card()->compass());
    auto *dialog = page->findChild<CompassDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
}

TEST_F(HomePageCardsTest, CalendarButtonWritesTheFileAndSaysWhere)
{
    QTemporaryDir root;
    folders::setRootForTests(root.path());
    makeListedPage({Rec{}});
    card()->calendarButton()->click();
    EXPECT_EQ(barMessage(), QStringLiteral("Calendar file saved to Downloads: ISS_pass.ics"));
    EXPECT_TRUE(QFile::exists(folders::downloadsDir() + QStringLiteral("/ISS_pass.ics")));
    folders::setRootForTests(QString());
}

TEST_F(HomePageCardsTest, OpeningThePageSweepsLeftOverExports)
{
    QTemporaryDir root;
    folders::setRootForTests(root.path());
    const QString dir = folders::temporaryDir();
    const struct {
        const char *name;
        qint64 ageMs;
        bool removed;
    } files[] = {
        {"pelorin_passes_ISS.csv", 2 * 3600 * 1000, true},
        {"pelorin_passes_ISS_20251231_220000.png", 3600 * 1000, true},
        {"pelorin_passes_AO-91.csv", 10 * 60 * 1000, false},
    };
    for (const auto &f : files)
        ASSERT_TRUE(writeFileModifiedAt(dir + QLatin1Char('/') + QLatin1String(f.name),
                                        QDateTime::fromMSecsSinceEpoch(t0 * 1000 - f.ageMs, Qt::UTC)));
    makePage();
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(dir + QLatin1Char('/') + QLatin1String(f.name)), !f.removed) << f.name;
    folders::setRootForTests(QString());
}

} // namespace
