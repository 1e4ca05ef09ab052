#pragma once

#include "models/pass_record.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Reading values out of a PassRecord and turning them into the texts the pass
// list, its exports and share pictures show. Nothing here fails: an unreadable
// value becomes "N/A", its own text, "" or absent.
namespace pass_readers {

// Alias keys, in the order they are tried.
const QStringList &aosKeys();
const QStringList &losKeys();

// The value of the first key present and not null.
std::optional<nlohmann::ordered_json> getPassValue(const PassRecord &pass, const QStringList &keys);
// That value as text: a string as it is, any other value as its JSON text.
std::optional<QString> getPassText(const PassRecord &pass, const QStringList &keys);
std::optional<QString> aosText(const PassRecord &pass);
std::optional<QString> losText(const PassRecord &pass);

QString getSatelliteName(const PassRecord &pass);
std::optional<double> getMaxElevation(const PassRecord &pass);
std::pair<std::optional<double>, std::optional<double>> getAosLosAzimuth(const PassRecord &pass);
QString getPassDuration(const PassRecord &pass);

// An ISO 8601 date-time text; invalid when it does not parse.
QDateTime parseIso(const QString &text);

QString formatTime(const std::optional<QString> &value);
QString formatDate(const std::optional<QString> &value);
QString formatTimeUtc(const std::optional<QString> &value);
QString formatDateUtc(const std::optional<QString> &value);
QString formatElevation(double degrees);
QString azimuthToDirection(std::optional<double> azimuth);
QString getTimeUntilPass(const std::optional<QString> &aos, const QDateTime &now);

// Grade of a pass by its maximum elevation, and the badge's fill and text colours.
QString passQualityGrade(std::optional<double> maxElevation);
QString passQualityGrade(const PassRecord &pass);
QColor getQualityColor(const QString &grade);
QColor getQualityTextColor(const QString &grade);

// A pass stays listed until its LOS lies more than 5 s behind now.
inline constexpr qint64 expiryGraceMs = 5000;
bool isPassExpired(const PassRecord &pass, const QDateTime &now);

// The start fields of the pass pages: DD-MM-YYYY and HH:MM.
QString padZero(int value);
QString formatDateForInput(const QDateTime &t);
QString formatTimeForInput(const QDateTime &t);
// Local date-time from the two field texts; invalid for any other shape, a part
// that is not a whole number or a date or time that does not exist.
QDateTime parseDateTime(const QString &dateText, const QString &timeText);

// N2YO predicts 10 days ahead.
inline constexpr int horizonDays = 10;
inline constexpr qint64 horizonMs = 864'000'000;
// Days to ask for so that the reply reaches windowEnd: 1 to 10.
int requestDays(const QDateTime &now, const QDateTime &windowEnd);
// The records, in order, that overlap [start, end]: AOS readable and before the
// end, LOS (or the AOS when there is none) after the start.
QList<PassRecord> passesInWindow(const QList<PassRecord> &records, const QDateTime &start, const QDateTime &end);

} // namespace pass_readers
