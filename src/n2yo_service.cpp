/*
 * Asks the N2YO REST service for one satellite's radio passes and reshapes each pass into a
 * PassRecord JSON object. fetchRadioPasses reads the API key, looks up the NORAD id, builds the
 * request address, awaits the HTTP client and hands a 200 body to passesFromBody, which parses it
 * and runs transform over each pass object. Because the key is part of the address, every error
 * text that leaves the service goes through withoutKey. mapErrorMessage later turns any such text
 * into a short message for the operator by substring rules, and firstTime reads a time back out of
 * a finished record.
 */
#include "n2yo_service.h"

#include "globaldata.h"
#include "platform/http_client.h"
#include "services/n2yo_request.h"
#include "utils/http_helpers.h"
#include "utils/secret_redaction.h"

#include <QUrl>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace n2yo_service_detail {

using Json = nlohmann::ordered_json;

// mapErrorMessage matches these texts by substring: "N2YO API key" for the first two, "rate limit"
// for the third, "timed out" for the fourth.
const char *const noKeyText = "N2YO API key not configured. Please add your API key in Settings.";
const char *const invalidKeyText = "Invalid N2YO API key. Please check your API key in Settings.";
const char *const rateLimitText = "N2YO API rate limit exceeded. Please try again later.";
const char *const timedOutText = "Request timed out. Please check your internet connection.";

// Time texts keep a four-digit year, so passes outside years 1..9999 are unreadable.
constexpr qint64 firstSecond = -62135596800LL; // 0001-01-01T00:00:00Z
constexpr qint64 lastSecond = 253402300799LL;  // 9999-12-31T23:59:59Z

// Accepts only integral JSON numbers. Absent, null, float and string values give nullopt, as does
// any second outside firstSecond..lastSecond. An unsigned value is compared before the cast, so
// one above the qint64 range cannot wrap into a negative time.
std::optional<qint64> unixSeconds(const Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end())
        return std::nullopt;
    qint64 secs;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(lastSecond))
            return std::nullopt;
        secs = static_cast<qint64>(u);
    } else if (it->is_number_integer()) {
        secs = it->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (secs < firstSecond || secs > lastSecond)
        return std::nullopt;
    return secs;
}

// Absent or null reads as 0.0; present but not a number makes the pass unreadable.
bool optionalDouble(const Json &item, const char *key, double &out)
{
    // out is set to 0.0 first, so every path that returns true leaves a defined value.
    out = 0.0;
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return true;
    if (!it->is_number())
        return false;
    out = it->get<double>();
    return true;
}

// A missing or null duration falls back to end minus start; for example, start 1000 and end 1600
// give 600. Unsigned values above the qint64 range are refused. Floats are truncated toward zero,
// so 599.9 gives 599 and -0.5 gives 0. Any other JSON type makes the pass unreadable.
bool durationSeconds(const Json &item, qint64 start, qint64 end, qint64 &out)
{
    const auto it = item.find("duration");
    if (it == item.end() || it->is_null()) {
        out = end - start;
        return true;
    }
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return false;
        out = static_cast<qint64>(u);
        return true;
    }
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    if (it->is_number_float()) {
        const double d = std::trunc(it->get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return false;
        out = static_cast<qint64>(d);
        return true;
    }
    return false;
}

// Writes exactly width digits from right to left, padding with zeros and dropping higher digits;
// for example, 7 with width 2 gives "07".
void putDigits(char *p, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
}

// Whole Unix seconds as "yyyy-MM-ddTHH:mm:ss.000Z" (proleptic Gregorian, UTC).
std::string isoUtc(qint64 secs)
{
    // C++ division truncates toward zero, so negative times are shifted to keep rem in 0..86399.
    // For example, secs -1 gives days -1 and rem 86399, which is 1969-12-31T23:59:59.
    qint64 days = secs / 86400;
    qint64 rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    const qint64 z = days + 719468;
    // Counts days from 0000-03-01 in 400-year eras of 146097 days, floored for negatives. Traced
    // for secs 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1, year 369 +
    // 1600 + 1 = 1970.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = static_cast<qint64>(yoe) + era * 400 + (month <= 2 ? 1 : 0);

    // The template fixes every separator position, and the milliseconds always stay 000 because
    // only whole seconds come in. The year fills four digits because transform passes only seconds
    // that unixSeconds kept within firstSecond..lastSecond.
    std::string out = "0000-00-00T00:00:00.000Z";
    putDigits(&out[0], static_cast<unsigned>(year), 4);
    putDigits(&out[5], month, 2);
    putDigits(&out[8], day, 2);
    putDigits(&out[11], static_cast<unsigned>(rem / 3600), 2);
    putDigits(&out[14], static_cast<unsigned>(rem / 60 % 60), 2);
    putDigits(&out[17], static_cast<unsigned>(rem % 60), 2);
    return out;
}

// Needs all three times as in-range integers and the four angles as numbers or absent. Anything
// else returns nullopt, so that one pass is skipped instead of failing the reply. The record holds
// the start time under five keys, the end under four, the duration under three and the peak
// elevation under four, each set to the same value.
std::optional<PassRecord> transform(const Json &item, const std::string &satellite)
{
    if (!item.is_object())
        return std::nullopt;
    const auto start = unixSeconds(item, "startUTC");
    const auto end = unixSeconds(item, "endUTC");
    const auto max = unixSeconds(item, "maxUTC");
    if (!start || !end || !max)
        return std::nullopt;
    double startAz, maxAz, endAz, maxEl;
    if (!optionalDouble(item, "startAz", startAz) || !optionalDouble(item, "maxAz", maxAz)
        || !optionalDouble(item, "endAz", endAz) || !optionalDouble(item, "maxEl", maxEl))
        return std::nullopt;
    qint64 seconds;
    if (!durationSeconds(item, *start, *end, seconds))
        return std::nullopt;

    const std::string aos = isoUtc(*start);
    const std::string los = isoUtc(*end);
    // A lambda, so each duration key gets its own object. For example, 600 gives
    // {"days":0,"seconds":600,"microseconds":0}. Longer passes are not split into days.
    const auto duration = [seconds] {
        Json d = Json::object();
        d.emplace("days", 0);
        d.emplace("seconds", seconds);
        d.emplace("microseconds", 0);
        return d;
    };
    Json path = Json::array();
    // The path has three azimuth-elevation points. Elevation is 0 at start and end, and maxEl at
    // the peak.
    path.push_back(Json::array({startAz, 0.0}));
    path.push_back(Json::array({maxAz, maxEl}));
    path.push_back(Json::array({endAz, 0.0}));
    Json pass = Json::object();
    pass.emplace("az_el_time", std::move(path));

    PassRecord r = Json::object();
    // Reserves room for exactly the 20 keys emplaced below: 2 names, 5 start, 4 end, 3 duration,
    // max_time, 4 elevation and pass.
    r.get_ref<Json::object_t &>().reserve(20);
    r.emplace("satellite", satellite);
    r.emplace("satellite_name", satellite);
    for (const char *key : {"start", "start_time", "aos_time", "aos", "time"})
        r.emplace(key, aos);
    for (const char *key : {"end", "end_time", "los_time", "los"})
        r.emplace(key, los);
    for (const char *key : {"duration", "pass_duration", "length"})
        r.emplace(key, duration());
    r.emplace("max_time", isoUtc(*max));
    for (const char *key : {"max_elevation", "elevation", "max_el", "peak_elevation"})
        r.emplace(key, maxEl);
    r.emplace("pass", std::move(pass));
    return r;
}

// The key rides in the request path; keep it out of every text we hand on,
// whatever the server chose to echo back.
QString withoutKey(QString text, const QString &key)
{
    return secret_redaction::redactHeld(text, {key});
}

QString jsonTypeName(const Json &value)
{
    return QString::fromLatin1(value.type_name());
}

} // namespace n2yo_service_detail

// The text is stored as UTF-8 through toStdString, and text() decodes what() back, so a QString
// passes through unchanged.
N2YOError::N2YOError(const QString &text) : std::runtime_error(text.toStdString()) {}

N2YOService::N2YOService(HttpClient *client) : m_client(client) {}

QCoro::Task<std::optional<QString>> N2YOService::getApiKey()
{
    return n2yo_request::readApiKey();
}

QCoro::Task<QList<PassRecord>> N2YOService::fetchRadioPasses(int days, double latitude, double longitude,
                                                             int minElevation, QString satellite)
{
    using namespace n2yo_service_detail;
    // Nothing of this object is touched after the first suspension: the
    // creator may be gone by then.
    const QPointer<HttpClient> client = m_client;

    // Failures before the request are thrown as N2YOError. Their texts contain "N2YO API key" or
    // "NORAD ID not found", which mapErrorMessage turns into the key message and
    // unknownSatelliteText.
    const std::optional<QString> key = co_await getApiKey();
    if (!key)
        throw N2YOError(QString::fromLatin1(noKeyText));

    const std::optional<int> norad = SatelliteData::getNoradId(satellite);
    if (!norad)
        throw N2YOError(QStringLiteral("NORAD ID not found for satellite: ") + satellite);

    const QString address =
        n2yo_request::radioPassesAddress(*norad, latitude, longitude, days, minElevation, *key);

    // The client is checked only after the awaits. The QPointer turns null if the client was
    // destroyed meanwhile, and that case is reported as a cancelled HttpError.
    if (!client)
        throw HttpError(HttpError::Kind::cancelled, QStringLiteral("Request cancelled"));

    HttpResponse response;
    try {
        // A timeout becomes the fixed N2YOError text. Any other HttpError is rethrown with the
        // same kind, and it is rebuilt with redacted text only when its text contained the key.
        response = co_await client->get(QUrl(address), {}, requestTimeoutMs);
    } catch (const HttpError &e) {
        if (e.kind() == HttpError::Kind::timeout)
            throw N2YOError(QString::fromLatin1(timedOutText));
        const QString text = e.text();
        const QString clean = withoutKey(text, *key);
        if (clean != text)
            throw HttpError(e.kind(), clean);
        throw;
    }

    // Only 200 is parsed. Parse failures are rethrown with the key removed. 401 and 429 get fixed
    // texts. Any other status gives, for example, "N2YO API Error: 500 - Internal Server Error",
    // with the key removed.
    switch (response.status) {
    case 200:
        try {
            co_return passesFromBody(http_helpers::safeHttpBody(response), satellite);
        } catch (const N2YOError &e) {
            throw N2YOError(withoutKey(e.text(), *key));
        }
    case 401:
        throw N2YOError(QString::fromLatin1(invalidKeyText));
    case 429:
        throw N2YOError(QString::fromLatin1(rateLimitText));
    default:
        throw N2YOError(withoutKey(QStringLiteral("N2YO API Error: %1 - %2")
                                       .arg(response.status)
                                       .arg(QString::fromLatin1(response.reason)),
                                   *key));
    }
}

QList<PassRecord> N2YOService::passesFromBody(const QString &body, const QString &satellite)
{
    using namespace n2yo_service_detail;
    Json doc;
    try {
        const QByteArray bytes = body.toUtf8();
        // Parses the UTF-8 bytes of the body. A parser exception becomes an N2YOError carrying the
        // parser's own text.
        doc = Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception &e) {
        throw N2YOError(QString::fromUtf8(e.what()));
    }
    if (!doc.is_object())
        throw N2YOError(QStringLiteral("Unexpected reply: a JSON %1 where an object belongs").arg(jsonTypeName(doc)));

    const auto error = doc.find("error");
    // Any non-null error field refuses the reply. A string is used as it is; other JSON is dumped,
    // so {"code":3} gives the text N2YO API Error: {"code":3}.
    if (error != doc.end() && !error->is_null()) {
        const QString text = error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                : QString::fromStdString(error->dump());
        throw N2YOError(QStringLiteral("N2YO API Error: ") + text);
    }

    QList<PassRecord> out;
    const auto passes = doc.find("passes");
    // A missing passes field, or one that is not an array, gives an empty list instead of an
    // error.
    if (passes == doc.end() || !passes->is_array())
        return out;
    const std::string name = satellite.toStdString();
    out.reserve(static_cast<qsizetype>(passes->size()));
    // Non-object items and passes that transform cannot read are skipped without notice. The
    // remaining passes keep their reply order.
    for (const Json &item : *passes) {
        if (!item.is_object())
            continue;
        if (auto record = transform(item, name))
            out.append(std::move(*record));
    }
    return out;
}

std::optional<PassRecord> N2YOService::transformN2YOPass(const nlohmann::ordered_json &item, const QString &satellite)
{
    // Converts the name to std::string once and uses the same transform as passesFromBody.
    return n2yo_service_detail::transform(item, satellite.toStdString());
}

QString N2YOService::unknownSatelliteText()
{
    return QStringLiteral("This satellite isn't known to N2YO yet. Check the satellite name spelling, or try a different one.");
}

// Rules are tried in table order with a case-sensitive substring test, and the first match wins.
// Text with none of the patterns gets the generic message. For example, "Request timed out. Please
// check your internet connection." matches "timed out" and yields the timeout message.
QString N2YOService::mapErrorMessage(const QString &error)
{
    static const QString apiKey = QStringLiteral("API key not configured or invalid. Please add your N2YO API key in Settings.");
    static const QString rateLimit = QStringLiteral("N2YO API rate limit exceeded. Please wait a few minutes and try again.");
    static const QString timeout = QStringLiteral("Connection timeout. Check your internet connection and try again.");
    static const QString noNetwork = QStringLiteral("No network connection. Connect to the internet and try again.");
    static const QString secure = QStringLiteral("Secure connection failed. Check your device date and network settings.");
    // Built on the first call from unknownSatelliteText, so both give the same text.
    static const QString unknownSat = unknownSatelliteText();
    static const QString generic = QStringLiteral("Unable to fetch satellite passes. Please try again later.");

    static const std::pair<const char *, const QString *> rules[] = {
        {"N2YO API key", &apiKey},
        {"rate limit", &rateLimit},
        {"TimeoutException", &timeout},
        {"timed out", &timeout},
        {"timeout", &timeout},
        {"connection", &timeout},
        {"SocketException", &noNetwork},
        {"Failed host lookup", &noNetwork},
        {"HandshakeException", &secure},
        {"Certificate", &secure},
        {"NORAD ID not found", &unknownSat},
    };
    for (const auto &[pattern, message] : rules)
        if (error.contains(QLatin1String(pattern), Qt::CaseSensitive))
            return *message;
    return generic;
}

QString N2YOService::mapErrorMessage(const std::exception &error)
{
    return mapErrorMessage(QString::fromUtf8(error.what()));
}

// Only the first key present with a non-null value decides. A non-string or unparseable value
// gives nullopt without trying later keys, and a record with none of the keys also gives nullopt.
// The ISO-with-milliseconds format reads the texts that isoUtc writes.
std::optional<QDateTime> N2YOService::firstTime(const PassRecord &record, const QStringList &keys)
{
    if (!record.is_object())
        return std::nullopt;
    for (const QString &key : keys) {
        const auto it = record.find(key.toStdString());
        if (it == record.end() || it->is_null())
            continue;
        if (!it->is_string())
            return std::nullopt;
        const QDateTime t = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
        if (!t.isValid())
            return std::nullopt;
        return t;
    }
    return std::nullopt;
}
