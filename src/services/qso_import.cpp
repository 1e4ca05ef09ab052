#include "services/qso_import.h"

#include "globallables.h"
#include "label_key.h"
#include "utils/error_sanitizer.h"
#include "utils/maidenhead_grid_formatter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

namespace qso_import_detail {

using json = nlohmann::ordered_json;

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The characters of text match pattern: 'd' a digit, anything else itself.
bool shaped(const QString &text, const char *pattern)
{
    const qsizetype n = qsizetype(std::strlen(pattern));
    if (text.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (pattern[i] == 'd' ? !isDigit(text[i]) : text[i] != QLatin1Char(pattern[i]))
            return false;
    }
    return true;
}

// Checked in slices, so a large file is not turned into one large text only
// to be checked. Each slice ends on a character boundary and is checked
// whole, so a sequence cut off at the end of the file counts as an error.
bool validUtf8(QByteArrayView bytes)
{
    constexpr qsizetype kSlice = 1 << 20;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = std::min(at + kSlice, bytes.size());
        for (int back = 0; back < 3 && end < bytes.size() && end > at + 1
             && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString slice = decoder(bytes.sliced(at, end - at));
        if (decoder.hasError())
            return false;
        at = end;
    }
    return true;
}

// The deepest nesting of arrays and objects outside strings: parsers and the
// code after them are spared a file made of nothing but brackets.
int nestingOf(const QByteArray &bytes)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}

// The value under key, else under olderKey when key is missing or null.
const json *pick(const json &obj, const char *key, const char *olderKey = nullptr)
{
    auto it = obj.find(key);
    if (it != obj.end() && !it->is_null())
        return &*it;
    if (olderKey) {
        auto older = obj.find(olderKey);
        if (older != obj.end())
            return &*older;
    }
    return it != obj.end() ? &*it : nullptr;
}

enum class Clean { asIs, upper, locator };

struct OptionalKey {
    QString QsoRecord::*field;
    const char *key;
    const char *olderKey;
    Clean clean;
};

// The optional values with the cleaning each gets; callsign is one of them
// too, so the log keeps it upper-cased.
const OptionalKey kOptional[] = {
    {&QsoRecord::callsign, "callsign", nullptr, Clean::upper},
    {&QsoRecord::myCallsign, "my_callsign", "myCallsign", Clean::upper},
    {&QsoRecord::mode, "mode", nullptr, Clean::upper},
    {&QsoRecord::txBand, "band", "txBand", Clean::upper},
    {&QsoRecord::rxBand, "rx_band", "rxBand", Clean::upper},
    {&QsoRecord::grid, "gridsquare", "grid", Clean::locator},
    {&QsoRecord::myGrid, "my_gridsquare", "myGrid", Clean::locator},
    {&QsoRecord::txFreq, "freq", "txFreq", Clean::asIs},
    {&QsoRecord::rxFreq, "rx_freq", "rxFreq", Clean::asIs},
};

enum class Verdict { accepted, missing, badDateTime, unreadable, notRecord };

QString cleaned(const QString &text, Clean how)
{
    switch (how) {
    case Clean::upper:
        return text.toUpper();
    case Clean::locator:
        return MaidenheadGridFormatter::format(text);
    case Clean::asIs:
        break;
    }
    return text;
}

// Both keys of a pair are cleaned; the record takes the newer one when the
// entry has it (null counts as present and empty once cleaned), else the older.
bool cleanPair(const json &obj, const OptionalKey &k, QString *out)
{
    std::optional<QString> chosen;
    bool bad = false;
    for (const char *key : {k.key, k.olderKey}) {
        if (!key)
            continue;
        auto it = obj.find(key);
        if (it == obj.end())
            continue;
        const std::optional<QString> value = QsoRecord::importScalar(&*it);
        if (!value) {
            bad = true;
            continue;
        }
        if (!chosen)
            chosen = cleaned(*value, k.clean);
    }
    if (bad)
        return false;
    *out = chosen.value_or(QString());
    return true;
}

Verdict check(const json &entry, QDate todayUtc, const QDateTime &now, QsoRecord *record)
{
    if (!entry.is_object())
        return Verdict::notRecord;
    const std::optional<QString> call = QsoRecord::importScalar(pick(entry, "callsign"));
    const std::optional<QString> sat = QsoRecord::importScalar(pick(entry, "sat_name", "satellite"));
    const std::optional<QString> date = QsoRecord::importScalar(pick(entry, "qso_date", "qsoDate"));
    const std::optional<QString> time = QsoRecord::importScalar(pick(entry, "time_on", "timeOn"));
    if (!call || !sat || !date || !time)
        return Verdict::unreadable;
    if (call->isEmpty() || sat->isEmpty() || date->isEmpty() || time->isEmpty())
        return Verdict::missing;
    const std::optional<QString> qsoDate = qso_import::repairDate(*date, todayUtc);
    const std::optional<QString> timeOn = qso_import::repairTime(*time);
    if (!qsoDate || !timeOn || !QsoRecord::isPlausibleQsoDate(*qsoDate) || !QsoRecord::isPlausibleTimeOn(*timeOn))
        return Verdict::badDateTime;

    QsoRecord r;
    for (const OptionalKey &k : kOptional) {
        if (!cleanPair(entry, k, &(r.*k.field)))
            return Verdict::unreadable;
    }
    r.qsoDate = *qsoDate;
    r.timeOn = *timeOn;
    r.satellite = sat->trimmed().toUpper() == QLatin1String("ARISS") ? QStringLiteral("ISS") : *sat;
    r.satellite = QsoRecord::normalizeSatName(r.satellite);

    std::optional<QDateTime> stamp;
    if (auto it = entry.find("timestamp"); it != entry.end() && !it->is_null()) {
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                             : QString::fromStdString(it->dump(-1, ' ', false, json::error_handler_t::replace));
        if (!text.isEmpty())
            stamp = QsoRecord::parseTimestamp(text);
    }
    r.timestamp = stamp ? *stamp : now.toUTC();
    *record = std::move(r);
    return Verdict::accepted;
}

QString plural(int n, const char *word)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(word) + (n > 1 ? QStringLiteral("s") : QString());
}

} // namespace qso_import_detail

namespace qso_import {

using namespace qso_import_detail;

std::optional<QString> repairDate(const QString &input, QDate todayUtc)
{
    QString text = input;
    if (const qsizetype t = text.indexOf(QLatin1Char('T')); t >= 0)
        text.truncate(t);
    if (shaped(text, "dddddddd"))
        return text;
    if (shaped(text, "dddd-dd-dd"))
        return text.left(4) + text.mid(5, 2) + text.mid(8, 2);
    if (shaped(text, "dd/dd/dddd"))
        return text.mid(6, 4) + text.mid(3, 2) + text.left(2);
    if (shaped(text, "dd/dd/dd")) {
        const QString repaired = QStringLiteral("20") + text.mid(6, 2) + text.mid(3, 2) + text.left(2);
        // A two-digit year read as 20yy must not land in the future: 1999 is no 2099.
        const QDate date(repaired.left(4).toInt(), repaired.mid(4, 2).toInt(), repaired.mid(6, 2).toInt());
        if (date.isValid() && date > todayUtc)
            return std::nullopt;
        return repaired;
    }
    return std::nullopt;
}

std::optional<QString> repairTime(const QString &input)
{
    QString text = input;
    if (text.endsWith(QLatin1Char('Z')) || text.endsWith(QLatin1Char('z')))
        text.chop(1);
    if (text.endsWith(QLatin1String("+00:00")) || text.endsWith(QLatin1String("-00:00")))
        text.chop(6);
    text = text.trimmed();
    if (shaped(text, "dd:dd:dd") || shaped(text, "dd:dd"))
        return text;
    if (shaped(text, "dd.dd"))
        return text.left(2) + QLatin1Char(':') + text.mid(3, 2);
    if (shaped(text, "dddddd"))
        return text.left(2) + QLatin1Char(':') + text.mid(2, 2) + QLatin1Char(':') + text.mid(4, 2);
    if (shaped(text, "dddd"))
        return text.left(2) + QLatin1Char(':') + text.mid(2, 2);
    return std::nullopt;
}

Parsed parse(const QByteArray &bytes, QDate todayUtc, const QDateTime &now)
{
    Parsed out;
    if (!validUtf8(bytes)) {
        out.refusal = Refusal::readFailed;
        out.error = QStringLiteral("the file is not valid UTF-8 text");
        return out;
    }
    if (nestingOf(bytes) > maxNesting) {
        out.refusal = Refusal::notJsonArray;
        return out;
    }
    json doc = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        out.refusal = Refusal::notJsonArray;
        return out;
    }
    if (doc.empty()) {
        out.refusal = Refusal::noQsos;
        return out;
    }
    out.accepted.reserve(qsizetype(doc.size()));
    for (const json &entry : doc) {
        QsoRecord record;
        Verdict verdict;
        try {
            verdict = check(entry, todayUtc, now, &record);
        } catch (...) {
            verdict = Verdict::unreadable;
        }
        switch (verdict) {
        case Verdict::accepted: out.accepted.append(std::move(record)); break;
        case Verdict::missing: ++out.rejected.missing; break;
        case Verdict::badDateTime: ++out.rejected.badDateTime; break;
        case Verdict::unreadable: ++out.rejected.unreadable; break;
        case Verdict::notRecord: ++out.rejected.notRecord; break;
        }
    }
    return out;
}

Parsed readFile(const QString &path, QDate todayUtc, const QDateTime &now)
{
    Parsed out;
    const QFileInfo info(path);
    if (!info.exists()) {
        out.refusal = Refusal::notFound;
        return out;
    }
    if (info.size() > maxFileBytes) {
        out.refusal = Refusal::tooLarge;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.refusal = Refusal::readFailed;
        out.error = file.errorString();
        return out;
    }
    // Read at most one byte past the limit: a file that grew meanwhile is still refused.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) {
        out.refusal = Refusal::tooLarge;
        return out;
    }
    if (file.error() != QFileDevice::NoError) {
        out.refusal = Refusal::readFailed;
        out.error = file.errorString();
        return out;
    }
    return parse(bytes, todayUtc, now);
}

QString reasonsText(const Rejections &r)
{
    if (r.total() == 0)
        return QString();
    QStringList parts;
    if (r.missing)
        parts << QString::number(r.missing) + QStringLiteral(" missing callsign/satellite/date/time");
    if (r.badDateTime)
        parts << QString::number(r.badDateTime) + QStringLiteral(" bad date or time");
    if (r.unreadable)
        parts << QString::number(r.unreadable) + QStringLiteral(" unreadable value");
    if (r.notRecord)
        parts << QString::number(r.notRecord) + QStringLiteral(" not a QSO record");
    return QString::fromUtf8(" \u2014 ") + parts.join(QStringLiteral(", "));
}

Message refusalMessage(const Parsed &parsed)
{
    switch (parsed.refusal) {
    case Refusal::notFound:
        return {globallables::tr(LabelKey::snackInvalidInput), Tone::plain, 2000};
    case Refusal::tooLarge:
        return {QString::fromUtf8("JSON file is larger than 50 MB \u2014 too big to import safely. Split the export and try again."),
                Tone::warn, 3000};
    case Refusal::notJsonArray:
        return {globallables::tr(LabelKey::qsoListImportFailed), Tone::plain, 2000};
    case Refusal::noQsos:
        return {globallables::tr(LabelKey::qsoListImportNoQsos), Tone::plain, 2000};
    case Refusal::readFailed:
        return {globallables::tr(LabelKey::qsoListImportFailed) + QStringLiteral(": ") + error_sanitizer::sanitiseError(parsed.error),
                Tone::plain, 2000};
    case Refusal::none:
        break;
    }
    const int rejected = parsed.rejected.total();
    if (rejected == 0)
        return {globallables::tr(LabelKey::qsoListImportNoQsos), Tone::plain, 2000};
    return {QStringLiteral("Nothing imported: all ") + plural(rejected, "row") + QStringLiteral(" rejected")
                + reasonsText(parsed.rejected),
            Tone::warn, 6000};
}

Message summary(const Parsed &parsed, const QsoStorageManager::ImportOutcome &outcome, bool storeLoadFailed,
                const std::optional<QString> &quarantined)
{
    if (storeLoadFailed)
        return {globallables::tr(LabelKey::qsoLogUnreadableNotSaved), Tone::warn, 10000};
    if (outcome.failed)
        return {globallables::tr(LabelKey::qsoListImportFailed), Tone::plain, 2000};
    const int r = parsed.rejected.total();
    const QString skipped = r > 0 ? QStringLiteral(", ") + QString::number(r) + QStringLiteral(" skipped") + reasonsText(parsed.rejected)
                                  : QString();
    const int n = int(parsed.accepted.size());
    const int a = outcome.added;
    if (a == 0) {
        QString text = QStringLiteral("No new QSOs imported");
        if (n > 0)
            text += QStringLiteral(" (") + plural(n, "duplicate") + QLatin1Char(')');
        if (r == 0)
            return {text, Tone::info, 3000};
        return {text + skipped, Tone::warn, 6000};
    }
    QString text = QString::number(a) + (a > 1 ? QStringLiteral(" QSOs") : QStringLiteral(" QSO")) + QStringLiteral(" imported");
    if (a < n)
        text += QStringLiteral(", ") + plural(n - a, "duplicate") + QStringLiteral(" ignored");
    if (quarantined) {
        QString kept = globallables::tr(LabelKey::qsoLogKeptUnreadable);
        kept.replace(QStringLiteral("{file}"), *quarantined);
        return {kept + QLatin1Char(' ') + text + skipped, Tone::warn, 10000};
    }
    if (r == 0)
        return {text, Tone::success, 3000};
    return {text + skipped, Tone::warn, 6000};
}

} // namespace qso_import
