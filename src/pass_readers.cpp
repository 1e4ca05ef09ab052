/*
 * Reads pass fields out of loosely shaped JSON records (nlohmann ordered_json) and turns them into
 * display texts, grades and colours. AOS and LOS are looked up under several alternative keys in a
 * fixed order and parsed as ISO dates with optional milliseconds, while elevation and azimuth come
 * from the record's pass.az_el_time track when one exists. Missing or malformed data gives N/A, an
 * empty string or nullopt. The input helpers format and parse day-month-year and hour:minute
 * fields, and passesInWindow keeps records whose pass overlaps a time window.
 */
#include "pass_readers.h"

#include "n2yo_service.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace pass_readers {

using Json = nlohmann::ordered_json;

const QStringList &aosKeys()
{
    // Order matters: the first key that is present and not null wins, e.g. a record with both
    // start and time uses start.
    static const QStringList keys{QStringLiteral("start"), QStringLiteral("start_time"), QStringLiteral("aos_time"),
                                  QStringLiteral("aos"), QStringLiteral("time")};
    return keys;
}

const QStringList &losKeys()
{
    static const QStringList keys{QStringLiteral("end"), QStringLiteral("end_time"), QStringLiteral("los_time"),
                                  QStringLiteral("los")};
    return keys;
}

std::optional<Json> getPassValue(const PassRecord &pass, const QStringList &keys)
{
    if (!pass.is_object())
        return std::nullopt;
    for (const QString &key : keys) {
        const auto it = pass.find(key.toStdString());
        // Null values are skipped like absent keys, so a null start falls through to start_time.
        if (it != pass.end() && !it->is_null())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> getPassText(const PassRecord &pass, const QStringList &keys)
{
    const auto value = getPassValue(pass, keys);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    // Non-string values become their JSON text, e.g. the number 42 becomes "42", which formatters
    // then show verbatim if it does not parse.
    return QString::fromStdString(value->dump());
}

std::optional<QString> aosText(const PassRecord &pass)
{
    return getPassText(pass, aosKeys());
}

std::optional<QString> losText(const PassRecord &pass)
{
    return getPassText(pass, losKeys());
}

QString getSatelliteName(const PassRecord &pass)
{
    // An object satellite answers its name or empty without trying satellite_name; only a
    // satellite that is missing or neither object nor string falls through to it.
    if (!pass.is_object())
        return {};
    const auto sat = pass.find("satellite");
    if (sat != pass.end()) {
        if (sat->is_object()) {
            const auto name = sat->find("name");
            return name != sat->end() && name->is_string() ? QString::fromStdString(name->get<std::string>())
                                                           : QString();
        }
        if (sat->is_string())
            return QString::fromStdString(sat->get<std::string>());
    }
    const auto alt = pass.find("satellite_name");
    if (alt != pass.end() && alt->is_string())
        return QString::fromStdString(alt->get<std::string>());
    return {};
}

namespace {
// The pointer aims into pass and is valid only while that record lives; it is null unless
// pass.az_el_time is an array.
const Json *trackOf(const PassRecord &pass)
{
    if (!pass.is_object())
        return nullptr;
    const auto p = pass.find("pass");
    if (p == pass.end() || !p->is_object())
        return nullptr;
    const auto track = p->find("az_el_time");
    if (track == p->end() || !track->is_array())
        return nullptr;
    return &*track;
}

// Non-numbers, NaN and infinities become nullopt, so a bad track point is skipped instead of
// spoiling a maximum.
std::optional<double> finiteNumber(const Json &v)
{
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}
} // namespace

std::optional<double> getMaxElevation(const PassRecord &pass)
{
    if (const Json *track = trackOf(pass)) {
        // Starting from 0 means points at or below the horizon never count, so a track without a
        // positive elevation answers nullopt, not 0. When a track exists the key fallback below is
        // never tried.
        double best = 0.0;
        for (const Json &row : *track) {
            if (!row.is_array() || row.size() < 2)
                continue;
            if (const auto el = finiteNumber(row[1]))
                best = std::max(best, *el);
        }
        if (best > 0.0)
            return best;
        return std::nullopt;
    }
    // Without a track the first non-null of these keys is used, and unlike the track path a
    // negative value is returned as it is.
    const auto value = getPassValue(pass, {QStringLiteral("max_elevation"), QStringLiteral("elevation"),
                                           QStringLiteral("max_el"), QStringLiteral("peak_elevation")});
    if (!value)
        return std::nullopt;
    return finiteNumber(*value);
}

std::pair<std::optional<double>, std::optional<double>> getAosLosAzimuth(const PassRecord &pass)
{
    // Azimuth is element 0 of the first and last track rows; a missing or empty track gives two
    // nullopts.
    const Json *track = trackOf(pass);
    if (!track || track->empty())
        return {};
    const auto azOf = [](const Json &row) -> std::optional<double> {
        if (!row.is_array() || row.empty())
            return std::nullopt;
        return finiteNumber(row[0]);
    };
    return {azOf(track->front()), azOf(track->back())};
}

QDateTime parseIso(const QString &text)
{
    // Whitespace is trimmed first; anything else that is not ISO gives an invalid QDateTime.
    return QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
}

QString getPassDuration(const PassRecord &pass)
{
    const auto aos = aosText(pass);
    const auto los = losText(pass);
    if (!aos || !los)
        return QStringLiteral("N/A");
    const QDateTime a = parseIso(*aos);
    const QDateTime l = parseIso(*los);
    if (!a.isValid() || !l.isValid())
        return QStringLiteral("N/A");
    // Whole seconds truncated toward zero, e.g. 125500 ms gives 125 s, shown as "2m 5s" with
    // unpadded seconds; zero or negative lengths give N/A.
    const qint64 s = (l.toMSecsSinceEpoch() - a.toMSecsSinceEpoch()) / 1000;
    if (s <= 0)
        return QStringLiteral("N/A");
    return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
}

namespace {
QString dateText(const QDateTime &t)
{
    const QDate d = t.date();
    return padZero(d.day()) + QLatin1Char('-') + padZero(d.month()) + QLatin1Char('-') + QString::number(d.year());
}

QString timeText(const QDateTime &t)
{
    const QTime tm = t.time();
    return padZero(tm.hour()) + QLatin1Char(':') + padZero(tm.minute()) + QLatin1Char(':') + padZero(tm.second());
}

// A missing value gives N/A, but an unparsable one is returned verbatim rather than hidden.
QString formatWith(const std::optional<QString> &value, bool utc, QString (*fmt)(const QDateTime &))
{
    if (!value)
        return QStringLiteral("N/A");
    const QDateTime t = parseIso(*value);
    if (!t.isValid())
        return *value;
    // utc picks between the UTC and the local rendering of the same instant.
    return fmt(utc ? t.toUTC() : t.toLocalTime());
}
} // namespace

QString formatTime(const std::optional<QString> &value)
{
    return formatWith(value, false, timeText);
}

QString formatDate(const std::optional<QString> &value)
{
    return formatWith(value, false, dateText);
}

QString formatTimeUtc(const std::optional<QString> &value)
{
    return formatWith(value, true, timeText);
}

QString formatDateUtc(const std::optional<QString> &value)
{
    return formatWith(value, true, dateText);
}

QString formatElevation(double degrees)
{
    return QString::number(degrees, 'f', 1) + QChar(0x00B0);
}

QString azimuthToDirection(std::optional<double> azimuth)
{
    if (!azimuth || !std::isfinite(*azimuth))
        return QStringLiteral("N/A");
    static const char *const points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Adding 22.5 centres each 45° sector on its point, e.g. 350 gives 12.5 and N, 200 gives 222.5
    // and index 4 (S), and -100 gives -77.5, then 282.5 and W.
    double a = std::fmod(*azimuth + 22.5, 360.0);
    if (a < 0)
        a += 360.0;
    // The clamp keeps the index inside the table if floating rounding lands on 8.
    const int index = std::clamp(static_cast<int>(std::floor(a / 45.0)), 0, 7);
    return QString::fromLatin1(points[index]);
}

QString getTimeUntilPass(const std::optional<QString> &aos, const QDateTime &now)
{
    if (!aos)
        return QStringLiteral("N/A");
    const QDateTime t = parseIso(*aos);
    if (!t.isValid())
        return QStringLiteral("N/A");
    const qint64 diff = t.toMSecsSinceEpoch() - now.toMSecsSinceEpoch();
    if (diff < 0)
        return QStringLiteral("Started");
    // Truncating divisions, e.g. 26 h 30 min ahead gives d=1 and h=26, shown as "1d 2h"; 90 min
    // gives "1h 30m" and 30 s gives "<1m". Any past AOS answers Started, even when the pass is
    // over.
    const qint64 d = diff / 86'400'000;
    const qint64 h = diff / 3'600'000;
    const qint64 m = diff / 60'000;
    if (d > 0)
        return QStringLiteral("%1d %2h").arg(d).arg(h % 24);
    if (h >= 1)
        return QStringLiteral("%1h %2m").arg(h).arg(m % 60);
    if (m >= 1)
        return QStringLiteral("%1m").arg(m);
    return QStringLiteral("<1m");
}

QString passQualityGrade(std::optional<double> maxElevation)
{
    if (!maxElevation)
        return QStringLiteral("Unknown");
    // Thresholds are inclusive lower bounds: 50 is Excellent, 49.9 is Good, and anything under 15
    // is Poor.
    if (*maxElevation >= 50.0)
        return QStringLiteral("Excellent");
    if (*maxElevation >= 30.0)
        return QStringLiteral("Good");
    if (*maxElevation >= 15.0)
        return QStringLiteral("Fair");
    return QStringLiteral("Poor");
}

QString passQualityGrade(const PassRecord &pass)
{
    return passQualityGrade(getMaxElevation(pass));
}

QColor getQualityColor(const QString &grade)
{
    // Grades are matched by exact text, and anything else, including Unknown, gets the last
    // colour.
    if (grade == QLatin1String("Excellent"))
        return QColor::fromRgba(0xFFC8E6C9);
    if (grade == QLatin1String("Good"))
        return QColor::fromRgba(0xFFBBDEFB);
    if (grade == QLatin1String("Fair"))
        return QColor::fromRgba(0xFFFFE0B2);
    if (grade == QLatin1String("Poor"))
        return QColor::fromRgba(0xFFFFCDD2);
    return QColor::fromRgba(0xFFF5F5F5);
}

QColor getQualityTextColor(const QString &grade)
{
    // Uses the same exact grade texts as getQualityColor, with the last colour for anything
    // unmatched.
    if (grade == QLatin1String("Excellent"))
        return QColor::fromRgba(0xFF388E3C);
    if (grade == QLatin1String("Good"))
        return QColor::fromRgba(0xFF1976D2);
    if (grade == QLatin1String("Fair"))
        return QColor::fromRgba(0xFFF57C00);
    if (grade == QLatin1String("Poor"))
        return QColor::fromRgba(0xFFD32F2F);
    return QColor::fromRgba(0xFF616161);
}

bool isPassExpired(const PassRecord &pass, const QDateTime &now)
{
    const auto los = losText(pass);
    if (!los)
        return false;
    const QDateTime t = parseIso(*los);
    if (!t.isValid())
        return false;
    // Expired only once now is more than expiryGraceMs past LOS; a missing or unparsable LOS never
    // counts as expired.
    return now.toMSecsSinceEpoch() - t.toMSecsSinceEpoch() > expiryGraceMs;
}

QString padZero(int value)
{
    // Only widens to two characters, so 7 gives "07", while 123 and -5 stay as they are.
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QString formatDateForInput(const QDateTime &t)
{
    const QDate d = t.date();
    // Uses the same day-month-year order that parseDateTime reads back.
    return padZero(d.day()) + QLatin1Char('-') + padZero(d.month()) + QLatin1Char('-') + QString::number(d.year());
}

QString formatTimeForInput(const QDateTime &t)
{
    // Hours and minutes only, matching the two-part time parseDateTime expects.
    return padZero(t.time().hour()) + QLatin1Char(':') + padZero(t.time().minute());
}

QDateTime parseDateTime(const QString &dateText, const QString &timeText)
{
    const QStringList d = dateText.split(QLatin1Char('-'));
    const QStringList t = timeText.split(QLatin1Char(':'));
    // Needs exactly three date parts and two time parts, e.g. "05-03-2026" and "14:30"; any
    // non-number part answers a null QDateTime.
    if (d.size() != 3 || t.size() != 2)
        return {};
    int values[5];
    const QString parts[5] = {d[0], d[1], d[2], t[0], t[1]};
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    // A day or hour out of range is refused rather than rolled into the next month or day.
    const QDate date(values[2], values[1], values[0]);
    const QTime time(values[3], values[4]);
    if (!date.isValid() || !time.isValid())
        return {};
    // The result is in local time, and an invalid combination answers a null QDateTime.
    QDateTime out(date, time);
    return out.isValid() ? out : QDateTime();
}

int requestDays(const QDateTime &now, const QDateTime &windowEnd)
{
    // Whole days ahead rounded down, plus one, kept between 1 and horizonDays; e.g. an end 30 h
    // away gives 1 + 1 = 2, and an end already past gives 1.
    const qint64 wholeDays = (windowEnd.toMSecsSinceEpoch() - now.toMSecsSinceEpoch()) / 86'400'000;
    return static_cast<int>(std::min<qint64>(horizonDays, std::max<qint64>(1, wholeDays + 1)));
}

QList<PassRecord> passesInWindow(const QList<PassRecord> &records, const QDateTime &start, const QDateTime &end)
{
    QList<PassRecord> kept;
    for (const PassRecord &record : records) {
        // A record without a readable AOS is dropped, and AOS must be strictly before end.
        const auto aos = N2YOService::firstTime(record, aosKeys());
        if (!aos || !(*aos < end))
            continue;
        // A missing LOS is taken as AOS, so a record with only AOS is kept when start < AOS < end;
        // the overlap test is strict at both ends.
        const QDateTime los = N2YOService::firstTime(record, losKeys()).value_or(*aos);
        if (los > start)
            kept.append(record);
    }
    return kept;
}

} // namespace pass_readers
