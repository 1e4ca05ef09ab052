/*
 * Runs every read and change of the QSO log as a job on a one-thread pool, so jobs reach the disk
 * in the order they were asked for. Each public operation builds a work lambda that acts on a
 * LogFiles view of the log and fills an Outcome. inTurn follows the log's link, takes the lock
 * file beside its target and runs the work there. After the job, it copies notices, quarantine
 * details, write problems and the resolved log path into the manager's last* fields. Writers hand
 * writeLog the record list together with its spans and ordering keys, all kept aligned index by
 * index.
 */
#include "services/qso_storage_manager.h"

#include "aprs/lat_lon_to_grid.h"
#include "grid_converter.h"
#include "platform/background_work.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "services/qso_dedup_keys.h"
#include "services/qso_log_codec.h"
#include "services/qso_log_files.h"
#include "services/qso_log_paths.h"
#include "utils/maidenhead_grid_formatter.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

namespace qso_storage_manager {

QString stationGridLocator(const QString &setting)
{
    const QString text = setting.trimmed();
    // A setting with a comma is first tried as a position and turned into a six-character locator.
    // One that does not parse, or has no comma at all, goes to the locator formatter trimmed, so
    // "jo01ab" skips parseLocation entirely.
    if (text.contains(QLatin1Char(','))) {
        if (const auto pos = GridConverter::parseLocation(text))
            return lat_lon_to_grid::latLonToMaidenhead6(pos->latitude, pos->longitude);
    }
    return MaidenheadGridFormatter::format(text);
}

} // namespace qso_storage_manager

// What the files' reads found, and what the operation came to.
struct QsoStorageManager::Outcome : qso_log_files::ReadReport {
    // True only when the work lambda reports success; it stays false when the job returns early or
    // throws.
    bool ok = false;
    // Filled by loads only; writes leave it empty.
    std::optional<QList<QsoRecord>> list;
    // inTurn fills this from the lock, the link or LogFiles only when the work left no reason of
    // its own.
    QsoStorageManager::WriteProblem problem = QsoStorageManager::WriteProblem::none;
    // The bare file name the problem concerns, for the notices that name a file.
    QString problemFile;
    // The resolved path the job worked on; it stays empty when the link led nowhere or the lock
    // refused the operation.
    QString logFile;
    // The count of new records an import appended; zero when every record was a duplicate.
    qsizetype added = 0;
};

namespace {

using qso_log_files::LogFiles;
using qso_storage_manager::FileSystem;

// Created on first use and never deleted, and handed to background_work. An expiry timeout of -1
// keeps the single thread alive between jobs instead of letting it lapse.
QThreadPool &storePool()
{
    // One thread: operations reach the disk strictly in the order they were asked for.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        background_work::registerPool(p);
        return p;
    }();
    return *pool;
}

// Why the lock could not be taken, noted in out; false when nothing can be
// done, true when the log may still be read.
bool noteLockFailure(const FileLock &lock, QsoStorageManager::Outcome &out)
{
    using Problem = QsoStorageManager::WriteProblem;
    // held means another holder has the lock: this reports inUse and refuses even a read. The
    // folder, disk and in-the-way failures let inTurn fall back to a read-only load. Any other
    // failure refuses too.
    switch (lock.failure()) {
    case FileLock::Failure::held:
        out.problem = Problem::inUse;
        return false;
    case FileLock::Failure::folderNotWritable:
        out.problem = Problem::folderNotWritable;
        return true;
    case FileLock::Failure::noRoom:
        out.problem = Problem::diskFull;
        return true;
    case FileLock::Failure::inTheWay:
        out.problem = Problem::inTheWay;
        // Only the lock file's bare name is kept, like the other problem files.
        out.problemFile = QFileInfo(lock.path()).fileName();
        return true;
    default:
        return false;
    }
}

} // namespace

QsoStorageManager &QsoStorageManager::instance()
{
    // Created on the first call and never deleted; every caller shares this one manager and its
    // status fields.
    static QsoStorageManager *manager = new QsoStorageManager();
    return *manager;
}

QString QsoStorageManager::logPath()
{
    // Recomputed on each call; inTurn captures it once per operation, before the job is queued.
    return folders::documentsDir() + QLatin1Char('/') + QLatin1String(fileName);
}

QByteArray QsoStorageManager::encode(const QList<QsoRecord> &records)
{
    return qso_log_codec::encode(records);
}

std::optional<QList<QsoRecord>> QsoStorageManager::decode(const QByteArray &bytes)
{
    // A failed decode gives none rather than an empty list, so a bad file stays distinguishable
    // from an empty log; only the records of a good decode are returned.
    auto decoded = qso_log_codec::decode(bytes);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->records);
}

// A null pointer makes inTurn build a default FileSystem for each operation again.
void QsoStorageManager::setFileSystemForTests(std::shared_ptr<qso_storage_manager::FileSystem> fs) { m_fs = std::move(fs); }

// Clears every status field that inTurn sets, plus the save callback; m_fs stays as it was set.
void QsoStorageManager::resetForTests()
{
    onSaved = nullptr;
    lastRecoveryNotice.reset();
    lastQuarantinedFile.reset();
    lastLoadFailed = false;
    lastWriteProblem = WriteProblem::none;
    lastWriteProblemFile.clear();
    lastFolderNotWritable = false;
    lastLinkTargetMissing = false;
    lastLogFile.clear();
}

std::optional<QString> QsoStorageManager::lastWriteProblemNotice() const
{
    return noticeOf(lastWriteProblem, lastWriteProblemFile);
}

// Queues work on the store's one thread, then copies its findings into the status fields once the
// await resumes. writes tells whether the operation changes the log. A write gives up when the
// lock cannot be taken, while a load may go on read-only. Only writes replace lastWriteProblem, so
// a later load never clears a save's problem.
template <typename Fn>
QCoro::Task<QsoStorageManager::Outcome> QsoStorageManager::inTurn(Fn work, bool writes)
{
    // The file-system steps are captured into the job by shared pointer, so a later
    // setFileSystemForTests does not reach an operation already queued.
    std::shared_ptr<FileSystem> fs = m_fs ? m_fs : std::make_shared<FileSystem>();
    const QString path = logPath();
    // The job captures no member of the manager; everything it learns comes back through the
    // returned Outcome.
    auto job = [fs, path, work, writes]() -> Outcome {
        Outcome out;
        try {
            // The loop repeats only when the link's target moved during the wait for the lock.
            // From the fourth attempt on, the lock in hand is kept whatever the link says, so a
            // link that keeps changing cannot loop forever.
            for (int attempt = 0;; ++attempt) {
                const qso_log_paths::LogTarget target = qso_log_paths::followLink(path);
                if (target.unreachable != WriteProblem::none) {
                    // Nothing there to read, write or lock; nothing is made in its place either.
                    LogFiles files(target.path, *fs, true, target.unreachable, target.where);
                    work(files, out);
                    out.linkMissing = true;
                    // The link's own problem is reported only when the work failed without naming
                    // a reason.
                    if (!out.ok && out.problem == WriteProblem::none) {
                        out.problem = target.unreachable;
                        out.problemFile = target.where;
                    }
                    return out;
                }
                // A second running copy of the program waits for this one's
                // operation; a copy that died holding the lock holds it no
                // longer. The lock lies beside the log's file, wherever the
                // log's name leads: copies whose links lead to one file wait
                // for each other as copies sharing one folder do.
                FileLock lock(target.path + QStringLiteral(".lock"));
                bool readOnly = false;
                // A lock held by another copy ends any operation. The folder and disk failures end
                // a write, but let a load go ahead without the lock.
                if (!lock.tryLock(15000)) {
                    // Where the lock file cannot be made nobody can change the log
                    // either (or this copy cannot tell who does): it is read
                    // without the lock, and nothing is written.
                    if (!noteLockFailure(lock, out) || writes)
                        return out;
                    readOnly = true;
                }
                // A link changed while this copy waited leads to a file this
                // lock does not guard: the lock beside that file is taken.
                if (!readOnly && attempt < 3 && qso_log_paths::followLink(path).path != target.path)
                    continue;
                LogFiles files(target.path, *fs, readOnly);
                work(files, out);
                out.logFile = target.path;
                if (!out.ok && out.problem == WriteProblem::none) {
                    out.problem = files.writeProblem();
                    out.problemFile = files.writeProblemFile();
                }
                return out;
            }
        } catch (...) {
            out.ok = false;
        }
        return out;
    };
    // QtConcurrent::run on storePool queues the job behind any earlier ones. The fields below are
    // set after the await resumes, not on the pool thread.
    QFuture<Outcome> pending = QtConcurrent::run(&storePool(), std::move(job));
    Outcome result = co_await pending;
    // readDone and writePrepared gate these updates: a notice or quarantine result comes from the
    // last operation that got that far, and is not cleared by one that stopped earlier.
    if (result.readDone)
        lastRecoveryNotice = result.notice;
    if (result.writePrepared) {
        lastQuarantinedFile = result.quarantined;
        lastLoadFailed = result.loadFailed;
    }
    // Example: a save that failed with diskFull sets lastWriteProblem to diskFull and a later load
    // leaves it alone. The next successful save resets it to none, empties the file name and
    // clears lastFolderNotWritable.
    if (writes) {
        lastWriteProblem = result.ok ? WriteProblem::none : result.problem;
        lastWriteProblemFile = lastWriteProblem == WriteProblem::none ? QString() : result.problemFile;
        lastFolderNotWritable = lastWriteProblem == WriteProblem::folderNotWritable;
    }
    lastLinkTargetMissing = result.linkMissing;
    // A missing link clears lastLogFile. An operation that resolved no path, such as one refused
    // as inUse before reaching LogFiles, keeps the previous value.
    if (result.linkMissing)
        lastLogFile.clear();
    else if (!result.logFile.isEmpty())
        lastLogFile = result.logFile;
    co_return result;
}

QCoro::Task<std::optional<QList<QsoRecord>>> QsoStorageManager::tryLoadQsos()
{
    // readLog fills the read part of out and gives none when no copy could be read. After a good
    // load, readyForNextWrite is queued on the same one-thread pool, so it runs after this job and
    // never alongside another operation.
    auto work = [](LogFiles &files, Outcome &out) {
        out.list = files.readLog(out);
        out.ok = out.list.has_value();
        if (out.ok)
            storePool().start(qso_log_files::readyForNextWrite);
    };
    // A load: a lock failure other than held still lets it read, and the write-problem fields stay
    // as they were.
    Outcome o = co_await inTurn(std::move(work), false);
    co_return std::move(o.list);
}

QCoro::Task<QList<QsoRecord>> QsoStorageManager::loadQsos()
{
    // Turns none into an empty list; a caller that must tell an unreadable log from an empty one
    // uses tryLoadQsos.
    auto loading = tryLoadQsos();
    std::optional<QList<QsoRecord>> list = co_await std::move(loading);
    co_return list.value_or(QList<QsoRecord>());
}

QCoro::Task<bool> QsoStorageManager::saveQso(QsoRecord record)
{
    // The new record goes in front, keeping the list newest first as loads return it. Spans and
    // keys each get a matching front slot so they stay aligned with the records by index.
    auto work = [record](LogFiles &files, Outcome &out) {
        auto base = files.loadToWrite(out);
        if (!base)
            return;
        base->prepend(record);
        auto &spans = files.baseSpans();
        // An empty span list stays empty; a non-empty one gains a default Span for the new record.
        if (!spans.empty())
            spans.insert(spans.begin(), qso_log_codec::Span{});
        auto &keys = files.baseKeys();
        keys.insert(keys.begin(), 0); // set once the record reads as a read gives it
        out.ok = files.writeLog(std::move(*base), 0, std::move(keys));
    };
    Outcome o = co_await inTurn(std::move(work), true);
    // Runs after the job's result is back, only on success, with the record as captured when
    // saveQso was called.
    if (o.ok && onSaved)
        onSaved(record);
    co_return o.ok;
}

QCoro::Task<bool> QsoStorageManager::updateQso(int index, QsoRecord expected, QsoRecord record)
{
    // The record at index must still equal expected, else nothing is written and ok stays false.
    // Example: a delete of index 2 queued first shifts the list, so a later update of index 3
    // finds the old index-4 record and refuses.
    auto work = [index, expected, record](LogFiles &files, Outcome &out) {
        auto list = files.readLog(out, true);
        if (!list || index < 0 || index >= list->size() || !((*list)[index] == expected))
            return;
        (*list)[index] = record;
        // The replaced record's span is reset to a default Span; the keys are passed on unchanged
        // with index as the changed position.
        if (auto &spans = files.baseSpans(); !spans.empty())
            spans[static_cast<size_t>(index)] = {};
        out.ok = files.writeLog(std::move(*list), index, std::move(files.baseKeys()));
    };
    Outcome o = co_await inTurn(std::move(work), true);
    co_return o.ok;
}

QCoro::Task<bool> QsoStorageManager::deleteQso(int index, QsoRecord expected)
{
    // The same equality guard as updateQso protects against a list that changed since the caller
    // read it.
    auto work = [index, expected](LogFiles &files, Outcome &out) {
        auto list = files.readLog(out, true);
        if (!list || index < 0 || index >= list->size() || !((*list)[index] == expected))
            return;
        list->removeAt(index);
        if (auto &spans = files.baseSpans(); !spans.empty())
            spans.erase(spans.begin() + index);
        // Keys are erased only when the list is long enough to hold that index; spans whenever any
        // exist. std::nullopt names no single changed position.
        if (auto &keys = files.baseKeys(); keys.size() > static_cast<size_t>(index))
            keys.erase(keys.begin() + index);
        out.ok = files.writeLog(std::move(*list), std::nullopt, std::move(files.baseKeys()));
    };
    Outcome o = co_await inTurn(std::move(work), true);
    co_return o.ok;
}

QCoro::Task<bool> QsoStorageManager::clearAll()
{
    auto work = [](LogFiles &files, Outcome &out) {
        // readLeftTemporaryFile runs first, so what it finds is noted in out before the empty list
        // is written.
        files.readLeftTemporaryFile(out);
        out.ok = files.writeLog({});
    };
    Outcome o = co_await inTurn(std::move(work), true);
    co_return o.ok;
}

QString QsoStorageManager::dedupKey(const QsoRecord &r)
{
    // U+0001 separates the fields so that, for example, callsign "AB" with date "C…" cannot match
    // "A" with "BC…". left(5) makes times differing only from the sixth character collide:
    // "123045" and "123049" both give "12304".
    const QChar sep(0x0001);
    return r.callsign + sep + r.qsoDate + sep + r.timeOn.left(5) + sep + qso_dedup_keys::keySatName(r.satellite);
}

QCoro::Task<QsoStorageManager::ImportOutcome> QsoStorageManager::importQsos(QList<QsoRecord> records)
{
    // The seen-key set starts with every record already in the log, and each incoming record is
    // inserted in order. insert returns true only for a first occurrence, so duplicates within the
    // list are dropped after their first copy; fresh keeps those indexes into records.
    auto work = [records](LogFiles &files, Outcome &out) {
        auto base = files.loadToWrite(out);
        if (!base)
            return;
        qso_dedup_keys::SeenKeys keys(base->size() + records.size());
        for (const QsoRecord &r : std::as_const(*base))
            keys.insert(r);
        std::vector<qsizetype> fresh;
        fresh.reserve(static_cast<size_t>(records.size()));
        for (qsizetype i = 0; i < records.size(); ++i)
            if (keys.insert(records[i]))
                fresh.push_back(i);
        const auto added = static_cast<qsizetype>(fresh.size());
        out.added = added;
        // Nothing new is a success with no write at all, so the log file and its backups stay
        // untouched.
        if (added == 0) {
            out.ok = true;
            return;
        }
        QList<QsoRecord> merged;
        auto &spans = files.baseSpans();
        // A first import into an empty log with no duplicates assigns the caller's list whole, and
        // the spans are emptied.
        if (base->isEmpty() && added == records.size()) {
            merged = records; // a first import: the caller's list itself, not a copy of it
            spans.clear();
        } else {
            merged = std::move(*base);
            merged.reserve(merged.size() + added);
            for (const qsizetype i : fresh)
                merged.append(records[i]);
            // New records get default spans at the end, keeping one span per record.
            if (!spans.empty())
                spans.resize(static_cast<size_t>(merged.size()));
        }
        // Each record's date-time in ms is computed once, sorted together with the records and
        // spans, then passed to writeLog as the keys. Example: 3 logged records plus 2 fresh give
        // 5 entries in merged, order and spans, all sorted newest first.
        std::vector<qint64> order;
        order.reserve(static_cast<size_t>(merged.size()));
        for (const QsoRecord &r : std::as_const(merged))
            order.push_back(r.qsoDateTimeMs());
        qso_log_codec::sortNewestFirst(merged, order, spans.empty() ? nullptr : &spans);
        out.ok = files.writeLog(std::move(merged), std::nullopt, std::move(order));
    };
    Outcome o = co_await inTurn(std::move(work), true);
    ImportOutcome result;
    // failed is set whenever ok is false, including a log that could not be read to write; added
    // stays 0 then.
    if (o.ok)
        result.added = int(o.added);
    else
        result.failed = true;
    co_return result;
}

#include "moc_qso_storage_manager.cpp"
