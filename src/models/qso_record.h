#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

// One logged satellite contact; the element of the QSO log file, whose keys
// other readers (the map's worked-grid overlay) depend on.
class QsoRecord {
public:
    // A log element that cannot become a record (a text field that is not a string).
    class FormatError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    QsoRecord() = default;
    QsoRecord(QString callsign, QString satellite, QString qsoDate, QString timeOn, QString mode, QString grid,
              QString txBand, QString txFreq, QString rxBand, QString rxFreq, QString myCallsign, QString myGrid,
              QDateTime timestamp);

    QString callsign;
    QString satellite;
    QString qsoDate;
    QString timeOn;
    QString mode;
    QString grid;
    QString txBand;
    QString txFreq;
    QString rxBand;
    QString rxFreq;
    QString myCallsign;
    QString myGrid;
    QDateTime timestamp;

    bool operator==(const QsoRecord &other) const;

    nlohmann::ordered_json toJson() const;
    // Throws FormatError when a text field holds something other than a string.
    // stampedAtRead (when given) tells whether the record had no usable
    // timestamp and was stamped with the reading time.
    static QsoRecord fromJson(const nlohmann::ordered_json &json, bool *stampedAtRead = nullptr);

    // The twelve text fields with their JSON key and the older key also read
    // (null when there is none), in the order the file writes them.
    struct TextKey {
        QString QsoRecord::*field;
        const char *key;
        const char *olderKey;
    };
    static const std::array<TextKey, 12> &textKeys();
    // A stored timestamp text as fromJson reads it; none when it is no date-time.
    static std::optional<QDateTime> parseTimestamp(const QString &text);

    struct Edit {
        QString callsign, grid, mode, qsoDate, rxBand, rxFreq, satellite, timeOn, txBand, txFreq;
    };
    // Own call, own locator and creation time always stay.
    QsoRecord copyWith(const Edit &edit) const;

    QDateTime getQsoDateTime() const;
    // getQsoDateTime() in milliseconds since 1970, without the text work for
    // the usual digit-only date and time (the log sorts on it).
    qint64 qsoDateTimeMs() const;
    QString getFormattedDate() const;
    QString getFormattedTime() const;

    static QString normalizeSatName(const QString &name);
    static QString wireSatName(const QString &name);
    static std::optional<QString> importScalar(const nlohmann::ordered_json *value);
    // A JSON string's text as importScalar reads it.
    static std::optional<QString> importText(QString text);
    static bool isPlausibleQsoDate(const QString &text);
    static bool isPlausibleTimeOn(const QString &text);
    static bool isAdifBand(const QString &text);
    static bool isAdifMode(const QString &text);
    static bool isAdifFreq(const QString &text);
    static std::pair<QString, QString> adifWireMode(const QString &text);
    // The ADIF band and mode sets the checks above use.
    static const QStringList &adifBandSet();
    static const QStringList &adifModeSet();

    // ISO 8601 UTC with milliseconds (and microseconds when present) and "Z".
    static QString timestampText(const QDateTime &utc);
    // timestampText as its 24 ASCII bytes into out, for the usual instant (a
    // year from 1 to 9999); false when only Qt's formatter can write it.
    static bool timestampAscii(const QDateTime &utc, char *out);
};
