// The whole window on the map tab, tracking eight satellites from a server on
// 127.0.0.1 for 20 s of real time (map_live_probe, one process per run).
// Targets: at most 10 ms of CPU per second of tracking (all threads), at most
// two map paints per second (the position tick is 2 Hz).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_LiveTracking8(benchmark::State &state)
{
    for (auto _ : state) {
        // The first window fits its screen: the probe's 1400 x 900 window needs a
        // screen larger than the offscreen platform's default 800 x 600.
        QTemporaryDir dir;
        const QString screen = dir.filePath(QStringLiteral("screen.json"));
        QFile config(screen);
        if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no screen configuration for the probe");
            break;
        }
        config.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screen);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PELORIN_MAP_LIVE_PROBE), {});
        process.waitForFinished(120000);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const auto figure = [&out](const QString &name) {
            const auto m = QRegularExpression(QStringLiteral("^tracking .*\\b%1=([0-9.]+)").arg(name),
                                              QRegularExpression::MultilineOption)
                               .match(out);
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        if (figure(QStringLiteral("cpu_ms_per_s")) < 0) {
            state.SkipWithError("the probe gave no figures");
            break;
        }
        state.counters["cpu_ms_per_s"] = figure(QStringLiteral("cpu_ms_per_s"));
        state.counters["map_paints_per_s"] = figure(QStringLiteral("map_paints_per_s"));
        state.counters["satellites"] = figure(QStringLiteral("satellites"));
        if (qEnvironmentVariableIsSet("PELORIN_SHOW_THREADS"))
            std::fputs(qPrintable(out), stderr);
    }
}
BENCHMARK(BM_LiveTracking8)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
