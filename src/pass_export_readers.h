#pragma once

#include "models/pass_record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The pass readers and display texts the pass-list and calendar exports share.
// Every reader degrades to "N/A", the value's own text or an absent value; none
// throws for a malformed record.
namespace pass_export_readers {

using Json = nlohmann::ordered_json;

const QStringList &aosKeys();
const QStringList &losKeys();

// The value of the first key present and not null; nullptr when none is.
const Json *passValue(const PassRecord &record, const QStringList &keys);

// The value as a date-time; nullopt when absent, not text or not ISO 8601.
std::optional<QDateTime> parseTime(const Json *value);
// The value's own text: a string as it is, anything else as JSON.
QString valueText(const Json &value);

// HH:mm:ss and dd-MM-yyyy, local or UTC; "N/A" when absent, the value's own
// text when it does not parse.
QString formatTime(const Json *value, bool utc);
QString formatDate(const Json *value, bool utc);

// "satellite" (or its "name" when it is a record), then "satellite_name"; empty when neither is text.
QString satelliteName(const PassRecord &record);

// From the az/el track when the record has one (absent when no elevation there
// is above 0), else the first present elevation alias when it is a number.
std::optional<double> maxElevation(const PassRecord &record);

// Azimuths of the first and last rows of the az/el track.
std::pair<std::optional<double>, std::optional<double>> aosLosAzimuth(const PassRecord &record);

// "12m 5s"; "N/A" without both times or when LOS is not after AOS.
QString passDuration(const PassRecord &record);

// "Started", "3d 4h", "2h 5m", "17m", "<1m"; "N/A" without a readable AOS.
QString timeUntilPass(const Json *aosValue, const QDateTime &now);

// "Excellent", "Good", "Fair", "Poor", or "Unknown" without an elevation.
QString qualityGrade(std::optional<double> maxElevation);

// One of eight compass points by 45° sectors centred on each; "N/A" when absent.
QString azimuthToDirection(std::optional<double> azimuth);

// One decimal in the C locale.
QString oneDecimal(double value);
// One decimal or "N/A".
QString oneDecimalOrNa(std::optional<double> value);

} // namespace pass_export_readers
