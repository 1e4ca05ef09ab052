/*
 * Turns a logged contact into the log file's ordered JSON and back, with the textKeys table
 * driving both directions so key order and older key names live in one place. fromJson reads the
 * timestamp first, then every text field, then maps the satellite name. Timestamps are written and
 * read by hand in the usual 24-character UTC form, with Qt's formatter and parser as fallback. The
 * rest derives the contact instant from qsoDate and timeOn, and checks or rewrites imported values
 * against fixed ADIF band and mode lists.
 */
#include "models/qso_record.h"

#include "models/date_rollover.h"

#include <QTimeZone>

#include <cmath>
#include <cstring>

namespace {

using json = nlohmann::ordered_json;

// Reads key, or olderKey when key is absent or null, and gives an empty string when both are
// missing. A present non-string value throws even if the older key holds a string, and the message
// always names key.
QString textOf(const json &obj, const char *key, const char *olderKey = nullptr)
{
    auto pick = [&](const char *k) -> const json * {
        if (!k)
            return nullptr;
        auto it = obj.find(k);
        if (it == obj.end() || it->is_null())
            return nullptr;
        return &*it;
    };
    const json *v = pick(key);
    if (!v)
        v = pick(olderKey);
    if (!v)
        return QString();
    if (!v->is_string())
        throw QsoRecord::FormatError(std::string("field ") + key + " is not a string");
    return QString::fromStdString(v->get<std::string>());
}

std::string utf8(const QString &s) { return s.toStdString(); }

const QStringList &adifBands()
{
    static const QStringList bands{
        "2190M", "630M", "560M", "160M", "80M", "60M", "40M", "30M", "20M", "17M", "15M",
        "12M", "10M", "8M", "6M", "5M", "4M", "2M", "1.25M", "70CM", "33CM", "23CM",
        "13CM", "9CM", "6CM", "3CM", "1.25CM", "6MM", "4MM", "2.5MM", "2MM", "1MM", "SUBMM"};
    return bands;
}

const QStringList &adifModes()
{
    static const QStringList modes{
        "AM", "ARDOP", "ATV", "CHIP", "CLO", "CONTESTI", "CW", "DIGITALVOICE", "DOMINO", "DYNAMIC",
        "FAX", "FM", "FSK441", "FT8", "HELL", "ISCAT", "JT4", "JT44", "JT65", "JT6M", "JT9", "MFSK",
        "MSK144", "MT63", "OLIVIA", "OPERA", "PAC", "PAX", "PKT", "PSK", "PSK2K", "Q15", "QRA64",
        "ROS", "RTTY", "RTTYM", "SSB", "SSTV", "T10", "THOR", "THRB", "TOR", "V4", "VOI", "WINMOR", "WSPR"};
    return modes;
}

// Base 10 with an optional sign; *out is written only on success, so on failure the caller's value
// stays.
bool parseIntStrict(const QString &s, int *out)
{
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

} // namespace

QsoRecord::QsoRecord(QString callsign_, QString satellite_, QString qsoDate_, QString timeOn_, QString mode_,
                     QString grid_, QString txBand_, QString txFreq_, QString rxBand_, QString rxFreq_,
                     QString myCallsign_, QString myGrid_, QDateTime timestamp_)
    : callsign(std::move(callsign_)), satellite(std::move(satellite_)), qsoDate(std::move(qsoDate_)),
      timeOn(std::move(timeOn_)), mode(std::move(mode_)), grid(std::move(grid_)), txBand(std::move(txBand_)),
      txFreq(std::move(txFreq_)), rxBand(std::move(rxBand_)), rxFreq(std::move(rxFreq_)),
      myCallsign(std::move(myCallsign_)), myGrid(std::move(myGrid_)), timestamp(std::move(timestamp_))
{
}

// Timestamps compare as milliseconds since 1970, so one instant held in two different time zones
// counts as equal.
bool QsoRecord::operator==(const QsoRecord &o) const
{
    return callsign == o.callsign && satellite == o.satellite && qsoDate == o.qsoDate && timeOn == o.timeOn
        && mode == o.mode && grid == o.grid && txBand == o.txBand && txFreq == o.txFreq && rxBand == o.rxBand
        && rxFreq == o.rxFreq && myCallsign == o.myCallsign && myGrid == o.myGrid
        && timestamp.toMSecsSinceEpoch() == o.timestamp.toMSecsSinceEpoch();
}

namespace {

// Two to four ASCII digits at p as a number; -1 when one is not a digit.
int digitsAt(const QChar *p, int n)
{
    // The caller must ensure n characters exist at p; "2024" gives 2024.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// Writes exactly n digits from the right, zero-padded, so 7 with n of 2 gives "07"; value must not
// be negative.
void putDigits(char *out, int value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

constexpr qint64 kDayMs = 86400000;
// Julian day number of 1970-01-01, so adding it to a day count since 1970 gives the date through
// fromJulianDay.
constexpr qint64 kJulianDayOf1970 = 2440588;

} // namespace

// out receives exactly 24 bytes and no terminating zero; when false is returned nothing has been
// written to it.
bool QsoRecord::timestampAscii(const QDateTime &utc, char *out)
{
    // The common case written by hand: Qt's formatter costs more than the rest
    // of a record when a whole log is written.
    if (!utc.isValid())
        return false;
    const qint64 ms = utc.toMSecsSinceEpoch();
    // Rounds toward minus infinity so instants before 1970 fall on the earlier day: ms of -1 gives
    // days -1 and inDay 86399999, which is 1969-12-31 23:59:59.999.
    const qint64 days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
    const QDate date = QDate::fromJulianDay(days + kJulianDayOf1970);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    const qint64 inDay = ms - days * kDayMs;
    std::memcpy(out, "0000-00-00T00:00:00.000Z", 24);
    putDigits(out, date.year(), 4);
    putDigits(out + 5, date.month(), 2);
    putDigits(out + 8, date.day(), 2);
    // Example: inDay 45296789 gives 12 hours, 34 minutes, 56 seconds and 789 milliseconds.
    putDigits(out + 11, int(inDay / 3600000), 2);
    putDigits(out + 14, int(inDay / 60000 % 60), 2);
    putDigits(out + 17, int(inDay / 1000 % 60), 2);
    putDigits(out + 20, int(inDay % 1000), 3);
    return true;
}

QString QsoRecord::timestampText(const QDateTime &utc)
{
    char ascii[24];
    if (timestampAscii(utc, ascii))
        return QString::fromLatin1(ascii, 24);
    // Reached for an invalid instant or a year outside 1 to 9999; the value is converted to UTC
    // first so the appended Z holds.
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> QsoRecord::parseTimestamp(const QString &text)
{
    // What this program writes (2024-05-01T12:34:56.789Z) is read directly;
    // anything else, or a part at the edge of its range, goes through Qt's parser.
    if (text.size() == 24 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':'
        && text[16] == u':' && text[19] == u'.' && text[23] == u'Z') {
        const QChar *p = text.constData();
        const int y = digitsAt(p, 4), mo = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
        const int h = digitsAt(p + 11, 2), mi = digitsAt(p + 14, 2), sec = digitsAt(p + 17, 2), ms = digitsAt(p + 20, 3);
        // Month or day 0 passes the digit test but fails QDate::isValid; any failed check falls
        // through to Qt's parser instead of returning none.
        if (y >= 1 && mo >= 0 && d >= 0 && h >= 0 && h < 24 && mi >= 0 && mi < 60 && sec >= 0 && sec < 60 && ms >= 0
            && QDate::isValid(y, mo, d))
            return QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), QTimeZone::utc());
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

// The size 12 must match the header; toJson writes only key, while olderKey is read only by
// fromJson.
const std::array<QsoRecord::TextKey, 12> &QsoRecord::textKeys()
{
    static const std::array<TextKey, 12> keys{{
        {&QsoRecord::callsign, "callsign", nullptr},
        {&QsoRecord::satellite, "sat_name", "satellite"},
        {&QsoRecord::qsoDate, "qso_date", "qsoDate"},
        {&QsoRecord::timeOn, "time_on", "timeOn"},
        {&QsoRecord::mode, "mode", nullptr},
        {&QsoRecord::grid, "gridsquare", "grid"},
        {&QsoRecord::txBand, "band", "txBand"},
        {&QsoRecord::txFreq, "freq", "txFreq"},
        {&QsoRecord::rxBand, "rx_band", "rxBand"},
        {&QsoRecord::rxFreq, "rx_freq", "rxFreq"},
        {&QsoRecord::myCallsign, "my_callsign", "myCallsign"},
        {&QsoRecord::myGrid, "my_gridsquare", "myGrid"},
    }};
    return keys;
}

// ordered_json keeps insertion order: the twelve text keys in table order, then propagation_mode,
// always "SAT", then timestamp; older key names are never written.
json QsoRecord::toJson() const
{
    json j = json::object();
    for (const TextKey &k : textKeys())
        j[k.key] = utf8(this->*k.field);
    j["propagation_mode"] = "SAT";
    j["timestamp"] = utf8(timestampText(timestamp));
    return j;
}

QsoRecord QsoRecord::fromJson(const json &j, bool *stampedAtRead)
{
    if (!j.is_object())
        throw FormatError("a log element is not an object");
    std::optional<QDateTime> ts;
    // A non-string timestamp such as a number is read through its JSON text, which the parser
    // normally rejects; an empty string counts as no timestamp.
    if (auto it = j.find("timestamp"); it != j.end() && !it->is_null()) {
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                             : QString::fromStdString(it->dump());
        if (!text.isEmpty())
            ts = parseTimestamp(text);
    }
    // Set before the text fields are read, so the flag is already written when a FormatError
    // follows.
    if (stampedAtRead)
        *stampedAtRead = !ts;
    QsoRecord r;
    // Without a usable timestamp the reading time is used, so reading the same element twice gives
    // two different timestamps.
    r.timestamp = ts ? *ts : QDateTime::currentDateTimeUtc();
    for (const TextKey &k : textKeys())
        r.*k.field = textOf(j, k.key, k.olderKey);
    r.satellite = normalizeSatName(r.satellite);
    return r;
}

// Replaces the ten edited fields as given, empty strings included, with no checks; unlike fromJson
// the satellite name is not mapped.
QsoRecord QsoRecord::copyWith(const Edit &e) const
{
    QsoRecord r = *this;
    r.callsign = e.callsign;
    r.grid = e.grid;
    r.mode = e.mode;
    r.qsoDate = e.qsoDate;
    r.rxBand = e.rxBand;
    r.rxFreq = e.rxFreq;
    r.satellite = e.satellite;
    r.timeOn = e.timeOn;
    r.txBand = e.txBand;
    r.txFreq = e.txFreq;
    return r;
}

// The first eight characters of qsoDate are read as yyyyMMdd and timeOn is split on colons into
// hours, minutes and optional seconds; any unreadable part returns the stored timestamp. Example:
// "20250230" with "25:00" rolls to 2 March 2025, and adding 25 hours gives 3 March 01:00 UTC.
QDateTime QsoRecord::getQsoDateTime() const
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (qsoDate.size() < 8 || !parseIntStrict(qsoDate.mid(0, 4), &y) || !parseIntStrict(qsoDate.mid(4, 2), &mo)
        || !parseIntStrict(qsoDate.mid(6, 2), &d))
        return timestamp;
    const QStringList parts = timeOn.split(QLatin1Char(':'));
    if (parts.size() < 2 || !parseIntStrict(parts[0], &h) || !parseIntStrict(parts[1], &mi))
        return timestamp;
    if (parts.size() >= 3 && !parseIntStrict(parts[2], &s))
        return timestamp;
    // Out-of-range parts roll into the next unit, as calendar arithmetic does.
    const std::optional<QDate> date = date_rollover::rolledDate(y, mo, d);
    if (!date)
        return timestamp;
    const QDateTime dt(*date, QTime(0, 0), QTimeZone::utc());
    return dt.addSecs(qint64(h) * 3600 + qint64(mi) * 60 + s);
}

qint64 QsoRecord::qsoDateTimeMs() const
{
    // yyyyMMdd and HH:MM or HH:MM:SS, digits only: computed in place. Any other
    // text (signs, blanks, other lengths) takes the general path.
    if (qsoDate.size() == 8 && (timeOn.size() == 5 || (timeOn.size() == 8 && timeOn[5] == u':')) && timeOn[2] == u':') {
        const QChar *d = qsoDate.constData();
        const QChar *t = timeOn.constData();
        const int y = digitsAt(d, 4), mo = digitsAt(d + 4, 2), day = digitsAt(d + 6, 2);
        const int h = digitsAt(t, 2), mi = digitsAt(t + 3, 2), sec = timeOn.size() == 8 ? digitsAt(t + 6, 2) : 0;
        if (y >= 0 && mo >= 0 && day >= 0 && h >= 0 && mi >= 0 && sec >= 0) {
            const std::optional<QDate> date = date_rollover::rolledDate(y, mo, day);
            if (!date)
                return timestamp.toMSecsSinceEpoch();
            // Day count since 1970 times a day plus the time parts, the same instant
            // getQsoDateTime builds; "20240501" with "12:34" gives 19844 × 86400000 + 45240000 ms.
            return (date->toJulianDay() - kJulianDayOf1970) * kDayMs + qint64(h) * 3600000 + qint64(mi) * 60000
                + qint64(sec) * 1000;
        }
    }
    return getQsoDateTime().toMSecsSinceEpoch();
}

// "20240501" becomes "01/05/2024"; any other length is returned as is, and the characters are not
// checked.
QString QsoRecord::getFormattedDate() const
{
    if (qsoDate.size() != 8)
        return qsoDate;
    return qsoDate.mid(6, 2) + QLatin1Char('/') + qsoDate.mid(4, 2) + QLatin1Char('/') + qsoDate.mid(0, 4);
}

// Only a six-character text without colons, taken as HHMMSS, is reformatted: "123456" becomes
// "12:34:56".
QString QsoRecord::getFormattedTime() const
{
    if (timeOn.contains(QLatin1Char(':')) || timeOn.size() != 6)
        return timeOn;
    return timeOn.mid(0, 2) + QLatin1Char(':') + timeOn.mid(2, 2) + QLatin1Char(':') + timeOn.mid(4, 2);
}

// ARISS in any letter case and with surrounding blanks becomes "ISS"; every other name is returned
// untouched, blanks included.
QString QsoRecord::normalizeSatName(const QString &name)
{
    return name.trimmed().toUpper() == QLatin1String("ARISS") ? QStringLiteral("ISS") : name;
}

// The export direction: ISS or ARISS in any case becomes "ARISS", and any other name comes back
// trimmed with its case kept.
QString QsoRecord::wireSatName(const QString &name)
{
    const QString n = normalizeSatName(name.trimmed());
    return n.toUpper() == QLatin1String("ISS") ? QStringLiteral("ARISS") : n;
}

// Absent or null gives an empty string and an array or object gives none; a number or boolean is
// read through its JSON text, so 145.8 becomes "145.8" and true becomes "true".
std::optional<QString> QsoRecord::importScalar(const json *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_array() || value->is_object())
        return std::nullopt;
    // The usual text has no control character and no white space at either
    // end: it is taken as it is, without a cleaned copy.
    const std::string dumped = value->is_string() ? std::string() : value->dump();
    const std::string &raw = value->is_string() ? value->get_ref<const std::string &>() : dumped;
    return importText(QString::fromUtf8(raw.data(), qsizetype(raw.size())));
}

std::optional<QString> QsoRecord::importText(QString text)
{
    // An empty text is not plain, so it takes the cleaning path and comes back empty rather than
    // none. Example of that path: "  W1AW\t" loses the tab and the blanks and returns "W1AW".
    bool plain = !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        plain = u >= 0x20 && u != 0x7F;
    }
    if (plain)
        return text.size() > 64 ? std::nullopt : std::optional<QString>(std::move(text));
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    clean = clean.trimmed();
    if (clean.size() > 64)
        return std::nullopt;
    return clean;
}

// Unlike getQsoDateTime nothing rolls over here, so "20240230" is rejected, as is any year outside
// 1900 to 2999.
bool QsoRecord::isPlausibleQsoDate(const QString &text)
{
    // Checked by hand: the import runs it on every entry of large files.
    if (text.size() != 8)
        return false;
    const QChar *p = text.constData();
    const int y = digitsAt(p, 4), m = digitsAt(p + 4, 2), d = digitsAt(p + 6, 2);
    if (y < 0 || m < 0 || d < 0)
        return false;
    return y >= 1900 && y <= 2999 && QDate::isValid(y, m, d);
}

bool QsoRecord::isPlausibleTimeOn(const QString &text)
{
    // HH:MM or HH:MM:SS, two ASCII digits each.
    if ((text.size() != 5 && text.size() != 8) || text[2] != u':' || (text.size() == 8 && text[5] != u':'))
        return false;
    const QChar *p = text.constData();
    const int h = digitsAt(p, 2), mi = digitsAt(p + 3, 2), sec = text.size() == 8 ? digitsAt(p + 6, 2) : 0;
    // Seconds may reach 60 to allow a leap second; minutes stop at 59 and hours at 23.
    return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && sec >= 0 && sec <= 60;
}

bool QsoRecord::isAdifBand(const QString &text) { return adifBands().contains(text.trimmed().toUpper()); }

bool QsoRecord::isAdifMode(const QString &text) { return adifModes().contains(text.trimmed().toUpper()); }

bool QsoRecord::isAdifFreq(const QString &text)
{
    // Digits, optionally "." and more digits; checked by hand since the ADIF
    // export runs it twice per contact.
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    if (i < n && t[i] == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    // Anything after the digits, such as a sign, exponent or unit, fails, and so does a leading or
    // trailing dot.
    if (i != n)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The value must be positive, so "0" and "0.000" fail while "145.800" passes.
    return ok && std::isfinite(v) && v > 0.0;
}

// Returns the ADIF mode and its submode, which is empty when there is none: "usb" gives SSB with
// submode USB, APRS becomes PKT with none, and any unlisted text comes back trimmed and uppercased
// whether or not it is an ADIF mode.
std::pair<QString, QString> QsoRecord::adifWireMode(const QString &text)
{
    const QString m = text.trimmed().toUpper();
    static const QList<std::pair<QStringList, QString>> submodes{
        {{"FT4", "JS8", "Q65"}, "MFSK"},
        {{"USB", "LSB"}, "SSB"},
        {{"C4FM", "DSTAR", "DMR", "FREEDV", "M17"}, "DIGITALVOICE"},
        {{"PSK31", "PSK63", "PSK125"}, "PSK"}};
    for (const auto &[keys, parent] : submodes)
        if (keys.contains(m))
            return {parent, m};
    if (m == QLatin1String("APRS") || m == QLatin1String("PACKET"))
        return {QStringLiteral("PKT"), QString()};
    if (m == QLatin1String("CONTESTIA"))
        return {QStringLiteral("CONTESTI"), QString()};
    return {m, QString()};
}

const QStringList &QsoRecord::adifBandSet() { return adifBands(); }

const QStringList &QsoRecord::adifModeSet() { return adifModes(); }
