#pragma once

#include "platform/completer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One answer of the web position lookup.
struct AprsLocation {
    QString name; // upper case, trimmed
    double lat = 0.0;
    double lon = 0.0;
    QDateTime fetchedAt; // UTC
    std::optional<QDateTime> lastHeard;
    std::optional<QString> comment;
    std::optional<QString> symbol;
};

// Last known positions of call signs from the APRS web lookup. Answers and
// misses are kept for the life of the program (until clear), concurrent
// lookups of one name share one request, and no more than 25 requests go out
// in any rolling minute. Nothing here fails: a failure gives none or nothing.
// The key rides in the request address, so no address is ever logged or shown.
class AprsLocationLookup {
public:
    static constexpr int maxRequestsPerWindow = 25;
    static constexpr qint64 windowMs = 60000;
    static constexpr qint64 historicalCooldownMs = 15000;
    static constexpr qint64 requestLimitMs = 8000;
    static constexpr int historicalSsids = 15;

    static AprsLocationLookup &instance();

    QCoro::Task<std::optional<AprsLocation>> lookup(QString callsign, QString apiKey);
    QCoro::Task<QList<AprsLocation>> lookupHistoricalForCallsign(QString baseCallsign, QString apiKey);
    void clear();

    // What the service says of a key, asked without the cache: it counts in the
    // request window but remembers neither a position nor a miss.
    enum class KeyProbe { accepted, refused, failed };
    QCoro::Task<KeyProbe> probeKey(QString callsign, QString apiKey);
    // The reading of a probe's answer body.
    static KeyProbe readKeyProbe(const QByteArray &body);

    // A position from one entry of the answer; none when lat or lng is unusable.
    static std::optional<AprsLocation> entryToLocation(const QByteArray &entryJson, const QString &fallbackName);

    // Reading of one answer body, apart from fetching it. A miss is an answer
    // that says the name has no usable position; a failure says nothing.
    struct SingleAnswer {
        enum class Kind { found, miss, failure } kind = Kind::failure;
        std::optional<AprsLocation> location;
    };
    static SingleAnswer readSingleAnswer(const QByteArray &body, const QString &name);
    // Every entry that turns into a position, in the service's order.
    static QList<AprsLocation> readHistoricalAnswer(const QByteArray &body, const QString &base);

    bool isCached(const QString &name) const { return cache.contains(name); }
    bool isMiss(const QString &name) const { return misses.contains(name); }

private:
    AprsLocationLookup() = default;
    bool takeRequestSlot();
    QCoro::Task<std::optional<AprsLocation>> fetchOne(QString name, QString apiKey, quint64 epoch);
    QCoro::Task<std::optional<QByteArray>> fetchBody(QString names, QString apiKey);

    QHash<QString, AprsLocation> cache;
    QSet<QString> misses;
    QList<qint64> requestTimes; // ms since the epoch
    QHash<QString, Completer<std::optional<AprsLocation>>> inFlight;
    QHash<QString, qint64> historicalCooldowns;
    // Raised by clear, so an answer of before is not remembered after it.
    quint64 m_epoch = 0;
};
