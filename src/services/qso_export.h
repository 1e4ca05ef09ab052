#pragma once

#include "models/qso_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The QSO list's export files, built whole in memory from the shown contacts.
// Pure writers: records in, bytes out.
namespace qso_export {

inline constexpr const char *adifFileName = "pelorin_qso_log.adi";
inline constexpr const char *csvFileName = "pelorin_qso_log.csv";
inline constexpr const char *jsonFileName = "pelorin_qso_log.json";

// ADIF 3.1.4 for logbook services; created is the UTC time written into the header.
QByteArray generateAdifContent(const QList<QsoRecord> &records, const QDateTime &created);
// One header line and one line per contact, 13 cells, line feeds.
QByteArray generateCsvContent(const QList<QsoRecord> &records);
// One compact JSON array of qsoToExportJson objects.
QByteArray generateJsonContent(const QList<QsoRecord> &records);

nlohmann::ordered_json qsoToExportJson(const QsoRecord &record);
// The contact time in UTC as "yyyyMMdd" and as "HHmmss".
QString exportUtcDate(const QsoRecord &record);
QString exportUtcTimeAdif(const QsoRecord &record);

// Distinct trimmed satellite names of the records that the transponder
// catalogue does not hold, sorted by code unit.
QStringList unknownSatelliteNames(const QList<QsoRecord> &records);
// The warning after a shared ADIF file naming those satellites.
QString unknownSatelliteWarning(const QStringList &names);

// A CSV cell: quoted (inner quotes doubled) only when it holds a comma, a
// quote or a line break.
QString csvCell(const QString &value);

// The 8-character-at-most locator to write, or empty when the text is no locator.
QString adifLocator(const QString &normalised);

} // namespace qso_export
