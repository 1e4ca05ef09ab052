/*
 * Finds the ground height at a position by checking a per-position cache, then asking the
 * terrain-elevation web service, and finally falling back to the fix's altitude. forPosition
 * drives the path. ensureLoaded fills the cache from the preference store once, and callers that
 * arrive during that load wait on cacheLoaded. lookup sends one HTTP request whose body parseReply
 * reads, and remember stores a new height and writes the whole cache back as one JSON object.
 * Failures go to the error reporter or to DiagnosticsService and become an empty result, so the
 * caller never sees an exception.
 */
#include "services/elevation_service.h"

#include "endpoints.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "services/diagnostics_service.h"
#include "utils/native_http_client.h"

#include <QCoroSignal>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace elevation_service_detail {

// Three decimals, C locale; a value that rounds to zero is written without a
// sign so both sides of the equator or meridian share one key.
QString threeDecimals(double value)
{
    // Example: -0.0004 gives "-0.000", which is cut to "0.000"; 51.5014 gives "51.501".
    QString text = QString::number(value, 'f', 3);
    if (text == QLatin1String("-0.000"))
        text.remove(0, 1);
    return text;
}

} // namespace elevation_service_detail

QString ElevationResult::display() const
{
    // llround rounds halves away from zero, so 12.5 shows as "13 m" and -2.5 as "-3 m".
    return QString::number(std::llround(metres)) + QStringLiteral(" m");
}

ElevationService &ElevationService::instance()
{
    // Never deleted, so the singleton is not destroyed during static teardown.
    static ElevationService *service = new ElevationService();
    return *service;
}

ElevationService::ElevationService(QObject *parent) : QObject(parent) {}

void ElevationService::setErrorReporter(ErrorReporter reporter)
{
    m_reportError = std::move(reporter);
}

void ElevationService::reportError(const std::exception &error)
{
    const QString source = QString::fromLatin1(diagnosticsSource);
    // An installed reporter replaces DiagnosticsService entirely; the default passes an empty
    // stack, which means none.
    if (m_reportError)
        m_reportError(error, source);
    else
        DiagnosticsService::instance().recordError(error, QString(), source);
}

QString ElevationService::positionKey(double latitude, double longitude)
{
    // Example: (51.50149, -0.14151) gives "51.501,-0.142". Positions that round to the same key
    // share one cache entry.
    return elevation_service_detail::threeDecimals(latitude) + QLatin1Char(',')
        + elevation_service_detail::threeDecimals(longitude);
}

bool ElevationService::isPlausibleHeight(double metres)
{
    // Rejects NaN and infinities, as well as heights outside -500 to 20000 m; both bounds are
    // inclusive.
    return std::isfinite(metres) && metres >= minMetres && metres <= maxMetres;
}

std::optional<double> ElevationService::parseReply(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    // With exceptions disabled, a malformed body yields a discarded value instead of throwing.
    const auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto it = json.find("elevation");
    if (it == json.end())
        return std::nullopt;
    const nlohmann::ordered_json *value = &*it;
    // Accepts both {"elevation": 35.0} and {"elevation": [35.0]}. From an array only the first
    // element counts, and an empty array gives none.
    if (value->is_array()) {
        if (value->empty())
            return std::nullopt;
        value = &value->front();
    }
    if (!value->is_number())
        return std::nullopt;
    const double metres = value->get<double>();
    if (!isPlausibleHeight(metres))
        return std::nullopt;
    return metres;
}

QCoro::Task<std::optional<ElevationResult>> ElevationService::forPosition(double latitude, double longitude,
                                                                          double fixAltitude)
{
    // The QPointer notices if the service is destroyed while the coroutine is suspended; each
    // resume checks it before touching members.
    QPointer<ElevationService> self(this);
    // A position that is no position is not looked up (nor cached).
    const bool validPosition = std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90.0
        && std::abs(longitude) <= 180.0;
    if (validPosition) {
        co_await ensureLoaded();
        if (!self)
            co_return std::nullopt;
        // Only heights from the web service are stored, so a cache hit is reported as dem.
        const QString key = positionKey(latitude, longitude);
        if (const auto it = m_cache.find(key); it != m_cache.end())
            co_return ElevationResult{double(it->second), ElevationSource::dem};

        try {
            // Exceptions from the request or its time limit are caught below, and control then
            // falls through to the fix altitude.
            const std::optional<double> metres = co_await lookup(latitude, longitude);
            if (!self)
                co_return std::nullopt;
            if (metres) {
                // Awaited before returning, so the height is in the cache by the time the caller
                // resumes.
                co_await remember(key, *metres);
                co_return ElevationResult{*metres, ElevationSource::dem};
            }
        } catch (const std::exception &error) {
            // The error is reported only while the service still exists; either way control
            // continues to the gps fallback.
            if (self)
                reportError(error);
        } catch (...) {
            if (self)
                reportError(std::runtime_error("unknown error"));
        }
    }
    // An altitude of exactly zero gives no result, as does an implausible one; 120.0 gives a gps
    // result of 120 m.
    if (fixAltitude == 0.0 || !isPlausibleHeight(fixAltitude))
        co_return std::nullopt;
    co_return ElevationResult{fixAltitude, ElevationSource::gps};
}

QCoro::Task<std::optional<double>> ElevationService::lookup(double latitude, double longitude)
{
    QString base = Endpoints::current().elevationBase;
    // A base ending in one or more slashes yields the same URL as one without, with a single slash
    // before v1.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The query uses the same three-decimal rounding as the cache key, so a fetched height is
    // stored under the point it was asked for.
    const QUrl url(base + QStringLiteral("/v1/elevation?latitude=") + elevation_service_detail::threeDecimals(latitude)
                   + QStringLiteral("&longitude=") + elevation_service_detail::threeDecimals(longitude));
    // One client for this one request; it goes when the request ends.
    std::unique_ptr<HttpClient, void (*)(HttpClient *)> client(nativeHttpClient(), [](HttpClient *c) {
        // The deleter closes the client and leaves its deletion to the event loop; it runs when
        // the coroutine frame ends, whether by return or by exception.
        c->close();
        c->deleteLater();
    });
    // Any status other than 200 yields none without throwing; only exceptions from get reach
    // forPosition's handlers.
    const HttpResponse response = co_await client->get(url, {}, lookupTimeoutMs);
    if (response.status != 200)
        co_return std::nullopt;
    co_return parseReply(response.body);
}

QCoro::Task<> ElevationService::ensureLoaded()
{
    if (m_loaded)
        co_return;
    // m_loadStarted is set before the first suspension, so a second caller arriving during the
    // load waits for cacheLoaded instead of starting another load.
    if (m_loadStarted) {
        // Everyone waits for the one load.
        co_await qCoro(this, &ElevationService::cacheLoaded);
        co_return;
    }
    m_loadStarted = true;
    QPointer<ElevationService> self(this);
    co_await loadCache();
    // If the service was destroyed during the load, neither the flag nor the signal is touched.
    if (!self)
        co_return;
    // The flag is set before the signal, so a resumed caller that calls ensureLoaded again returns
    // at once.
    m_loaded = true;
    Q_EMIT cacheLoaded();
}

QCoro::Task<> ElevationService::loadCache()
{
    QPointer<ElevationService> self(this);
    // If the store cannot be opened, the cache stays empty and m_store stays null, so new heights
    // are then kept in memory only.
    std::shared_ptr<PreferenceStore> store;
    try {
        store = co_await PreferenceStore::instance();
    } catch (...) {
        co_return;
    }
    if (!self || !store)
        co_return;
    m_store = store;
    try {
        const std::optional<QString> text = store->getString(QString::fromLatin1(cacheKey));
        if (!text || text->isEmpty())
            co_return;
        const QByteArray utf8 = text->toUtf8();
        // A damaged or non-object document leaves the cache empty, without throwing.
        const auto json = nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
        if (json.is_discarded() || !json.is_object())
            co_return;
        for (const auto &[key, value] : json.items()) {
            // A hand-edited or damaged entry is skipped like a non-number.
            if (!value.is_number())
                continue;
            const double metres = value.get<double>();
            // Stored values outside the plausible range are dropped as they are read.
            if (isPlausibleHeight(metres))
                m_cache[QString::fromStdString(key)] = metres;
        }
    } catch (...) {
        // Keep what was read so far.
    }
}

QCoro::Task<> ElevationService::remember(QString key, double metres)
{
    QPointer<ElevationService> self(this);
    co_await ensureLoaded();
    if (!self)
        co_return;
    // Once the cache holds 500 entries it is cleared before adding, even when the key is already
    // present. At 500 entries, the next height therefore leaves exactly one.
    if (m_cache.size() > std::size_t(maxEntries - 1))
        m_cache.clear();
    m_cache[key] = metres;
    if (!m_store)
        co_return;
    // The whole cache is written as one JSON object on every new height; the map's order keeps the
    // keys sorted.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto &[k, v] : m_cache)
        json[k.toStdString()] = v;
    // The local copy of the shared pointer keeps the store alive across the suspension.
    const std::shared_ptr<PreferenceStore> store = m_store;
    try {
        co_await store->setString(QString::fromLatin1(cacheKey), QString::fromStdString(json.dump()));
    } catch (...) {
        // The cache in memory still serves; the file catches up at the next height.
    }
}

#include "moc_elevation_service.cpp"
