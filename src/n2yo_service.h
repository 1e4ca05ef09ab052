#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "models/pass_record.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <stdexcept>

class HttpClient;

// A failure of the pass request with a text meant for mapErrorMessage. Never
// holds the API key.
class N2YOError : public std::runtime_error {
public:
    explicit N2YOError(const QString &text);
    QString text() const { return QString::fromUtf8(what()); }
};

// Asks the N2YO REST service for the radio passes of one satellite and turns
// them into PassRecords. Keeps no state besides the client its creator owns.
class N2YOService {
public:
    static constexpr qint64 requestTimeoutMs = 30000;

    explicit N2YOService(HttpClient *client);

    // The passes in reply order. Throws N2YOError with one of the fixed texts
    // (or the JSON parser's text), or the client's HttpError for any other
    // transport failure.
    QCoro::Task<QList<PassRecord>> fetchRadioPasses(int days, double latitude, double longitude, int minElevation,
                                                    QString satellite);

    // A pass object of the reply → record; nullopt when it cannot be read.
    static std::optional<PassRecord> transformN2YOPass(const nlohmann::ordered_json &item, const QString &satellite);

    // The key under n2yo_api_key; nullopt when empty or unreadable.
    static QCoro::Task<std::optional<QString>> getApiKey();

    // Any failure text → one of the seven messages shown to the operator.
    // What the operator reads when N2YO does not know a satellite.
    static QString unknownSatelliteText();
    static QString mapErrorMessage(const QString &error);
    static QString mapErrorMessage(const std::exception &error);

    // The date-time under the first of keys that is present in the record.
    // Only that one is tried: when it does not parse, the answer is nullopt.
    static std::optional<QDateTime> firstTime(const PassRecord &record, const QStringList &keys);

    // The body of a 200 reply → records. Throws N2YOError for a refusal, a body
    // that is not JSON or a top level that is not an object.
    static QList<PassRecord> passesFromBody(const QString &body, const QString &satellite);

private:
    QPointer<HttpClient> m_client;
};
