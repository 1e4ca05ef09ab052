// The whole application as a new user meets it, with N2YO and the activation
// service played by servers on 127.0.0.1, for trying flows by hand (under
// Xvfb, for instance). The keys a user would enter in Settings are given on
// the command line and kept in memory only.
//
// Usage: pelorin_loopback_trial [n2yo key] [activation service key]

#include "app_startup.h"
#include "endpoints.h"
#include "myapp.h"
#include "platform/async_util.h"
#include "platform/background_work.h"
#include "platform/secure_store.h"
#include "support/loopback_endpoints.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "widgets/desktop_file_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <cstdio>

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
    SecureStore::setInstance(secrets);

    LoopbackHttpServer n2yo;
    n2yo.route("/rest/v1/satellite/radiopasses/", [](const LoopbackHttpServer::Request &) { return n2yoPasses(); });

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

    pointEndpointsAtLoopback();
    Endpoints e = Endpoints::current();
    e.n2yoBase = n2yo.baseUrl();
    e.skedwireBase = activations.baseUrl();
    Endpoints::set(e);
    std::printf("N2YO on %s, activation service on %s\n", qPrintable(n2yo.baseUrl()), qPrintable(activations.baseUrl()));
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
