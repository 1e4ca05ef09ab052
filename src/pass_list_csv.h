#pragma once

#include "models/pass_record.h"
#include "platform/atomic_file.h"
#include "platform/share_sheet.h"
#include "services/export_handover.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

// The pass list as a comma-separated file of 24 columns, shared through the
// share sheet from the temporary folder and removed again afterwards. The
// field-trip planner writes its lists in the same layout.
namespace pass_list_csv {

// A successful share leaves the receiving app this long to read the file.
inline constexpr qint64 deleteDelayMs = 15000;
// Left-over exports at least this old are swept when the page opens.
inline constexpr qint64 leftOverAgeMs = 3600000;

inline constexpr const char *header =
    "Pass_No,Sat,Date_local,AOS_local,LOS_local,Date_utc,AOS_utc,LOS_utc,Dur,Time_Until,Max_El,Qual,"
    "AOS_Az,AOS_Dir,LOS_Az,LOS_Dir,Mode,Tone,TX,RX,SSTV,SSDV,Digital,Weather";

// The satellite as the export names it: the field's text trimmed and upper-cased.
QString exportSatellite(const QString &satelliteFieldText);

// The satellite as one plain file name component: parentheses removed, runs
// of white space as one "_", trailing "_" dropped. Path separators and control
// characters become "_" as well, so the name never leaves the temporary folder.
QString fileNameStem(const QString &satellite);

// "pelorin_passes_<stem>.csv".
QString fileName(const QString &satellite);

// "<SAT> Pass Predictions - <n> Passes".
QString shareSubject(const QString &satellite, qsizetype passCount);

// One cell as written: as it is, or quoted (inner quotes doubled) when it
// holds a comma, a quote or a line break.
QString csvField(const QString &text);

// The Digital column: the downlink, else the uplink, three decimals; empty without either.
QString digitalColumn(std::optional<double> downlink, std::optional<double> uplink);

// The whole file for the list, header first, one line per pass, every line
// ending in a line feed. Time_Until counts from Clock::instance().
QString generatePassPredictionsCsv(const QList<PassRecord> &passes, const QString &satelliteFieldText);

// The field trip's list, of many satellites: Sat is each pass's own name as
// the record holds it, the catalogue and service columns that satellite's.
QString generateMultiSatelliteCsv(const QList<PassRecord> &passes);

// The field trip's file; each export replaces the one before.
inline constexpr const char *multiFileName = "pelorin_passes_multi.csv";

// "Satellite Pass Predictions - <n> Passes", the subject of both field-trip list exports.
QString multiShareSubject(qsizetype passCount);

// How the shared file goes again: deleteDelayMs after a success, at once
// when dismissed; kept (for the start-up sweep) when the outcome is unknown.
inline constexpr export_handover::Removal removal = export_handover::removeAfterSuccess(deleteDelayMs);

// The fixed message for a failed export, chosen by words in the error text.
QString failureMessage(const QString &errorText);

// Writes, shares and later removes the export of the list. page is the view
// that asked: once it is gone the export ends silently. Answers the text to
// show the operator (empty: nothing to show). Never throws.
QCoro::Task<QString> exportPassPredictions(QList<PassRecord> passes, QString satelliteFieldText,
                                           QPointer<QObject> page, std::optional<QRect> origin);

// As exportPassPredictions, for the field trip's list of many satellites.
QCoro::Task<QString> exportMultiSatellitePredictions(QList<PassRecord> passes, QPointer<QObject> page,
                                                     std::optional<QRect> origin);

// Shares a written CSV export and answers its outcome or failure text. Never throws.
QCoro::Task<QString> share(export_handover::Export exported, QPointer<QObject> page, std::optional<QRect> origin);

// Removes the field trip's list exports (CSV and PNG) at least an hour old. Never throws.
void cleanupOldMultiTempFiles();

// Removes pass-list exports (CSV and PNG) in the temporary folder that are at
// least an hour old. Never throws.
void cleanupOldTempFiles();

} // namespace pass_list_csv
