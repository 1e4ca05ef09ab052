/*
 * Fetches live satellite positions and ground tracks over HTTP, keeping one process-wide State:
 * the API key cache, per-satellite buffers of one reply's positions, the last longitude received
 * per satellite, and cached tracks. fetchCurrentPositions reads the key, then starts one
 * satelliteStep task per name. Each step answers first from a geostationary calculation, then from
 * a still-valid buffer, and only otherwise calls requestPositions. requestPositions parses the
 * reply with positionsFromRows, stores the buffer and picks the row nearest now with
 * positionForNow. Requests capture epoch and keyEpoch before awaiting and compare them afterwards,
 * so dispose and clearApiKeyCache stop answers already on their way from writing state.
 */
#include "grid_locator/controllers/services/satellite_position_fetcher.h"

#include "geo/geo_look_angle.h"
#include "globaldata.h"
#include "grid_locator/orbit_math.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "services/n2yo_request.h"
#include "utils/http_helpers.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace satellite_position_fetcher_detail {

using Json = nlohmann::ordered_json;

// Rows outside years 1..9999 cannot be real and would not survive the
// millisecond arithmetic of the buffer walk.
constexpr qint64 firstSecond = -62135596800LL;
constexpr qint64 lastSecond = 253402300799LL;

// The hashes are keyed by the satellite name exactly as the caller passed it. buffers and
// bufferFetchedAtMs are filled together by requestPositions and emptied together by forgetBuffers.
struct State {
    // QPointer turns null if the client object is deleted, which makes client() build a fresh one
    // on the next request.
    QPointer<HttpClient> client;

    n2yo_request::ApiKeyCache keyCache{SatellitePositionFetcher::apiKeyReuseMs};
    // This is the key the last fetchCurrentPositions saw. Any difference, including absent versus
    // present, makes the next call start afresh.
    std::optional<QString> previousCallKey;
    // A 401 or 403 reply clears this. While it is false, satelliteStep and fetchGroundTrack send
    // nothing.
    bool keyValid = true;

    // This holds the positions of the last accepted reply, oldest first, as positionForNow
    // requires.
    QHash<QString, QList<SatellitePosition>> buffers;
    QHash<QString, qint64> bufferFetchedAtMs;
    // This is the last longitude the service sent, not the one kept after date-line handling. It
    // seeds normalizeLongitude for the first row of the next reply.
    QHash<QString, double> lastLongitudes;

    // A track is reused without a request for groundTrackReuseMs after its fetch time.
    QHash<QString, GroundTrack> groundTracks;
    QHash<QString, qint64> groundTrackFetchedAtMs;

    // Bumped when everything is forgotten, so an answer still on its way
    // writes nothing back.
    quint64 epoch = 0;
    // Bumped with epoch and whenever the key state starts afresh, so a refusal
    // of a request sent before cannot block the new key.
    quint64 keyEpoch = 0;
};

// A function-local static, so the state is built on first use and shared by every caller.
State &state()
{
    static State s;
    return s;
}

HttpClient *client()
{
    State &st = state();
    if (!st.client)
        st.client = new HttpClient(QCoreApplication::instance()); // gone with the application, before static teardown
    return st.client;
}

// Buffers and their fetch times must go together, because bufferIsValid needs both. Longitudes and
// ground tracks are left to the caller.
void forgetBuffers(State &st)
{
    st.buffers.clear();
    st.bufferFetchedAtMs.clear();
}

// use means all four values were read and are in range. skip means one is missing, null or out of
// range, and only that row is dropped. wrongKind means a value has the wrong JSON type, and both
// callers reject the whole reply.
enum class RowVerdict { use, skip, wrongKind };

struct RowValues {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    qint64 timestamp = 0;
};

// Presence is checked before type, so a null field skips the row instead of failing the reply. The
// values in out mean something only when use is returned.
RowVerdict readRow(const Json &row, RowValues &out)
{
    if (!row.is_object())
        return RowVerdict::wrongKind;
    const auto lat = row.find("satlatitude");
    const auto lon = row.find("satlongitude");
    const auto alt = row.find("sataltitude");
    const auto ts = row.find("timestamp");
    for (const auto &it : {lat, lon, alt, ts})
        if (it == row.end() || it->is_null())
            return RowVerdict::skip;
    if (!lat->is_number() || !lon->is_number() || !alt->is_number() || !ts->is_number_integer())
        return RowVerdict::wrongKind;

    // An unsigned JSON integer is compared as uint64 before the cast. A value above the qint64
    // range therefore cannot wrap to a negative number and then pass the range test below.
    if (ts->is_number_unsigned()) {
        const auto u = ts->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(lastSecond))
            return RowVerdict::skip;
        out.timestamp = static_cast<qint64>(u);
    } else {
        out.timestamp = ts->get<std::int64_t>();
    }
    if (out.timestamp < firstSecond || out.timestamp > lastSecond)
        return RowVerdict::skip;

    out.latitude = lat->get<double>();
    out.longitude = lon->get<double>();
    out.altitude = alt->get<double>();
    // Written so that a NaN fails the test too.
    if (!(out.latitude >= -90.0 && out.latitude <= 90.0) || !(out.longitude >= -180.0 && out.longitude <= 180.0))
        return RowVerdict::skip;
    return RowVerdict::use;
}

// The reply body as the text readers hand it over, back to the bytes JSON is read from.
std::optional<Json> positionsList(const QString &body)
{
    return n2yo_request::positionsList(body.toUtf8());
}

// Rows go through readRow as in positionsFromRows, but an empty positions list gives an empty
// track rather than absent.
std::optional<GroundTrack> groundTrackFromBody(const QString &body)
{
    const std::optional<Json> rows = positionsList(body);
    if (!rows)
        return std::nullopt;
    QList<GroundTrackPoint> points;
    points.reserve(static_cast<qsizetype>(rows->size()));
    for (const Json &row : *rows) {
        RowValues v;
        switch (readRow(row, v)) {
        case RowVerdict::wrongKind:
            return std::nullopt;
        case RowVerdict::skip:
            continue;
        case RowVerdict::use:
            points.append(GroundTrackPoint{LatLng{v.latitude, v.longitude}});
        }
    }
    GroundTrack track;
    // For example, 101 points keep indexes 0, 10, …, 100, which is 11 points. A 5400-point reply
    // keeps 540. Tracks of 100 points or fewer are kept whole.
    if (points.size() >= SatellitePositionFetcher::thinTrackFromPoints) {
        for (qsizetype i = 0; i < points.size(); i += 10)
            track.points.append(points[i]);
    } else {
        track.points = std::move(points);
    }
    return track;
}

} // namespace satellite_position_fetcher_detail

// This is a linear search that returns the first entry with that name. fetchCurrentPositions
// relies on it to keep duplicate names out.
const SatellitePosition *SatellitePositionsResult::position(const QString &satellite) const
{
    for (const auto &[name, pos] : positions)
        if (name == satellite)
            return &pos;
    return nullptr;
}

QString SatellitePositionFetcher::positionsAddress(int noradId, double latitude, double longitude, int seconds,
                                                   const QString &apiKey)
{
    return n2yo_request::positionsAddress(noradId, latitude, longitude, seconds, apiKey);
}

// The satellite sits on the equator at its tabled sub-longitude. The footprint centre is the same
// point, and the speed is that of a circular orbit at geostationary altitude.
std::optional<SatellitePosition> SatellitePositionFetcher::geostationaryPosition(const QString &satellite,
                                                                                 const QDateTime &now)
{
    const std::optional<double> longitude = geo_look_angle::geoSubLongitudeFor(satellite);
    if (!longitude)
        return std::nullopt;
    const double altitude = geo_look_angle::kGeostationaryAltitudeKm;
    const LatLng point{0.0, *longitude};
    return SatellitePosition(satellite, point, altitude, true, now, orbit_math::circularOrbitSpeedKmS(altitude), point,
                             orbit_math::footprintRadiusDeg(altitude));
}

// Precondition: the buffer is sorted by timeMs ascending, as both partition_point calls need.
// Example with rows at 1000, 2000 and 3000 ms: now 2600 gives 3000 (400 against 600), and now 2500
// gives 2000, since a tie does not replace the earlier row. An empty buffer gives absent.
std::optional<SatellitePosition> SatellitePositionFetcher::positionForNow(const QList<SatellitePosition> &buffer,
                                                                          qint64 nowMs)
{
    // The buffer runs oldest first: the closest row is the first at or after
    // now, or the one before it (an earlier row wins a tie).
    const auto msOf = [](const SatellitePosition &p) { return p.timeMs(); };
    const auto after = std::partition_point(buffer.cbegin(), buffer.cend(),
                                            [&](const SatellitePosition &p) { return msOf(p) < nowMs; });
    auto best = buffer.cend();
    // Starting here with a strict < means that only rows less than nowWindowMs away can be chosen.
    qint64 bestDistance = nowWindowMs;
    if (after != buffer.cbegin()) {
        const qint64 t = msOf(*std::prev(after));
        // The first of equal times, as a scan from the start finds it.
        const auto first = std::partition_point(buffer.cbegin(), after,
                                                [&](const SatellitePosition &p) { return msOf(p) < t; });
        if (nowMs - t < bestDistance) {
            best = first;
            bestDistance = nowMs - t;
        }
    }
    if (after != buffer.cend() && msOf(*after) - nowMs < bestDistance)
        best = after;
    if (best == buffer.cend())
        return std::nullopt;
    return *best;
}

std::optional<QList<SatellitePosition>> SatellitePositionFetcher::positionsFromRows(
    const QString &satellite, const QString &body, std::optional<double> previousLongitude,
    double *lastReceivedLongitude)
{
    using namespace satellite_position_fetcher_detail;
    const std::optional<Json> rows = positionsList(body);
    if (!rows || rows->empty())
        return std::nullopt;

    const bool geostationary = SatelliteData::isGeostationary(satellite);
    QList<SatellitePosition> out;
    out.reserve(static_cast<qsizetype>(rows->size()));
    // Only the first row compares against the caller's value. Each later row compares against the
    // longitude the row before it sent.
    std::optional<double> previous = previousLongitude;
    qint64 previousTimestamp = 0;
    for (const Json &row : *rows) {
        RowValues v;
        const RowVerdict verdict = readRow(row, v);
        if (verdict == RowVerdict::wrongKind)
            return std::nullopt;
        if (verdict == RowVerdict::skip)
            continue;

        const double altitude = orbit_math::saneSatelliteAltitudeKm(geostationary, v.altitude);
        const double longitude = CoordinateUtils::normalizeLongitude(previous, v.longitude);
        // The next row is compared with what the service sent, not with what
        // was kept: a date-line crossing then holds one row, not until the
        // satellite comes back within 300 degrees of the line.
        previous = v.longitude;
        if (lastReceivedLongitude)
            *lastReceivedLongitude = v.longitude;
        const LatLng point{v.latitude, longitude};

        // The first kept row always uses the circular-orbit speed. Later rows use the measured
        // distance per second, unless that is not finite or exceeds maxPlausibleSpeedKmS.
        double speed = orbit_math::circularOrbitSpeedKmS(altitude);
        if (!out.isEmpty()) {
            // Rows come a second apart; when one was skipped the step is longer.
            const qint64 seconds = v.timestamp - previousTimestamp;
            // Equal or backward timestamps would divide by zero or give a negative speed, so they
            // keep the computed speed.
            if (seconds > 0) {
                const double measured =
                    CoordinateUtils::calculateDistanceWithDateLine(out.last().position(), point) / double(seconds);
                if (std::isfinite(measured) && measured <= maxPlausibleSpeedKmS)
                    speed = measured;
            }
        }
        previousTimestamp = v.timestamp;

        // The timestamp becomes a local date-time. The sub-satellite point doubles as the
        // footprint centre.
        out.append(SatellitePosition(satellite, point, altitude, true, QDateTime::fromSecsSinceEpoch(v.timestamp),
                                     speed, point, orbit_math::footprintRadiusDeg(altitude)));
    }
    return out;
}

QCoro::Task<std::optional<QString>> SatellitePositionFetcher::apiKey(bool forceRefresh)
{
    return satellite_position_fetcher_detail::state().keyCache.get(forceRefresh);
}

QCoro::Task<SatellitePositionsResult> SatellitePositionFetcher::fetchCurrentPositions(QStringList satellites,
                                                                                      QString locationText,
                                                                                      bool forceRefresh)
{
    using namespace satellite_position_fetcher_detail;
    // The key is awaited before any state is read, so a key change is seen before any step runs.
    const std::optional<QString> key = co_await apiKey(forceRefresh);

    State &st = state();
    if (key != st.previousCallKey) {
        // A new key starts afresh: the map's longitudes and a refusal of the old one.
        st.lastLongitudes.clear();
        st.previousCallKey = key;
        st.keyValid = true;
        ++st.keyEpoch;
    }

    LatLng observer;
    if (!locationText.isEmpty()) {
        if (const auto parsed = CoordinateUtils::parseGridOrCoordinates(locationText))
            observer = *parsed;
    }

    // Every satellite at once; the tasks start running as they are created.
    std::vector<QCoro::Task<SatelliteStep>> steps;
    steps.reserve(static_cast<std::size_t>(satellites.size()));
    for (const QString &name : satellites)
        steps.push_back(satelliteStep(name, key, forceRefresh, observer));

    SatellitePositionsResult result;
    // Steps are awaited in name order, so positions keep the caller's order. A duplicate name
    // still runs its own step and may spend a request, but only its first position is kept.
    for (qsizetype i = 0; i < satellites.size(); ++i) {
        SatelliteStep step = co_await std::move(steps[static_cast<std::size_t>(i)]);
        if (step.apiCalled)
            ++result.apiCallCount;
        if (step.position && !result.position(satellites[i]))
            result.positions.append({satellites[i], std::move(*step.position)});
    }

    // Satellites no longer shown keep nothing.
    const auto dropUnlisted = [&satellites](auto &hash) {
        for (auto it = hash.begin(); it != hash.end();) {
            if (satellites.contains(it.key()))
                ++it;
            else
                it = hash.erase(it);
        }
    };
    dropUnlisted(st.buffers);
    dropUnlisted(st.bufferFetchedAtMs);
    dropUnlisted(st.lastLongitudes);
    co_return result;
}

// Example: with the last row at 100000 ms, the buffer still serves at now = 104999. At now =
// 105000 the test 100000 > 100000 fails, so a new request is sent.
bool SatellitePositionFetcher::bufferIsValid(const QString &satellite, qint64 nowMs)
{
    using namespace satellite_position_fetcher_detail;
    const State &st = state();
    const auto buffer = st.buffers.constFind(satellite);
    if (buffer == st.buffers.cend() || buffer->isEmpty() || !st.bufferFetchedAtMs.contains(satellite))
        return false;
    return buffer->last().timeMs() > nowMs - bufferEndGraceMs;
}

// The order matters. Geostationary satellites need no key or request; a missing or refused key
// stops everything else; a valid buffer avoids spending a request.
QCoro::Task<SatellitePositionFetcher::SatelliteStep> SatellitePositionFetcher::satelliteStep(
    QString satellite, std::optional<QString> key, bool forceRefresh, LatLng observer)
{
    using namespace satellite_position_fetcher_detail;
    const qint64 now = Clock::instance().nowMs();
    // Building a local date-time costs a time-zone look-up: only for those that use it.
    if (geo_look_angle::geoSubLongitudeFor(satellite))
        if (auto geo = geostationaryPosition(satellite, QDateTime::fromMSecsSinceEpoch(now)))
            co_return SatelliteStep{false, std::move(geo)};

    State &st = state();
    if (!key || !st.keyValid)
        co_return SatelliteStep{};

    if (!forceRefresh && bufferIsValid(satellite, now)) {
        // A valid buffer can still hold no row within the window of now, in which case the step
        // falls through to a request.
        if (auto buffered = positionForNow(st.buffers.value(satellite), now))
            co_return SatelliteStep{false, std::move(buffered)};
    }

    // Only a request actually sent is counted against the daily budget.
    const std::optional<int> norad = SatelliteData::getNoradId(satellite);
    if (!norad)
        co_return SatelliteStep{};
    auto request = requestPositions(satellite, *norad, *key, observer);
    std::optional<SatellitePosition> position = co_await std::move(request);
    co_return SatelliteStep{true, std::move(position)};
}

QCoro::Task<std::optional<SatellitePosition>> SatellitePositionFetcher::requestPositions(QString satellite,
                                                                                        int noradId, QString key,
                                                                                        LatLng observer)
{
    using namespace satellite_position_fetcher_detail;
    State &st = state();
    // This is captured before the await, so a key change or clear during the exchange is noticed
    // afterwards.
    const quint64 keyEpoch = st.keyEpoch;
    const QUrl url(positionsAddress(noradId, observer.latitude, observer.longitude, positionsSeconds, key));

    HttpResponse response;
    try {
        auto exchange = client()->get(url, {}, requestTimeoutMs);
        response = co_await std::move(exchange);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    // Disposed, cleared or a new key meanwhile: this answer belongs to the old state.
    if (st.keyEpoch != keyEpoch)
        co_return std::nullopt;

    // Buffers and longitudes from the refused key are dropped along with it.
    if (response.status == 401 || response.status == 403) {
        // Stop spending requests on a refused key until it changes or the cache is cleared.
        st.keyValid = false;
        forgetBuffers(st);
        st.lastLongitudes.clear();
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;

    const std::optional<double> previous =
        st.lastLongitudes.contains(satellite) ? std::optional<double>(st.lastLongitudes.value(satellite)) : std::nullopt;
    double lastReceived = 0.0;
    std::optional<QList<SatellitePosition>> positions =
        positionsFromRows(satellite, http_helpers::safeHttpBody(response), previous, &lastReceived);
    if (!positions || positions->isEmpty())
        co_return std::nullopt;

    const qint64 now = Clock::instance().nowMs();
    // The longitude, buffer and fetch time are stored only after a reply has parsed into at least
    // one position. A failed reply therefore keeps the older buffer.
    st.lastLongitudes.insert(satellite, lastReceived);
    st.buffers.insert(satellite, *positions);
    st.bufferFetchedAtMs.insert(satellite, now);
    // The row is chosen against the time after the reply arrived, not the time the request was
    // sent.
    co_return positionForNow(*positions, now);
}

QCoro::Task<std::optional<GroundTrack>> SatellitePositionFetcher::fetchGroundTrack(QString satellite, QString apiKey,
                                                                                  double latitude, double longitude)
{
    using namespace satellite_position_fetcher_detail;
    State &st = state();
    const qint64 now = Clock::instance().nowMs();
    const auto fetchedAt = st.groundTrackFetchedAtMs.constFind(satellite);
    // The cache is checked before the key, so a cached track is returned even with an empty or
    // refused key.
    if (fetchedAt != st.groundTrackFetchedAtMs.cend() && now - *fetchedAt < groundTrackReuseMs
        && st.groundTracks.contains(satellite))
        co_return std::optional<GroundTrack>(st.groundTracks.value(satellite));

    if (apiKey.isEmpty())
        co_return std::nullopt;
    const std::optional<int> norad = SatelliteData::getNoradId(satellite);
    if (!norad)
        co_return std::nullopt;
    // A refused key is not tried again here either, until it changes.
    if (!st.keyValid)
        co_return std::nullopt;

    const quint64 epoch = st.epoch;
    const quint64 keyEpoch = st.keyEpoch;
    const QUrl url(positionsAddress(*norad, latitude, longitude, groundTrackSeconds, apiKey));
    HttpResponse response;
    try {
        auto exchange = client()->get(url, {}, requestTimeoutMs);
        response = co_await std::move(exchange);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    // Only epoch is compared, so clearApiKeyCache does not discard a track on its way. keyEpoch
    // only decides whether a refusal below still counts.
    if (st.epoch != epoch)
        co_return std::nullopt;

    if (response.status == 401 || response.status == 403) {
        if (st.keyEpoch == keyEpoch)
            st.keyValid = false;
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;

    std::optional<GroundTrack> track = groundTrackFromBody(http_helpers::safeHttpBody(response));
    if (!track) {
        // An unreadable reply keeps whatever track the map had.
        if (st.groundTracks.contains(satellite))
            co_return std::optional<GroundTrack>(st.groundTracks.value(satellite));
        co_return std::nullopt;
    }
    st.groundTracks.insert(satellite, *track);
    // The fetch time is taken after the reply, so the five-minute reuse counts from arrival.
    st.groundTrackFetchedAtMs.insert(satellite, Clock::instance().nowMs());
    co_return track;
}

// lastLongitudes and ground tracks stay. Resetting previousCallKey makes the next
// fetchCurrentPositions see a changed key once a key is present, and that clears the longitudes
// then.
void SatellitePositionFetcher::clearApiKeyCache()
{
    using namespace satellite_position_fetcher_detail;
    State &st = state();
    ++st.keyEpoch;
    st.keyCache.clear();
    st.previousCallKey.reset();
    st.keyValid = true;
    forgetBuffers(st);
}

// Everything except the client returns to its freshly built values.
void SatellitePositionFetcher::dispose()
{
    using namespace satellite_position_fetcher_detail;
    State &st = state();
    ++st.epoch;
    ++st.keyEpoch;
    st.lastLongitudes.clear();
    forgetBuffers(st);
    st.groundTracks.clear();
    st.groundTrackFetchedAtMs.clear();
    st.keyCache.clear();
    st.previousCallKey.reset();
    st.keyValid = true;
    // Requests in flight end as cancelled and, seeing the new epoch, write
    // nothing. The client object itself stays: deleting it would leave those
    // requests waiting for a finish that never comes.
    if (st.client)
        st.client->close();
}
