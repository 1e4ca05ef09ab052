#include "pass_export_readers.h"

#include <cmath>

namespace pass_export_readers {

const QStringList &aosKeys()
{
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
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        return QString();
    }
}

namespace detail {
QString twoDigits(int n)
{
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
    if (!record.is_object())
        return QString();
    const auto sat = record.find("satellite");
    if (sat != record.end()) {
        if (sat->is_object()) {
            const auto name = sat->find("name");
            return name != sat->end() && name->is_string() ? QString::fromStdString(name->get<std::string>())
                                                            : QString();
        }
        if (sat->is_string())
            return QString::fromStdString(sat->get<std::string>());
    }
    const auto alias = record.find("satellite_name");
    if (alias != record.end() && alias->is_string())
        return QString::fromStdString(alias->get<std::string>());
    return QString();
}

namespace detail {
// The az/el track, when the record carries one as a list.
const Json *azElTrack(const PassRecord &record)
{
    if (!record.is_object())
        return nullptr;
    const auto pass = record.find("pass");
    if (pass == record.end() || !pass->is_object())
        return nullptr;
    const auto track = pass->find("az_el_time");
    if (track == pass->end() || !track->is_array())
        return nullptr;
    return &*track;
}

std::optional<double> finiteNumber(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}
} // namespace detail

std::optional<double> maxElevation(const PassRecord &record)
{
    if (const Json *track = detail::azElTrack(record)) {
        double best = 0.0;
        for (const Json &row : *track) {
            if (!row.is_array() || row.size() < 2)
                continue;
            if (const auto el = detail::finiteNumber(row[1]); el && *el > best)
                best = *el;
        }
        if (best > 0.0)
            return best;
        return std::nullopt;
    }
    static const QStringList keys{QStringLiteral("max_elevation"), QStringLiteral("elevation"),
                                  QStringLiteral("max_el"), QStringLiteral("peak_elevation")};
    const Json *value = passValue(record, keys);
    return value ? detail::finiteNumber(*value) : std::nullopt;
}

std::pair<std::optional<double>, std::optional<double>> aosLosAzimuth(const PassRecord &record)
{
    const Json *track = detail::azElTrack(record);
    if (!track || track->empty())
        return {};
    const auto azimuthOf = [](const Json &row) -> std::optional<double> {
        if (!row.is_array() || row.empty())
            return std::nullopt;
        return detail::finiteNumber(row[0]);
    };
    return {azimuthOf(track->front()), azimuthOf(track->back())};
}

QString passDuration(const PassRecord &record)
{
    const auto aos = parseTime(passValue(record, aosKeys()));
    const auto los = parseTime(passValue(record, losKeys()));
    if (!aos || !los)
        return QStringLiteral("N/A");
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
    const qint64 ms = now.msecsTo(*aos);
    if (ms < 0)
        return QStringLiteral("Started");
    const qint64 s = ms / 1000;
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
    if (!maxElevation)
        return QStringLiteral("Unknown");
    if (*maxElevation >= 50.0)
        return QStringLiteral("Excellent");
    if (*maxElevation >= 30.0)
        return QStringLiteral("Good");
    if (*maxElevation >= 15.0)
        return QStringLiteral("Fair");
    return QStringLiteral("Poor");
}

QString azimuthToDirection(std::optional<double> azimuth)
{
    if (!azimuth || !std::isfinite(*azimuth))
        return QStringLiteral("N/A");
    static const char *const points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    double shifted = std::fmod(*azimuth + 22.5, 360.0);
    if (shifted < 0)
        shifted += 360.0;
    const int index = static_cast<int>(std::floor(shifted / 45.0)) % 8;
    return QLatin1String(points[index]);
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
