#pragma once

#include "models/pass_record.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One pass as an iCalendar file (one event) in the downloads folder, for the
// operator to open in a calendar program. Nothing is shared or removed later.
namespace pass_calendar {

// A pass without LOS lasts this long in the calendar.
inline constexpr qint64 defaultEventMs = 600000;
// Ends every UID, so the events of this program never clash with others.
inline constexpr const char *uidDomain = "pelorin.app";

// yyyyMMddTHHmmssZ in UTC, fractions of a second dropped.
QString formatIcsDateTime(const QDateTime &dateTime);

// A TEXT value: backslash, semicolon and comma escaped, line breaks as "\n",
// other control characters dropped, so a value never starts a new property.
QString escapeText(const QString &text);

// The pass's own satellite name, or the satellite field trimmed and upper-cased when it has none.
QString calendarSatellite(const PassRecord &pass, const QString &satelliteFieldText);

// "<SAT>_pass.ics" with the name as it is, except that "/", "\" and control
// characters become "_" and leading dots "_", so the file stays a visible
// file directly in the downloads folder.
QString fileName(const QString &satellite);

// The whole file (CR LF between lines, none after the last), stamped at
// stamp. nullopt when the pass has no AOS, a time does not parse or LOS is not
// after AOS.
std::optional<QString> buildIcs(const PassRecord &pass, const QString &satelliteFieldText,
                                 const QString &gridFieldText, const QDateTime &stamp);

// "<SAT>_satmatch.ics", made safe as fileName.
QString satMatchFileName(const QString &satellite);

// "12m 5s" for a length in whole seconds.
QString durationText(qint64 seconds);

// The Sat Match event of one mutual window: spanning the home pass (or 600 s
// without its LOS), naming both grids and the window in UTC. CR LF between
// lines, TEXT values escaped. nullopt when a time does not parse.
std::optional<QString> buildSatMatchIcs(const PassRecord &match, const QString &satellite, const QString &homeGrid,
                                        const QString &destGrid, const QDateTime &stamp);

// Writes buildSatMatchIcs stamped now to the downloads folder and answers the
// text to show. Never throws.
QString downloadSatMatchIcsFile(const PassRecord &match, const QString &satellite, const QString &homeGrid,
                                const QString &destGrid);

// Builds the file for the pass, stamped now (Clock::instance()), and writes it
// to the downloads folder, replacing any earlier one of that name. Answers the
// text to show the operator. Never throws.
QString downloadIcsFile(const PassRecord &pass, const QString &satelliteFieldText, const QString &gridFieldText);

} // namespace pass_calendar
