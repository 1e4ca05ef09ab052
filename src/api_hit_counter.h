#pragma once

#include "utils/change_notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

// Holds today's share of the N2YO request budget (0..1) and tells listeners
// when it changes.
class HitPercentageNotifier : public ChangeNotifier {
public:
    using ChangeNotifier::ChangeNotifier;
    double value() const { return m_value; }
    // Notifies only when the value really changes.
    void setValue(double v);

private:
    double m_value = 0.0;
};

// Counts the N2YO requests sent with the operator's key, per UTC day and per
// key, against the daily budget. It only counts, warns and shows; it never
// holds a request back.
class ApiHitCounter {
public:
    ApiHitCounter() = delete;

    static constexpr int limit = 1000;
    static constexpr int warningThreshold = 800;
    static constexpr double barWarningFraction = 0.8;
    static constexpr double barLimitFraction = 1.0;

    // Preference keys, read and written directly in the preference store.
    static inline const QString counterKey = QStringLiteral("api_hit_counter");
    static inline const QString lastResetDateKey = QStringLiteral("last_reset_date");
    static inline const QString lastApiKeyKey = QStringLiteral("last_api_key");
    static inline const QString usedApiKeysTodayKey = QStringLiteral("used_api_keys_today");

    // Migrates stored raw keys to fingerprints and resets the count on a new UTC
    // day or when a key not yet used today comes into use. A preference-store
    // failure propagates to the caller.
    static QCoro::Task<> checkAndResetIfNeeded();
    // Counts one request.
    static QCoro::Task<> incrementAndCheck(QObject *context);
    // Adds n (ignored when n <= 0) and shows a due warning on context's page.
    static QCoro::Task<> incrementByAndCheck(QObject *context, int n);
    static QCoro::Task<qint64> getCurrentCount();
    static QCoro::Task<double> getHitPercentage();

    // Process-wide, alive for the whole run; the usage bar listens to it.
    static HitPercentageNotifier &percentageNotifier();

    // "fp1:" and two FNV-1a hashes of the key's UTF-8 bytes; empty for an empty key.
    static QString keyFingerprint(const QString &key);
    // A stored value as a fingerprint: raw keys of older versions are hashed.
    static QString asFingerprint(const QString &stored);

    // Shows a warning on the page of context: the shell routes it to a
    // warn-tone snack bar. Called only while context is alive.
    using WarningPresenter = std::function<void(QObject *context, const QString &text, int durationMs)>;
    static void setWarningPresenter(WarningPresenter presenter);
    static void showWarning(QObject *context, const QString &text);

    static QString limitWarningText();
    static QString nearLimitWarningText();
    static constexpr int warningDurationMs = 4000;

    // The UTC date of ms since the epoch as stored in last_reset_date.
    static QString dateText(qint64 msSinceEpoch);

    // Clears the warning flags and the notifier (tests; a restart does the same).
    static void resetRunStateForTests();
};
