#include "aprs/aprs_is_source.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// Typical received lines: mostly positions of every format, some statuses and
// messages, read from the test corpus.
QStringList typicalLines()
{
    QFile f(QStringLiteral(PELORIN_BENCH_DATA_DIR "/aprs/corpus.txt"));
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const qsizetype colon = raw.indexOf(':');
        if (colon < 0 || colon + 1 >= raw.size() || raw.size() > 300)
            continue;
        const char type = raw[colon + 1];
        if (QByteArray("!=/@;)`'>:").contains(type))
            out << QString::fromUtf8(raw);
    }
    return out;
}

} // namespace

// The client's per-line intake (station, message, auxiliary), one thread.
static void BM_AprsLineIntake(benchmark::State &state)
{
    const QStringList lines = typicalLines();
    AprsIsSource source;
    qsizetype i = 0;
    for (auto _ : state) {
        source.onLine(lines[i]);
        if (++i == lines.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["corpus lines"] = double(lines.size());
}
BENCHMARK(BM_AprsLineIntake);

// The station parser alone over the same lines.
static void BM_AprsParseLine(benchmark::State &state)
{
    const QStringList lines = typicalLines();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AprsParser::parseLine(lines[i]));
        if (++i == lines.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AprsParseLine);
