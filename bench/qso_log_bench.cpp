#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "services/qso_import.h"
#include "services/qso_list_filter.h"
#include "services/qso_storage_manager.h"
#include "generated_qso_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTimeZone>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

// A log of 100,000 contacts, as a busy operator's file might hold after years.
namespace {

constexpr int kContacts = 100000;

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "qso_log_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A documents folder holding the generated log.
class LogFolder {
public:
    LogFolder()
    {
        app();
        folders::setRootForTests(m_root.path());
        QsoStorageManager::instance().resetForTests();
        generated_qso_log::writeLog(kContacts);
    }
    ~LogFolder() { folders::setRootForTests(QString()); }
    QString root() const { return m_root.path(); }

    // The file as another program might leave it: same bytes, a new modification time.
    static void touchFromOutside()
    {
        static long tick = 0;
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + ++tick, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(QsoStorageManager::logPath()).constData(), times, 0);
    }

private:
    QTemporaryDir m_root;
};

// Every read parses the whole file again (the file changed since the last one).
void BM_QsoLogLoad(benchmark::State &state)
{
    LogFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        LogFolder::touchFromOutside();
        state.ResumeTiming();
        auto list = wait(QsoStorageManager::instance().tryLoadQsos());
        if (!list || list->size() != kContacts)
            state.SkipWithError("log not read");
    }
}
BENCHMARK(BM_QsoLogLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// One contact added to the log: read, insert, write, flush and rotate, with
// the log changed from outside before each save, so each one parses it again.
void BM_QsoLogSaveOntoChangedLog(benchmark::State &state)
{
    LogFolder folder;
    int i = kContacts;
    for (auto _ : state) {
        state.PauseTiming();
        LogFolder::touchFromOutside();
        state.ResumeTiming();
        if (!wait(QsoStorageManager::instance().saveQso(generated_qso_log::contact(i++))))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_QsoLogSaveOntoChangedLog)->Unit(benchmark::kMillisecond)->UseRealTime();

// Contacts logged one after another, as the entry form does.
void BM_QsoLogSaveInARow(benchmark::State &state)
{
    LogFolder folder;
    int i = kContacts;
    wait(QsoStorageManager::instance().saveQso(generated_qso_log::contact(i++)));
    for (auto _ : state) {
        if (!wait(QsoStorageManager::instance().saveQso(generated_qso_log::contact(i++))))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_QsoLogSaveInARow)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr char kFirstSaveDirEnv[] = "PELORIN_QSO_FIRST_SAVE_DIR";

// Runs this program again for the one benchmark named, in the log folder, and
// answers the nanoseconds it printed, or -1.
qint64 timeInNewProcess(const char *benchmark, const QString &root)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFirstSaveDirEnv), root);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--benchmark_filter=^%1/").arg(QString::fromLatin1(benchmark))});
    child.waitForFinished(120000);
    const QByteArray out = child.readAllStandardOutput();
    const qsizetype at = out.indexOf("ns=");
    return at < 0 ? -1 : out.mid(at + 3).trimmed().toLongLong();
}

void printAndLeave(qint64 ns)
{
    std::printf("ns=%lld\n", static_cast<long long>(ns));
    std::fflush(stdout);
    std::_Exit(0);
}

// Each iteration in a process of its own, on a log last changed long ago as
// far as the program can tell: past the racy window of the change time, which
// cannot be dated back.
template <typename Step>
void inNewProcesses(benchmark::State &state, const char *name, Step step)
{
    if (const QString dir = qEnvironmentVariable(kFirstSaveDirEnv); !dir.isEmpty()) {
        app();
        folders::setRootForTests(dir);
        printAndLeave(step());
    }
    LogFolder folder;
    for (auto _ : state) {
        LogFolder::touchFromOutside();
        QThread::msleep(2100);
        const qint64 ns = timeInNewProcess(name, folder.root());
        if (ns < 0) {
            state.SkipWithError("the step failed");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
    }
}

// The first save of a program that has just opened a log: nothing is left
// from an earlier save, and the loaded list is held meanwhile, as the list
// page holds it. The save comes a second after the log is shown.
void BM_QsoLogFirstSaveAfterOpening(benchmark::State &state)
{
    inNewProcesses(state, "BM_QsoLogFirstSaveAfterOpening", []() -> qint64 {
        const auto shown = wait(QsoStorageManager::instance().tryLoadQsos());
        // The operator's first contact comes a while after the log is shown.
        QThread::msleep(1000);
        QElapsedTimer timer;
        timer.start();
        const bool saved = shown && wait(QsoStorageManager::instance().saveQso(generated_qso_log::contact(kContacts)));
        return saved ? timer.nsecsElapsed() : -1;
    });
}
BENCHMARK(BM_QsoLogFirstSaveAfterOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The first save's floor: the log's bytes alone written to a new file and
// flushed, the first write of a process that has just read them.
void BM_QsoLogFirstWriteAndFlushAlone(benchmark::State &state)
{
    inNewProcesses(state, "BM_QsoLogFirstWriteAndFlushAlone", []() -> qint64 {
        QFile f(QsoStorageManager::logPath());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = f.readAll();
        const QString target = QsoStorageManager::logPath() + QStringLiteral(".alone");
        QThread::msleep(1000);
        QElapsedTimer timer;
        timer.start();
        const bool written = atomic_file::writeFlushed(target, bytes);
        const qint64 ns = timer.nsecsElapsed();
        QFile::remove(target);
        return written ? ns : -1;
    });
}
BENCHMARK(BM_QsoLogFirstWriteAndFlushAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor a save is measured against: the log's bytes alone written to a
// new file and flushed, without reading, encoding or renaming anything.
void BM_QsoLogWriteAndFlushAlone(benchmark::State &state)
{
    LogFolder folder;
    QFile f(QsoStorageManager::logPath());
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const QString target = QsoStorageManager::logPath() + QStringLiteral(".alone");
    for (auto _ : state) {
        if (!atomic_file::writeFlushed(target, bytes))
            state.SkipWithError("write failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QsoLogWriteAndFlushAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// A JSON file of the whole log, as the export writes it, imported into an
// empty log: the file read and checked, then the store's part.
void BM_QsoImportIntoEmptyLog(benchmark::State &state)
{
    LogFolder folder;
    const QString source = QsoStorageManager::logPath() + QStringLiteral(".import.json");
    QFile::rename(QsoStorageManager::logPath(), source);
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QsoStorageManager::logPath());
        state.ResumeTiming();
        const qso_import::Parsed parsed = qso_import::readFile(source, now.date(), now);
        const QsoStorageManager::ImportOutcome outcome = wait(QsoStorageManager::instance().importQsos(parsed.accepted));
        if (parsed.accepted.size() != kContacts || outcome.added != kContacts)
            state.SkipWithError("import incomplete");
    }
}
BENCHMARK(BM_QsoImportIntoEmptyLog)->Unit(benchmark::kMillisecond)->UseRealTime();

QList<QsoRecord> generatedLog()
{
    QList<QsoRecord> records;
    records.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i)
        records.append(generated_qso_log::contact(i));
    return records;
}

// What the list page does once per load before it can filter.
void BM_QsoListPrepare(benchmark::State &state)
{
    const QList<QsoRecord> records = generatedLog();
    for (auto _ : state) {
        QsoListFilter filter;
        filter.setRecords(records);
        benchmark::DoNotOptimize(filter.all().size());
    }
}
BENCHMARK(BM_QsoListPrepare)->Unit(benchmark::kMillisecond);

// One keystroke in a filter field: filter the whole log and group the result.
void BM_QsoListFilterAndGroup(benchmark::State &state)
{
    QsoListFilter filter;
    filter.setRecords(generatedLog());
    const QsoListFilter::Criteria criteria{QStringLiteral("a"), QStringLiteral("s"),
                                           QDateTime(QDate(2013, 1, 1), QTime(0, 0), QTimeZone::utc()), std::nullopt};
    for (auto _ : state) {
        const QList<int> passing = filter.filter(criteria);
        benchmark::DoNotOptimize(filter.group(passing).size());
    }
}
BENCHMARK(BM_QsoListFilterAndGroup)->Unit(benchmark::kMillisecond);

// The same with empty filters: every contact passes and is grouped.
void BM_QsoListGroupWholeLog(benchmark::State &state)
{
    QsoListFilter filter;
    filter.setRecords(generatedLog());
    for (auto _ : state) {
        const QList<int> passing = filter.filter({});
        benchmark::DoNotOptimize(filter.group(passing).size());
    }
}
BENCHMARK(BM_QsoListGroupWholeLog)->Unit(benchmark::kMillisecond);

} // namespace
