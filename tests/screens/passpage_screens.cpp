/*
 * Renders the pass-prediction page against a loopback HTTP server whose single route answers
 * everything under /rest/ with a shared JSON buffer. preparedPage installs fresh preference and
 * secure stores, stores the reply, points the endpoints at the server and loads saved settings.
 * Screens then submit a request, inject records directly, or build GEO cards alone. The buffer is
 * read when a request arrives, so setting it before the page submits decides what the page
 * receives.
 */
#include "screens.h"

#include "endpoints.h"
#include "globaldata.h"
#include "globallables.h"
#include "homepage.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"
#include "widgets/geo_look_card.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

namespace passpage_screens_detail {

QByteArray &currentReply()
{
    // The route reads this at each request, not when the route was set, so later assignments reach
    // the same server.
    static QByteArray r;
    return r;
}

LoopbackHttpServer &server()
{
    // One server serves the whole run. The initializer of the static flag installs the route
    // exactly once, however often server() is called.
    static LoopbackHttpServer s;
    static const bool routed = [] {
        s.route("/rest/", [](const LoopbackHttpServer::Request &) { return LoopbackHttpServer::Reply::json(currentReply()); });
        return true;
    }();
    (void)routed;
    return s;
}

QByteArray passesAroundNow()
{
    // Seconds, because the rows below use epoch seconds.
    const qint64 now = Clock::instance().nowMs() / 1000;
    // The first row started 60 seconds ago and lasts 540 seconds, so it is in progress. The others
    // begin 95, 190 and 290 minutes ahead.
    const struct {
        qint64 start;
        qint64 length;
        double maxEl;
        double startAz;
        double endAz;
    } rows[] = {
        {now - 60, 540, 62.4, 311.2, 118.3},
        {now + 95 * 60, 600, 34.0, 250.0, 40.0},
        {now + 190 * 60, 420, 17.5, 200.0, 95.0},
        {now + 290 * 60, 300, 6.2, 170.0, 120.0},
    };
    QByteArray list;
    for (const auto &r : rows) {
        // Commas go only between entries, which keeps the array valid for any number of rows.
        if (!list.isEmpty())
            list += ",";
        // Each arg call fills the lowest remaining placeholder, so the calls must stay in %1 to %6
        // order. The peak is the midpoint: the second row, 600 seconds long, peaks 300 seconds
        // after its start.
        list += QStringLiteral(R"({"startAz":%1,"startUTC":%2,"maxAz":20.0,"maxEl":%3,"maxUTC":%4,"endAz":%5,"endUTC":%6})")
                    .arg(r.startAz)
                    .arg(r.start)
                    .arg(r.maxEl)
                    .arg(r.start + r.length / 2)
                    .arg(r.endAz)
                    .arg(r.start + r.length)
                    .toUtf8();
    }
    return R"({"info":{"satid":25544},"passes":[)" + list + "]}";
}

// A page on its own store, key and N2YO stand-in, with ISS and QO-100 switched on.
HomePage *preparedPage(QByteArray reply)
{
    // A new store for each screen keeps an earlier screen's settings out. The minimum angle and
    // both satellite switches are written before the page loads saved settings.
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), 5.0));
    runTask(prefs->setBool(QStringLiteral("sat_ISS"), true));
    runTask(prefs->setBool(QStringLiteral("sat_QO-100"), true));
    PreferenceStore::setInstanceForTests(prefs);
    auto secure = std::make_shared<MemorySecureStore>();
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("SCREEN-KEY"));
    SecureStore::setInstance(secure);
    // Must be set before the page submits, since the route serves whatever this holds at request
    // time.
    currentReply() = reply;
    Endpoints e;
    e.n2yoBase = server().baseUrl();
    e.amsatStatus = server().baseUrl() + QStringLiteral("/amsat/");
    // Set as a whole value before the page exists, so the page's requests go to the loopback
    // server.
    Endpoints::set(e);
    auto *page = new HomePage();
    runTask(page->loadSavedSettings());
    return page;
}

} // namespace passpage_screens_detail

using namespace passpage_screens_detail;

const screens::Registrar empty({QStringLiteral("passpage_empty"), QSize(560, 760), [] {
    // This screen never submits, so the "{}" reply is never requested.
    return static_cast<QWidget *>(preparedPage("{}"));
}});

const screens::Registrar list({QStringLiteral("passpage_list"), QSize(560, 900), [] {
    HomePage *page = preparedPage(passesAroundNow());
    page->resize(560, 900);
    // runTask drives the request to completion, so passes() is filled when it is read below.
    runTask(page->submitRequest());
    // The second pass carries a stored alert: its bell shows the mark.
    if (page->passes().size() > 1) {
        const QString aos = QString::fromStdString(page->passes().at(1)["start"].get<std::string>());
        // The alert reuses that pass's start as both AOS and notification time. Its elevation,
        // azimuths and duration match the second row of passesAroundNow, whose 600 seconds read as
        // 10m 0s.
        const QString alert = QStringLiteral("{\"id\":\"1\",\"satelliteName\":\"ISS\",\"aosTime\":\"%1\","
                                             "\"notificationTime\":\"%1\",\"maxElevation\":34.0,\"aosAzimuth\":250.0,"
                                             "\"losAzimuth\":40.0,\"duration\":\"10m 0s\",\"minutesBefore\":5}")
                                  .arg(aos);
        runTask(PreferenceStore::current()->setStringList(QStringLiteral("scheduled_notifications"), {alert}));
        // Reloads so the page picks up the alert written just above.
        runTask(page->loadScheduledNotifications());
    }
    return static_cast<QWidget *>(page);
}});

// The largest text scale, chosen while the cards show.
const screens::Registrar listLargeText({QStringLiteral("passpage_list_text_1_4"), QSize(560, 900), [] {
    HomePage *page = preparedPage(passesAroundNow());
    page->resize(560, 900);
    runTask(page->submitRequest());
    return static_cast<QWidget *>(page);
}, 1.4});

// The narrowest window: the header chips wrap instead of widening the card.
const screens::Registrar narrowList({QStringLiteral("passpage_list_narrow"), QSize(400, 900), [] {
    HomePage *page = preparedPage(passesAroundNow());
    page->resize(400, 900);
    runTask(page->submitRequest());
    return static_cast<QWidget *>(page);
}});

// Cards of records the list rarely holds: service frequencies without a
// catalogue row, no satellite name, no maximum elevation or track.
const screens::Registrar oddCards({QStringLiteral("passpage_cards_edge"), QSize(560, 760), [] {
    HomePage *page = preparedPage("{}");
    page->resize(560, 760);
    const qint64 now = Clock::instance().nowMs() / 1000;
    // Turns an offset in seconds from now into an ISO UTC string.
    const auto iso = [now](qint64 offset) {
        return QDateTime::fromSecsSinceEpoch(now + offset, Qt::UTC).toString(Qt::ISODate).toStdString();
    };
    // Has a satellite and a three-point track peaking at 41, but no max_elevation. It starts 25
    // hours ahead and lasts 480 seconds.
    PassRecord serviceOnly = PassRecord::object();
    serviceOnly["satellite"] = "BY70-4";
    serviceOnly["start"] = iso(25 * 3600);
    serviceOnly["end"] = iso(25 * 3600 + 480);
    serviceOnly["pass"]["az_el_time"] = PassRecord::array({PassRecord::array({10.0, 0.0}), PassRecord::array({90.0, 41.0}),
                                                           PassRecord::array({170.0, 0.0})});
    // Has no satellite key. It starts 26 hours ahead and lasts 300 seconds.
    PassRecord noName = PassRecord::object();
    noName["start"] = iso(26 * 3600);
    noName["end"] = iso(26 * 3600 + 300);
    noName["max_elevation"] = 12.0;
    // Starts 40 seconds from now and lasts 600 seconds, with neither elevation nor track.
    PassRecord noElevation = PassRecord::object();
    noElevation["satellite"] = "ISS";
    noElevation["start"] = iso(40);
    noElevation["end"] = iso(640);
    // The records go in directly and bypass the request, so the reply plays no part here.
    page->setPassesForTests({noElevation, serviceOnly, noName});
    return static_cast<QWidget *>(page);
}});

const screens::Registrar error({QStringLiteral("passpage_error"), QSize(560, 760), [] {
    HomePage *page = preparedPage("{}");
    // Overwrites the locator after settings are loaded, so the submit uses this text rather than
    // the stored locator.
    page->gridField()->setText(QStringLiteral("not a grid"));
    runTask(page->submitRequest());
    return static_cast<QWidget *>(page);
}});

const screens::Registrar geo({QStringLiteral("passpage_geo"), QSize(560, 760), [] {
    HomePage *page = preparedPage("{}");
    // This satellite is already switched on in preparedPage, and the reply stays "{}".
    page->setSatelliteText(QStringLiteral("QO-100"));
    runTask(page->submitRequest());
    return static_cast<QWidget *>(page);
}});

const screens::Registrar geoCards({QStringLiteral("geo_look_card_states"), QSize(520, 640), [] {
    auto *host = new QWidget();
    // A parentless host takes no direction from a page, so it is set here from the current
    // language, and the cards inherit it.
    host->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(host);
    layout->addWidget(new GeoLookCard(QStringLiteral("QO-100"), GeoLookAngle(152.04, 26.3, 38123.6), 30.0,
                                      QStringLiteral("JO62qm"), {}, QStringLiteral("Track")));
    layout->addWidget(new GeoLookCard(QStringLiteral("QO-100"), GeoLookAngle(100.2, -4.1, 41200.0), 0.0,
                                      QStringLiteral("FN31pr"), {}, QStringLiteral("Track")));
    // The stretch keeps both cards at their natural heights at the top of the host.
    layout->addStretch(1);
    return host;
}});

} // namespace
