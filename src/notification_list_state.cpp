/*
 * Pure helpers behind the notification list: the LOS time worked out from an AOS and its "Xm Ys"
 * duration, the conflict colour between an alert and the one listed before it, the countdown text,
 * time, date and compass formatting, the CSV and JSON exports, share and message texts, and the
 * test for leftover export files. No function here keeps state; each one reads only its arguments,
 * the satellite catalogue lookups and the class constants.
 */
#include "notification_list_state.h"

#include "pass_list_csv.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"
#include "services/export_handover.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace notification_list_state_detail {

// Pads to at least two digits with zeros, so 7 becomes "07", while 123 stays "123".
QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The catalogue texts and service frequencies of one satellite, as both files write them.
struct SatelliteExtras {
    // These "N/A" texts stay when the satellite has no catalogue row, but the four service
    // frequencies stay empty.
    QString tx = QStringLiteral("N/A");
    QString rx = QStringLiteral("N/A");
    QString mode = QStringLiteral("N/A");
    QString tone = QStringLiteral("N/A");
    std::optional<double> sstv;
    std::optional<double> ssdv;
    std::optional<double> digital;
    std::optional<double> weather;
};

SatelliteExtras extrasOf(const QString &satellite)
{
    SatelliteExtras e;
    if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(satellite)) {
        e.tx = row->txFreq();
        e.rx = row->rxFreq();
        e.mode = row->mode();
        e.tone = row->tone();
    }
    e.sstv = SstvSatelliteData::getSstvFrequency(satellite);
    e.ssdv = SstvSatelliteData::getSsdvFrequency(satellite);
    e.digital = DigitalSatelliteData::getDigitalRxFreq(satellite);
    // The digital RX frequency wins, and the TX frequency fills in only when there is no RX
    // frequency.
    if (!e.digital)
        e.digital = DigitalSatelliteData::getDigitalTxFreq(satellite);
    e.weather = WeatherSatelliteData::getWeatherFrequency(satellite);
    return e;
}

// Three decimals, so 145.8 gives "145.800"; a missing frequency gives an empty cell rather than
// the "N/A" used by the text columns.
QString frequencyCell(std::optional<double> mhz)
{
    return mhz ? QString::number(*mhz, 'f', 3) : QString();
}

// A missing frequency becomes a JSON null, so the key is always written.
nlohmann::ordered_json frequencyValue(std::optional<double> mhz)
{
    return mhz ? nlohmann::ordered_json(*mhz) : nlohmann::ordered_json(nullptr);
}

// Always in UTC, whatever zone the AOS carries; an invalid AOS gives "N/A".
QString utcText(const QDateTime &aos)
{
    return aos.isValid() ? aos.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("N/A");
}

// Reads "12" or "-3" of a duration token; anything else counts as 0.
qint64 tokenValue(QString token, QChar unit)
{
    // Removes every copy of the unit, so "12m" becomes "12" and then 12; a token such as "1.5m"
    // fails to parse and counts as 0.
    token.remove(unit);
    bool ok = false;
    const qint64 v = token.toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace notification_list_state_detail

using namespace notification_list_state_detail;

// Each space-separated token ending in 'm' or 's' sets that unit, and a later token of the same
// unit overwrites an earlier one. "5m 30s" gives AOS plus 330 s, while an empty duration gives the
// AOS itself.
QDateTime NotificationListPageState::calculateLosTime(const QDateTime &aos, const QString &duration)
{
    qint64 minutes = 0;
    qint64 seconds = 0;
    for (const QString &token : duration.split(QLatin1Char(' '))) {
        if (token.endsWith(QLatin1Char('m')))
            minutes = tokenValue(token, QLatin1Char('m'));
        else if (token.endsWith(QLatin1Char('s')))
            seconds = tokenValue(token, QLatin1Char('s'));
    }
    // Values from a damaged record that no pass could have fall back to ten minutes.
    constexpr qint64 bound = qint64(1) << 40;
    // With both values capped at 2^40, the sum minutes * 60 + seconds cannot overflow qint64.
    if (std::llabs(minutes) > bound || std::llabs(seconds) > bound)
        return aos.addSecs(600);
    return aos.addSecs(minutes * 60 + seconds);
}

// Red when this AOS falls strictly inside the previous pass, and yellow when this alert fires (AOS
// minus minutesBefore) before the previous LOS. For example, a previous pass at 10:00 lasting "10m
// 0s" ends at 10:10. An AOS of 10:05 is red, 10:15 with 10 minutes before is yellow (10:05 is
// earlier than 10:10), and 10:30 with 5 minutes before is green.
QString NotificationListPageState::detectConflict(const ScheduledNotification *previous,
                                                  const ScheduledNotification &notification)
{
    const QString green = QStringLiteral("green");
    if (!previous || !previous->aosTime.isValid() || !notification.aosTime.isValid())
        return green;
    const QDateTime previousLos = calculateLosTime(previous->aosTime, previous->duration);
    if (!previousLos.isValid())
        return green;
    if (notification.aosTime > previous->aosTime && notification.aosTime < previousLos)
        return QStringLiteral("red");
    if (notification.aosTime.addSecs(-qint64(notification.minutesBefore) * 60) < previousLos)
        return QStringLiteral("yellow");
    return green;
}

// Any text other than "red" or "yellow" maps to the green colour, and all three colours are fully
// opaque ARGB.
QColor NotificationListPageState::conflictColor(const QString &conflict)
{
    if (conflict == QLatin1String("red"))
        return QColor::fromRgba(0xFFF44336);
    if (conflict == QLatin1String("yellow"))
        return QColor::fromRgba(0xFFFBC02D);
    return QColor::fromRgba(0xFF4CAF50);
}

// All three units come from the same remaining milliseconds by truncating division, so the second
// figure is the remainder. With 1 d 5 h 30 m left, hours is 29 and the result is "1d 5h". With 2 h
// 15 m left it is "2h 15m". An AOS equal to now is not "Started" but "<1m".
QString NotificationListPageState::getTimeUntilPass(const QDateTime &aos, const QDateTime &now)
{
    if (!aos.isValid() || !now.isValid())
        return QStringLiteral("N/A");
    if (aos < now)
        return QStringLiteral("Started");
    const qint64 left = now.msecsTo(aos);
    const qint64 days = left / 86400000;
    const qint64 hours = left / 3600000;
    const qint64 minutes = left / 60000;
    if (days >= 1)
        return QString::number(days) + QStringLiteral("d ") + QString::number(hours - days * 24) + QLatin1Char('h');
    if (hours < 1)
        return minutes < 1 ? QStringLiteral("<1m") : QString::number(minutes) + QLatin1Char('m');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes - hours * 60) + QLatin1Char('m');
}

QString NotificationListPageState::formatTime(const QDateTime &time, Qt::TimeSpec zone)
{
    if (!time.isValid())
        return QStringLiteral("N/A");
    // Converts to the requested zone first, so the same instant can print differently in UTC and
    // local time.
    const QTime t = time.toTimeSpec(zone).time();
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

QString NotificationListPageState::formatDate(const QDateTime &time, Qt::TimeSpec zone)
{
    if (!time.isValid())
        return QStringLiteral("N/A");
    const QDate d = time.toTimeSpec(zone).date();
    // Day and month are padded but the year is not, as in "05-03-2024".
    return two(d.day()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + QString::number(d.year());
}

// North covers the wrap from 337.5 to 22.5, and every other point covers a 45 degree sector
// starting at 22.5. For example, 100 gives (100 - 22.5) / 45 = 1.72, which is sector 1, "E".
// Negative values and values of 360 or more read as "N".
QString NotificationListPageState::compassPoint(double azimuth)
{
    if (std::isnan(azimuth))
        return QString();
    if (azimuth < 22.5 || azimuth >= 337.5)
        return QStringLiteral("N");
    static const char *const points[] = {"NE", "E", "SE", "S", "SW", "W", "NW"};
    const int sector = std::min(6, static_cast<int>((azimuth - 22.5) / 45.0));
    return QString::fromLatin1(points[sector]);
}

QString NotificationListPageState::azimuthText(double azimuth)
{
    return QString::number(azimuth, 'f', 1) + QStringLiteral("° ") + compassPoint(azimuth);
}

// Each threshold is an inclusive lower bound: 50 gives "Excellent" and 29.9 gives "Fair".
QString NotificationListPageState::qualityGrade(double maxElevation)
{
    if (maxElevation >= 50)
        return QStringLiteral("Excellent");
    if (maxElevation >= 30)
        return QStringLiteral("Good");
    if (maxElevation >= 15)
        return QStringLiteral("Fair");
    return QStringLiteral("Poor");
}

QString NotificationListPageState::elevationText(double degrees)
{
    // The CSV also uses this for both azimuth columns, so those cells carry only the degree sign
    // and no compass point.
    return QString::number(degrees, 'f', 1) + QChar(0x00B0);
}

// Keeps, in input order, the alerts whose LOS is more than losGraceMs in the past; an alert whose
// LOS is invalid is never returned.
QList<ScheduledNotification> NotificationListPageState::expiredAt(const QList<ScheduledNotification> &notifications,
                                                                  const QDateTime &now)
{
    QList<ScheduledNotification> expired;
    for (const ScheduledNotification &n : notifications) {
        const QDateTime los = calculateLosTime(n.aosTime, n.duration);
        if (los.isValid() && los.msecsTo(now) > losGraceMs)
            expired.append(n);
    }
    return expired;
}

// The header has 17 columns and each row has 17 cells. Text cells go through csvField, while the
// frequency cells are written as bare numbers. Every row, the last included, ends in a newline.
QString NotificationListPageState::generateCsvContent(const QList<ScheduledNotification> &notifications)
{
    using pass_list_csv::csvField;
    QString out = QStringLiteral("Satellite,AOS Local Time,AOS UTC Time,Duration,Max Elevation,AOS Azimuth,LOS Azimuth,"
                                 "Pass Quality,Alert Before,TX,RX,Mode,Tone,SSTV,SSDV,Digital,Weather\n");
    for (const ScheduledNotification &n : notifications) {
        const SatelliteExtras e = extrasOf(n.satelliteName);
        const QStringList cells{
            csvField(n.satelliteName),
            csvField(n.formattedAosTime()),
            csvField(utcText(n.aosTime)),
            csvField(n.duration),
            csvField(elevationText(n.maxElevation)),
            csvField(elevationText(n.aosAzimuth)),
            csvField(elevationText(n.losAzimuth)),
            csvField(qualityGrade(n.maxElevation)),
            csvField(QString::number(n.minutesBefore) + QStringLiteral(" min")),
            csvField(e.tx),
            csvField(e.rx),
            csvField(e.mode),
            csvField(e.tone),
            frequencyCell(e.sstv),
            frequencyCell(e.ssdv),
            frequencyCell(e.digital),
            frequencyCell(e.weather),
        };
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

// ordered_json keeps the keys in insertion order, which matches the CSV columns. Elevation,
// azimuths and alertBefore stay raw numbers instead of the formatted text, and a dump indent of -1
// gives compact output.
QByteArray NotificationListPageState::generateJsonContent(const QList<ScheduledNotification> &notifications)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    const auto text = [](const QString &s) { return s.toStdString(); };
    for (const ScheduledNotification &n : notifications) {
        const SatelliteExtras e = extrasOf(n.satelliteName);
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["satellite"] = text(n.satelliteName);
        o["aosLocalTime"] = text(n.formattedAosTime());
        o["aosUtcTime"] = text(utcText(n.aosTime));
        o["duration"] = text(n.duration);
        o["maxElevation"] = n.maxElevation;
        o["aosAzimuth"] = n.aosAzimuth;
        o["losAzimuth"] = n.losAzimuth;
        o["passQuality"] = text(qualityGrade(n.maxElevation));
        o["alertBefore"] = n.minutesBefore;
        o["tx"] = text(e.tx);
        o["rx"] = text(e.rx);
        o["mode"] = text(e.mode);
        o["tone"] = text(e.tone);
        o["sstv"] = frequencyValue(e.sstv);
        o["ssdv"] = frequencyValue(e.ssdv);
        o["digital"] = frequencyValue(e.digital);
        o["weather"] = frequencyValue(e.weather);
        array.push_back(std::move(o));
    }
    // A record read from the store holds no NaN; replace keeps a stray byte from throwing.
    return QByteArray::fromStdString(array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Kind "CSV" with a count of 3 gives "Scheduled Notifications CSV - 3 Passes"; an empty kind drops
// both the word and its space.
QString NotificationListPageState::shareSubject(const QString &kind, qsizetype count)
{
    return QStringLiteral("Scheduled Notifications ") + (kind.isEmpty() ? QString() : kind + QLatin1Char(' '))
        + QStringLiteral("- ") + QString::number(count) + QStringLiteral(" Passes");
}

QString NotificationListPageState::clearedText(qsizetype count)
{
    // Only a count of exactly 1 is singular, so 0 gives "0 notifications cleared".
    return QString::number(count) + QStringLiteral(" notification") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" cleared");
}

QString NotificationListPageState::activeAlertsText(qsizetype count)
{
    // Only counts of two or more take the plural, so 0 and 1 read "Active Alert".
    return QString::number(count) + QStringLiteral(" Active Alert") + (count >= 2 ? QStringLiteral("s") : QString());
}

QString NotificationListPageState::pictureFailureMessage(const QString &error)
{
    // The table is searched in order and the first substring found wins, so an error containing
    // both "permission" and "storage" gets the permission message. "space" and "storage" share one
    // message.
    static const std::pair<const char *, const char *> table[] = {
        {"render_context", "Unable to generate image. Please try again"},
        {"image_conversion", "Failed to create image. Please try again"},
        {"file_creation", "Unable to save image file. Please check storage permissions"},
        {"permission", "Storage permission denied. Please enable storage access in Settings"},
        {"space", "Not enough storage space. Please free up some space and try again"},
        {"storage", "Not enough storage space. Please free up some space and try again"},
    };
    for (const auto &[word, message] : table) {
        if (error.contains(QLatin1String(word)))
            return QString::fromLatin1(message);
    }
    return QStringLiteral("Export failed. Please try again later");
}

// Only the picture prefix combined with a .png or .csv ending matches, so JSON files are never
// picked up.
bool NotificationListPageState::isLeftOverExport(const QString &fileName)
{
    return fileName.startsWith(QLatin1String(picturePrefix))
        && (fileName.endsWith(QLatin1String(".png")) || fileName.endsWith(QLatin1String(".csv")));
}

// Hands the matcher and the leftOverAgeMs age limit to the export handover helper, which decides
// which files to remove.
void NotificationListPageState::cleanupOldTempFiles()
{
    export_handover::removeLeftOvers(&NotificationListPageState::isLeftOverExport, leftOverAgeMs);
}
