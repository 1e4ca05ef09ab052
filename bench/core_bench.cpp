#include "platform/preference_store.h"
#include "utils/error_sanitizer.h"

#include <benchmark/benchmark.h>

static void BM_SanitiseError(benchmark::State &state)
{
    const QString text = QStringLiteral("GET https://api.n2yo.com/rest/v1/satellite/radiopasses/25544/52.0/21.0/0/10/20/&apiKey=ABCDEF failed: "
                                        "/x?apiKey=SECRET&p=1 Bearer abc.def");
    for (auto _ : state)
        benchmark::DoNotOptimize(error_sanitizer::sanitiseError(text));
}
BENCHMARK(BM_SanitiseError);

static void BM_PreferenceFileParse(benchmark::State &state)
{
    std::vector<std::pair<QString, PrefValue>> entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back(QStringLiteral("sat_Satellite %1").arg(i), PrefValue(i % 2 == 0));
    entries.emplace_back(QStringLiteral("rig_port"), PrefValue(qint64(4532)));
    entries.emplace_back(QStringLiteral("font_scale"), PrefValue(1.0));
    const QByteArray bytes = JsonFilePreferenceStore::serialise(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonFilePreferenceStore::parse(bytes, nullptr));
}
BENCHMARK(BM_PreferenceFileParse);
