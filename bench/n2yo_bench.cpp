/*
 * Builds a radio-passes reply from a fixed-seed generator, so every run parses the same bytes,
 * then times two steps of reply handling: the whole body through safeHttpBody and passesFromBody
 * into records, and one already parsed pass object through transformN2YOPass alone. The pass count
 * that builds the reply is also the count each iteration checks the records against.
 */
#include "n2yo_service.h"
#include "utils/http_helpers.h"

#include <benchmark/benchmark.h>

#include <random>

namespace n2yo_bench_detail {

// A radio-passes reply for the ISS over 10 days from a mid-latitude station,
// shaped like the service's own: info block, compass texts, two-decimal numbers.
QByteArray issTenDayReply(int passCount)
{
    static const char *const compass[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    // Adding half a sector (11.25) centres each of the 16 sectors on its direction, and the modulo
    // folds the top back to north: 350 gives 361.25 / 22.5 = 16.05, so index 16 % 16 = 0, "N".
    const auto point = [](double az) { return compass[int((az + 11.25) / 22.5) % 16]; };
    // The fixed seed makes the azimuths, elevations, lengths and gaps the same on every run.
    std::mt19937 rng(25544);
    std::uniform_real_distribution<double> azimuth(0.0, 359.99);
    std::uniform_real_distribution<double> elevation(0.5, 86.0);
    std::uniform_int_distribution<int> length(240, 660);
    std::uniform_int_distribution<int> gap(0, 600);

    // The info block's passescount equals the number of pass objects the loop writes.
    QByteArray out = R"({"info":{"satid":25544,"satname":"SPACE STATION","transactionscount":12,"passescount":)"
        + QByteArray::number(passCount) + R"(},"passes":[)";
    qint64 start = 1772388249;
    for (int i = 0; i < passCount; ++i) {
        const int seconds = length(rng);
        // Rounded to two decimals as the reply carries them: 123.456 becomes 12345.6, rounds to
        // 12346, then 123.46.
        const double startAz = std::round(azimuth(rng) * 100) / 100;
        const double maxAz = std::round(azimuth(rng) * 100) / 100;
        const double endAz = std::round(azimuth(rng) * 100) / 100;
        const double maxEl = std::round(elevation(rng) * 100) / 100;
        // A comma goes only between objects, never before the first, so the array stays valid
        // JSON.
        if (i > 0)
            out += ',';
        // maxUTC is the start plus half the length in whole seconds (a 301 s pass gives 150),
        // endUTC the start plus the full length.
        out += R"({"startAz":)" + QByteArray::number(startAz) + R"(,"startAzCompass":")" + point(startAz)
            + R"(","startUTC":)" + QByteArray::number(start) + R"(,"maxAz":)" + QByteArray::number(maxAz)
            + R"(,"maxAzCompass":")" + point(maxAz) + R"(","maxEl":)" + QByteArray::number(maxEl)
            + R"(,"maxUTC":)" + QByteArray::number(start + seconds / 2) + R"(,"endAz":)"
            + QByteArray::number(endAz) + R"(,"endAzCompass":")" + point(endAz) + R"(","endUTC":)"
            + QByteArray::number(start + seconds) + '}';
        // Passes come in runs one orbit apart, with longer breaks between runs.
        start += (i % 4 == 3) ? 9 * 3600 + gap(rng) : 5562 + gap(rng);
    }
    out += "]}";
    return out;
}

constexpr int issPasses = 65;

} // namespace n2yo_bench_detail

// Body text → records, as a 200 reply is handled: decode, parse, transform.
static void BM_RadioPassesReplyToRecords(benchmark::State &state)
{
    const QByteArray body = n2yo_bench_detail::issTenDayReply(n2yo_bench_detail::issPasses);
    const QString satellite = QStringLiteral("ISS");
    for (auto _ : state) {
        auto records = N2YOService::passesFromBody(http_helpers::safeHttpBody(body), satellite);
        if (records.size() != n2yo_bench_detail::issPasses)
            state.SkipWithError("a pass was dropped");
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * n2yo_bench_detail::issPasses);
    state.SetBytesProcessed(state.iterations() * body.size());
    // An iteration-invariant rate, inverted, reports the time per iteration divided by 65, the
    // time per pass.
    state.counters["per_pass"] = benchmark::Counter(n2yo_bench_detail::issPasses,
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RadioPassesReplyToRecords);

// One already parsed pass object → record.
static void BM_TransformN2YOPass(benchmark::State &state)
{
    // Parsed once outside the loop, so only the transform is timed.
    const auto doc = nlohmann::ordered_json::parse(n2yo_bench_detail::issTenDayReply(1).toStdString());
    const auto &item = doc["passes"][0];
    const QString satellite = QStringLiteral("ISS");
    for (auto _ : state)
        benchmark::DoNotOptimize(N2YOService::transformN2YOPass(item, satellite));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformN2YOPass);
