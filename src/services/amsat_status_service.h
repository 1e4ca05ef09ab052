#pragma once

#include "models/amsat_models.h"
#include "utils/change_notifier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class AmsatStatusService;
class ClockTimer;
class HttpClient;
struct HttpResponse;

// One page's hold on the status service's refresh timer. Disposed on first
// dispose() or when destroyed, whichever comes first.
class PageScopeHandle {
public:
    PageScopeHandle() = default;
    ~PageScopeHandle() { dispose(); }
    PageScopeHandle(PageScopeHandle &&other) noexcept;
    PageScopeHandle &operator=(PageScopeHandle &&other) noexcept;
    PageScopeHandle(const PageScopeHandle &) = delete;
    PageScopeHandle &operator=(const PageScopeHandle &) = delete;

    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    friend class AmsatStatusService;
    explicit PageScopeHandle(AmsatStatusService *service) : m_service(service), m_disposed(false) {}

    QPointer<AmsatStatusService> m_service;
    bool m_disposed = true;
};

// The process-wide keeper of what the AMSAT live status page reports. Notifies
// its listeners when a refresh starts and when it ends.
class AmsatStatusService : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr qint64 freshnessMs = 900'000;
    static constexpr qint64 failurePauseMs = 300'000;
    static constexpr qint64 scopePeriodMs = 900'000;
    static constexpr qint64 fetchLimitMs = 12'000;
    // A real two-day page is about 600 KB; anything far beyond is not the page.
    static constexpr qint64 pageLimitBytes = 4 * 1024 * 1024;

    static AmsatStatusService &instance();

    static QUrl statusUrl();
    static QByteArray userAgent();
    static QByteArray acceptHeader();

    std::shared_ptr<const AmsatSnapshot> snapshot() const { return m_snapshot; }
    bool isRefreshing() const { return m_isRefreshing; }
    std::optional<QDateTime> lastFailureAtUtc() const { return m_lastFailureAtUtc; }
    bool diskLoaded() const { return m_diskLoaded; }
    int scopeCount() const { return m_scopeCount; }
    bool hasScopeTimer() const { return m_scopeTimer != nullptr; }

    bool isFresh() const;
    QCoro::Task<std::shared_ptr<const AmsatSnapshot>> ensureFresh();
    // Fetches now, whatever the snapshot's age or the last failure; never throws.
    QCoro::Task<> refresh();
    [[nodiscard]] PageScopeHandle attachPageScope();

    QList<AmsatRow> rowsFor(const QString &localKey) const;
    std::optional<AmsatStatusKind> dotKindFor(const QString &localKey) const;
    bool hasConflictIn24h(const QString &localKey) const;

    // The page's HTML; throws on a transport failure, the time limit, a body past
    // pageLimitBytes or a status other than 200.
    QCoro::Task<QString> fetchStatusPage();
    QCoro::Task<> writeCache(AmsatSnapshot snapshot);
    QCoro::Task<> ensureDiskLoaded();

    // Groups parsed rows and drop-down ids by app satellite name.
    static AmsatSnapshot buildSnapshot(const AmsatParseResult &parsed, const QDateTime &fetchedAtUtc);
    // Decodes by the charset the reply declares; Latin-1 when none or an unknown one.
    static QString decodeBody(const HttpResponse &response);

    // Back to the state of a fresh process (tests). Nothing may be in flight.
    void resetForTests();

private:
    friend class PageScopeHandle;
    explicit AmsatStatusService(QObject *parent = nullptr);
    ~AmsatStatusService() override;

    void detachScope();
    std::shared_ptr<const AmsatSnapshot> currentSnapshot() const;
    void startEnsureFresh();

    std::shared_ptr<const AmsatSnapshot> m_snapshot;
    bool m_isRefreshing = false;
    std::optional<QDateTime> m_lastFailureAtUtc;
    bool m_diskLoaded = false;
    int m_scopeCount = 0;
    std::unique_ptr<ClockTimer> m_scopeTimer;
    HttpClient *m_http = nullptr;
};

// The cache file amsat_status_cache.json in the documents folder, with the file
// being written (".tmp") and the previous copy (".bak1") beside it.
namespace amsat_status_service {

struct CachePaths {
    QString target;
    QString tmp;
    QString backup;
};

CachePaths cachePaths();

// Each step of a cache write; false when the step failed.
bool writeTemp(const CachePaths &paths, const QByteArray &bytes);
void rotate(const CachePaths &paths);
bool commit(const CachePaths &paths);
// All steps in order; stops silently at the first failing one, and writes
// nothing where anything but a regular file stands at the target.
void writeCacheFiles(const CachePaths &paths, const AmsatSnapshot &snapshot);

// The target, or the backup when the target is missing; null when neither reads.
std::shared_ptr<const AmsatSnapshot> readCacheFiles(const CachePaths &paths) noexcept;

} // namespace amsat_status_service
