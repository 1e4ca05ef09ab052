// The whole application as a new user meets it, with N2YO (passes and
// positions), the activation
// service, the APRS position lookup and an APRS-IS server played by servers on
// 127.0.0.1, for trying flows by hand (under Xvfb, for instance). The keys a
// user would enter in Settings are given on the command line and kept in
// memory only.
//
// The APRS-IS server answers any login, then sends beacons of the logged-in
// call on two SSIDs every 20 s (moving a little each time, so trails grow),
// heard by iGates and a digipeater the lookup knows, plus one bulletin and a
// message to the caller. Messages the app sends are printed and acked.
//
// Usage: pelorin_loopback_trial [n2yo key] [activation service key] [APRS-IS passcode] [APRS lookup key]

#include "app_startup.h"
#include "endpoints.h"
#include "myapp.h"
#include "platform/async_util.h"
#include "platform/background_work.h"
#include "platform/secure_store.h"
#include "support/loopback_endpoints.h"
#include "support/loopback_http_server.h"
#include "support/loopback_line_peer.h"
#include "support/memory_secure_store.h"
#include "widgets/desktop_file_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Four passes from an hour ahead, every 100 minutes, for whichever satellite is asked.
LoopbackHttpServer::Reply n2yoPasses()
{
    QByteArray list;
    const qint64 first = QDateTime::currentSecsSinceEpoch() + 3600;
    for (int i = 0; i < 4; ++i) {
        const qint64 aos = first + qint64(i) * 6000;
        list += (i ? "," : "") + QByteArray(R"({"startAz":311.2,"startUTC":)") + QByteArray::number(aos)
                + R"(,"maxAz":35.1,"maxEl":)" + QByteArray::number(18 + 11 * i) + R"(,"maxUTC":)"
                + QByteArray::number(aos + 300) + R"(,"endAz":118.3,"endUTC":)" + QByteArray::number(aos + 600) + "}";
    }
    return LoopbackHttpServer::Reply::json(R"({"info":{"satid":0,"transactionscount":1},"passes":[)" + list + "]}");
}

// A position reply for the satellite and span the path asks for
// (/rest/v1/satellite/positions/{id}/{lat}/{lon}/{alt}/{seconds}/...): one row
// a second from now along a circular orbit whose height, tilt and phase follow
// from the id, so each satellite moves on its own plausible track.
LoopbackHttpServer::Reply n2yoPositions(const LoopbackHttpServer::Request &request)
{
    const QList<QByteArray> parts = request.target.split('/');
    const qint64 id = parts.value(5).toLongLong();
    const int seconds = std::clamp(parts.value(9).toInt(), 1, 5400);
    if (id <= 0)
        return LoopbackHttpServer::Reply::json(R"({"error":"Invalid satellite"})");
    constexpr double earthRadiusKm = 6371.0, mu = 398600.4418, degrees = 180.0 / M_PI;
    constexpr double earthTurnPerSecond = 2.0 * M_PI / 86164.0;
    const double altitudeKm = 400.0 + double(id % 7) * 60.0;
    const double radius = earthRadiusKm + altitudeKm;
    const double motion = std::sqrt(mu / (radius * radius * radius)); // radians a second
    const double tilt = (id % 2 ? 51.6 : 97.5) / degrees;
    const double node = double(id * 37 % 360) / degrees;
    const double phase = double(id * 101 % 360) / degrees;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; i < seconds; ++i) {
        const qint64 t = now + i;
        const double u = phase + motion * double(t % 86400000);
        const double lat = std::asin(std::sin(tilt) * std::sin(u)) * degrees;
        double lon = (node + std::atan2(std::cos(tilt) * std::sin(u), std::cos(u)) - earthTurnPerSecond * double(t % 86164)) * degrees;
        lon = std::remainder(lon, 360.0);
        rows.push_back({{"satlatitude", std::round(lat * 1e4) / 1e4},
                        {"satlongitude", std::round(lon * 1e4) / 1e4},
                        {"sataltitude", altitudeKm},
                        {"timestamp", t}});
    }
    nlohmann::ordered_json doc{{"info", {{"satid", id}, {"transactionscount", 1}}}, {"positions", rows}};
    return LoopbackHttpServer::Reply::json(QByteArray::fromStdString(doc.dump()));
}

// Where the lookup places the stations that heard the beacons.
struct KnownStation {
    const char *name;
    double lat;
    double lon;
};
constexpr KnownStation kHeardBy[] = {
    {"OH2RDK", 60.3105, 24.7020},
    {"OH7RDA", 62.8900, 27.6700},
    {"OH3RNE", 61.4980, 23.7610},
};

// Degrees as the position report writes them: ddmm.mmN / dddmm.mmE.
QByteArray aprsLat(double lat)
{
    const char hemi = lat < 0 ? 'S' : 'N';
    lat = std::abs(lat);
    const int deg = int(lat);
    return QString::asprintf("%02d%05.2f%c", deg, (lat - deg) * 60.0, hemi).toLatin1();
}
QByteArray aprsLon(double lon)
{
    const char hemi = lon < 0 ? 'W' : 'E';
    lon = std::abs(lon);
    const int deg = int(lon);
    return QString::asprintf("%03d%05.2f%c", deg, (lon - deg) * 60.0, hemi).toLatin1();
}

// One round of beacons for the logged-in call; step moves them along.
QByteArray beacons(const QByteArray &baseCall, int step)
{
    const double d = 0.01 * step;
    QByteArray out;
    out += baseCall + "-9>APRS,OH2RDK*,WIDE2-1,qAR,OH7RDA:!" + aprsLat(60.20 + d) + '/' + aprsLon(24.90 + 2 * d)
         + ">090/045Mobile on the ring road\r\n";
    out += baseCall + "-7>APRS,WIDE1-1,qAR,OH3RNE:=" + aprsLat(61.10 - d) + '/' + aprsLon(24.20 + d)
         + "[Walking with the handheld\r\n";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelorin"));
    app.setQuitOnLastWindowClosed(true);
    desktop_file_dialogs::install();

    auto secrets = std::make_shared<MemorySecureStore>();
    if (argc > 1)
        secrets->values.insert(QStringLiteral("n2yo_api_key"), QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        secrets->values.insert(QStringLiteral("skedwire_api_key"), QString::fromLocal8Bit(argv[2]));
    if (argc > 3)
        secrets->values.insert(QStringLiteral("aprs_is_passcode"), QString::fromLocal8Bit(argv[3]));
    if (argc > 4)
        secrets->values.insert(QStringLiteral("vellox_api_key"), QString::fromLocal8Bit(argv[4]));
    SecureStore::setInstance(secrets);

    LoopbackHttpServer n2yo;
    n2yo.route("/rest/v1/satellite/radiopasses/", [](const LoopbackHttpServer::Request &) { return n2yoPasses(); });
    n2yo.route("/rest/v1/satellite/positions/", n2yoPositions);

    // The activation service keeps what is announced and lists it.
    LoopbackHttpServer activations;
    auto announced = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::array());
    activations.route("/api/alerts", [announced](const LoopbackHttpServer::Request &r) {
        if (r.method == "POST") {
            nlohmann::ordered_json body = nlohmann::ordered_json::parse(r.body.toStdString(), nullptr, false);
            if (!body.is_object())
                return LoopbackHttpServer::Reply::json(R"({"errors":["bad body"]})", 422, "Unprocessable Entity");
            const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(3600);
            nlohmann::ordered_json record{{"callsign", body.value("callsign", "")},
                                          {"satellite", {{"name", "announced"}}},
                                          {"grids", body.value("grids", nlohmann::ordered_json::array())},
                                          {"aos_at", at.toString(Qt::ISODate).toStdString()},
                                          {"los_at", at.addSecs(600).toString(Qt::ISODate).toStdString()},
                                          {"comment", body.value("comment", "")}};
            announced->push_back(record);
            return LoopbackHttpServer::Reply::json(QByteArray::fromStdString(nlohmann::ordered_json{{"data", record}}.dump()),
                                                   201, "Created");
        }
        return LoopbackHttpServer::Reply::json(QByteArray::fromStdString(announced->dump()));
    });

    // The position lookup knows the iGates and the digipeater; other names are misses.
    LoopbackHttpServer lookup;
    lookup.route("/api/get", [](const LoopbackHttpServer::Request &r) {
        const QUrlQuery query(QUrl::fromEncoded(r.target).query());
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        const QStringList names = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).split(u',');
        for (const KnownStation &known : kHeardBy) {
            if (!names.contains(QString::fromLatin1(known.name), Qt::CaseInsensitive))
                continue;
            entries.push_back({{"name", known.name},
                               {"lat", QByteArray::number(known.lat, 'f', 4).toStdString()},
                               {"lng", QByteArray::number(known.lon, 'f', 4).toStdString()},
                               {"lasttime", std::to_string(QDateTime::currentSecsSinceEpoch() - 120)},
                               {"symbol", "I&"},
                               {"comment", "iGate on 144.800"}});
        }
        nlohmann::ordered_json doc{{"command", "get"}, {"result", "ok"}, {"what", "loc"},
                                   {"found", entries.size()}, {"kind", "loc"}, {"entries", entries}};
        return LoopbackHttpServer::Reply::json(QByteArray::fromStdString(doc.dump()));
    });

    LoopbackLinePeer aprsIs;
    auto loginBase = std::make_shared<QByteArray>();
    auto step = std::make_shared<int>(0);
    aprsIs.setResponder([loginBase, step](const QByteArray &received) -> std::optional<QByteArray> {
        const QByteArray line = received.endsWith('\r') ? received.chopped(1) : received;
        if (line.startsWith("user ")) {
            const QByteArray call = line.split(' ').value(1).toUpper();
            *loginBase = call.split('-').value(0);
            *step = 0;
            std::printf("APRS-IS: login from %s\n", call.constData());
            std::fflush(stdout);
            return "# logresp " + call + " verified, server T2LOOP\r\n" + beacons(*loginBase, 0)
                 + "OH2BUL>APRS,TCPIP*,qAC,T2LOOP::BLN1     :Net tonight at 19 UTC on the FM bird\r\n"
                 + "OH2ABC>APRS,TCPIP*,qAC,T2LOOP::" + call.leftJustified(9, ' ') + ":Hello from the trial{7\r\n";
        }
        if (line.startsWith('#'))
            return std::nullopt;
        std::printf("APRS-IS: received %s\n", line.constData());
        std::fflush(stdout);
        // Acknowledge messages: FROM>...::ADDRESSEE:text{id
        static const QRegularExpression message(QStringLiteral("^([^>]+)>[^:]*::([^:]{9}):.*\\{([A-Za-z0-9]{1,5})\\}?$"));
        const QRegularExpressionMatch m = message.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            return std::nullopt;
        const QByteArray from = m.captured(1).toUtf8();
        const QByteArray to = m.captured(2).trimmed().toUtf8();
        return to + ">APRS,TCPIP*,qAC,T2LOOP::" + from.leftJustified(9, ' ') + ":ack" + m.captured(3).toUtf8()
             + "\r\n";
    });
    QTimer aprsRounds;
    QObject::connect(&aprsRounds, &QTimer::timeout, &aprsIs, [&aprsIs, loginBase, step] {
        if (loginBase->isEmpty() || !aprsIs.hasClient())
            return;
        aprsIs.send(beacons(*loginBase, ++*step));
    });
    aprsRounds.start(20000);

    pointEndpointsAtLoopback();
    Endpoints e = Endpoints::current();
    e.n2yoBase = n2yo.baseUrl();
    e.skedwireBase = activations.baseUrl();
    e.aprsLookupBase = lookup.baseUrl();
    e.aprsIsHost = QStringLiteral("127.0.0.1");
    e.aprsIsPort = aprsIs.port();
    Endpoints::set(e);
    std::printf("N2YO on %s, activation service on %s, APRS lookup on %s, APRS-IS on 127.0.0.1:%d\n",
                qPrintable(n2yo.baseUrl()), qPrintable(activations.baseUrl()), qPrintable(lookup.baseUrl()),
                int(aprsIs.port()));
    std::fflush(stdout);

    QPointer<MyApp> window;
    async_util::detach(
        [&window]() -> QCoro::Task<> {
            co_await app_startup::loadCriticalPrefs();
            window = new MyApp();
            window->show();
        },
        [](const QString &error) { std::fprintf(stderr, "start-up failed: %s\n", qPrintable(error)); });
    const int code = app.exec();
    delete window.data();
    background_work::finish();
    return code;
}
