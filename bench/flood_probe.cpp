// One client against one flooding peer on 127.0.0.1, as the app builds it: a
// 5 ms heartbeat on the client's thread records its longest gap while the peer
// sends its flood. Prints "gap_ms=… rss_kb=… sent=…" when the flood is over.
// Usage: flood_probe <client> <endless|garbage> [megabytes]
#include "aprs/aprs_is_source.h"
#include "endpoints.h"
#include "rig_control/rig_controller.h"
#include "rotor_control/rotor_controller.h"
#include "support/flood_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// Pairs the greeting the peer sends first with a factory that starts this client against the
// peer's port. The greeting goes into FloodPeer before the client connects.
struct Client {
    FloodPeer::Greeting greeting = FloodPeer::Greeting::none;
    // Starts the client against the port; what it returns keeps it alive.
    std::function<std::shared_ptr<QObject>(quint16)> start;
};

// Builds a rig controller for a transport kind and profile id, aimed at the local peer. A failed
// build prints the error and exits with status 2, so the bench finds no gap_ms and skips the run.
std::shared_ptr<QObject> rig(const QString &kind, const QString &profileId, quint16 port)
{
    RigConnectionProfile profile;
    profile.transportKind = kind;
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.profileId = profileId;
    profile.username = QStringLiteral("operator");
    profile.password = QStringLiteral("secret");
    RigController::Built built = RigController::build(profile);
    if (!built.controller) {
        std::fprintf(stderr, "no controller: %s\n", qPrintable(built.error));
        std::exit(2);
    }
    // Ownership moves from the built result into a shared_ptr, which converts to the
    // shared_ptr<QObject> every factory returns.
    std::shared_ptr<RigController> controller(built.controller.release());
    controller->start();
    return controller;
}

// Creates and starts a rotor controller speaking the given protocol to the peer's port.
std::shared_ptr<QObject> rotor(RotorProtocol protocol, quint16 port)
{
    RotorConnectionProfile profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = port;
    profile.protocol = protocol;
    std::shared_ptr<RotorController> controller(RotorController::create(profile));
    controller->start();
    return controller;
}

const std::map<QString, Client> kClients = {
    {"rigctld", {FloodPeer::Greeting::none, [](quint16 p) { return rig("rigctld", "generic_hamlib", p); }}},
    {"flrig", {FloodPeer::Greeting::none, [](quint16 p) { return rig("flrig", "generic_hamlib", p); }}},
    {"tci", {FloodPeer::Greeting::webSocket, [](quint16 p) { return rig("tci", "expert_sunsdr2pro", p); }}},
    {"kenwood_tcp", {FloodPeer::Greeting::none, [](quint16 p) { return rig("wifi_cat", "kenwood_ts590sg", p); }}},
    {"civ_tcp", {FloodPeer::Greeting::none, [](quint16 p) { return rig("wifi_cat", "icom_ic7300", p); }}},
    {"kns", {FloodPeer::Greeting::kns, [](quint16 p) { return rig("kns", "kenwood_ts890s", p); }}},
    {"rotctld", {FloodPeer::Greeting::none, [](quint16 p) { return rotor(RotorProtocol::rotctld, p); }}},
    {"gs232", {FloodPeer::Greeting::none, [](quint16 p) { return rotor(RotorProtocol::gs232b, p); }}},
    {"spid", {FloodPeer::Greeting::none, [](quint16 p) { return rotor(RotorProtocol::spidRot2Prog, p); }}},
    {"aprs_is", {FloodPeer::Greeting::none, [](quint16 p) {
         // The APRS-IS source takes its server from the global Endpoints, so host and port are
         // redirected to the peer before the source opens.
         Endpoints endpoints = Endpoints::current();
         endpoints.aprsIsHost = QStringLiteral("127.0.0.1");
         endpoints.aprsIsPort = p;
         Endpoints::set(endpoints);
         auto source = std::make_shared<AprsIsSource>();
         source->open(QStringLiteral("N0CALL"), QString());
         return std::shared_ptr<QObject>(source);
     }}},
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Fewer than two arguments, or an unknown client name, prints the usage line and exits with
    // status 2.
    if (args.size() < 3 || !kClients.count(args.at(1))) {
        std::fprintf(stderr, "usage: flood_probe <client> <endless|garbage> [megabytes]\n");
        return 2;
    }
    const Client &client = kClients.at(args.at(1));
    // Any flood name other than "garbage" selects the endless line.
    const auto flood = args.at(2) == QLatin1String("garbage") ? FloodPeer::Flood::garbage : FloodPeer::Flood::endlessLine;
    // The size defaults to 100 MB; 100 gives 104857600 bytes for the peer to send.
    const qint64 megabytes = args.size() > 3 ? args.at(3).toLongLong() : 100;
    FloodPeer peer(flood, client.greeting, megabytes * 1024 * 1024);

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    // Each tick on the main thread records the time since the previous tick, so a client that
    // blocks the thread for 40 ms shows a gap near 40. The first gap is measured from the clock's
    // start.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    heartbeat.start(5);

    // The returned pointer keeps the client alive until the process exits.
    const std::shared_ptr<QObject> running = client.start(peer.port());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A little after the flood, so the client's last slices are read too.
        static qint64 finishedAt = -1;
        if (peer.finished() && finishedAt < 0)
            finishedAt = clock.elapsed();
        // Quits 500 ms after the peer finished, or 60 s after start, whichever comes first.
        if ((finishedAt >= 0 && clock.elapsed() - finishedAt > 500) || clock.elapsed() > 60000)
            app.quit();
    });
    watch.start(20);
    app.exec();

    // ru_maxrss is the process's peak resident set size, which Linux reports in kilobytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("gap_ms=%lld rss_kb=%ld sent=%lld\n", static_cast<long long>(longest), usage.ru_maxrss,
                static_cast<long long>(peer.sentBytes()));
    // Flushed by hand, because _Exit below does not flush stdio buffers.
    std::fflush(stdout);
    std::_Exit(0); // the clients' teardown is not what is measured
}
