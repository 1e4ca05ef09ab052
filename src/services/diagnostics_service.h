#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// One recorded error.
struct DiagEvent {
    QDateTime time;
    QString source;
    QString message; // at most 200 characters
    QString stack;   // at most 600 characters; empty when there was none

    // "[<UTC time> UTC] [<source>] <message>\n" and the stack with a line feed.
    QString formatPlain() const;
};

// Keeps the last errors of the run in memory, tells the operator about a new
// problem with one snack bar, and composes a plain-text report only when the
// operator taps that bar's action. There is no log file.
class DiagnosticsService : public QObject {
    Q_OBJECT
public:
    static constexpr int ringSize = 50;
    static constexpr int messageLimit = 200;
    static constexpr int stackLimit = 600;
    static constexpr qint64 snackBarDurationMs = 8000;
    static constexpr qint64 minSnackGapMs = 30000;
    static constexpr qint64 sameSignatureGapMs = 300000;

    // Names of the map view's tile-loading code: errors that mention them are
    // tile download failures and are dropped like other network noise.
    static constexpr const char *tileLoaderClassName = "TileImageLoader";
    static constexpr const char *tileProviderFolder = "tile_providers";
    static constexpr const char *mapLibraryPathPrefix = "map_view/";
    // A public tile server filtered beside the map's own light and dark ones.
    static constexpr const char *extraTileHost = "tile.opentopomap.org";

    // What the shell shows when a new problem is announced (a warn-tone snack bar).
    struct SnackRequest {
        QString message;
        qint64 durationMs = 0;
        QString actionLabel;
        QColor actionTextColor;
        std::function<void()> onAction;
    };
    using SnackBarHook = std::function<void(const SnackRequest &)>;
    using UrlLauncher = std::function<bool(const QUrl &)>;

    static DiagnosticsService &instance();

    // Never throws. An empty stack means there was none.
    void recordError(const QString &message, const QString &stack, const QString &source);
    void recordError(const std::exception &error, const QString &stack, const QString &source);
    void recordError(std::exception_ptr error, const QString &stack, const QString &source);

    QString formatBufferForEmail() const;
    const QList<DiagEvent> &events() const { return m_events; }

    // The shell installs the hook that shows the bar; without one (no window
    // yet) an announcement is skipped.
    void setSnackBarHook(SnackBarHook hook);
    // Opens the mail-to link; the platform's URL handler by default.
    void setUrlLauncher(UrlLauncher launcher);

    // Runs when the operator taps the bar's action.
    void openMailto();

    static bool isNetworkNoise(const QString &errorText, const QString &stack, bool transportError = false);
    // True for the HTTP client's and the time limit's failures.
    static bool isTransportError(const std::exception &error);
    static QString signatureOf(const QString &text);
    static QString truncate(const QString &text, int limit);
    static QString mailtoLink(const QString &body);
    // Redacts credentials, line by line, so neither keys in addresses nor the
    // operator's secrets reach the report.
    static QString redactForReport(const QString &text);

    // Back to the state at start (tests).
    void resetForTests();

private:
    DiagnosticsService() = default;
    void record(const QString &message, const QString &stack, const QString &source, bool transportError);
    void showErrorSnackbar();

    QList<DiagEvent> m_events;
    std::optional<QString> m_lastSignature;
    std::optional<qint64> m_lastSnackMs;
    SnackBarHook m_snackHook;
    UrlLauncher m_urlLauncher;
};
