/*
 * Pulls the facts of an activation record out of loosely shaped JSON and parses its time texts to
 * UTC. str is the shared lookup: it tries alias keys in order and returns the first non-blank text
 * that valueText makes, and most field readers are thin wrappers over it. Times go through
 * skedwireParseUtcLoose, which accepts basic or extended ISO 8601 with optional minutes, seconds,
 * fraction and zone. skedwireFilterUpcoming and skedwireUnreadableTimes apply the AOS and LOS
 * readers over a whole list, the former comparing against the shared Clock.
 */
#include "services/skedwire_parse.h"

#include "platform/clock.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace skedwire_parse {

namespace {

// Far longer than any date; a longer text is not a time.
constexpr qsizetype maxTimeTextLength = 64;

const QRegularExpression &zoneAtEnd()
{
    // Only a zone at the very end counts, and "+0200" and "+02:00" both match; a text without one
    // gets "Z" appended before the full match.
    static const QRegularExpression re(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
    return re;
}

// Anchored, no nested repetition: linear in the (bounded) text.
const QRegularExpression &isoDateTime()
{
    // Groups 1 to 3 are the date, 4 the hour, 5 and 6 the optional minute and second, 7 the
    // fraction digits, 8 a Z, 9 to 11 the offset sign, hours and minutes. Dashes and colons are
    // optional, but a T or space before the hour is required, so a bare date never matches.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "(?:(Z)|([+-])(\\d\\d)(?::?(\\d\\d))?)$"));
    return re;
}

} // namespace

QString valueText(const nlohmann::ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer() || value.is_number_unsigned())
        return QString::fromStdString(value.dump());
    if (value.is_number_float()) {
        char buffer[64];
        // Without a precision, std::to_chars writes the shortest text that reads back to the same
        // double, such as 145.8 rather than 145.80000000000001.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>()).ptr;
        return QString::fromLatin1(buffer, end - buffer);
    }
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_null())
        return QString();
    // The replace handler keeps dump from throwing on invalid UTF-8 inside nested strings.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString str(const SkedwireRecord &record, std::initializer_list<const char *> keys)
{
    if (!record.is_object())
        return QString();
    for (const char *key : keys) {
        const auto value = record.find(key);
        if (value == record.end() || value->is_null())
            continue;
        const QString text = valueText(*value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

std::optional<QDateTime> skedwireParseUtcLoose(const QString &input)
{
    // Empty texts and texts over maxTimeTextLength are refused before any regular expression runs.
    if (input.isEmpty() || input.size() > maxTimeTextLength)
        return std::nullopt;
    QString text = input;
    if (!zoneAtEnd().match(text).hasMatch())
        text += QLatin1Char('Z');
    const QRegularExpressionMatch m = isoDateTime().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Fractions to the millisecond; further digits are dropped.
    const int millis = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QDate date(year, month, day);
    // The pattern only checks digit counts; QDate rejects impossible days such as month 13 or day
    // 31 of a 30-day month.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    qint64 offsetMinutes = 0;
    // An empty group 8 means a numeric offset matched, because the appended Z guarantees one of
    // the two zone forms.
    if (m.captured(8).isEmpty()) {
        const int oh = m.captured(10).toInt();
        const int om = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (oh > 23 || om > 59)
            return std::nullopt;
        // The offset is later subtracted from the clock time: 12:00 at +05:30 is 330 minutes,
        // giving 06:30 UTC.
        offsetMinutes = (oh * 60 + om) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // Days since the Unix epoch come from Julian day numbers, so no time-zone conversion by Qt is
    // involved.
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const qint64 ms = days * 86'400'000 + qint64(hour) * 3'600'000 + qint64(minute) * 60'000 + second * 1000 + millis
                      - offsetMinutes * 60'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QDateTime> skedwireAos(const SkedwireRecord &record)
{
    return skedwireParseUtcLoose(str(record, {"aos_at", "aos", "start", "scheduled_at", "start_at"}));
}

std::optional<QDateTime> skedwireLos(const SkedwireRecord &record)
{
    return skedwireParseUtcLoose(str(record, {"los_at", "los", "end", "end_at"}));
}

QString skedwireCallsign(const SkedwireRecord &record)
{
    const QString top = str(record, {"callsign", "activator_callsign", "call"});
    // A non-empty top-level callsign wins; otherwise the same keys are tried inside a nested user
    // object.
    if (!top.isEmpty() || !record.is_object())
        return top;
    const auto user = record.find("user");
    if (user != record.end() && user->is_object())
        return str(*user, {"callsign", "activator_callsign", "call"});
    return QString();
}

QString skedwireSatelliteName(const SkedwireRecord &record)
{
    if (!record.is_object())
        return QString();
    const auto satellite = record.find("satellite");
    if (satellite != record.end() && satellite->is_object()) {
        for (const char *key : {"name", "display_name", "callsign"}) {
            const auto value = satellite->find(key);
            if (value == satellite->end() || value->is_null())
                continue;
            // The first present key ends the search, even when blank.
            const QString text = valueText(*value).trimmed();
            if (!text.isEmpty())
                return text;
            break;
        }
    }
    // When the nested satellite object gave no name, the flat alias keys are tried.
    return str(record, {"satellite_name", "sat", "satellite"});
}

QString skedwireGrids(const SkedwireRecord &record)
{
    if (!record.is_object())
        return QString();
    const auto grids = record.find("grids");
    // A non-empty grids array is joined with ", "; blank elements are left out, but elements are
    // not trimmed. An empty array or a non-array value falls through to the alias keys.
    if (grids != record.end() && grids->is_array() && !grids->empty()) {
        QStringList texts;
        for (const auto &element : *grids) {
            const QString text = valueText(element);
            if (!text.isEmpty())
                texts.append(text);
        }
        return texts.join(QStringLiteral(", "));
    }
    return str(record, {"grid_square", "gridsquare", "locator", "grid", "grids"});
}

QString skedwireMode(const SkedwireRecord &record)
{
    return str(record, {"mode"});
}

QString skedwireComment(const SkedwireRecord &record)
{
    return str(record, {"comment", "notes", "message", "description"});
}

QString fmtMhz(double mhz)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, mhz).ptr;
    const QString shortest = QString::fromLatin1(buffer, end - buffer);
    // Counts the digits after the point in the shortest text. 435.0125 has four and is kept, while
    // 145.8 has one and is rewritten with three; exponent forms are kept as they are.
    const qsizetype point = shortest.indexOf(QLatin1Char('.'));
    const qsizetype decimals = point < 0 ? 0 : shortest.size() - point - 1;
    if (decimals >= 3 || shortest.contains(QLatin1Char('e')))
        return shortest;
    return QString::number(mhz, 'f', 3);
}

QString skedwireFreq(const SkedwireRecord &record)
{
    if (!record.is_object())
        return QString();
    const nlohmann::ordered_json *found = nullptr;
    for (const char *key : {"mhz", "frequency", "freq"}) {
        const auto value = record.find(key);
        if (value != record.end() && !value->is_null()) {
            found = &*value;
            break;
        }
    }
    if (!found)
        return QString();
    const QString raw = valueText(*found).trimmed();
    if (raw.isEmpty())
        return QString();
    bool isNumber = false;
    const double number = raw.toDouble(&isNumber); // C locale
    // A text that is not a finite number, such as a range, is shown as received with the unit
    // appended.
    QString text = isNumber && std::isfinite(number) ? fmtMhz(number) : raw;
    text += QStringLiteral(" MHz");
    // Only the words up and down, in any letter case, add an arrow.
    const QString direction = str(record, {"mhz_direction", "direction"}).toLower();
    if (direction == QLatin1String("up"))
        text += QStringLiteral(" \u2191");
    else if (direction == QLatin1String("down"))
        text += QStringLiteral(" \u2193");
    return text;
}

QList<SkedwireRecord> skedwireFilterUpcoming(const QList<SkedwireRecord> &records)
{
    const qint64 now = Clock::instance().nowMs();
    struct Kept {
        SkedwireRecord record;
        std::optional<qint64> aos;
    };
    std::vector<Kept> kept;
    for (const SkedwireRecord &record : records) {
        const auto aos = skedwireAos(record);
        const auto los = skedwireLos(record);
        // LOS decides when it is readable, so a pass already begun but not over is kept; AOS is
        // used only without a LOS.
        const auto reference = los ? los : aos;
        if (reference && reference->toMSecsSinceEpoch() >= now)
            kept.push_back({record, aos ? std::optional<qint64>(aos->toMSecsSinceEpoch()) : std::nullopt});
    }
    // The stable sort keeps input order among equal AOS values and among records without an AOS,
    // which go last.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        if (a.aos && b.aos)
            return *a.aos < *b.aos;
        return a.aos.has_value() && !b.aos.has_value();
    });
    QList<SkedwireRecord> result;
    for (Kept &k : kept)
        result.append(std::move(k.record));
    return result;
}

int skedwireUnreadableTimes(const QList<SkedwireRecord> &records)
{
    return int(std::count_if(records.begin(), records.end(), [](const SkedwireRecord &record) {
        // These are the records that skedwireFilterUpcoming can never keep, since it needs one of
        // the two times.
        return !skedwireLos(record) && !skedwireAos(record);
    }));
}

} // namespace skedwire_parse
