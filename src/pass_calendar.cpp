/*
 * Builds iCalendar text for a single satellite pass or for a mutual pass window, and saves it as a
 * .ics file in the downloads folder. buildIcs and buildSatMatchIcs read times from the pass
 * record, fall back to a default length when the end is absent, escape the user texts and join the
 * lines with CRLF. The download functions wrap them, derive a file name from the satellite name,
 * write the file whole and turn every outcome into a user message. The description lists
 * elevation, quality and azimuths and, when known, the satellite's frequencies.
 */
#include "pass_calendar.h"

#include "globallables.h"
#include "pass_export_readers.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"

#include <QStringList>

namespace pass_calendar_detail {

// An escaped line break inside a TEXT value.
inline const QString escapedBreak = QStringLiteral("\\n");

QString descriptionOf(const PassRecord &pass, const QString &sat)
{
    using namespace pass_export_readers;
    using pass_calendar::escapeText;
    const std::optional<double> maxEl = maxElevation(pass);
    const auto [aosAz, losAz] = aosLosAzimuth(pass);

    QStringList lines;
    // The header line carries an extra escaped break, so a blank line follows it in the calendar.
    lines << QStringLiteral("Satellite Pass Details:") + escapedBreak;
    lines << QStringLiteral("Max Elevation: ") + (maxEl ? oneDecimal(*maxEl) + QStringLiteral("°") : QStringLiteral("N/A"));
    lines << QStringLiteral("Quality: ") + qualityGrade(maxEl);
    lines << QStringLiteral("AOS Azimuth: ") + oneDecimalOrNa(aosAz) + QStringLiteral("° ") + azimuthToDirection(aosAz);
    lines << QStringLiteral("LOS Azimuth: ") + oneDecimalOrNa(losAz) + QStringLiteral("° ") + azimuthToDirection(losAz);
    // Mode, TX and RX lines appear only for a satellite that has a defaults row.
    if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(sat)) {
        lines << escapedBreak + QStringLiteral("Frequencies:");
        lines << QStringLiteral("Mode: ") + escapeText(row->mode());
        lines << QStringLiteral("TX: ") + escapeText(row->txFreq()) + QStringLiteral(" MHz (") + escapeText(row->txBand())
                + QLatin1Char(')');
        lines << QStringLiteral("RX: ") + escapeText(row->rxFreq()) + QStringLiteral(" MHz (") + escapeText(row->rxBand())
                + QLatin1Char(')');
    }
    // Service frequency entries are added whether or not a defaults row was found.
    for (const SatelliteServiceFreqs::Entry &entry : SatelliteServiceFreqs::getEntries(sat, true))
        lines << escapeText(entry.label) + QLatin1Char(' ') + escapeText(entry.freqText);

    QString description;
    // Every line, the last one included, ends in an escaped break.
    for (const QString &line : lines)
        description += line + escapedBreak;
    return description;
}

// The name as it is, except that "/", "\\" and control characters become "_"
// and leading dots "_": one visible file directly in the downloads folder.
QString safeStem(const QString &satellite)
{
    QString name = satellite;
    for (QChar &c : name) {
        // Separators become underscores, so "AO/7" turns into "AO_7" and the name stays one file
        // name.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // Only the leading run of dots is replaced: "..sat.1" becomes "__sat.1".
    for (QChar &c : name) {
        if (c != QLatin1Char('.'))
            break;
        c = QLatin1Char('_');
    }
    return name;
}

} // namespace pass_calendar_detail

namespace pass_calendar {

QString formatIcsDateTime(const QDateTime &dateTime)
{
    // Always UTC with a trailing Z; 09:05:03 UTC ends in T090503Z. Seconds are kept and
    // milliseconds dropped.
    const QDateTime utc = dateTime.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1%2%3T%4%5%6Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Backslash, semicolon and comma get a backslash in front, so "a,b" becomes "a\,b".
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t') || c.category() != QChar::Other_Control) {
            out += c;
        }
    }
    return out;
}

QString calendarSatellite(const PassRecord &pass, const QString &satelliteFieldText)
{
    const QString own = pass_export_readers::satelliteName(pass);
    // The pass's own name wins. Only an empty one falls back to the field text, trimmed and
    // upper-cased, so " iss " gives "ISS".
    return own.isEmpty() ? satelliteFieldText.trimmed().toUpper() : own;
}

QString fileName(const QString &satellite)
{
    return pass_calendar_detail::safeStem(satellite) + QStringLiteral("_pass.ics");
}

QString satMatchFileName(const QString &satellite)
{
    return pass_calendar_detail::safeStem(satellite) + QStringLiteral("_satmatch.ics");
}

QString durationText(qint64 seconds)
{
    // Negative spans print as "0m 0s"; 125 seconds give "2m 5s".
    if (seconds < 0)
        seconds = 0;
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + QLatin1Char('s');
}

std::optional<QString> buildSatMatchIcs(const PassRecord &match, const QString &satellite, const QString &homeGrid,
                                        const QString &destGrid, const QDateTime &stamp)
{
    using namespace pass_export_readers;
    const auto timeAt = [&match](const char *key) -> std::optional<QDateTime> {
        // A missing, non-string or unparsable time makes the whole build fail.
        if (!match.is_object())
            return std::nullopt;
        const auto it = match.find(key);
        if (it == match.end() || !it->is_string())
            return std::nullopt;
        const QDateTime t = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
        return t.isValid() ? std::optional<QDateTime>(t.toUTC()) : std::nullopt;
    };
    const std::optional<QDateTime> aos = timeAt("start");
    const std::optional<QDateTime> matchStart = timeAt("match_start");
    const std::optional<QDateTime> matchEnd = timeAt("match_end");
    if (!aos || !matchStart || !matchEnd)
        return std::nullopt;
    // Without an end, the event lasts defaultEventMs from AOS. An end that is present but does not
    // parse fails the build rather than falling back.
    QDateTime los = aos->addMSecs(defaultEventMs);
    if (match.contains("end") && !match["end"].is_null()) {
        const std::optional<QDateTime> parsed = timeAt("end");
        if (!parsed)
            return std::nullopt;
        los = *parsed;
    }
    // An integer match_seconds takes priority; otherwise the window length is used, so a window
    // from 10:00:00 to 10:03:20 gives 200 s, printed as "3m 20s".
    const qint64 seconds = match.contains("match_seconds") && match["match_seconds"].is_number_integer()
        ? match["match_seconds"].get<qint64>()
        : matchStart->secsTo(*matchEnd);
    const QString satText = escapeText(satellite);
    // The comma in DESCRIPTION is written already escaped, in the form escapeText would give.
    const QStringList lines{
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Pelorin//Sat Match//EN"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:") + satText + QLatin1Char('-') + QString::number(aos->toMSecsSinceEpoch())
            + QLatin1Char('@') + QLatin1String(uidDomain),
        QStringLiteral("DTSTAMP:") + formatIcsDateTime(stamp),
        QStringLiteral("DTSTART:") + formatIcsDateTime(*aos),
        QStringLiteral("DTEND:") + formatIcsDateTime(los),
        QStringLiteral("SUMMARY:Sat Match - ") + satText + QStringLiteral(" (") + escapeText(homeGrid)
            + QStringLiteral(" - ") + escapeText(destGrid) + QLatin1Char(')'),
        QStringLiteral("DESCRIPTION:Mutual pass window ") + matchStart->toString(QStringLiteral("HH:mm:ss"))
            + QLatin1Char('-') + matchEnd->toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" UTC\\, duration ")
            + durationText(seconds),
        QStringLiteral("LOCATION:") + escapeText(homeGrid),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString downloadSatMatchIcsFile(const PassRecord &match, const QString &satellite, const QString &homeGrid,
                                const QString &destGrid)
{
    // Every failure, whether thrown or returned, becomes a user message, so this function never
    // throws.
    try {
        const std::optional<QString> text =
            buildSatMatchIcs(match, satellite, homeGrid, destGrid, Clock::instance().nowUtc());
        if (!text)
            return globallables::tr(LabelKey::snackOpFailed);
        const QString dir = folders::downloadsDir();
        // An empty downloads path counts as no access.
        if (dir.isEmpty())
            return globallables::tr(LabelKey::manualUnableToAccessDownloads);
        const QString name = satMatchFileName(satellite);
        if (!atomic_file::writeWhole(dir + QLatin1Char('/') + name, text->toUtf8()))
            return globallables::tr(LabelKey::snackOpFailed);
        return QStringLiteral("Calendar file saved to Downloads: ") + name;
    } catch (...) {
        return globallables::tr(LabelKey::snackOpFailed);
    }
}

std::optional<QString> buildIcs(const PassRecord &pass, const QString &satelliteFieldText,
                                 const QString &gridFieldText, const QDateTime &stamp)
{
    using namespace pass_export_readers;
    const Json *aosValue = passValue(pass, aosKeys());
    const std::optional<QDateTime> aos = parseTime(aosValue);
    if (!aos)
        return std::nullopt;
    // los is replaced only by a parsed end. The check below compares whole seconds, so with AOS at
    // 10000 ms an end at 10500 ms gives 10 <= 10 and is refused.
    QDateTime los = aos->addMSecs(defaultEventMs);
    if (const Json *losValue = passValue(pass, losKeys())) {
        const std::optional<QDateTime> parsed = parseTime(losValue);
        // An end key that is present but holds an unparsable time fails the build; only an absent
        // end gets the default length.
        if (!parsed)
            return std::nullopt;
        los = *parsed;
    }
    // A calendar event must end after it starts; such a record is broken.
    if (los.toMSecsSinceEpoch() / 1000 <= aos->toMSecsSinceEpoch() / 1000)
        return std::nullopt;

    // The UID, SUMMARY and description take their name from the record first and from the field
    // text second.
    const QString sat = calendarSatellite(pass, satelliteFieldText);
    const QString satText = escapeText(sat);
    const QStringList lines{
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("VERSION:2.0"),
        QStringLiteral("PRODID:-//Pelorin//Satellite Pass//EN"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:") + satText + QLatin1Char('-') + QString::number(aos->toMSecsSinceEpoch())
            + QLatin1Char('@') + QLatin1String(uidDomain),
        QStringLiteral("DTSTAMP:") + formatIcsDateTime(stamp),
        QStringLiteral("DTSTART:") + formatIcsDateTime(*aos),
        QStringLiteral("DTEND:") + formatIcsDateTime(los),
        QStringLiteral("SUMMARY:Satellite Pass - ") + satText,
        QStringLiteral("DESCRIPTION:") + pass_calendar_detail::descriptionOf(pass, sat),
        QStringLiteral("LOCATION:") + escapeText(gridFieldText.trimmed()),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString downloadIcsFile(const PassRecord &pass, const QString &satelliteFieldText, const QString &gridFieldText)
{
    try {
        // A pass with no AOS value reports invalid input; one whose AOS is present but unparsable
        // reaches buildIcs and reports a failed operation.
        if (!pass_export_readers::passValue(pass, pass_export_readers::aosKeys()))
            return globallables::tr(LabelKey::snackInvalidInput);
        const std::optional<QString> text = buildIcs(pass, satelliteFieldText, gridFieldText, Clock::instance().nowUtc());
        if (!text)
            return globallables::tr(LabelKey::snackOpFailed);
        const QString dir = folders::downloadsDir();
        if (dir.isEmpty())
            return globallables::tr(LabelKey::manualUnableToAccessDownloads);
        // The file name uses the same chosen name as the event, so two exports for one satellite
        // target the same file name.
        const QString name = fileName(calendarSatellite(pass, satelliteFieldText));
        if (!atomic_file::writeWhole(dir + QLatin1Char('/') + name, text->toUtf8()))
            return globallables::tr(LabelKey::snackOpFailed);
        return QStringLiteral("Calendar file saved to Downloads: ") + name;
    } catch (...) {
        return globallables::tr(LabelKey::snackOpFailed);
    }
}

} // namespace pass_calendar
