/*
 * Registers screens of the field-trip planning page, alone and inside the whole shell at laptop
 * size. A LoopbackHttpServer answers every /rest/ request with three made-up passes derived from
 * the NORAD id in the request path. preparedPage() installs in-memory preference and secure
 * stores, points Endpoints at that server, and returns a page that has loaded its settings. Most
 * screens then set the search duration, run fetchAllSatellitePasses and return the page. The
 * all-failed screen swaps in an empty secure store first.
 */
#include "screens.h"

#include "endpoints.h"
#include "globaldata.h"
#include "homepage3.h"
#include "masterpage.h"
#include "widgets/pass_card.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/test_support.h"
#include "widgets/pass_window_fields.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

namespace fieldtrip_screens_detail {

// Passes for any satellite, spread over three days and told apart by its NORAD id.
LoopbackHttpServer::Reply passesFor(const LoopbackHttpServer::Request &request)
{
    // The NORAD id is taken from path segment index 5. A shorter path falls back to 1, and a
    // non-numeric segment gives 0 from toLongLong.
    const QList<QByteArray> parts = request.target.split('/');
    const qint64 norad = parts.size() > 5 ? parts.at(5).toLongLong() : 1;
    const qint64 now = Clock::instance().nowMs() / 1000;
    QByteArray list;
    for (int i = 0; i < 3; ++i) {
        // Offsets are derived only from the id and the pass index. For id 1 and i = 0, start = now
        // + 7919 - 300. For i = 1, start = now + 7919 + 28800 + 3600 - 300. Passes sit about a
        // third of a day apart, and no start is earlier than now minus 300 s.
        const qint64 start = now + (norad * 7919 % 21600) + i * 86400 / 3 + (i * norad % 5) * 3600 - 300;
        // Pass length runs from 300 to 719 seconds.
        const qint64 length = 300 + norad % 420;
        // Maximum elevation runs from 5 to 84 degrees; for id 1, i = 0 gives 18.
        const double maxEl = 5.0 + double((norad * 13 + i * 29) % 80);
        // Joins the pass objects with commas into a JSON array body.
        if (!list.isEmpty())
            list += ",";
        list += QStringLiteral(R"({"startAz":%1,"startUTC":%2,"maxAz":%3,"maxEl":%4,"maxUTC":%5,"endAz":%6,"endUTC":%7})")
                    .arg(double((norad * 37) % 360))
                    .arg(start)
                    .arg(double((norad * 37 + 90) % 360))
                    .arg(maxEl)
                    .arg(start + length / 2)
                    .arg(double((norad * 37 + 180) % 360))
                    .arg(start + length)
                    .toUtf8();
    }
    // satid is always 1, whatever satellite was asked for.
    return LoopbackHttpServer::Reply::json(R"({"info":{"satid":1},"passes":[)" + list + "]}");
}

LoopbackHttpServer &server()
{
    // A function-local static: one server for every screen in the process. The immediately run
    // lambda adds the route exactly once, on first use.
    static LoopbackHttpServer s;
    static const bool routed = [] {
        s.route("/rest/", passesFor);
        return true;
    }();
    (void)routed;
    return s;
}

// A page on its own store, key and N2YO stand-in, with the given satellites switched on.
PrepareFieldTripPage *preparedPage(const QStringList &enabled, double minAngle = 0.0)
{
    // A fresh preference store per page, holding a grid locator, the minimum pass angle and one
    // sat_<name> flag per enabled satellite.
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    runTask(prefs->setDouble(QStringLiteral("min_pass_angle"), minAngle));
    for (const QString &name : enabled)
        runTask(prefs->setBool(QStringLiteral("sat_") + name, true));
    // The stores and endpoints are installed before the page is built, so loadSettings below reads
    // them.
    PreferenceStore::setInstanceForTests(prefs);
    auto secure = std::make_shared<MemorySecureStore>();
    secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("SCREEN-KEY"));
    SecureStore::setInstance(secure);
    Endpoints e;
    // Both the N2YO base and the AMSAT status base point at the loopback server.
    e.n2yoBase = server().baseUrl();
    e.amsatStatus = server().baseUrl() + QStringLiteral("/amsat/");
    Endpoints::set(e);
    auto *page = new PrepareFieldTripPage();
    runTask(page->loadSettings());
    return page;
}

QStringList manySatellites()
{
    // The first 24 app satellites, plus QO-100 when it is not among them, so 24 or 25 names.
    QStringList out = SatelliteData::appSatellites().mid(0, 24);
    if (!out.contains(QStringLiteral("QO-100")))
        out << QStringLiteral("QO-100");
    return out;
}

} // namespace fieldtrip_screens_detail

using namespace fieldtrip_screens_detail;

const screens::Registrar empty({QStringLiteral("fieldtrip_empty"), QSize(560, 760), [] {
    return static_cast<QWidget *>(preparedPage({QStringLiteral("ISS"), QStringLiteral("SO-50")}, 10.0));
}});

// A 72-hour search over many satellites, QO-100 among them: its look card,
// the summary and the merged, counted-down list.
const screens::Registrar results({QStringLiteral("fieldtrip_results"), QSize(600, 1100), [] {
    PrepareFieldTripPage *page = preparedPage(manySatellites());
    page->resize(600, 1100);
    page->windowFields()->durationField()->setText(QStringLiteral("72"));
    runTask(page->fetchAllSatellitePasses());
    return static_cast<QWidget *>(page);
}});

// Few satellites: the enabled count shows in the summary.
const screens::Registrar few({QStringLiteral("fieldtrip_results_few"), QSize(560, 900), [] {
    PrepareFieldTripPage *page =
        preparedPage({QStringLiteral("ISS"), QStringLiteral("AO-7"), QStringLiteral("SO-50")}, 15.0);
    page->resize(560, 900);
    page->windowFields()->durationField()->setText(QStringLiteral("24"));
    runTask(page->fetchAllSatellitePasses());
    return static_cast<QWidget *>(page);
}});

const screens::Registrar failed({QStringLiteral("fieldtrip_all_failed"), QSize(560, 760), [] {
    PrepareFieldTripPage *page = preparedPage({QStringLiteral("ISS"), QStringLiteral("AO-7")});
    // The empty secure store replaces the keyed one after settings were loaded, so the fetch runs
    // with no n2yo_api_key.
    SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    runTask(page->fetchAllSatellitePasses());
    return static_cast<QWidget *>(page);
}});

const screens::Registrar geoOnly({QStringLiteral("fieldtrip_geo_only"), QSize(560, 760), [] {
    // QO-100 alone, with a 30 degree minimum angle.
    PrepareFieldTripPage *page = preparedPage({QStringLiteral("QO-100")}, 30.0);
    runTask(page->fetchAllSatellitePasses());
    return static_cast<QWidget *>(page);
}});

// The whole shell at a small laptop's 1024 x 640 on the field-trip tab after a
// search, the page scrolled to its list: the cards scroll with the page.
const screens::Registrar laptop({QStringLiteral("fieldtrip_shell_1024x640"), QSize(1024, 640), [] {
    // The page is built only to install the stores and endpoints that the shell's own page then
    // uses. The page itself is deleted at once.
    delete preparedPage(manySatellites());
    auto *shell = new MasterPage();
    shell->resize(1024, 640);
    (void)shell->grab();
    shell->selectTab(2);
    // Tab 2 is taken to be the field-trip page, and the static_cast relies on that.
    auto *page = static_cast<PrepareFieldTripPage *>(shell->page(2));
    (void)shell->grab();
    runTask(page->loadSettings());
    runTask(page->fetchAllSatellitePasses());
    QCoreApplication::processEvents();
    // Scrolls so the first pass card sits 8 px below the top of the scroll area. mapTo gives the
    // card's position inside the scrolled content. This step is skipped when the scroll area is
    // not found or there are no cards.
    if (auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("pageScroll")); scroll && !page->passCards().isEmpty())
        scroll->verticalScrollBar()->setValue(page->passCards().first()->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8);
    return static_cast<QWidget *>(shell);
}});

} // namespace
