#include "models/qso_record.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

using json = nlohmann::ordered_json;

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

bool QsoRecord::operator==(const QsoRecord &o) const
{
    return callsign == o.callsign && satellite == o.satellite && qsoDate == o.qsoDate && timeOn == o.timeOn
        && mode == o.mode && grid == o.grid && txBand == o.txBand && txFreq == o.txFreq && rxBand == o.rxBand
        && rxFreq == o.rxFreq && myCallsign == o.myCallsign && myGrid == o.myGrid
        && timestamp.toMSecsSinceEpoch() == o.timestamp.toMSecsSinceEpoch();
}

QString QsoRecord::timestampText(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

json QsoRecord::toJson() const
{
    json j = json::object();
    j["callsign"] = utf8(callsign);
    j["sat_name"] = utf8(satellite);
    j["qso_date"] = utf8(qsoDate);
    j["time_on"] = utf8(timeOn);
    j["mode"] = utf8(mode);
    j["gridsquare"] = utf8(grid);
    j["band"] = utf8(txBand);
    j["freq"] = utf8(txFreq);
    j["rx_band"] = utf8(rxBand);
    j["rx_freq"] = utf8(rxFreq);
    j["my_callsign"] = utf8(myCallsign);
    j["my_gridsquare"] = utf8(myGrid);
    j["propagation_mode"] = "SAT";
    j["timestamp"] = utf8(timestampText(timestamp));
    return j;
}

QsoRecord QsoRecord::fromJson(const json &j)
{
    if (!j.is_object())
        throw FormatError("a log element is not an object");
    QDateTime ts;
    if (auto it = j.find("timestamp"); it != j.end() && !it->is_null()) {
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                             : QString::fromStdString(it->dump());
        if (!text.isEmpty())
            ts = QDateTime::fromString(text, Qt::ISODateWithMs);
    }
    if (!ts.isValid())
        ts = QDateTime::currentDateTimeUtc();
    QsoRecord r;
    r.timestamp = ts.toUTC();
    r.callsign = textOf(j, "callsign");
    r.mode = textOf(j, "mode");
    r.satellite = normalizeSatName(textOf(j, "sat_name", "satellite"));
    r.qsoDate = textOf(j, "qso_date", "qsoDate");
    r.timeOn = textOf(j, "time_on", "timeOn");
    r.grid = textOf(j, "gridsquare", "grid");
    r.txBand = textOf(j, "band", "txBand");
    r.txFreq = textOf(j, "freq", "txFreq");
    r.rxBand = textOf(j, "rx_band", "rxBand");
    r.rxFreq = textOf(j, "rx_freq", "rxFreq");
    r.myCallsign = textOf(j, "my_callsign", "myCallsign");
    r.myGrid = textOf(j, "my_gridsquare", "myGrid");
    return r;
}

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
    const QDate base(y, 1, 1);
    if (!base.isValid())
        return timestamp;
    const QDate date = base.addMonths(mo - 1).addDays(d - 1);
    const QDateTime dt(date, QTime(0, 0), QTimeZone::utc());
    return dt.addSecs(qint64(h) * 3600 + qint64(mi) * 60 + s);
}

QString QsoRecord::getFormattedDate() const
{
    if (qsoDate.size() != 8)
        return qsoDate;
    return qsoDate.mid(6, 2) + QLatin1Char('/') + qsoDate.mid(4, 2) + QLatin1Char('/') + qsoDate.mid(0, 4);
}

QString QsoRecord::getFormattedTime() const
{
    if (timeOn.contains(QLatin1Char(':')) || timeOn.size() != 6)
        return timeOn;
    return timeOn.mid(0, 2) + QLatin1Char(':') + timeOn.mid(2, 2) + QLatin1Char(':') + timeOn.mid(4, 2);
}

QString QsoRecord::normalizeSatName(const QString &name)
{
    return name.trimmed().toUpper() == QLatin1String("ARISS") ? QStringLiteral("ISS") : name;
}

QString QsoRecord::wireSatName(const QString &name)
{
    const QString n = normalizeSatName(name.trimmed());
    return n.toUpper() == QLatin1String("ISS") ? QStringLiteral("ARISS") : n;
}

std::optional<QString> QsoRecord::importScalar(const json *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_array() || value->is_object())
        return std::nullopt;
    QString text = value->is_string() ? QString::fromStdString(value->get<std::string>())
                                      : QString::fromStdString(value->dump());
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

bool QsoRecord::isPlausibleQsoDate(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{8}$"));
    if (!re.match(text).hasMatch())
        return false;
    const int y = text.mid(0, 4).toInt();
    const int m = text.mid(4, 2).toInt();
    const int d = text.mid(6, 2).toInt();
    return y >= 1900 && y <= 2999 && QDate::isValid(y, m, d);
}

bool QsoRecord::isPlausibleTimeOn(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    if (m.captured(1).toInt() > 23 || m.captured(2).toInt() > 59)
        return false;
    return !m.hasCaptured(3) || m.captured(3).isEmpty() || m.captured(3).toInt() <= 60;
}

bool QsoRecord::isAdifBand(const QString &text) { return adifBands().contains(text.trimmed().toUpper()); }

bool QsoRecord::isAdifMode(const QString &text) { return adifModes().contains(text.trimmed().toUpper()); }

bool QsoRecord::isAdifFreq(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) && v > 0.0;
}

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
