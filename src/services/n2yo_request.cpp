/*
 * Builds N2YO REST addresses and reads the stored key, optionally reusing it for a while through
 * ApiKeyCache. It counts each request through ApiHitCounter, runs one GET on an HttpClient of its
 * own, and takes the positions array out of a reply body. Only ApiKeyCache and OneOffGet keep
 * state; the other functions work on the values passed in.
 */
#include "services/n2yo_request.h"

#include "api_hit_counter.h"
#include "endpoints.h"
#include "platform/clock.h"
#include "services/app_secrets.h"
#include "utils/http_helpers.h"

#include <exception>
#include <memory>

namespace n2yo_request {

namespace {

// base/rest/v1/satellite/<kind>/<norad>/<lat>/<lon>/0/<n>/[<m>/]&apiKey=<key>
QString address(const QString &kind, int noradId, double latitude, double longitude, const QString &tail,
                const QString &apiKey)
{
    // Latitude and longitude go through formatDouble. The key is percent-encoded before it is
    // appended.
    return Endpoints::current().n2yoBase + QStringLiteral("/rest/v1/satellite/") + kind + QLatin1Char('/')
        + QString::number(noradId) + QLatin1Char('/') + http_helpers::formatDouble(latitude) + QLatin1Char('/')
        + http_helpers::formatDouble(longitude) + QStringLiteral("/0/") + tail + QStringLiteral("/&apiKey=")
        + QString::fromLatin1(QUrl::toPercentEncoding(apiKey));
}

} // namespace

QString radioPassesAddress(int noradId, double latitude, double longitude, int days, int minElevation,
                           const QString &apiKey)
{
    // With days 10 and minElevation 30 the address ends in "/0/10/30/&apiKey=" followed by the
    // key.
    return address(QStringLiteral("radiopasses"), noradId, latitude, longitude,
                   QString::number(days) + QLatin1Char('/') + QString::number(minElevation), apiKey);
}

QString positionsAddress(int noradId, double latitude, double longitude, int seconds, const QString &apiKey)
{
    return address(QStringLiteral("positions"), noradId, latitude, longitude, QString::number(seconds), apiKey);
}

QCoro::Task<std::optional<QString>> readApiKey()
{
    QString key;
    // Any std::exception from the store makes the key absent. Exceptions of other types still
    // propagate.
    try {
        key = co_await AppSecrets::read(apiKeyName);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (key.isEmpty())
        co_return std::nullopt;
    co_return key;
}

QCoro::Task<std::optional<QString>> ApiKeyCache::get(bool forceRefresh)
{
    const qint64 now = Clock::instance().nowMs();
    // The kept key is reused only when it exists, no refresh is forced, and it is younger than
    // m_reuseMs. With reuseMs 60000 and a read at 1000, a call at 50000 reuses the key and a call
    // at 61000 reads the store again.
    if (!forceRefresh && m_key && now - m_readAtMs < m_reuseMs)
        co_return std::optional<QString>(m_key); // a copy: g++ 12 would move the member out

    const std::optional<QString> key = co_await readApiKey();
    if (!key) {
        // A failed read drops the earlier key, so a key removed from the store is not served from
        // the cache.
        m_key.reset();
        co_return std::nullopt;
    }
    m_key = key;
    // The time is taken after the read has finished, so the wait for the store does not shorten
    // the reuse period.
    m_readAtMs = Clock::instance().nowMs();
    co_return key;
}

void ApiKeyCache::clear()
{
    m_key.reset();
    m_readAtMs = 0;
}

QCoro::Task<bool> countRequest(QPointer<QObject> context, std::function<bool()> stillWanted)
{
    // stillWanted is asked again after each await, because the caller may have lost interest while
    // the counter worked.
    co_await ApiHitCounter::checkAndResetIfNeeded();
    if (!stillWanted())
        co_return false;
    co_await ApiHitCounter::incrementAndCheck(context.data());
    co_return stillWanted();
}

QCoro::Task<HttpResponse> OneOffGet::get(QUrl url, qint64 timeoutMs)
{
    // m_client is a QPointer, so abort reaches the client while the exchange runs and sees null
    // once it is deleted. The unique_ptr hands the client to deleteLater when the coroutine ends,
    // whether it returns or throws.
    auto *client = new HttpClient();
    m_client = client;
    std::unique_ptr<HttpClient, void (*)(HttpClient *)> owned(client, [](HttpClient *c) { c->deleteLater(); });
    auto exchange = client->get(std::move(url), {}, timeoutMs);
    HttpResponse response = co_await std::move(exchange);
    co_return response;
}

void OneOffGet::abort()
{
    // Does nothing when no exchange was started or the client is already deleted.
    if (m_client)
        m_client->close();
}

std::optional<nlohmann::ordered_json> positionsList(const QByteArray &body)
{
    using Json = nlohmann::ordered_json;
    // With allow_exceptions set to false, malformed JSON yields a discarded value instead of
    // throwing.
    Json doc = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    auto it = doc.find("positions");
    if (it == doc.end() || !it->is_array())
        return std::nullopt;
    // doc is local, so the array is moved out of it rather than copied.
    return std::move(*it);
}

} // namespace n2yo_request
