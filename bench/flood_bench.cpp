// Each client against each flood from a peer on 127.0.0.1 (100 MB): the
// longest gap of a 5 ms timer on the client's thread and the peak resident
// memory, each run in a probe process of its own.
#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

// Each name is passed to the probe as its client argument. Ten clients times two floods gives
// twenty registered benchmarks.
const char *const kClients[] = {"rigctld", "flrig",   "tci",   "kenwood_tcp", "civ_tcp",
                                "kns",     "rotctld", "gs232", "spid",        "aprs_is"};
const char *const kFloods[] = {"endless", "garbage"};

void runProbe(benchmark::State &state, const QString &client, const QString &flood)
{
    // Each iteration starts a fresh probe process and waits at most 120 s for it to finish.
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral(PELORIN_FLOOD_PROBE), {client, flood});
        process.waitForFinished(120000);
        const QByteArray out = process.readAllStandardOutput();
        // A probe that crashed, timed out or printed nothing has no gap_ms field, so the run is
        // skipped instead of reporting zeros.
        if (!out.contains("gap_ms=")) {
            state.SkipWithError("the probe gave no figures");
            return;
        }
        // The probe's line is split on spaces into name=value fields. Any field without exactly
        // one '=' is ignored.
        for (const QByteArray &field : out.trimmed().split(' ')) {
            const QList<QByteArray> pair = field.split('=');
            if (pair.size() != 2)
                continue;
            if (pair[0] == "gap_ms")
                state.counters["gap_ms"] = pair[1].toDouble();
            else if (pair[0] == "rss_kb")
                state.counters["rss_mb"] = pair[1].toDouble() / 1024.0;
            else if (pair[0] == "sent")
                state.counters["sent_mb"] = pair[1].toDouble() / (1024.0 * 1024.0);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Benchmarks are registered at run time, one per client and flood, with names such as
    // BM_Flood/tci/garbage. Each gets a single iteration, because one iteration is a whole probe
    // process.
    for (const char *client : kClients)
        for (const char *flood : kFloods)
            benchmark::RegisterBenchmark((QByteArray("BM_Flood/") + client + '/' + flood).constData(),
                                         [client, flood](benchmark::State &state) {
                                             runProbe(state, QString::fromLatin1(client), QString::fromLatin1(flood));
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
