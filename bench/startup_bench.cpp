// From process start to the first painted frame of the shell with all six
// pages, and the resident memory then (empty profile, offscreen platform).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

static void BM_StartToFirstFrame(benchmark::State &state)
{
    const QString probe = QStringLiteral(PELORIN_STARTUP_PROBE);
    double rssMb = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(probe, {});
        QByteArray out;
        while (!out.contains("first-frame") && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        const double seconds = timer.nsecsElapsed() / 1e9;
        process.waitForFinished(5000);
        if (!out.contains("first-frame")) {
            state.SkipWithError("the probe never painted");
            break;
        }
        state.SetIterationTime(seconds);
        const int at = out.indexOf("rss_kb=");
        rssMb = out.mid(at + 7).trimmed().toDouble() / 1024.0;
    }
    state.counters["rss_mb"] = rssMb;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
