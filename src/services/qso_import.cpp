#include "services/qso_import.h"

#include "globallables.h"
#include "label_key.h"
#include "platform/atomic_file.h"
#include "services/qso_log_codec.h"
#include "utils/error_sanitizer.h"
#include "utils/maidenhead_grid_formatter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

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

// Where an entry's values stand while its keys arrive. A key given twice
// takes its last value, as a parsed JSON object does.
enum class Kind : unsigned char { absent, null, scalar, structured };

enum Slot : int {
    sCallsign,
    sSatName,
    sSatellite,
    sQsoDate,
    sQsoDateOld,
    sTimeOn,
    sTimeOnOld,
    sMyCallsign,
    sMyCallsignOld,
    sMode,
    sBand,
    sBandOld,
    sRxBand,
    sRxBandOld,
    sGrid,
    sGridOld,
    sMyGrid,
    sMyGridOld,
    sFreq,
    sFreqOld,
    sRxFreq,
    sRxFreqOld,
    sTimestamp,
    kSlots,
    kNoSlot = -1,
};

// The keys an entry is read by, in the order the export writes them, so the
// next key is usually the one after the last.
const std::pair<const char *, int> kKeys[] = {
    {"callsign", sCallsign},       {"sat_name", sSatName},         {"qso_date", sQsoDate},
    {"time_on", sTimeOn},          {"mode", sMode},                {"gridsquare", sGrid},
    {"band", sBand},               {"freq", sFreq},                {"rx_band", sRxBand},
    {"rx_freq", sRxFreq},          {"my_callsign", sMyCallsign},   {"my_gridsquare", sMyGrid},
    {"propagation_mode", kNoSlot}, {"timestamp", sTimestamp},      {"satellite", sSatellite},
    {"qsoDate", sQsoDateOld},      {"timeOn", sTimeOnOld},         {"myCallsign", sMyCallsignOld},
    {"txBand", sBandOld},          {"rxBand", sRxBandOld},         {"grid", sGridOld},
    {"myGrid", sMyGridOld},        {"txFreq", sFreqOld},           {"rxFreq", sRxFreqOld},
};

enum class Clean { asIs, upper, locator };

struct OptionalKey {
    QString QsoRecord::*field;
    int slot;
    int olderSlot;
    Clean clean;
};

// The optional values with the cleaning each gets; callsign is one of them
// too, so the log keeps it upper-cased.
const OptionalKey kOptional[] = {
    {&QsoRecord::callsign, sCallsign, kNoSlot, Clean::upper},
    {&QsoRecord::myCallsign, sMyCallsign, sMyCallsignOld, Clean::upper},
    {&QsoRecord::mode, sMode, kNoSlot, Clean::upper},
    {&QsoRecord::txBand, sBand, sBandOld, Clean::upper},
    {&QsoRecord::rxBand, sRxBand, sRxBandOld, Clean::upper},
    {&QsoRecord::grid, sGrid, sGridOld, Clean::locator},
    {&QsoRecord::myGrid, sMyGrid, sMyGridOld, Clean::locator},
    {&QsoRecord::txFreq, sFreq, sFreqOld, Clean::asIs},
    {&QsoRecord::rxFreq, sRxFreq, sRxFreqOld, Clean::asIs},
};
constexpr int kOptionalCount = int(std::size(kOptional));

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

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// NULs stand where bytes were lost (a crash leaves a file's tail zeroed):
// between the entries they are passed over like blanks.
bool isGap(char c) { return isBlank(c) || c == '\0'; }

// A byte that may stand where the comma between two entries was. Not a
// quote: after a brace that closes an entry too early (one of its commas
// turned into a brace) the entry goes on with a key. Not a closing bracket:
// the array ends there.
bool isStray(char c) { return !isGap(c) && c != '"' && c != ']'; }

qsizetype gapEnd(const QByteArray &bytes, qsizetype at)
{
    while (at < bytes.size() && isGap(bytes[at]))
        ++at;
    return at;
}

qsizetype gapStart(const QByteArray &bytes, qsizetype at)
{
    while (at > 0 && isGap(bytes[at - 1]))
        --at;
    return at;
}

// Whether a brace at the array's level that ends at at closes an entry: what
// follows an entry comes next (a comma, the closing bracket, the next entry's
// brace or the end of the bytes), with at most one stray byte in between where
// the separator was lost or replaced. An entry's own comma is always followed
// by a key, so an entry cut by a brace in place of its comma is told apart.
bool entryEndsAt(const QByteArray &bytes, qsizetype at)
{
    const auto followsEntry = [&bytes](qsizetype i) {
        return i == bytes.size() || bytes[i] == ',' || bytes[i] == ']' || bytes[i] == '{';
    };
    at = gapEnd(bytes, at);
    if (followsEntry(at))
        return true;
    return isStray(bytes[at]) && followsEntry(gapEnd(bytes, at + 1));
}

// Reads the entries straight from the parser's events: no tree of the whole
// file is built. Neighbouring contacts mostly share their satellite, mode,
// bands and own station, so each value's last reading is kept and an equal
// text is not converted again (the conversions are pure, so this changes no
// result). After a fault the reader is started again further on; what it
// read before stays.
class EntryReader : public nlohmann::json_sax<json> {
public:
    EntryReader(QDate todayUtc, const QDateTime &now) : m_today(todayUtc), m_now(now.toUTC()) {}

    QList<QsoRecord> accepted;
    qso_import::Rejections rejected;
    qsizetype entries = 0;
    // Elements of the array read whole, whatever they held.
    qsizetype whole = 0;
    // Where the last element of the array began or ended: an offset into the
    // bytes, as far as the parser had read then.
    qsizetype boundary = 0;
    // The boundary is the end of an element read whole.
    bool endedWhole = false;

    // Reading starts (again) outside any array; *readTo follows the parser
    // through bytes.
    void restart(const QByteArray &bytes, const qsizetype *readTo)
    {
        m_bytes = &bytes;
        m_readTo = readTo;
        boundary = *readTo;
        endedWhole = false;
        m_depth = 0;
        m_slot = kNoSlot;
    }

    bool null() override { return value(Kind::null); }
    bool boolean(bool v) override { return scalarDump(json(v)); }
    bool number_integer(number_integer_t v) override { return scalarDump(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalarDump(json(v)); }
    bool number_float(number_float_t v, const string_t &) override { return scalarDump(json(v)); }
    bool binary(binary_t &) override { return value(Kind::structured); }
    bool string(string_t &text) override
    {
        if (m_depth == 2 && m_slot != kNoSlot)
            std::swap(m_raw[size_t(m_slot)], text);
        return value(Kind::scalar);
    }
    bool start_object(std::size_t) override
    {
        if (m_depth == 0 || m_depth >= qso_import::maxNesting)
            return false; // not an array at the top, or nested deeper than any log
        if (m_depth == 1) {
            ++entries;
            m_kinds.fill(Kind::absent);
            markBoundary();
        } else {
            value(Kind::structured);
        }
        ++m_depth;
        return true;
    }
    bool key(string_t &name) override
    {
        if (m_depth == 2)
            m_slot = slotOf(name);
        return true;
    }
    bool end_object() override
    {
        if (--m_depth == 1) {
            // A brace in place of one of the entry's commas: what came so far
            // is a part of the entry, not a contact; the entry is damaged.
            if (m_bytes && m_readTo && !entryEndsAt(*m_bytes, *m_readTo))
                return false;
            finishEntry();
            markWhole();
        }
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth >= qso_import::maxNesting)
            return false;
        // A list in the file's array is counted once it is whole: one that
        // breaks off is counted as damaged instead.
        if (m_depth == 1)
            markBoundary();
        else if (m_depth >= 2)
            value(Kind::structured);
        ++m_depth;
        return true;
    }
    bool end_array() override
    {
        if (--m_depth == 1) {
            ++entries;
            ++rejected.notRecord;
            markWhole();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    void markBoundary()
    {
        if (m_readTo)
            boundary = *m_readTo;
        endedWhole = false;
    }
    void markWhole()
    {
        ++whole;
        markBoundary();
        endedWhole = true;
    }

    int slotOf(const std::string &name)
    {
        constexpr size_t n = std::size(kKeys);
        for (size_t tried = 0; tried < n; ++tried) {
            const size_t at = (m_nextKey + tried) % n;
            if (name == kKeys[at].first) {
                m_nextKey = at + 1;
                return kKeys[at].second;
            }
        }
        return kNoSlot;
    }

public:
    // An entry read by the codec from a file in the log's written form: every
    // key of the written form present once, each a string, and the timestamp
    // already read, as the events of the same bytes would give it.
    void takeWritten(const QsoRecord &r)
    {
        m_kinds.fill(Kind::absent);
        for (const int slot : {sCallsign, sSatName, sQsoDate, sTimeOn, sMyCallsign, sMode, sBand, sRxBand, sGrid,
                               sMyGrid, sFreq, sRxFreq, sTimestamp})
            m_kinds[size_t(slot)] = Kind::scalar;
        ++entries;
        m_written = &r;
        finishEntry();
        m_written = nullptr;
    }

private:
    // A value at the top (refused by the caller), an entry that is no object,
    // or a value inside an entry; deeper values change nothing.
    bool value(Kind kind)
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1) {
            ++entries;
            ++rejected.notRecord;
            markWhole();
        } else if (m_depth == 2 && m_slot != kNoSlot) {
            m_kinds[size_t(m_slot)] = kind;
        }
        return true;
    }

    // A number or true/false reads as the text JSON writes for it.
    bool scalarDump(const json &v)
    {
        if (m_depth == 2 && m_slot != kNoSlot)
            m_raw[size_t(m_slot)] = v.dump();
        return value(Kind::scalar);
    }

    // The value of a slot as a text field takes it: absent and null are empty,
    // a list or an object is unreadable.
    std::optional<QString> textOf(int slot)
    {
        if (m_written) {
            // The codec's reader shares one string among neighbours of equal
            // text: the same string reads as before without looking again.
            const QString &given = m_written->*writtenField(slot);
            auto &[seen, read] = m_lastWritten[size_t(slot)];
            if (!read || seen.constData() != given.constData() || seen.size() != given.size()) {
                seen = given;
                read = QsoRecord::importText(given);
            }
            return *read;
        }
        switch (m_kinds[size_t(slot)]) {
        case Kind::absent:
        case Kind::null:
            return QString();
        case Kind::structured:
            return std::nullopt;
        case Kind::scalar:
            break;
        }
        auto &[raw, text] = m_lastText[size_t(slot)];
        if (!text || raw != m_raw[size_t(slot)]) {
            raw = m_raw[size_t(slot)];
            // A number's text is as JSON writes it, so as a string it reads
            // as the number itself would.
            const json asString(raw);
            text = QsoRecord::importScalar(&asString);
        }
        return *text;
    }

    // The slot read for a key with an older name: the newer one unless it is
    // missing or null.
    static QString QsoRecord::*writtenField(int slot)
    {
        switch (slot) {
        case sCallsign: return &QsoRecord::callsign;
        case sSatName: return &QsoRecord::satellite;
        case sQsoDate: return &QsoRecord::qsoDate;
        case sTimeOn: return &QsoRecord::timeOn;
        case sMyCallsign: return &QsoRecord::myCallsign;
        case sMode: return &QsoRecord::mode;
        case sBand: return &QsoRecord::txBand;
        case sRxBand: return &QsoRecord::rxBand;
        case sGrid: return &QsoRecord::grid;
        case sMyGrid: return &QsoRecord::myGrid;
        case sFreq: return &QsoRecord::txFreq;
        case sRxFreq: return &QsoRecord::rxFreq;
        default: break;
        }
        throw std::logic_error("no such key in the written form");
    }

    int picked(int slot, int olderSlot) const
    {
        const Kind k = m_kinds[size_t(slot)];
        if (k != Kind::absent && k != Kind::null)
            return slot;
        return m_kinds[size_t(olderSlot)] != Kind::absent ? olderSlot : slot;
    }

    // Both keys of a pair are read; the record takes the newer one when the
    // entry has it (null counts as present and empty once cleaned), else the older.
    bool cleanPair(int index, QString *out)
    {
        const OptionalKey &k = kOptional[index];
        std::optional<QString> chosen;
        bool bad = false;
        for (const int slot : {k.slot, k.olderSlot}) {
            if (slot == kNoSlot || m_kinds[size_t(slot)] == Kind::absent)
                continue;
            const std::optional<QString> text = textOf(slot);
            if (!text) {
                bad = true;
                continue;
            }
            if (!chosen)
                chosen = *text;
        }
        if (bad)
            return false;
        if (!chosen) {
            *out = QString();
            return true;
        }
        if (chosen->isEmpty()) {
            *out = cleaned(*chosen, k.clean);
            return true;
        }
        auto &[from, to] = m_lastCleaned[size_t(index)];
        if (from.isEmpty() || from != *chosen) {
            from = *chosen;
            to = cleaned(*chosen, k.clean);
        }
        *out = to;
        return true;
    }

    Verdict check(QsoRecord *record)
    {
        const std::optional<QString> call = textOf(sCallsign);
        const std::optional<QString> sat = textOf(picked(sSatName, sSatellite));
        const std::optional<QString> date = textOf(picked(sQsoDate, sQsoDateOld));
        const std::optional<QString> time = textOf(picked(sTimeOn, sTimeOnOld));
        if (!call || !sat || !date || !time)
            return Verdict::unreadable;
        if (call->isEmpty() || sat->isEmpty() || date->isEmpty() || time->isEmpty())
            return Verdict::missing;
        const std::optional<QString> qsoDate = qso_import::repairDate(*date, m_today);
        const std::optional<QString> timeOn = qso_import::repairTime(*time);
        if (!qsoDate || !timeOn || !QsoRecord::isPlausibleQsoDate(*qsoDate) || !QsoRecord::isPlausibleTimeOn(*timeOn))
            return Verdict::badDateTime;

        QsoRecord r;
        for (int i = 0; i < kOptionalCount; ++i) {
            if (!cleanPair(i, &(r.*kOptional[i].field)))
                return Verdict::unreadable;
        }
        r.qsoDate = *qsoDate;
        r.timeOn = *timeOn;
        if (m_lastSatIn.isNull() || m_lastSatIn != *sat) {
            m_lastSatIn = *sat;
            m_lastSatOut = QsoRecord::normalizeSatName(
                sat->trimmed().toUpper() == QLatin1String("ARISS") ? QStringLiteral("ISS") : *sat);
        }
        r.satellite = m_lastSatOut;

        // A timestamp that is a list or an object never reads as a date-time.
        std::optional<QDateTime> stamp;
        if (m_written)
            stamp = m_written->timestamp;
        else if (m_kinds[sTimestamp] == Kind::scalar && !m_raw[sTimestamp].empty())
            stamp = QsoRecord::parseTimestamp(QString::fromStdString(m_raw[sTimestamp]));
        r.timestamp = stamp ? *stamp : m_now;
        *record = std::move(r);
        return Verdict::accepted;
    }

    void finishEntry()
    {
        QsoRecord record;
        Verdict verdict;
        try {
            verdict = check(&record);
        } catch (...) {
            verdict = Verdict::unreadable;
        }
        switch (verdict) {
        case Verdict::accepted: accepted.append(std::move(record)); break;
        case Verdict::missing: ++rejected.missing; break;
        case Verdict::badDateTime: ++rejected.badDateTime; break;
        case Verdict::unreadable: ++rejected.unreadable; break;
        case Verdict::notRecord: ++rejected.notRecord; break;
        }
    }

    const QDate m_today;
    const QDateTime m_now;
    const QByteArray *m_bytes = nullptr;
    const qsizetype *m_readTo = nullptr;
    const QsoRecord *m_written = nullptr;
    std::array<std::pair<QString, std::optional<std::optional<QString>>>, kSlots> m_lastWritten;
    int m_depth = 0;
    int m_slot = kNoSlot;
    size_t m_nextKey = 0;
    std::array<Kind, kSlots> m_kinds{};
    std::array<std::string, kSlots> m_raw;
    std::array<std::pair<std::string, std::optional<std::optional<QString>>>, kSlots> m_lastText;
    std::array<std::pair<QString, QString>, kOptionalCount> m_lastCleaned;
    QString m_lastSatIn, m_lastSatOut;
};

// The bytes from an offset on, as the parser takes them: after an opening
// bracket the bytes lack there when asked (reading on inside an array), and
// noting in *readTo how far the parser has read.
class Cursor {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = char;

    Cursor(const char *data, qsizetype at, bool bracket, qsizetype *readTo)
        : m_data(data), m_at(at), m_bracket(bracket), m_readTo(readTo)
    {
    }
    char operator*() const { return m_bracket ? '[' : m_data[m_at]; }
    Cursor &operator++()
    {
        if (m_bracket)
            m_bracket = false;
        else
            ++m_at;
        if (m_readTo)
            *m_readTo = m_at;
        return *this;
    }
    Cursor operator++(int)
    {
        Cursor before = *this;
        ++*this;
        return before;
    }
    bool operator==(const Cursor &other) const { return m_at == other.m_at && m_bracket == other.m_bracket; }

private:
    const char *m_data;
    qsizetype m_at;
    bool m_bracket;
    qsizetype *m_readTo;
};

// Reads bytes[from, end) as JSON into reader, inside an array when bracket
// is set. False at the first fault, with *readTo just past it.
bool readSpan(EntryReader &reader, const QByteArray &bytes, qsizetype from, bool bracket, qsizetype *readTo)
{
    *readTo = from;
    reader.restart(bytes, readTo);
    return json::sax_parse(Cursor(bytes.constData(), from, bracket, readTo),
                           Cursor(bytes.constData(), bytes.size(), false, nullptr), &reader,
                           nlohmann::detail::input_format_t::json, true);
}

// The first character after a byte-order mark and blanks is an opening bracket.
bool opensArray(const QByteArray &bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && isBlank(bytes[i]))
        ++i;
    return i < bytes.size() && bytes[i] == '[';
}

// Where an entry of the array may start: a brace before a key or the closing
// brace (any other brace would fault at once), after a comma or after the
// previous entry's brace with the separator lost or replaced by one stray
// byte (an entry's own comma is followed by a key, never by a brace).
bool entryStartsAt(const QByteArray &bytes, qsizetype at)
{
    if (bytes[at] != '{')
        return false;
    qsizetype after = at + 1;
    while (after < bytes.size() && isBlank(bytes[after]))
        ++after;
    if (after == bytes.size() || (bytes[after] != '"' && bytes[after] != '}'))
        return false;
    at = gapStart(bytes, at);
    if (at > 0 && (bytes[at - 1] == ',' || bytes[at - 1] == '}'))
        return true;
    if (at == 0 || !isStray(bytes[at - 1]))
        return false;
    at = gapStart(bytes, at - 1);
    return at > 0 && bytes[at - 1] == '}';
}

// Only the separator after a whole element lies between from and the entry
// start at: lost, or replaced by one byte. Nothing there could have held an entry.
bool onlyASeparatorBetween(const QByteArray &bytes, qsizetype from, qsizetype at)
{
    int others = 0;
    for (qsizetype i = from; i < at; ++i) {
        if (!isBlank(bytes[i]) && ++others > 1)
            return false;
    }
    return true;
}

// Where reading goes on after a fault at faultAt in an element that began at
// from: the last entry start before the fault (a closing quote lost in one
// entry must not take the next one with it), else the first after it; -1 when
// there is none. Each search covers bytes no earlier search went back over,
// so the whole reading stays linear.
qsizetype nextEntryStart(const QByteArray &bytes, qsizetype from, qsizetype faultAt)
{
    const qsizetype end = std::min(faultAt, bytes.size());
    for (qsizetype at = end - 1; at >= from; --at) {
        if (entryStartsAt(bytes, at))
            return at;
    }
    for (qsizetype at = std::max(end, from); at < bytes.size(); ++at) {
        if (entryStartsAt(bytes, at))
            return at;
    }
    return -1;
}

// After a fault at faultAt: reading goes on at the next entry start until the
// bytes end. Each damaged stretch counts once: a fault before anything was
// read whole since the last one (a start inside a nested value, or the next
// entry damaged too) is the same stretch. A separator lost between two whole
// entries loses no entry and is no stretch.
void readOnAfterFaults(EntryReader &reader, const QByteArray &bytes, qsizetype faultAt)
{
    qsizetype resumedAt = 0;
    bool newStretch = true;
    for (;;) {
        const qsizetype next = nextEntryStart(bytes, std::max(reader.boundary, resumedAt + 1), faultAt);
        const bool separatorLost =
            newStretch && next >= 0 && reader.endedWhole && onlyASeparatorBetween(bytes, reader.boundary, next);
        if (newStretch && !separatorLost)
            ++reader.rejected.damaged;
        if (next < 0)
            return;
        resumedAt = next;
        const qsizetype wholeBefore = reader.whole;
        if (readSpan(reader, bytes, next, true, &faultAt))
            return;
        newStretch = separatorLost || reader.whole != wholeBefore;
    }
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
    // Bytes that are not UTF-8 inside an array are a damaged entry (the
    // parser checks every string); anything else is no text to read.
    const bool utf8 = qso_log_codec::validUtf8(bytes);
    if (!utf8 && !opensArray(bytes)) {
        out.refusal = Refusal::readFailed;
        out.error = QStringLiteral("the file is not valid UTF-8 text");
        return out;
    }
    std::optional<EntryReader> fast(std::in_place, todayUtc, now);
    // A file the export or the log itself wrote is read without the general
    // parser; any other form takes the general way from the start.
    if (!utf8 || !qso_log_codec::decodeWrittenAsIs(bytes, [&fast](const QsoRecord &r) { fast->takeWritten(r); }))
        fast.reset();
    EntryReader general(todayUtc, now);
    EntryReader &reader = fast ? *fast : general;
    qsizetype faultAt = 0;
    if (!fast && !readSpan(reader, bytes, 0, false, &faultAt)) {
        // Not an array at all is refused; an array that is damaged or breaks
        // off gives every entry that can still be read.
        if (!opensArray(bytes)) {
            out.refusal = Refusal::notJsonArray;
            return out;
        }
        readOnAfterFaults(reader, bytes, faultAt);
    }
    if (reader.entries == 0 && reader.rejected.damaged == 0) {
        out.refusal = Refusal::noQsos;
        return out;
    }
    out.accepted = std::move(reader.accepted);
    out.rejected = reader.rejected;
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
    // Read without waiting (a pipe picked in the dialog is refused, not waited
    // on) and at most one byte past the limit: a file that grew meanwhile is
    // still refused.
    QString error;
    const std::optional<QByteArray> bytes = atomic_file::readRegular(path, &error, maxFileBytes + 1);
    if (!bytes) {
        out.refusal = Refusal::readFailed;
        out.error = error;
        return out;
    }
    if (bytes->size() > maxFileBytes) {
        out.refusal = Refusal::tooLarge;
        return out;
    }
    return parse(*bytes, todayUtc, now);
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
    if (r.damaged)
        parts << QString::number(r.damaged) + QStringLiteral(" could not be read");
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
