/*
 * Once per load, setRecords turns each record into a row with lowercase call and satellite texts,
 * a date-only millisecond value and a year and month; filter and group then read only those rows.
 * Calls must come in that order: filter needs rows from setRecords, and group takes filter's
 * result, which indexes into all().
 */
#include "services/qso_list_filter.h"

#include "models/date_rollover.h"

#include <QTimeZone>

#include <algorithm>
#include <map>

QDateTime QsoListFilter::qsoDateOnly(const QsoRecord &record)
{
    // Any date text that is not 8 readable parts, or that rolledDate turns down, maps to this
    // midnight of 1 January 1970 UTC.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QString &d = record.qsoDate;
    if (d.size() != 8)
        return epoch;
    bool okY = false, okM = false, okD = false;
    const int y = d.mid(0, 4).toInt(&okY), m = d.mid(4, 2).toInt(&okM), day = d.mid(6, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return epoch;
    const std::optional<QDate> date = date_rollover::rolledDate(y, m, day);
    if (!date)
        return epoch;
    return QDateTime(*date, QTime(0, 0), QTimeZone::utc());
}

QString QsoListFilter::monthKey(int year, int month)
{
    return QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

void QsoListFilter::setRecords(QList<QsoRecord> records)
{
    constexpr qint64 kDayMs = 86400000;
    constexpr qint64 kJulianDayOf1970 = 2440588;
    m_all = std::move(records);
    m_rows.clear();
    m_rows.reserve(m_all.size());
    for (const auto &r : m_all) {
        const qint64 ms = r.qsoDateTimeMs();
        // Rounds down, not toward zero, so times before 1970 fall on the day before: ms = -1 gives
        // days = -1, 31 December 1969.
        const qint64 days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
        int year = 0, month = 0, day = 0;
        // Year and month come from the full timestamp, but dateMs comes from the qsoDate text, so
        // grouping and date filtering can disagree for one record.
        QDate::fromJulianDay(days + kJulianDayOf1970).getDate(&year, &month, &day);
        m_rows.append(Row{r.callsign.toLower(), r.satellite.toLower(), qsoDateOnlyMs(r), year, month});
    }
}

qint64 QsoListFilter::qsoDateOnlyMs(const QsoRecord &record)
{
    // Eight digits, the usual case, without making texts of the parts.
    const QString &d = record.qsoDate;
    // Any other text goes through qsoDateOnly, which parses the parts with toInt.
    if (d.size() == 8 && std::all_of(d.begin(), d.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        auto num = [&](int at, int n) {
            int v = 0;
            for (int i = at; i < at + n; ++i)
                v = v * 10 + (d[i].unicode() - u'0');
            return v;
        };
        const std::optional<QDate> date = date_rollover::rolledDate(num(0, 4), num(4, 2), num(6, 2));
        // Julian day 2440588 is 1 January 1970: "19700102" gives (2440589 - 2440588) * 86400000 =
        // 86400000.
        return date ? (date->toJulianDay() - 2440588) * 86400000 : 0;
    }
    return qsoDateOnly(record).toMSecsSinceEpoch();
}

QList<int> QsoListFilter::filter(const Criteria &c) const
{
    // Case-insensitive substring match; text that is empty after trimming turns that test off.
    const QString call = c.callsign.toLower().trimmed();
    const QString sat = c.satellite.toLower().trimmed();
    const std::optional<qint64> from = c.from ? std::optional<qint64>(c.from->toMSecsSinceEpoch()) : std::nullopt;
    const std::optional<qint64> to = c.to ? std::optional<qint64>(c.to->toMSecsSinceEpoch()) : std::nullopt;
    QList<int> out;
    out.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        if (!call.isEmpty() && !row.callLower.contains(call))
            continue;
        if (!sat.isEmpty() && !row.satLower.contains(sat))
            continue;
        // Both bounds are inclusive and compare the record's midnight UTC, so a to before midnight
        // leaves out that whole day.
        if (from && row.dateMs < *from)
            continue;
        if (to && row.dateMs > *to)
            continue;
        out.append(i);
    }
    return out;
}

QList<QsoListFilter::Year> QsoListFilter::group(const QList<int> &filtered) const
{
    // Years sort newest first here; each year's months sort ascending and are read back in
    // reverse.
    std::map<int, std::map<int, QList<int>>, std::greater<>> byYear;
    for (int i = 0; i < filtered.size(); ++i) {
        const Row &row = m_rows[filtered[i]];
        // Stores i, the position within filtered, not within all().
        byYear[row.year][row.month].append(i);
    }
    QList<Year> out;
    for (auto &[year, months] : byYear) {
        Year y;
        y.year = year;
        for (auto it = months.rbegin(); it != months.rend(); ++it) {
            y.count += static_cast<int>(it->second.size());
            y.months.append(Month{it->first, std::move(it->second)});
        }
        out.append(std::move(y));
    }
    return out;
}
