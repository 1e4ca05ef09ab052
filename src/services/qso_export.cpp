/*
 * Turns a list of QSO records into ADIF, CSV or JSON bytes in memory, and also builds the
 * catalogue check and warning shown after sharing. Each writer reads a record's contact time once
 * through partsOf. partsOf splits the epoch milliseconds into calendar fields, and put writes them
 * as fixed-width digits. Only when that split fails (a year outside 0 to 9999) is the time
 * formatted through QDateTime instead. The ADIF writer caches the bytes of repeated bands, modes,
 * locators and satellites per field, the CSV writer quotes cells through csvCell, and the JSON
 * writer gives the log codec a callback that swaps in the export's satellite name, date and time.
 */
#include "services/qso_export.h"

#include "satellite_defaults.h"
#include "services/qso_log_codec.h"
#include "services/qso_storage_manager.h"
#include "utils/lotw_sat_names.h"
#include "utils/maidenhead_grid_formatter.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>

namespace qso_export_detail {

// Milliseconds per day. Together with the Julian day number of 1970-01-01 below, it turns epoch
// milliseconds into a QDate.
constexpr qint64 kDayMs = 86400000;
constexpr qint64 kJulianDayOf1970 = 2440588;

// The contact time split into its parts without formatting a QDateTime: the
// writers run once per contact over logs of many thousands.
struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool ok = false;
};

Parts partsOf(const QsoRecord &record)
{
    const qint64 ms = record.qsoDateTimeMs();
    // Floor division, so times before 1970 land on the previous day: ms = -1 gives days = -1 and
    // inDay = 86399999, which is 23:59:59.
    const qint64 days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
    const QDate date = QDate::fromJulianDay(days + kJulianDayOf1970);
    Parts p;
    // Years below zero or above four digits go to the QDateTime path instead, because put writes a
    // fixed number of non-negative digits.
    if (!date.isValid() || date.year() < 0 || date.year() > 9999)
        return p;
    const qint64 inDay = ms - days * kDayMs;
    p = {date.year(), date.month(), date.day(), int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60), true};
    return p;
}

// Appends value as exactly digits decimal digits, zero-padded on the left: put(s, 7, 2) appends
// "07". digits is at most 4, the buffer size, and value is expected non-negative.
void put(QString &out, int value, int digits)
{
    char16_t buf[4];
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(reinterpret_cast<const QChar *>(buf), digits);
}

// The fallback used when partsOf reports ok as false: it formats the contact time in UTC with a
// QDateTime pattern.
QString dateOf(const QsoRecord &r, const char *pattern)
{
    return r.getQsoDateTime().toUTC().toString(QString::fromLatin1(pattern));
}

QString yyyyMMdd(const Parts &p)
{
    QString s;
    s.reserve(8);
    put(s, p.year, 4);
    put(s, p.month, 2);
    put(s, p.day, 2);
    return s;
}

QString hhmmss(const Parts &p, bool colons)
{
    QString s;
    s.reserve(8);
    put(s, p.hour, 2);
    if (colons)
        s += QLatin1Char(':');
    put(s, p.minute, 2);
    if (colons)
        s += QLatin1Char(':');
    put(s, p.second, 2);
    return s;
}

QString ddMMyyyy(const Parts &p)
{
    QString s;
    s.reserve(10);
    put(s, p.day, 2);
    s += QLatin1Char('/');
    put(s, p.month, 2);
    s += QLatin1Char('/');
    put(s, p.year, 4);
    return s;
}

// Covers the C0 controls and DEL, except tab (0x09), line feed (0x0A) and carriage return (0x0D).
bool isControl(char16_t c)
{
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The field writer: control characters out (tab and line breaks stay),
// trailing white space cut, nothing written when nothing is left; the length
// counts UTF-8 bytes.
// "<NAME:length>" for a value of n bytes.
void adifHead(QByteArray &out, const char *name, qsizetype n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out += '<';
    out += name;
    out += ':';
    out.append(digits, end - digits);
    out += '>';
}

void adifField(QByteArray &out, const char *name, const QString &value)
{
    // The usual value has nothing to remove: its bytes go out directly, and
    // an ASCII one without a conversion of its own.
    bool plain = !value.isEmpty() && !value.back().isSpace();
    bool ascii = true;
    for (qsizetype i = 0; plain && i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        plain = !isControl(u);
        ascii = ascii && u < 0x80;
    }
    // Every code unit is below 0x80, so the character count equals the byte count. "W1AW" gives
    // "<CALL:4>W1AW ", and the bytes and the trailing space are written in place after a single
    // resize.
    if (plain && ascii) {
        const qsizetype n = value.size();
        adifHead(out, name, n);
        const qsizetype at = out.size();
        out.resize(at + n + 1);
        char *p = out.data() + at;
        const QChar *u = value.constData();
        for (qsizetype i = 0; i < n; ++i)
            p[i] = static_cast<char>(u[i].unicode());
        p[n] = ' ';
        return;
    }
    // Non-ASCII text without controls or trailing blanks: the length is the UTF-8 byte count, so
    // "Zoë" is written with length 4.
    if (plain) {
        const QByteArray bytes = value.toUtf8();
        out += '<';
        out += name;
        out += ':';
        out += QByteArray::number(bytes.size());
        out += '>';
        out += bytes;
        out += ' ';
        return;
    }
    // Otherwise controls are dropped and trailing white space is cut. An empty value, or one made
    // only of blanks and controls, writes no field.
    QString clean;
    clean.reserve(value.size());
    for (QChar c : value)
        if (!isControl(c.unicode()))
            clean += c;
    qsizetype end = clean.size();
    while (end > 0 && clean.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return;
    clean.truncate(end);
    const QByteArray bytes = clean.toUtf8();
    out += '<';
    out += name;
    out += ':';
    out += QByteArray::number(bytes.size());
    out += '>';
    out += bytes;
    out += ' ';
}

// The band and its frequency: a band that is not an ADIF band drops both; no
// band at all still lets a valid frequency through.
void adifBandFreqPair(QByteArray &out, const char *bandName, const QString &band, const char *freqName,
                      const QString &freq)
{
    const QString trimmed = band.trimmed();
    // A blank band or "N/A" counts as no band at all.
    const bool given = !trimmed.isEmpty() && trimmed != QLatin1String("N/A");
    if (given && !QsoRecord::isAdifBand(band))
        return;
    if (given)
        adifField(out, bandName, band);
    if (QsoRecord::isAdifFreq(freq))
        adifField(out, freqName, freq);
}

void adifModeFields(QByteArray &out, const QString &mode)
{
    // The stored mode is split into ADIF MODE and SUBMODE. A MODE that ADIF does not know writes
    // neither field.
    const auto [adifMode, submode] = QsoRecord::adifWireMode(mode);
    if (!QsoRecord::isAdifMode(adifMode))
        return;
    adifField(out, "MODE", adifMode);
    if (!submode.isEmpty())
        adifField(out, "SUBMODE", submode);
}

bool inRange(char16_t c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }

// Joins the cells with commas, each one passed through csvCell, and ends the line with a line
// feed.
void appendCsvLine(QString &out, std::initializer_list<QString> cells)
{
    bool first = true;
    for (const QString &cell : cells) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += qso_export::csvCell(cell);
    }
    out += QLatin1Char('\n');
}

} // namespace qso_export_detail

namespace qso_export {

using namespace qso_export_detail;

QString adifLocator(const QString &text)
{
    // 2, 4, 6, 8 or 10 characters: field A-R, square digits, subsquare a-x,
    // extended digits, extended A-X; letter case counts.
    const qsizetype n = text.size();
    // Odd lengths, and lengths below 2 or above 10, are no locator.
    if (n < 2 || n > 10 || n % 2 != 0)
        return QString();
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        bool ok = false;
        switch (i / 2) {
        case 0: ok = inRange(u, u'A', u'R'); break;
        case 1: ok = inRange(u, u'0', u'9'); break;
        case 2: ok = inRange(u, u'a', u'x'); break;
        case 3: ok = inRange(u, u'0', u'9'); break;
        case 4: ok = inRange(u, u'A', u'X'); break;
        }
        if (!ok)
            return QString();
    }
    // A 10-character locator is cut to 8: "JO62qm12AB" gives "JO62qm12".
    return text.left(8);
}

// Uses the same fast split and QDateTime fallback as the writers.
QString exportUtcDate(const QsoRecord &record)
{
    const Parts p = partsOf(record);
    return p.ok ? yyyyMMdd(p) : dateOf(record, "yyyyMMdd");
}

QString exportUtcTimeAdif(const QsoRecord &record)
{
    const Parts p = partsOf(record);
    return p.ok ? hhmmss(p, false) : dateOf(record, "HHmmss");
}

QByteArray generateAdifContent(const QList<QsoRecord> &records, const QDateTime &created)
{
    QByteArray out;
    // A rough estimate of about 260 bytes per record, so the buffer seldom has to grow.
    out.reserve(64 + records.size() * 260);
    out += "ADIF Export from Pelorin\n";
    out += "<ADIF_VER:5>3.1.4 ";
    adifField(out, "PROGRAMID", QStringLiteral("Pelorin"));
    adifField(out, "PROGRAMVERSION", QStringLiteral("6.0.0"));
    adifField(out, "CREATED_TIMESTAMP", created.toUTC().toString(QStringLiteral("yyyyMMdd HHmmss")));
    out += "<EOH>\n\n";
    // Logs repeat the same bands, modes, satellites and own locators: each
    // distinct value is worked out once, and a value equal to the last
    // record's is not even looked up.
    struct Cache {
        QHash<QString, QByteArray> seen;
        QString lastA, lastB;
        const QByteArray *last = nullptr;
    };
    Cache txPairs, rxPairs, modes, grids, myGrids, sats;
    // U+0001 between the two values of a pair key keeps ("14", "5") apart from ("145", ""), which
    // plain concatenation would both turn into "145".
    const QChar sep(0x0001);
    // b is the second value of a pair (a band and its frequency), null for one value.
    auto once = [&sep](Cache &cache, const QString &a, const QString *b, auto make) -> const QByteArray & {
        // A value equal to the previous record's reuses the last bytes without hashing. Otherwise
        // the key is looked up, and make fills the bytes only the first time that key is seen.
        // Each make reads only the fields that form its key, so cached bytes fit every record with
        // those values.
        if (cache.last && a == cache.lastA && (!b || *b == cache.lastB))
            return *cache.last;
        const QString key = b ? a + sep + *b : a;
        auto it = cache.seen.find(key);
        if (it == cache.seen.end()) {
            QByteArray bytes;
            make(bytes);
            it = cache.seen.insert(key, bytes);
        }
        cache.lastA = a;
        cache.lastB = b ? *b : QString();
        cache.last = &*it; // QHash keeps its values in place until it grows again
        return *it;
    };
    // Writes head, then each value zero-padded to its width, then a space. The widths add up to
    // the length in head: 4+2+2 = 8 for QSO_DATE and 2+2+2 = 6 for TIME_ON. It is only reached
    // when p.ok is true, so every value fits its width.
    auto digits = [&out](const char *head, std::initializer_list<std::pair<int, int>> parts) {
        out += head;
        for (const auto &[value, n] : parts) {
            char buf[4];
            int v = value;
            for (int i = n - 1; i >= 0; --i, v /= 10)
                buf[i] = char('0' + v % 10);
            out.append(buf, n);
        }
        out += ' ';
    };
    // Each record is written as CALL, date and time, the TX band pair, mode, both locators, both
    // own-callsign fields, SAT_NAME, PROP_MODE, the RX band pair, then EOR.
    for (const QsoRecord &r : records) {
        const Parts p = partsOf(r);
        adifField(out, "CALL", r.callsign);
        if (p.ok) {
            digits("<QSO_DATE:8>", {{p.year, 4}, {p.month, 2}, {p.day, 2}});
            digits("<TIME_ON:6>", {{p.hour, 2}, {p.minute, 2}, {p.second, 2}});
        } else {
            adifField(out, "QSO_DATE", dateOf(r, "yyyyMMdd"));
            adifField(out, "TIME_ON", dateOf(r, "HHmmss"));
        }
        out += once(txPairs, r.txBand, &r.txFreq,
                    [&](QByteArray &b) { adifBandFreqPair(b, "BAND", r.txBand, "FREQ", r.txFreq); });
        out += once(modes, r.mode, nullptr, [&](QByteArray &b) { adifModeFields(b, r.mode); });
        out += once(grids, r.grid, nullptr, [&](QByteArray &b) {
            adifField(b, "GRIDSQUARE", adifLocator(MaidenheadGridFormatter::format(r.grid.trimmed())));
        });
        out += once(myGrids, r.myGrid, nullptr, [&](QByteArray &b) {
            adifField(b, "MY_GRIDSQUARE",
                      adifLocator(MaidenheadGridFormatter::format(qso_storage_manager::stationGridLocator(r.myGrid).trimmed())));
        });
        // Both: STATION_CALLSIGN is the 3.1.4 field, MY_CALLSIGN what older readers look for.
        adifField(out, "MY_CALLSIGN", r.myCallsign);
        adifField(out, "STATION_CALLSIGN", r.myCallsign);
        out += once(sats, r.satellite, nullptr,
                    [&](QByteArray &b) { adifField(b, "SAT_NAME", lotw_sat_names::lotwWireSatName(r.satellite)); });
        // Every contact is written with satellite propagation.
        out += "<PROP_MODE:3>SAT ";
        out += once(rxPairs, r.rxBand, &r.rxFreq,
                    [&](QByteArray &b) { adifBandFreqPair(b, "BAND_RX", r.rxBand, "FREQ_RX", r.rxFreq); });
        out += "<EOR>\n";
    }
    return out;
}

QString csvCell(const QString &value)
{
    bool quote = false;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        // A cell is quoted only if it holds one of these characters: a"b,c becomes "a""b,c".
        if (u == u',' || u == u'"' || u == u'\n' || u == u'\r') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray generateCsvContent(const QList<QsoRecord> &records)
{
    QString out;
    out.reserve(160 + records.size() * 120);
    out += QStringLiteral("Callsign,Date,Time On,Band,Mode,Freq,RX Band,RX Freq,Gridsquare,My Gridsquare,My Callsign,"
                          "Propagation,Satellite\n");
    for (const QsoRecord &r : records) {
        const Parts p = partsOf(r);
        // The cells follow the header's order. Propagation is always SAT, and the satellite is
        // written through wireSatName, whereas the ADIF writer uses the LoTW name.
        appendCsvLine(out, {r.callsign, p.ok ? ddMMyyyy(p) : dateOf(r, "dd/MM/yyyy"),
                            p.ok ? hhmmss(p, true) : dateOf(r, "HH:mm:ss"), r.txBand, r.mode, r.txFreq, r.rxBand,
                            r.rxFreq, r.grid, r.myGrid, r.myCallsign, QStringLiteral("SAT"),
                            QsoRecord::wireSatName(r.satellite)});
    }
    // The text is built as UTF-16 and converted to UTF-8 once, at the end.
    return out.toUtf8();
}

nlohmann::ordered_json qsoToExportJson(const QsoRecord &record)
{
    // Assigning to a key that the ordered_json already holds keeps that key in its place; a key
    // missing from toJson would be added at the end.
    nlohmann::ordered_json j = record.toJson();
    j["sat_name"] = QsoRecord::wireSatName(record.satellite).toStdString();
    j["qso_date"] = exportUtcDate(record).toStdString();
    j["time_on"] = exportUtcTimeAdif(record).toStdString();
    return j;
}

QByteArray generateJsonContent(const QList<QsoRecord> &records)
{
    // The export's object is the log's element with three values replaced and
    // the same keys in the same places: the log's writer writes it, without a
    // JSON object per record. Logs repeat their satellites: each name is
    // worked out once.
    QHash<QString, QString> wireNames;
    qsizetype at = -1;
    QString sat, date, time;
    // The codec calls this with a record index and a field; returning null keeps the log's own
    // value. The three replacements are worked out again only when the index differs from the
    // previous call. The returned pointer stays valid only until a call for a different record.
    auto replace = [&](qsizetype i, QString QsoRecord::*field) -> const QString * {
        if (field != &QsoRecord::satellite && field != &QsoRecord::qsoDate && field != &QsoRecord::timeOn)
            return nullptr;
        if (i != at) {
            at = i;
            const QsoRecord &r = records[i];
            auto name = wireNames.constFind(r.satellite);
            // Each distinct stored satellite name is converted to its wire name once for the whole
            // export.
            if (name == wireNames.cend())
                name = wireNames.insert(r.satellite, QsoRecord::wireSatName(r.satellite));
            sat = *name;
            date = exportUtcDate(r);
            time = exportUtcTimeAdif(r);
        }
        return field == &QsoRecord::satellite ? &sat : field == &QsoRecord::qsoDate ? &date : &time;
    };
    return qso_log_codec::encode(records, {}, nullptr, {}, replace);
}

QStringList unknownSatelliteNames(const QList<QsoRecord> &records)
{
    QSet<QString> seen;
    QStringList names;
    for (const QsoRecord &r : records) {
        // Names are compared after trimming. Every distinct name, known ones included, enters
        // seen, so each is checked against the catalogue only once.
        const QString name = r.satellite.trimmed();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        if (!SatelliteDefaultsData::hasDefaults(name))
            names.append(name);
    }
    // QString's operator< compares UTF-16 code units, so upper-case names sort before their
    // lower-case spellings.
    std::sort(names.begin(), names.end());
    return names;
}

QString unknownSatelliteWarning(const QStringList &names)
{
    // At most three names are listed. With five names, the text reads "...: A, B, C +2 more"
    // before the LoTW note.
    QString text = QStringLiteral("Shared. Not in the satellite catalogue: ") + names.mid(0, 3).join(QStringLiteral(", "));
    if (names.size() >= 4)
        text += QStringLiteral(" +") + QString::number(names.size() - 3) + QStringLiteral(" more");
    text += QString::fromUtf8(" \u2014 LoTW matches SAT_NAME against a table, so check the spelling.");
    return text;
}

} // namespace qso_export
