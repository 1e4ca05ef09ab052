/*
 * Implements the readers and display texts shared by the pass-list and calendar exports. passValue
 * picks the first non-null alias from a key list, parseTime turns it into a QDateTime, and
 * formatTime and formatDate build on both through detail::formatWith, which chooses between "N/A",
 * the value's own text and a formatted time. Elevation, azimuth, name, grade and compass readers
 * forward to pass_readers, so both exports read records the same way as pass_readers does. No
 * state is kept between calls.
 */
#include "pass_export_readers.h"

#include "pass_readers.h"

#include <cmath>

namespace pass_export_readers {

const QStringList &aosKeys()
{
    return pass_readers::aosKeys();
}

const QStringList &losKeys()
{
    return pass_readers::losKeys();
}

// Keys are tried in list order, and a key holding null is skipped so a later alias can still win;
// a record that is not an object yields nullptr.
const Json *passValue(const PassRecord &record, const QStringList &keys)
{
    if (!record.is_object())
        return nullptr;
    for (const QString &key : keys) {
        const auto it = record.find(key.toStdString());
        if (it != record.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

std::optional<QDateTime> parseTime(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    // Qt::ISODateWithMs also accepts fractional seconds, and a trailing "Z" or offset in the text
    // fixes the time spec used by later toUTC/toLocalTime.
    const QDateTime t = QDateTime::fromString(QString::fromStdString(value->get<std::string>()), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QString valueText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    try {
        // Compact dump without ASCII escaping; the replace handler turns invalid UTF-8 into U+FFFD
        // instead of throwing, and the catch-all keeps the never-throws promise for anything else.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        return QString();
    }
}

namespace detail {
QString twoDigits(int n)
{
    // Pads to width two with zeros, 7 -> "07"; larger numbers are not cut.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Shared fallbacks of the time and date texts.
template <typename Fn>
QString formatWith(const Json *value, bool utc, Fn fn)
{
    if (!value)
        return QStringLiteral("N/A");
    const std::optional<QDateTime> t = parseTime(value);
    if (!t)
        return valueText(*value);
    // The zone is converted before formatting, so the local and UTC date cells of one pass can
    // name different days.
    return fn(utc ? t->toUTC() : t->toLocalTime());
}
} // namespace detail

QString formatTime(const Json *value, bool utc)
{
    return detail::formatWith(value, utc, [](const QDateTime &t) {
        const QTime time = t.time();
        return detail::twoDigits(time.hour()) + QLatin1Char(':') + detail::twoDigits(time.minute()) + QLatin1Char(':')
            + detail::twoDigits(time.second());
    });
}

QString formatDate(const Json *value, bool utc)
{
    return detail::formatWith(value, utc, [](const QDateTime &t) {
        const QDate date = t.date();
        return detail::twoDigits(date.day()) + QLatin1Char('-') + detail::twoDigits(date.month()) + QLatin1Char('-')
            + QString::number(date.year());
    });
}

QString satelliteName(const PassRecord &record)
{
    return pass_readers::getSatelliteName(record);
}

std::optional<double> maxElevation(const PassRecord &record)
{
    return pass_readers::getMaxElevation(record);
}

std::pair<std::optional<double>, std::optional<double>> aosLosAzimuth(const PassRecord &record)
{
    return pass_readers::getAosLosAzimuth(record);
}

QString passDuration(const PassRecord &record)
{
    const auto aos = parseTime(passValue(record, aosKeys()));
    const auto los = parseTime(passValue(record, losKeys()));
    if (!aos || !los)
        return QStringLiteral("N/A");
    // Whole seconds by truncation: 725400 ms -> 725 s -> "12m 5s".
    const qint64 s = aos->msecsTo(*los) / 1000;
    if (s <= 0)
        return QStringLiteral("N/A");
    return QString::number(s / 60) + QStringLiteral("m ") + QString::number(s % 60) + QLatin1Char('s');
}

QString timeUntilPass(const Json *aosValue, const QDateTime &now)
{
    const auto aos = parseTime(aosValue);
    if (!aos)
        return QStringLiteral("N/A");
    // A pass already begun is "Started"; exactly zero milliseconds still falls through to "<1m".
    const qint64 ms = now.msecsTo(*aos);
    if (ms < 0)
        return QStringLiteral("Started");
    const qint64 s = ms / 1000;
    // Each unit counts the whole span, so the remainders come from modulo: 93784 s gives days 1,
    // hours 26 -> "1d 2h"; 3725 s gives hours 1, minutes 62 -> "1h 2m".
    const qint64 days = s / 86400;
    const qint64 hours = s / 3600;
    const qint64 minutes = s / 60;
    if (days > 0)
        return QString::number(days) + QStringLiteral("d ") + QString::number(hours % 24) + QLatin1Char('h');
    if (hours >= 1)
        return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
    if (minutes >= 1)
        return QString::number(minutes) + QLatin1Char('m');
    return QStringLiteral("<1m");
}

QString qualityGrade(std::optional<double> maxElevation)
{
    return pass_readers::passQualityGrade(maxElevation);
}

QString azimuthToDirection(std::optional<double> azimuth)
{
    return pass_readers::azimuthToDirection(azimuth);
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString oneDecimalOrNa(std::optional<double> value)
{
    return value ? oneDecimal(*value) : QStringLiteral("N/A");
}

} // namespace pass_export_readers
