#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// One activation as the service sent it; read only through skedwire_parse.
using SkedwireRecord = nlohmann::ordered_json;

// An exchange that got an answer, whatever its status.
struct SkedwireHttpResult {
    int statusCode = 0;
    QString body;
};

// The list request answered with a status other than 200. message is "http-<status>".
class SkedwireException : public std::runtime_error {
public:
    explicit SkedwireException(int status);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A 200 list reply that is not JSON.
class SkedwireFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SkedwirePostStatus { created, noKey, unauthorized, rejected, networkError, serverError };

struct SkedwirePostOutcome {
    SkedwirePostStatus status = SkedwirePostStatus::networkError;
    std::optional<SkedwireRecord> alert;
    QStringList errors;
};

// The client of the activation service: the announced list and posting one's
// own announcement. Keeps nothing between calls.
class SkedwireService {
public:
    static constexpr qint64 requestLimitMs = 30000;

    static SkedwireService &instance();
    static QUrl alertsUrl();

    // Throws SkedwireException for a status other than 200, HttpError for a
    // transport failure (kind timeout with "Request timed out" after 30 s),
    // SkedwireFormatError when the body is not JSON.
    QCoro::Task<QList<SkedwireRecord>> fetchAlerts();
    // Never throws: every failure becomes an outcome. The key travels only in
    // the Authorization header.
    QCoro::Task<SkedwirePostOutcome> postAlert(SkedwireRecord body, QString apiKey);
    // One exchange; the status is not judged. Throws HttpError.
    QCoro::Task<SkedwireHttpResult> sendNative(QByteArray method, QUrl url, std::optional<QString> bearerKey,
                                               std::optional<QByteArray> jsonBody);

    // The created announcement inside a post reply, when there is one.
    static std::optional<SkedwireRecord> unwrapAlert(const QString &body);

private:
    SkedwireService() = default;
};

namespace skedwire_service {

// UTF-8, bad sequences replaced, whatever charset the reply declares.
QString skedwireDecodeBody(const QByteArray &bytes);
// The server's own error texts in a reply body; empty when there are none.
QStringList skedwireServerErrors(const QString &body);
// The activations in a list reply. Throws SkedwireFormatError when it is not JSON.
QList<SkedwireRecord> alertsFromBody(const QString &body);
// The JSON of a body text, or discarded when it is not JSON.
nlohmann::ordered_json parseBody(const QString &body);
// Takes every secret held (and those given) out of each text inside a record.
void redactHeldSecrets(nlohmann::ordered_json &value, const QStringList &alsoThese = {});

} // namespace skedwire_service
