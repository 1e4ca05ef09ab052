#pragma once

#include "services/skedwire_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "platform/clock.h"

#include <exception>
#include <memory>
#include <optional>

// The last list a load brought, kept for the life of the process so that a
// page opened again shows it at once.
struct SkedwireCache {
    static QList<SkedwireRecord> alerts;
    static int unreadable;
    static bool loaded;
    static void resetForTests();
};

// The display texts of one activation, for the tiles and the share cards.
struct ActivationView {
    QString satellite;
    QString callsign;
    QString grids;
    QString aosText;
    QString losText;
    QString mode;
    QString freq;
    QString comment;
};

// The activations page's state: the list, its loads and their failures.
// Holds no widget; the page draws it and redraws on changed().
class SkedwirePageState : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 reloadPeriodMs = 60'000;

    explicit SkedwirePageState(QObject *parent = nullptr);

    // Takes the cache, starts the first load and the 60 s reloads.
    void start();
    // Fetches, filters and shows the list; never throws. Only the newest load
    // of the process applies its result, to the page and to the cache.
    QCoro::Task<> load(bool silent = false);
    // The same, not awaited.
    void startLoad(bool silent);

    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const QList<SkedwireRecord> &alerts() const { return m_alerts; }
    int unreadable() const { return m_unreadable; }
    bool sharing() const { return m_sharing; }
    void setSharing(bool sharing);

    static QString mapError(const std::exception &failure);
    static ActivationView shareData(const SkedwireRecord &record);
    static QString fmtDateTimeNoZone(const std::optional<QDateTime> &time);
    static QString fmtTimeUtc(const std::optional<QDateTime> &time);
    static QString fmtDateTimeUtc(const QDateTime &time);

    static inline const QString timeoutText = QStringLiteral("Connection timeout. Check your internet connection and try again.");
    static inline const QString noNetworkText = QStringLiteral("No network connection. Connect to the internet and try again.");
    static inline const QString tryLaterText = QStringLiteral("Unable to load activations. Please try again later.");

Q_SIGNALS:
    void changed();

private:
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<SkedwireRecord> m_alerts;
    int m_unreadable = 0;
    bool m_sharing = false;
    bool m_started = false;
    std::unique_ptr<ClockTimer> m_reloadTimer;
};
