#pragma once

#include "platform/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// What every N2YO request shares: the addresses (the key percent-encoded, so
// no character of it can end the path or start a query), the key read, the
// request count and the positions reply reader.
namespace n2yo_request {

// The preference-store key the operator's key is kept under (secret).
inline const QString apiKeyName = QStringLiteral("n2yo_api_key");

QString radioPassesAddress(int noradId, double latitude, double longitude, int days, int minElevation,
                           const QString &apiKey);
QString positionsAddress(int noradId, double latitude, double longitude, int seconds, const QString &apiKey);

// The key as stored; absent when empty or unreadable (an unreadable key is a missing key).
QCoro::Task<std::optional<QString>> readApiKey();

// A key read kept for reuseMs, for callers that ask many times a minute. An
// absent key is not kept, so a key just entered is seen at the next call.
class ApiKeyCache {
public:
    explicit ApiKeyCache(qint64 reuseMs) : m_reuseMs(reuseMs) {}
    // forceRefresh reads the store whatever is kept.
    QCoro::Task<std::optional<QString>> get(bool forceRefresh);
    void clear();

private:
    qint64 m_reuseMs;
    std::optional<QString> m_key;
    qint64 m_readAtMs = 0;
};

// Counts one request before it is sent: the day and key check, then the count
// with its warning on context's page. stillWanted is asked after each step;
// once it says no, nothing more is done and the answer is false.
QCoro::Task<bool> countRequest(QPointer<QObject> context, std::function<bool()> stillWanted);

// One GET on a connection of its own, gone when the exchange ends. abort()
// ends an exchange in flight (it then fails as cancelled).
class OneOffGet {
public:
    OneOffGet() = default;
    OneOffGet(const OneOffGet &) = delete;
    OneOffGet &operator=(const OneOffGet &) = delete;
    ~OneOffGet() { abort(); }

    // Nothing of this object is touched once the exchange is under way.
    QCoro::Task<HttpResponse> get(QUrl url, qint64 timeoutMs);
    void abort();

private:
    QPointer<HttpClient> m_client;
};

// The list under "positions" of a positions reply body; absent when the body
// is not JSON, not an object or holds no such list.
std::optional<nlohmann::ordered_json> positionsList(const QByteArray &body);

} // namespace n2yo_request
