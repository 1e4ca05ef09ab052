/*
 * Measures three stages of handling a satellite status page read from the bench data folder:
 * parsing its HTML into rows and drop-down ids, resolving each of those ids through the shared
 * resolver instance, and grouping the parsed result into a snapshot. Where parsing is not the
 * stage being measured, the page is parsed once before the timed loop, so only the named stage is
 * timed.
 */
#include "services/amsat_resolver.h"
#include "services/amsat_status_parser.h"
#include "services/amsat_status_service.h"

#include <QDateTime>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

QString twoDayPage()
{
    QFile f(QStringLiteral(PELORIN_BENCH_DATA_DIR "/amsat/status_two_days.html"));
    // An unreadable file yields an empty string instead of failing, so the benchmarks then time an
    // empty page. Each byte is read as one Latin-1 character.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

// Parsing the real-sized two-day page; items are table rows.
static void BM_AmsatParseTwoDayPage(benchmark::State &state)
{
    const QString html = twoDayPage();
    qsizetype rows = 0;
    for (auto _ : state) {
        const AmsatParseResult r = AmsatStatusParser::parse(html);
        // The row count from the last pass feeds the items-processed figure below, as iterations
        // times rows.
        rows = r.rows.size();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_AmsatParseTwoDayPage)->Unit(benchmark::kMillisecond);

// Resolving every row id and drop-down id of that page.
static void BM_AmsatResolvePageIds(benchmark::State &state)
{
    const AmsatParseResult parsed = AmsatStatusParser::parse(twoDayPage());
    QStringList ids = parsed.dropdownIds;
    for (const auto &row : parsed.rows)
        ids.append(row.amsatId);
    AmsatResolver &resolver = AmsatResolver::instance();
    for (auto _ : state)
        for (const QString &id : ids)
            benchmark::DoNotOptimize(resolver.resolve(id));
    state.SetItemsProcessed(state.iterations() * ids.size());
}
BENCHMARK(BM_AmsatResolvePageIds)->Unit(benchmark::kMicrosecond);

// Grouping the parsed page into a snapshot (resolution included).
static void BM_AmsatBuildSnapshot(benchmark::State &state)
{
    const AmsatParseResult parsed = AmsatStatusParser::parse(twoDayPage());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(AmsatStatusService::buildSnapshot(parsed, now));
    state.SetItemsProcessed(state.iterations() * parsed.rows.size());
}
BENCHMARK(BM_AmsatBuildSnapshot)->Unit(benchmark::kMicrosecond);
