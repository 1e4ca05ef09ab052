// One Doppler tick: from position-derived shifts through dials, the tuner and
// the rigctld client to the bytes on a loopback socket; and the bare decision.
#include "rig_control/model/doppler_tuner.h"
#include "rig_control/protocol/rigctld_client.h"
#include "rig_control/transport/rigctld_transport.h"
#include "services/doppler_dial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "rig_tick_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

// A daemon that answers every line at once, in the shape rigctld uses.
class InstantDaemon : public QObject {
public:
    InstantDaemon()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine().trimmed();
                    if (line == "\\chk_vfo")
                        s->write("0\n");
                    else if (line.startsWith("+\\get_vfo_info"))
                        s->write("get_vfo_info: currVFO\nFreq: 145900000\nMode: USB\nSplit: 1\nRPRT 0\n");
                    else
                        s->write("RPRT 0\n");
                }
            });
        });
    }
    QTcpServer server;
};

double shiftKHz(double rangeRateKmS, double baseMHz)
{
    return -rangeRateKmS / 299792.458 * baseMHz * 1000.0;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    [](QCoro::Task<T> t, std::optional<T> *o) -> QCoro::Task<> { *o = co_await std::move(t); }(std::move(task), &out);
    while (!out)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return *out;
}

void BM_RigTickToTheWire(benchmark::State &state)
{
    app();
    InstantDaemon daemon;
    RigConnectionProfile profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.port = daemon.server.serverPort();
    auto *client = new RigctldClient(profile, new RigctldTransport(profile.host, profile.port));
    if (!await(client->start())) {
        state.SkipWithError("no handshake");
        return;
    }
    DopplerTuner tuner(1);
    double rate = -6.5;
    QElapsedTimer spacing;
    for (auto _ : state) {
        state.PauseTiming();
        // The client keeps 200 ms between writes, as the daemon needs; that wait
        // (and the split write it holds back) is not the tick's cost.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 2 * RigctldClient::kWriteSpacingMs + 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rate += 0.01;
        state.ResumeTiming();
        const qint64 rx = DopplerDial::rxDialHz(145.900, shiftKHz(rate, 145.900));
        const qint64 tx = DopplerDial::txDialHz(435.250, shiftKHz(rate, 435.250));
        const QList<DopplerCommand> commands = tuner.tick({}, std::nullopt, rx, tx);
        // The receive write is awaited to its answer; the split write is queued behind it.
        std::optional<QCoro::Task<bool>> receive;
        for (const DopplerCommand &c : commands) {
            if (c.vfo == Vfo::rx)
                receive.emplace(client->setFreq(c.hz));
            else
                [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(client->setSplitFreq(c.hz));
        }
        if (receive)
            benchmark::DoNotOptimize(await(std::move(*receive)));
    }
    await([](RigctldClient *c) -> QCoro::Task<bool> { co_await c->dispose(); co_return true; }(client));
    delete client;
}
BENCHMARK(BM_RigTickToTheWire)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_TunerDecision(benchmark::State &state)
{
    DopplerTuner tuner(10);
    qint64 reading = 145900000;
    qint64 rx = 145900000;
    for (auto _ : state) {
        rx += 7;
        benchmark::DoNotOptimize(tuner.tick([](qint64) {}, reading, rx, rx + 289350000));
        reading = rx;
    }
}
BENCHMARK(BM_TunerDecision);

} // namespace
