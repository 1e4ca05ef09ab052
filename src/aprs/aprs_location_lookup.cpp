/*
 * Fetches the last known positions of call signs from a web lookup service and remembers them.
 * lookup checks the cache, the miss set and the requests in flight before it takes a slot in the
 * rolling request window; fetchBody builds and sends the query, readSingleAnswer sorts the JSON
 * into found, miss or failure, and fetchOne stores the first two. m_epoch is read before each
 * await and compared after it, so an answer that lands after clear still reaches its caller but is
 * not remembered. probeKey and lookupHistoricalForCallsign use the same fetch and window; the
 * historical form asks for the base name and its SSIDs in one request, limited per base by a
 * cooldown.
 */
#include "aprs/aprs_location_lookup.h"

#include "endpoints.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "utils/secret_redaction.h"

#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Any JSON value through its text form: a string as it is, anything else as written.
QString textOf(const Json &value)
{
    // A null value gives an empty string, so a null coordinate fails the number parses below; a
    // JSON number is used through its text, so 51.5 and "51.5" read the same.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

// A missing key, text that is not a number, or a value outside ±limit gives none; for example
// "lat": "91" with limit 90 is rejected.
std::optional<double> readDegrees(const Json &entry, const char *key, double limit)
{
    const auto it = entry.find(key);
    if (it == entry.end())
        return std::nullopt;
    bool ok = false;
    const double value = textOf(*it).trimmed().toDouble(&ok);
    // NaN fails both range comparisons and would slip through them, so it is rejected on its own;
    // an infinity fails the range test.
    if (!ok || std::isnan(value) || value < -limit || value > limit)
        return std::nullopt;
    return value;
}

// Gives none unless both lat and lng are usable; the optional fields are set only when their keys
// are present.
std::optional<AprsLocation> locationOf(const Json &entry, const QString &fallbackName)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto lat = readDegrees(entry, "lat", 90.0);
    const auto lon = readDegrees(entry, "lng", 180.0);
    if (!lat || !lon)
        return std::nullopt;
    AprsLocation out;
    out.lat = *lat;
    out.lon = *lon;
    const auto name = entry.find("name");
    // The texts shown on the map: nothing the service might quote of a key goes with them.
    out.name = secret_redaction::redactHeld(name != entry.end() ? textOf(*name) : fallbackName).trimmed().toUpper();
    // fetchedAt is the local time of reading the answer, not a time the service reports.
    out.fetchedAt = Clock::instance().nowUtc();
    if (const auto t = entry.find("lasttime"); t != entry.end()) {
        bool ok = false;
        // lasttime may be a number or a string of Unix seconds; text that does not parse leaves
        // lastHeard unset rather than failing the entry.
        const qint64 seconds = textOf(*t).trimmed().toLongLong(&ok);
        if (ok)
            out.lastHeard = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    if (const auto c = entry.find("comment"); c != entry.end())
        out.comment = secret_redaction::redactHeld(textOf(*c));
    if (const auto s = entry.find("symbol"); s != entry.end())
        out.symbol = textOf(*s);
    return out;
}

std::optional<Json> objectOf(const QByteArray &body)
{
    // Malformed bytes become replacement characters before the JSON reader sees them.
    const std::string text = QString::fromUtf8(body).toStdString();
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    return doc;
}

bool resultIsOk(const Json &doc)
{
    // Only the exact text "ok" counts; a missing result is not ok.
    const auto r = doc.find("result");
    return r != doc.end() && textOf(*r) == QLatin1String("ok");
}

} // namespace

AprsLocationLookup &AprsLocationLookup::instance()
{
    static AprsLocationLookup lookup;
    return lookup;
}

void AprsLocationLookup::clear()
{
    // Raising the epoch makes every fetch started before this call skip its cache, miss and
    // in-flight updates.
    ++m_epoch;
    cache.clear();
    misses.clear();
    requestTimes.clear();
    // Waiters of a dropped lookup still get its answer; it is just not shared any more.
    inFlight.clear();
    historicalCooldowns.clear();
}

// Sliding window: stamps 60000 ms old or older are dropped, and a request is refused while 25
// remain. With 25 requests starting at t = 0 s, the next one is allowed once now reaches 60000,
// when the oldest stamp drops out.
bool AprsLocationLookup::takeRequestSlot()
{
    const qint64 now = Clock::instance().nowMs();
    requestTimes.erase(std::remove_if(requestTimes.begin(), requestTimes.end(),
                                      [now](qint64 t) { return now - t >= windowMs; }),
                       requestTimes.end());
    if (requestTimes.size() >= maxRequestsPerWindow)
        return false;
    requestTimes.append(now);
    return true;
}

std::optional<AprsLocation> AprsLocationLookup::entryToLocation(const QByteArray &entryJson, const QString &fallbackName)
{
    // A non-object that still parses is rejected by locationOf.
    const Json entry = Json::parse(QString::fromUtf8(entryJson).toStdString(), nullptr, false);
    if (entry.is_discarded())
        return std::nullopt;
    return locationOf(entry, fallbackName);
}

QCoro::Task<std::optional<AprsLocation>> AprsLocationLookup::lookup(QString callsign, QString apiKey)
{
    const QString name = callsign.trimmed().toUpper();
    if (name.isEmpty() || apiKey.trimmed().isEmpty())
        co_return std::nullopt;
    // The cache, miss and in-flight checks come before takeRequestSlot, so repeated names use no
    // slot in the window.
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        co_return *it;
    if (misses.contains(name))
        co_return std::nullopt;
    // A second caller for the same name waits on the first caller's completer instead of sending
    // its own request.
    if (const auto it = inFlight.constFind(name); it != inFlight.constEnd()) {
        const Completer<std::optional<AprsLocation>> shared = *it;
        co_return co_await shared.future();
    }
    // A full window gives none without recording a miss, so the name is asked again later.
    if (!takeRequestSlot())
        co_return std::nullopt;
    Completer<std::optional<AprsLocation>> pending;
    // The completer is registered before the first await, so any call that arrives during the
    // fetch joins it.
    inFlight.insert(name, pending);
    const quint64 epoch = m_epoch;
    std::optional<AprsLocation> result;
    try {
        result = co_await fetchOne(name, apiKey, epoch);
    } catch (...) {
        result.reset();
    }
    // The lookup is a process-wide singleton: it outlives every await.
    // After a clear the entry under this name, if any, belongs to a newer lookup.
    if (epoch == m_epoch)
        inFlight.remove(name);
    pending.complete(result);
    co_return result;
}

QCoro::Task<AprsLocationLookup::KeyProbe> AprsLocationLookup::probeKey(QString callsign, QString apiKey)
{
    const QString name = callsign.trimmed().toUpper();
    // Unlike lookup, a probe uses a window slot but skips the cache and the miss set.
    if (name.isEmpty() || apiKey.trimmed().isEmpty() || !takeRequestSlot())
        co_return KeyProbe::failed;
    const std::optional<QByteArray> body = co_await fetchBody(name, apiKey);
    co_return body ? readKeyProbe(*body) : KeyProbe::failed;
}

AprsLocationLookup::KeyProbe AprsLocationLookup::readKeyProbe(const QByteArray &body)
{
    const std::optional<Json> doc = objectOf(body);
    if (!doc)
        return KeyProbe::failed;
    // The service judges the key; whether the station was heard lately says nothing of it.
    if (resultIsOk(*doc))
        return KeyProbe::accepted;
    const auto r = doc->find("result");
    return r != doc->end() && textOf(*r) == QLatin1String("fail") ? KeyProbe::refused : KeyProbe::failed;
}

QCoro::Task<std::optional<QByteArray>> AprsLocationLookup::fetchBody(QString names, QString apiKey)
{
    QUrl url(Endpoints::current().aprsLookupBase + QStringLiteral("/api/get"));
    QUrlQuery query;
    // names may be one call sign or a comma-joined list; QUrlQuery encodes the values into the
    // address.
    query.addQueryItem(QStringLiteral("name"), names);
    query.addQueryItem(QStringLiteral("what"), QStringLiteral("loc"));
    query.addQueryItem(QStringLiteral("apikey"), apiKey);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    // A key typed for a test is held too, before anything can quote it back.
    secret_redaction::remember(apiKey);
    HttpClient http;
    try {
        // HttpClient sends the "Pelorin/<version>" agent and bounds the whole exchange.
        const HttpResponse reply = co_await http.get(url, {}, requestLimitMs);
        // Any status other than 200 gives none; a 200 body is passed on unread.
        if (reply.status != 200)
            co_return std::nullopt;
        co_return reply.body;
    } catch (...) {
        // The failure text may hold the address, and with it the key: it goes nowhere.
        co_return std::nullopt;
    }
}

AprsLocationLookup::SingleAnswer AprsLocationLookup::readSingleAnswer(const QByteArray &body, const QString &name)
{
    using Kind = SingleAnswer::Kind;
    const std::optional<Json> doc = objectOf(body);
    if (!doc)
        return {Kind::failure, std::nullopt};
    if (!resultIsOk(*doc))
        return {Kind::miss, std::nullopt};
    // Only the first entry is read. An unreadable body or a non-object first entry is a failure; a
    // result other than ok, no entries, or unusable coordinates is a miss.
    const auto entries = doc->find("entries");
    if (entries == doc->end() || !entries->is_array() || entries->empty())
        return {Kind::miss, std::nullopt};
    if (!entries->front().is_object())
        return {Kind::failure, std::nullopt};
    std::optional<AprsLocation> location = locationOf(entries->front(), name);
    if (!location)
        return {Kind::miss, std::nullopt};
    return {Kind::found, std::move(location)};
}

// Any failure gives an empty list; entries that are not objects or lack usable coordinates are
// skipped, and base is the fallback name.
QList<AprsLocation> AprsLocationLookup::readHistoricalAnswer(const QByteArray &body, const QString &base)
{
    const std::optional<Json> doc = objectOf(body);
    if (!doc || !resultIsOk(*doc))
        return {};
    const auto entries = doc->find("entries");
    if (entries == doc->end() || !entries->is_array())
        return {};
    QList<AprsLocation> out;
    for (const Json &entry : *entries) {
        if (!entry.is_object())
            continue;
        if (auto location = locationOf(entry, base))
            out << *location;
    }
    return out;
}

QCoro::Task<std::optional<AprsLocation>> AprsLocationLookup::fetchOne(QString name, QString apiKey, quint64 epoch)
{
    const std::optional<QByteArray> body = co_await fetchBody(name, apiKey);
    // A missing body and a failure answer are both left unremembered, so a later lookup of the
    // name sends a new request.
    if (!body)
        co_return std::nullopt;
    const SingleAnswer answer = readSingleAnswer(*body, name);
    // After a clear nothing of before is remembered.
    if (epoch == m_epoch) {
        if (answer.kind == SingleAnswer::Kind::miss)
            misses.insert(name);
        else if (answer.kind == SingleAnswer::Kind::found)
            cache.insert(name, *answer.location);
    }
    co_return answer.location;
}

QCoro::Task<QList<AprsLocation>> AprsLocationLookup::lookupHistoricalForCallsign(QString baseCallsign, QString apiKey)
{
    const QString base = baseCallsign.trimmed().toUpper();
    if (base.isEmpty() || apiKey.trimmed().isEmpty())
        co_return {};
    const qint64 now = Clock::instance().nowMs();
    // A repeat request for the same base within 15000 ms returns empty without using a slot; the
    // cooldown is stamped only after a slot is taken.
    if (const auto it = historicalCooldowns.constFind(base);
        it != historicalCooldowns.constEnd() && now - *it < historicalCooldownMs)
        co_return {};
    if (!takeRequestSlot())
        co_return {};
    historicalCooldowns.insert(base, now);
    // The list holds the base and base-1 through base-15, 16 names in one request.
    QStringList names{base};
    for (int ssid = 1; ssid <= historicalSsids; ++ssid)
        names << base + u'-' + QString::number(ssid);
    const quint64 epoch = m_epoch;
    const std::optional<QByteArray> body = co_await fetchBody(names.join(u','), apiKey);
    if (!body)
        co_return {};
    const QList<AprsLocation> out = readHistoricalAnswer(*body, base);
    if (epoch == m_epoch)
        for (const AprsLocation &location : out)
            cache.insert(location.name, location);
    co_return out;
}
