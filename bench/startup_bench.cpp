// From process start to the first painted frame of the shell with all six
// pages, and the resident memory then (empty profile, offscreen platform);
// and the memory 2 s later.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

static void BM_StartToFirstFrame(benchmark::State &state)
{
    // The probe path is fixed at build time; the probe prints a line holding "first-frame" and
    // "rss_kb=" once the shell has painted.
    const QString probe = QStringLiteral(PELORIN_STARTUP_PROBE);
    double rssMb = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the probe paint without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(probe, {});
        QByteArray out;
        // Each wait lasts up to 10 s; a timeout or the probe's exit ends the loop, and the check
        // below turns a missing marker into a skip.
        while (!out.contains("first-frame") && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        // The time is read before waiting for the exit, so the probe's shutdown is not counted.
        const double seconds = timer.nsecsElapsed() / 1e9;
        process.waitForFinished(5000);
        if (!out.contains("first-frame")) {
            state.SkipWithError("the probe never painted");
            break;
        }
        // UseManualTime makes this the reported time of the iteration.
        state.SetIterationTime(seconds);
        const int at = out.indexOf("rss_kb=");
        // Seven is the length of "rss_kb="; for "first-frame rss_kb=204800" that gives 204800 /
        // 1024 = 200 MB.
        rssMb = out.mid(at + 7).trimmed().toDouble() / 1024.0;
    }
    state.counters["rss_mb"] = rssMb;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The resident memory 2 s after the first frame: the pages built after it are in.
static void BM_MemoryTwoSecondsAfterFirstFrame(benchmark::State &state)
{
    double rssMb = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // With this set the probe waits 2000 ms after its first frame, prints a "settled rss_kb="
        // line and exits.
        env.insert(QStringLiteral("PELORIN_PROBE_SETTLE_MS"), QStringLiteral("2000"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PELORIN_STARTUP_PROBE), {});
        process.waitForFinished(30000);
        const QByteArray out = process.readAllStandardOutput();
        const int at = out.indexOf("settled rss_kb=");
        if (at < 0) {
            state.SkipWithError("the probe never settled");
            break;
        }
        // Fifteen is the length of "settled rss_kb=", so the earlier first-frame figure is passed
        // over.
        rssMb = out.mid(at + 15).trimmed().toDouble() / 1024.0;
        state.counters["rss_mb"] = rssMb;
    }
}
// Each repetition is one full probe run, reported in seconds.
BENCHMARK(BM_MemoryTwoSecondsAfterFirstFrame)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // The application object exists before any benchmark runs and lasts through all of them.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
