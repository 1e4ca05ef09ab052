/*
 * Talks to the activation service over HTTP: it fetches the announced list and posts one
 * announcement with an API key. sendNative is the single exchange both use. It builds the headers,
 * runs one request on a fresh native client and returns the status and decoded body without
 * judging them. fetchAlerts and postAlert then interpret the status and pick records out of the
 * JSON through the skedwire_service helpers. Before handing records out, they scrub every text of
 * secrets held by secret_redaction.
 */
#include "services/skedwire_service.h"

#include "endpoints.h"
#include "platform/http_client.h"
#include "utils/native_http_client.h"
#include "utils/secret_redaction.h"

#include <QPointer>

#include <charconv>

SkedwireException::SkedwireException(int status)
    : std::runtime_error(QStringLiteral("SkedwireException(http-%1)").arg(status).toStdString()),
      m_message(QStringLiteral("http-%1").arg(status))
{
}

SkedwireService &SkedwireService::instance()
{
    static SkedwireService service;
    return service;
}

QUrl SkedwireService::alertsUrl()
{
    QString base = Endpoints::current().skedwireBase;
    // All trailing slashes are removed, so a base ending in "/" or "//" still yields a single
    // slash before api/alerts.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/api/alerts"));
}

QCoro::Task<SkedwireHttpResult> SkedwireService::sendNative(QByteArray method, QUrl url,
                                                           std::optional<QString> bearerKey,
                                                           std::optional<QByteArray> jsonBody)
{
    HttpClient::Headers headers{{"Accept", "application/json"}};
    // Content-Type is sent only with a body; a GET carries Accept alone.
    if (jsonBody)
        headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    // An empty key sends no Authorization header at all.
    if (bearerKey && !bearerKey->isEmpty())
        headers.append(qMakePair(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearerKey->toUtf8()));

    // A client of its own per request, closed whatever the outcome.
    std::unique_ptr<HttpClient> client(nativeHttpClient());
    HttpResponse response;
    try {
        // Any method other than POST is sent as GET.
        if (method == "POST")
            response = co_await client->send(QByteArrayLiteral("POST"), std::move(url), std::move(headers),
                                             jsonBody.value_or(QByteArray()), requestLimitMs);
        else
            response = co_await client->send(QByteArrayLiteral("GET"), std::move(url), std::move(headers),
                                             QByteArray(), requestLimitMs);
    } catch (const HttpError &error) {
        client->close();
        // A timeout is rethrown with a fixed message, dropping the transport's own text; other
        // HttpError kinds pass through unchanged.
        if (error.kind() == HttpError::Kind::timeout)
            throw HttpError(HttpError::Kind::timeout, QStringLiteral("Request timed out"));
        throw;
    }
    client->close();
    co_return SkedwireHttpResult{response.status, skedwire_service::skedwireDecodeBody(response.body)};
}

QCoro::Task<QList<SkedwireRecord>> SkedwireService::fetchAlerts()
{
    const SkedwireHttpResult result = co_await sendNative(QByteArrayLiteral("GET"), alertsUrl(), std::nullopt, std::nullopt);
    // Only 200 counts as success for the list; any other status, even another 2xx, throws.
    if (result.statusCode != 200)
        throw SkedwireException(result.statusCode);
    QList<SkedwireRecord> alerts = skedwire_service::alertsFromBody(result.body);
    // Every string anywhere in each record is scrubbed of held secrets before it leaves the
    // service.
    for (SkedwireRecord &alert : alerts)
        skedwire_service::redactHeldSecrets(alert);
    co_return alerts;
}

QCoro::Task<SkedwirePostOutcome> SkedwireService::postAlert(SkedwireRecord body, QString apiKey)
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        co_return SkedwirePostOutcome{SkedwirePostStatus::noKey, std::nullopt, {}};
    // Whatever the service answers may quote the key back.
    secret_redaction::remember(key);

    SkedwireHttpResult result;
    try {
        const std::string text = body.dump();
        result = co_await sendNative(QByteArrayLiteral("POST"), alertsUrl(), key,
                                     QByteArray(text.data(), qsizetype(text.size())));
    } catch (...) {
        // Nothing of the failure is kept: its text is not needed and could carry the request.
        co_return SkedwirePostOutcome{SkedwirePostStatus::networkError, std::nullopt, {}};
    }

    SkedwirePostOutcome outcome;
    switch (result.statusCode) {
    case 200:
    case 201:
        outcome.status = SkedwirePostStatus::created;
        // A success reply without a usable object still counts as created, with no alert.
        outcome.alert = unwrapAlert(result.body);
        if (outcome.alert)
            skedwire_service::redactHeldSecrets(*outcome.alert, {key});
        co_return outcome;
    case 401:
    case 403:
        outcome.status = SkedwirePostStatus::unauthorized;
        break;
    case 422:
        outcome.status = SkedwirePostStatus::rejected;
        break;
    default:
        outcome.status = SkedwirePostStatus::serverError;
        break;
    }
    // Error texts are collected for every non-success status, each scrubbed of the key.
    for (const QString &error : skedwire_service::skedwireServerErrors(result.body))
        outcome.errors << secret_redaction::redactHeld(error, {key});
    co_return outcome;
}

std::optional<SkedwireRecord> SkedwireService::unwrapAlert(const QString &body)
{
    const nlohmann::ordered_json json = skedwire_service::parseBody(body);
    if (!json.is_object())
        return std::nullopt;
    const auto data = json.find("data");
    // A data object wrapper is taken when present; otherwise the whole reply object is the alert.
    if (data != json.end() && data->is_object())
        return *data;
    return json;
}

namespace skedwire_service {

QString skedwireDecodeBody(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

nlohmann::ordered_json parseBody(const QString &body)
{
    const QByteArray utf8 = body.toUtf8();
    // With exceptions disabled, invalid JSON yields a discarded value instead of throwing; callers
    // test it with is_discarded or by the object check.
    return nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
}

namespace {

QString elementText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer() || value.is_number_unsigned())
        return QString::fromStdString(value.dump());
    if (value.is_number_float()) {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>()).ptr;
        return QString::fromLatin1(buffer, end - buffer);
    }
    if (value.is_null())
        return QString();
    // Objects, arrays and booleans: their compact JSON text.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QList<SkedwireRecord> objectsOf(const nlohmann::ordered_json &array)
{
    QList<SkedwireRecord> records;
    // Non-object elements, such as stray numbers or strings, are skipped.
    for (const auto &element : array)
        if (element.is_object())
            records.append(element);
    return records;
}

} // namespace

QStringList skedwireServerErrors(const QString &body)
{
    const nlohmann::ordered_json json = parseBody(body);
    if (!json.is_object())
        return {};
    const auto errors = json.find("errors");
    // An errors array wins even when every element is blank; the error key is read only when
    // errors is missing, is not an array or string, or is a blank string.
    if (errors != json.end() && errors->is_array()) {
        QStringList texts;
        for (const auto &element : *errors) {
            const QString text = elementText(element).trimmed();
            if (!text.isEmpty())
                texts.append(text);
        }
        return texts;
    }
    if (errors != json.end() && errors->is_string()) {
        const QString text = QString::fromStdString(errors->get<std::string>()).trimmed();
        if (!text.isEmpty())
            return {text};
    }
    const auto error = json.find("error");
    if (error != json.end() && error->is_string()) {
        const QString text = QString::fromStdString(error->get<std::string>()).trimmed();
        if (!text.isEmpty())
            return {text};
    }
    return {};
}

void redactHeldSecrets(nlohmann::ordered_json &value, const QStringList &alsoThese)
{
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        const QString clean = secret_redaction::redactHeld(text, alsoThese);
        // Strings are rewritten only when redaction changed them; object keys are never touched,
        // because iteration yields only values.
        if (clean != text)
            value = clean.toStdString();
        return;
    }
    if (value.is_object() || value.is_array())
        for (auto &element : value)
            redactHeldSecrets(element, alsoThese);
}

QList<SkedwireRecord> alertsFromBody(const QString &body)
{
    const nlohmann::ordered_json json = parseBody(body);
    // Only malformed JSON throws; valid JSON of another shape, such as a bare number, gives an
    // empty list.
    if (json.is_discarded())
        throw SkedwireFormatError("The activation list is not JSON");
    if (json.is_array())
        return objectsOf(json);
    if (!json.is_object())
        return {};
    // Tried in this order, with a null value treated as absent.
    for (const char *key : {"data", "alerts", "results"}) {
        const auto value = json.find(key);
        if (value == json.end() || value->is_null())
            continue;
        // The first present key decides, even when it holds no list.
        return value->is_array() ? objectsOf(*value) : QList<SkedwireRecord>();
    }
    return {};
}

} // namespace skedwire_service
