#include "services/amsat_status_parser.h"

#include <QDateTime>
#include <QString>

#include <benchmark/benchmark.h>

// Reading time of broken or hostile status pages against their size. Each shape
// once took time that grew with the square of the page; the complexity fit at
// the end of each run shows how it grows now (expected: O(N)).

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1773604800000, Qt::UTC);

QString repeatedTo(const QString &head, const QString &piece, qsizetype size)
{
    QString out = head;
    out.reserve(size + piece.size());
    while (out.size() < size)
        out += piece;
    return out;
}

QString daysHeader()
{
    return QStringLiteral("<td colspan=12><font>Mar 15</font></td>");
}

void runShape(benchmark::State &state, const QString &page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AmsatStatusParser::parse(page, kNow));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * page.size() * qsizetype(sizeof(QChar)));
}

} // namespace

// Many rows whose id never closes.
static void BM_AmsatUnclosedRowIds(benchmark::State &state)
{
    runShape(state, repeatedTo(daysHeader(), QStringLiteral("<tr><td align=\"right\">AO-7_[U/v "), state.range(0)));
}

// One status cell whose colour runs on for the whole page.
static void BM_AmsatHugeStatusCell(benchmark::State &state)
{
    const QString head = daysHeader() + QStringLiteral("<tr><td align=\"right\">AO-7_[U/v]</td><td width=9 bgcolor=\"");
    // The closing ">" lets the tag end, so nothing can rule the cell out before reading it.
    runShape(state, repeatedTo(head, QStringLiteral("#a"), state.range(0)) + QStringLiteral(">"));
}

// One tooltip full of "<" and unclosed italics.
static void BM_AmsatHugeTooltip(benchmark::State &state)
{
    QString page = repeatedTo(QStringLiteral("tips.a1 = new Array(1, 2, 3, 'Heard<br>"), QStringLiteral("<<i "),
                              state.range(0));
    page += QStringLiteral("<br>K1ABC<br>2026-03-15 10:05 UTC')");
    runShape(state, page);
}

// One day header whose opening tag never ends.
static void BM_AmsatHugeDayHeader(benchmark::State &state)
{
    runShape(state, repeatedTo(QStringLiteral("<td "), QStringLiteral("colspan=12 <td "), state.range(0)) + QStringLiteral(">"));
}

BENCHMARK(BM_AmsatUnclosedRowIds)->RangeMultiplier(2)->Range(50'000, 800'000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmsatHugeStatusCell)->RangeMultiplier(2)->Range(50'000, 800'000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmsatHugeTooltip)->RangeMultiplier(2)->Range(50'000, 800'000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmsatHugeDayHeader)->RangeMultiplier(2)->Range(50'000, 800'000)->Complexity()->Unit(benchmark::kMillisecond);
