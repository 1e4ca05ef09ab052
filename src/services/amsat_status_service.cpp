/*
 * Keeps one shared snapshot of the satellite status page and a cache file of it on disk. The page
 * is fetched, parsed on a worker thread and grouped by local satellite key. ensureFresh is the
 * usual entry: it loads the disk cache once, returns the current snapshot while it is younger than
 * freshnessMs or while a failure is under failurePauseMs old, and otherwise runs refresh. Page
 * scopes keep a shared periodic timer that calls ensureFresh, and disposing the last handle stops
 * it. Coroutines hold a QPointer to the service and stop after an await if it is gone.
 */
#include "services/amsat_status_service.h"

#include "platform/atomic_file.h"

#include "endpoints.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/http_client.h"
#include "services/amsat_resolver.h"
#include "services/amsat_status_parser.h"
#include "utils/secret_redaction.h"

#include <QCoroFuture>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- page scope ----------------------------------------------------------

PageScopeHandle::PageScopeHandle(PageScopeHandle &&other) noexcept
    : m_service(std::move(other.m_service)), m_disposed(std::exchange(other.m_disposed, true))
{
}

// Releases this handle's own scope before taking over the other's, so the replaced handle's scope
// is detached exactly once. The source is marked disposed so its destructor does not detach again.
PageScopeHandle &PageScopeHandle::operator=(PageScopeHandle &&other) noexcept
{
    if (this != &other) {
        dispose();
        m_service = std::move(other.m_service);
        m_disposed = std::exchange(other.m_disposed, true);
    }
    return *this;
}

// Idempotent: the flag is set before detaching, so a second call, or the destructor after an
// explicit dispose, never lowers the service's scope count twice. A handle whose service is gone
// only marks itself.
void PageScopeHandle::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_service)
        m_service->detachScope();
}

// ---- service -------------------------------------------------------------

AmsatStatusService::AmsatStatusService(QObject *parent) : ChangeNotifier(parent), m_http(new HttpClient(this)) {}

AmsatStatusService::~AmsatStatusService() = default;

AmsatStatusService &AmsatStatusService::instance()
{
    // Lives until the process ends; never destroyed, so no timer or reply outlives it.
    static AmsatStatusService *service = new AmsatStatusService();
    return *service;
}

QUrl AmsatStatusService::statusUrl()
{
    return QUrl(Endpoints::current().amsatStatus);
}

QByteArray AmsatStatusService::userAgent()
{
    return HttpClient::userAgent() + QByteArrayLiteral(" (+https://pelorin.invalid; ops@pelorin.invalid)");
}

QByteArray AmsatStatusService::acceptHeader()
{
    return QByteArrayLiteral("text/html,application/xhtml+xml");
}

bool AmsatStatusService::isFresh() const
{
    if (!m_snapshot)
        return false;
    // freshnessMs is an exclusive bound: a snapshot fetched 600 000 ms ago is fresh, one fetched
    // 900 000 ms ago is not.
    const qint64 age = Clock::instance().nowMs() - m_snapshot->fetchedAtUtc.toMSecsSinceEpoch();
    // A snapshot stamped in the future (clock set back since) is not trusted as fresh.
    return age >= 0 && age < freshnessMs;
}

// Order matters: the disk cache is loaded first, so a recent cached copy can answer without the
// network. Returns null if the service is destroyed while awaiting; otherwise it returns the
// current snapshot, which may itself be null.
QCoro::Task<std::shared_ptr<const AmsatSnapshot>> AmsatStatusService::ensureFresh()
{
    QPointer<AmsatStatusService> self(this);
    co_await ensureDiskLoaded();
    if (!self)
        co_return std::shared_ptr<const AmsatSnapshot>();
    if (isFresh())
        co_return currentSnapshot();
    // A recent failure returns the old snapshot unchanged. For example, a failure 200 000 ms ago
    // returns early, while one 300 000 ms ago fetches again.
    if (m_lastFailureAtUtc) {
        const qint64 since = Clock::instance().nowMs() - m_lastFailureAtUtc->toMSecsSinceEpoch();
        if (since >= 0 && since < failurePauseMs)
            co_return currentSnapshot();
    }
    // refresh returns at once while another refresh runs, so this can hand back the snapshot as it
    // was before that refresh ends.
    co_await refresh();
    if (!self)
        co_return std::shared_ptr<const AmsatSnapshot>();
    co_return currentSnapshot();
}

std::shared_ptr<const AmsatSnapshot> AmsatStatusService::currentSnapshot() const
{
    // A copy: the task's co_return moves from an lvalue it is given.
    return m_snapshot;
}

// Only one refresh runs at a time. Listeners are notified when m_isRefreshing turns true and again
// when it turns false. Any throw while fetching, over the time budget, while parsing or on an
// empty row list counts as a failure: the old snapshot stays and the failure time is recorded.
QCoro::Task<> AmsatStatusService::refresh()
{
    if (m_isRefreshing)
        co_return;
    QPointer<AmsatStatusService> self(this);
    m_isRefreshing = true;
    notifyListeners();

    std::shared_ptr<const AmsatSnapshot> built;
    try {
        const qint64 startedMs = Clock::instance().nowMs();
        const QString html = co_await fetchStatusPage();
        if (!self)
            co_return;
        // The page is read on a worker within what is left of the refresh's time limit.
        const qint64 leftMs = fetchLimitMs - (Clock::instance().nowMs() - startedMs);
        // For example, a fetch that took 9 000 ms leaves 3 000 ms for the parse, and one taking 12
        // 000 ms or more fails without parsing.
        if (leftMs <= 0)
            throw std::runtime_error("AMSAT page took too long");
        const QDateTime now = Clock::instance().nowUtc();
        // Wraps the worker's future in a Task so withTimeout can race it. html and now are
        // captured by value, so the worker touches no service state.
        auto reading = [](QFuture<AmsatParseResult> future) -> QCoro::Task<AmsatParseResult> {
            co_return co_await future;
        }(QtConcurrent::run([html, now] {
            // Nothing the page might quote of a secret held reaches a row on screen.
            return AmsatStatusParser::parse(secret_redaction::redactHeld(html), now);
        }));
        const AmsatParseResult parsed =
            co_await async_util::withTimeout(std::move(reading), leftMs, "AMSAT page took too long to read");
        if (!self)
            co_return;
        // A page that parses to nothing never replaces a good snapshot.
        if (parsed.rows.isEmpty())
            throw std::runtime_error("AMSAT page has no satellite rows");
        built = std::make_shared<const AmsatSnapshot>(buildSnapshot(parsed, Clock::instance().nowUtc()));
    } catch (...) {
        built.reset();
    }
    if (!self)
        co_return;

    if (built) {
        // The snapshot is swapped in before the cache write is awaited, so readers see the new
        // data while the file is being written.
        m_snapshot = built;
        m_lastFailureAtUtc.reset();
        co_await writeCache(*built);
        if (!self)
            co_return;
    } else {
        // Starts the failurePauseMs pause in ensureFresh; the existing snapshot is kept.
        m_lastFailureAtUtc = Clock::instance().nowUtc();
    }
    m_isRefreshing = false;
    notifyListeners();
}

// Rows whose id resolves are grouped under the local key in page order, and the others are listed
// as unresolved. Each drop-down mode is added to its key's list once, so two ids resolving to the
// same key and mode give one entry. Unresolved drop-down ids are dropped.
AmsatSnapshot AmsatStatusService::buildSnapshot(const AmsatParseResult &parsed, const QDateTime &fetchedAtUtc)
{
    AmsatResolver &resolver = AmsatResolver::instance();
    AmsatSnapshot snap;
    for (const AmsatRow &row : parsed.rows) {
        if (const auto resolved = resolver.resolve(row.amsatId))
            snap.rowsByLocalKey[resolved->localKey].append(row);
        else
            snap.unresolvedAmsatIds.append(row.amsatId);
    }
    for (const QString &id : parsed.dropdownIds) {
        const auto resolved = resolver.resolve(id);
        if (!resolved)
            continue;
        QStringList &modes = snap.allDropdownModesByLocalKey[resolved->localKey];
        if (!modes.contains(resolved->mode))
            modes.append(resolved->mode);
    }
    snap.fetchedAtUtc = fetchedAtUtc;
    return snap;
}

// Each call adds one scope and starts an immediate freshness check. Only the first scope creates
// the timer, and later scopes share it. Disposing the returned handle is what releases the scope.
PageScopeHandle AmsatStatusService::attachPageScope()
{
    ++m_scopeCount;
    if (!m_scopeTimer) {
        m_scopeTimer = std::make_unique<ClockTimer>(this);
        m_scopeTimer->start(scopePeriodMs, true, [this] { startEnsureFresh(); });
    }
    startEnsureFresh();
    return PageScopeHandle(this);
}

// Clamped at zero so an extra detach cannot make the count negative. The timer is torn down only
// when no scope remains.
void AmsatStatusService::detachScope()
{
    m_scopeCount = std::max(0, m_scopeCount - 1);
    if (m_scopeCount == 0 && m_scopeTimer) {
        m_scopeTimer->stop();
        m_scopeTimer.reset();
    }
}

void AmsatStatusService::startEnsureFresh()
{
    QPointer<AmsatStatusService> self(this);
    // Fire-and-forget: the guarded pointer is checked again inside the coroutine, and errors go to
    // a handler that ignores them.
    async_util::detach([self]() -> QCoro::Task<> {
        if (self)
            co_await self->ensureFresh();
    }, [](const QString &) {});
}

QList<AmsatRow> AmsatStatusService::rowsFor(const QString &localKey) const
{
    return m_snapshot ? m_snapshot->rowsFor(localKey) : QList<AmsatRow>{};
}

namespace amsat_status_service_detail {

// Orders kinds for dotKindFor. Both active kinds share the top rank, and any value outside the
// switch ranks as empty.
int rank(AmsatStatusKind kind)
{
    switch (kind) {
    case AmsatStatusKind::active:
    case AmsatStatusKind::crewActive:
        return 5;
    case AmsatStatusKind::telemetry:
        return 4;
    case AmsatStatusKind::conflict:
        return 3;
    case AmsatStatusKind::noSignal:
        return 2;
    case AmsatStatusKind::empty:
        return 1;
    }
    return 1;
}

} // namespace amsat_status_service_detail

// Returns the highest-ranked kind among the last-24-hour cells of all the key's rows; on a tie the
// first one met is kept. Starting from empty means a key with rows but no recent cells yields
// empty, not none. For example, cells noSignal, telemetry and conflict give telemetry, since rank
// 4 beats 3 and 2.
std::optional<AmsatStatusKind> AmsatStatusService::dotKindFor(const QString &localKey) const
{
    if (!m_snapshot)
        return std::nullopt;
    const auto *rows = m_snapshot->rowsByLocalKey.find(localKey);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const QDateTime now = Clock::instance().nowUtc();
    AmsatStatusKind best = AmsatStatusKind::empty;
    for (const AmsatRow &row : *rows)
        for (const AmsatDayCell &cell : row.cellsInLast24h(now))
            if (amsat_status_service_detail::rank(cell.kind) > amsat_status_service_detail::rank(best))
                best = cell.kind;
    return best;
}

// Stops at the first conflict found in any row's last-24-hour cells.
bool AmsatStatusService::hasConflictIn24h(const QString &localKey) const
{
    if (!m_snapshot)
        return false;
    const auto *rows = m_snapshot->rowsByLocalKey.find(localKey);
    if (!rows)
        return false;
    const QDateTime now = Clock::instance().nowUtc();
    for (const AmsatRow &row : *rows)
        for (const AmsatDayCell &cell : row.cellsInLast24h(now))
            if (cell.kind == AmsatStatusKind::conflict)
                return true;
    return false;
}

// Reads the charset parameter with or without quotes: 'text/html; charset="UTF-8"' captures UTF-8.
// A name QStringDecoder does not know falls back to Latin-1, which maps every byte to a character.
QString AmsatStatusService::decodeBody(const HttpResponse &response)
{
    static const QRegularExpression charsetRe(QStringLiteral(R"(charset\s*=\s*"?([^";\s]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto m = charsetRe.match(QString::fromLatin1(response.header("Content-Type")));
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(response.body);
    }
    return QString::fromLatin1(response.body);
}

// The body limit is set on the shared client before each request. Every status other than 200
// throws, other 2xx codes included.
QCoro::Task<QString> AmsatStatusService::fetchStatusPage()
{
    const HttpClient::Headers headers{{QByteArrayLiteral("User-Agent"), userAgent()},
                                      {QByteArrayLiteral("Accept"), acceptHeader()}};
    m_http->setBodyLimit(pageLimitBytes);
    const HttpResponse response = co_await m_http->get(statusUrl(), headers, fetchLimitMs);
    if (response.status != 200)
        throw std::runtime_error("AMSAT page HTTP " + std::to_string(response.status));
    co_return decodeBody(response);
}

// Moves the snapshot into a shared pointer, so the worker thread owns data that outlives this
// frame. Every exception from the write is swallowed on the worker.
QCoro::Task<> AmsatStatusService::writeCache(AmsatSnapshot snapshot)
{
    const auto paths = amsat_status_service::cachePaths();
    auto shared = std::make_shared<const AmsatSnapshot>(std::move(snapshot));
    // The cache is only a convenience: a failed write leaves the previous files.
    QFuture<void> done = QtConcurrent::run([paths, shared] {
        try {
            amsat_status_service::writeCacheFiles(paths, *shared);
        } catch (...) {
        }
    });
    co_await done;
}

QCoro::Task<> AmsatStatusService::ensureDiskLoaded()
{
    if (m_diskLoaded)
        co_return;
    // Marked first, so a failing read is not retried in this run.
    m_diskLoaded = true;
    QPointer<AmsatStatusService> self(this);
    const auto paths = amsat_status_service::cachePaths();
    // readCacheFiles is noexcept, so the future always yields a pointer, possibly null.
    QFuture<std::shared_ptr<const AmsatSnapshot>> read =
        QtConcurrent::run([paths] { return amsat_status_service::readCacheFiles(paths); });
    const std::shared_ptr<const AmsatSnapshot> loaded = co_await read;
    if (!self)
        co_return;
    // A refresh that finished meanwhile holds newer data than the disk copy.
    if (loaded && !m_snapshot)
        m_snapshot = loaded;
}

// Dropping the timer here bypasses detachScope; the clamp there absorbs any later detach from a
// handle still alive.
void AmsatStatusService::resetForTests()
{
    m_scopeTimer.reset();
    m_snapshot.reset();
    m_isRefreshing = false;
    m_lastFailureAtUtc.reset();
    m_diskLoaded = false;
    m_scopeCount = 0;
}

// ---- cache file ----------------------------------------------------------

namespace amsat_status_service {

namespace {
// unknown covers any lstat failure other than a missing entry, such as a permission error. Callers
// take it as a reason not to touch the path.
enum class PathState { present, missing, unknown };

// lstat does not follow links, so a symlink counts as present in its own right.
PathState pathState(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) == 0)
        return PathState::present;
    return errno == ENOENT ? PathState::missing : PathState::unknown;
}

// Makes the rename durable by fsyncing the directory, taken as the text before the last slash.
// When that text is empty the root is used, so '/cache.json' gives '/'. A directory that cannot be
// opened is skipped silently.
void syncDir(const QString &filePath)
{
    const QByteArray dir = QFile::encodeName(filePath.section(QLatin1Char('/'), 0, -2));
    const int dfd = ::open(dir.isEmpty() ? "/" : dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}
} // namespace

CachePaths cachePaths()
{
    const QString target = folders::documentsDir() + QStringLiteral("/amsat_status_cache.json");
    return CachePaths{target, target + QStringLiteral(".tmp"), target + QStringLiteral(".bak1")};
}

bool writeTemp(const CachePaths &paths, const QByteArray &bytes)
{
    return atomic_file::writeFlushed(paths.tmp, bytes);
}

// Moves the current cache to the backup name before commit, so the previous copy survives a failed
// commit. Does nothing when the target is absent or of unknown state, or when the backup's state
// is unknown. A failed rename is ignored.
void rotate(const CachePaths &paths)
{
    if (pathState(paths.target) != PathState::present)
        return;
    const PathState backup = pathState(paths.backup);
    if (backup == PathState::unknown)
        return;
    const QByteArray target = QFile::encodeName(paths.target);
    const QByteArray bak = QFile::encodeName(paths.backup);
    if (backup == PathState::present)
        ::unlink(bak.constData()); // a failure here is ignored: the rename below replaces it anyway
    std::rename(target.constData(), bak.constData());
}

// rename replaces the target in one step, so a reader sees the old file or the new one, never a
// partial one.
bool commit(const CachePaths &paths)
{
    const QByteArray tmp = QFile::encodeName(paths.tmp);
    const QByteArray target = QFile::encodeName(paths.target);
    if (std::rename(tmp.constData(), target.constData()) != 0)
        return false;
    syncDir(paths.target);
    return true;
}

// Order is serialize, check the target, write temp, rotate, commit. A serialization failure
// returns before any file is touched.
void writeCacheFiles(const CachePaths &paths, const AmsatSnapshot &snapshot)
{
    QByteArray bytes;
    try {
        bytes = QByteArray::fromStdString(snapshot.toJson().dump());
    } catch (...) {
        return;
    }
    // A folder or a pipe in the cache's place would refuse the rename only
    // after the cache had become the backup: such a write is not begun.
    struct stat st {};
    // Goes on only when the target is a regular file or does not exist; any other lstat error also
    // stops the write.
    if (::lstat(QFile::encodeName(paths.target).constData(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT)
        return;
    if (!writeTemp(paths, bytes))
        return;
    rotate(paths);
    // A refused write leaves no temporary file behind.
    if (!commit(paths))
        ::unlink(QFile::encodeName(paths.tmp).constData());
}

// The backup is used only when the target is known to be missing, as after a rotate whose commit
// failed, and not when its state is unknown. Unparsable bytes, a non-object JSON value or a throw
// in fromJson all yield null.
std::shared_ptr<const AmsatSnapshot> readCacheFiles(const CachePaths &paths) noexcept
{
    try {
        QString chosen;
        const PathState target = pathState(paths.target);
        if (target == PathState::present)
            chosen = paths.target;
        else if (target == PathState::missing && pathState(paths.backup) == PathState::present)
            chosen = paths.backup;
        else
            return nullptr;
        // Without waiting: a pipe in the cache's place cannot stall the reader.
        const std::optional<QByteArray> read = atomic_file::readRegular(chosen);
        if (!read)
            return nullptr;
        const QByteArray &bytes = *read;
        const auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
        if (!json.is_object())
            return nullptr;
        return std::make_shared<const AmsatSnapshot>(AmsatSnapshot::fromJson(json));
    } catch (...) {
        return nullptr;
    }
}

} // namespace amsat_status_service

#include "moc_amsat_status_service.cpp"
