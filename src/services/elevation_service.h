#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class PreferenceStore;

enum class ElevationSource { dem, gps };

// A ground height in metres and where it came from.
struct ElevationResult {
    double metres = 0.0;
    ElevationSource source = ElevationSource::dem;

    // Whole metres (halves away from zero) and " m".
    QString display() const;
};

// The ground height at a position from the terrain-elevation web service,
// remembered per position (to a thousandth of a degree) across runs, with the
// location fix's altitude as fallback. No failure reaches the caller.
class ElevationService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *cacheKey = "elevation_cache_v1";
    static constexpr const char *diagnosticsSource = "elevation-service";
    static constexpr int maxEntries = 500;
    static constexpr double minMetres = -500.0;
    static constexpr double maxMetres = 20000.0;
    static constexpr qint64 lookupTimeoutMs = 12000;

    static ElevationService &instance();

    // A separate service with its own cache (tests; the program uses instance()).
    explicit ElevationService(QObject *parent = nullptr);

    QCoro::Task<std::optional<ElevationResult>> forPosition(double latitude, double longitude, double fixAltitude);

    // "51.501,-0.142": both rounded to three decimals, C locale.
    static QString positionKey(double latitude, double longitude);
    // The height in a reply body, or none when it is not a usable height.
    static std::optional<double> parseReply(const QByteArray &body);
    static bool isPlausibleHeight(double metres);

    std::size_t cacheSize() const { return m_cache.size(); }

    // Where failed lookups go: DiagnosticsService under "elevation-service" by
    // default (which keeps network noise out of its report).
    using ErrorReporter = std::function<void(const std::exception &error, const QString &source)>;
    void setErrorReporter(ErrorReporter reporter);

Q_SIGNALS:
    void cacheLoaded();

private:
    QCoro::Task<> ensureLoaded();
    QCoro::Task<> loadCache();
    QCoro::Task<std::optional<double>> lookup(double latitude, double longitude);
    QCoro::Task<> remember(QString key, double metres);

    void reportError(const std::exception &error);

    ErrorReporter m_reportError;
    std::map<QString, double> m_cache;
    std::shared_ptr<PreferenceStore> m_store;
    bool m_loadStarted = false;
    bool m_loaded = false;
};
