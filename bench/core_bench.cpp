/*
 * Times the error sanitiser on a fixed request-failure text, once with no secrets remembered and
 * once with seven remembered. It also times redaction of held secrets over texts of growing
 * length, parsing of a serialised preference file, and reading of the compiled translation table.
 * Benchmarks that remember secrets call forgetAll when they end, so the benchmarks after them
 * start with none held.
 */
#include "globallables.h"
#include "platform/preference_store.h"
#include "utils/error_sanitizer.h"
#include "utils/secret_redaction.h"

#include <QFile>

#include <benchmark/benchmark.h>

static void BM_SanitiseError(benchmark::State &state)
{
    const QString text = QStringLiteral("GET https://api.n2yo.com/rest/v1/satellite/radiopasses/25544/52.0/21.0/0/10/20/&apiKey=ABCDEF failed: "
                                        "/x?apiKey=SECRET&p=1 Bearer abc.def");
    for (auto _ : state)
        benchmark::DoNotOptimize(error_sanitizer::sanitiseError(text));
}
BENCHMARK(BM_SanitiseError);

// The sanitiser with every secret of a configured program held (two keys, the
// lookup key, the passcode, three passwords).
static void holdEverySecret()
{
    for (const char *s : {"Q7XK-P2M9-ZT4R-8WVN", "sk_live_51H8c2Qa9ZpE4411", "vx-9f8e7d6c5b4a", "24680", "rig pass/1",
                          "r\xc3\xb6tor-secret", "vexto"})
        secret_redaction::remember(QString::fromUtf8(s));
}

static void BM_SanitiseErrorWithSecretsHeld(benchmark::State &state)
{
    holdEverySecret();
    const QString text = QStringLiteral("GET https://api.n2yo.com/rest/v1/satellite/radiopasses/25544/52.0/21.0/0/10/20/&apiKey=ABCDEF failed: "
                                        "/x?apiKey=SECRET&p=1 Bearer abc.def");
    for (auto _ : state)
        benchmark::DoNotOptimize(error_sanitizer::sanitiseError(text));
    secret_redaction::forgetAll();
}
BENCHMARK(BM_SanitiseErrorWithSecretsHeld);

// A server text of the given length quoting a key now and then: the time grows
// with the length, not faster.
static void BM_RedactHeldByLength(benchmark::State &state)
{
    holdEverySecret();
    QString text;
    // A sample that quotes a held key in a mangled form is repeated, then cut to exactly range(0)
    // characters. Range(256, 256<<10) with multiplier 8 gives the sizes 256, 2048, 16384, 131072
    // and 262144, and Complexity fits the time against them.
    while (text.size() < state.range(0))
        text += QStringLiteral("{\"error\":\"Invalid API Key: Q7XK-P2M9-ZT4R%2D8WVN \\u0051 aaaa%%25 \"}, row 1234 heard ");
    text.truncate(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(secret_redaction::redactHeld(text));
    state.SetComplexityN(state.range(0));
    secret_redaction::forgetAll();
}
BENCHMARK(BM_RedactHeldByLength)->RangeMultiplier(8)->Range(256, 256 << 10)->Complexity();

static void BM_PreferenceFileParse(benchmark::State &state)
{
    std::vector<std::pair<QString, PrefValue>> entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back(QStringLiteral("sat_Satellite %1").arg(i), PrefValue(i % 2 == 0));
    entries.emplace_back(QStringLiteral("rig_port"), PrefValue(qint64(4532)));
    entries.emplace_back(QStringLiteral("font_scale"), PrefValue(1.0));
    // The file holds 300 alternating boolean entries plus one integer and one double. It is
    // serialised once before the loop, so only parsing is timed.
    const QByteArray bytes = JsonFilePreferenceStore::serialise(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonFilePreferenceStore::parse(bytes, nullptr));
}
BENCHMARK(BM_PreferenceFileParse);

// Reading the compiled texts: all ten languages (0), or one with English (1),
// as a run reads them.
static void BM_TranslationTableRead(benchmark::State &state)
{
    (void)globallables::builtInTable(); // registers the resource
    QFile file(QStringLiteral(":/i18n/translations.json"));
    // A missing resource marks the run as skipped with an error instead of timing nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no compiled texts");
        return;
    }
    const QByteArray bytes = file.readAll();
    // Arg 1 passes German and English as the codes to read. Arg 0 passes an empty list, which
    // reads every language.
    const QStringList codes = state.range(0) ? QStringList{QStringLiteral("de"), QStringLiteral("en")} : QStringList{};
    for (auto _ : state)
        benchmark::DoNotOptimize(globallables::TranslationTable::fromJson(bytes, codes));
}
BENCHMARK(BM_TranslationTableRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
