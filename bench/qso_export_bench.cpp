/*
 * Times the QSO list's exports and its JSON import over 100,000 generated contacts. The ADIF and
 * JSON benchmarks each build the content in memory and hand the bytes to
 * atomic_file::writeWholeOrError, overwriting the same file in a temporary folder. The import
 * benchmark writes the JSON export once, then on each iteration points the folders root at a fresh
 * temporary folder and resets the storage manager before timing readFile and importQsos. Every
 * benchmark runs three iterations.
 */
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "services/qso_export.h"
#include "services/qso_import.h"
#include "services/qso_storage_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QCoroTask>

#include <benchmark/benchmark.h>

// The QSO list's ADIF and JSON exports and the JSON import of a log of 100,000 contacts.
namespace {

constexpr int kContacts = 100000;

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "qso_export_bench";
    static char *argv[] = {name, nullptr};
    // Created once on the first call and kept for the process; argc and argv are static because
    // QCoreApplication holds on to them.
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

QList<QsoRecord> generatedLog()
{
    static const char *const sats[] = {"ISS", "SO-50", "AO-91", "RS-44", "AO-7", "PO-101", "IO-117", "TEVEL-3"};
    static const char *const modes[] = {"FM", "USB", "CW", "FT4", "LSB"};
    QList<QsoRecord> log;
    log.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        // Days cycle through 5000 from 2012-01-01, and time fields come from i: i = 25 gives
        // 01:55:25.
        const QDate day = QDate(2012, 1, 1).addDays(i % 5000);
        const QTime time(i % 24, (i * 7) % 60, (i * 13) % 60);
        // Letter, digit, then i in upper-case base 36, so every call is distinct: i = 100 gives
        // "W02S".
        const QString call = QStringLiteral("%1%2%3").arg(QChar('A' + i % 26)).arg(i % 10).arg(QString::number(i, 36).toUpper());
        log << QsoRecord(call, QString::fromLatin1(sats[i % 8]), day.toString(QStringLiteral("yyyyMMdd")),
                         time.toString(QStringLiteral("HH:mm:ss")), QString::fromLatin1(modes[i % 5]), "JO62qm", "2M",
                         "145.990", "70CM", "437.800", "G0XYZ", "IO91wm", QDateTime(day, time, QTimeZone::utc()));
    }
    return log;
}

// Content built in memory and written once.
void BM_AdifExportOf100k(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    const QList<QsoRecord> log = generatedLog();
    // A fixed creation time keeps each iteration's ADIF content identical.
    const QDateTime created(QDate(2025, 3, 14), QTime(7, 15, 2), QTimeZone::utc());
    for (auto _ : state) {
        const QByteArray bytes = qso_export::generateAdifContent(log, created);
        benchmark::DoNotOptimize(atomic_file::writeWholeOrError(dir.filePath("pelorin_qso_log.adi"), bytes));
    }
}
BENCHMARK(BM_AdifExportOf100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The JSON export of the same log, built in memory and written once.
void BM_JsonExportOf100k(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    const QList<QsoRecord> log = generatedLog();
    for (auto _ : state) {
        const QByteArray bytes = qso_export::generateJsonContent(log);
        benchmark::DoNotOptimize(atomic_file::writeWholeOrError(dir.filePath("pelorin_qso_log.json"), bytes));
    }
}
BENCHMARK(BM_JsonExportOf100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// From reading the file the JSON export wrote to the flushed write of an empty log.
void BM_JsonImportOf100kIntoAnEmptyLog(benchmark::State &state)
{
    app();
    QTemporaryDir source;
    const QString file = source.filePath("pelorin_qso_log.json");
    atomic_file::writeWholeOrError(file, qso_export::generateJsonContent(generatedLog()));
    for (auto _ : state) {
        state.PauseTiming();
        // A new root and a reset store on each iteration make every import land in an empty log.
        QTemporaryDir root;
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        state.ResumeTiming();
        const qso_import::Parsed parsed =
            qso_import::readFile(file, QDate(2026, 1, 1), QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()));
        const auto outcome = QCoro::waitFor(QsoStorageManager::instance().importQsos(parsed.accepted));
        // Every one of the 100,000 contacts must be added, or the run is marked failed.
        if (outcome.added != kContacts)
            state.SkipWithError("not every contact was added");
    }
    // Clears the test root once the iterations are done.
    folders::setRootForTests(QString());
}
BENCHMARK(BM_JsonImportOf100kIntoAnEmptyLog)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
