#include "services/qso_log_codec.h"

#include "platform/huge_pages.h"

#include <QStringDecoder>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>

namespace qso_log_codec {

namespace {

using json = nlohmann::ordered_json;

// As nlohmann's dump (ensure_ascii off) escapes a string.
void appendEscaped(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == '"' || c == '\\';
    });
    if (plain) {
        out.append(utf8).append('"');
        return;
    }
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default:
            if (c < 0x20) {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(esc, 6);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

// Where one element's values stand while its keys arrive. A key given twice
// takes its last value, as a parsed JSON object does.
enum class Slot : unsigned char { absent, null, text, other };

constexpr int kTextKeys = 12;
constexpr int kTimestampSlot = 2 * kTextKeys;
constexpr int kNoSlot = -1;

// Builds records straight from the parser's events: the elements of one
// top-level array, each an object; anything else fails the whole log.
class RecordBuilder : public nlohmann::json_sax<json> {
public:
    explicit RecordBuilder(QList<QsoRecord> &out) : m_out(out) {}

    bool stampedAtRead = false;

    bool null() override { return scalar(Slot::null); }
    bool boolean(bool) override { return scalar(Slot::other); }
    bool number_integer(number_integer_t) override { return scalar(Slot::other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Slot::other); }
    bool number_float(number_float_t, const string_t &) override { return scalar(Slot::other); }
    bool binary(binary_t &) override { return scalar(Slot::other); }
    bool string(string_t &value) override
    {
        if (m_depth == 2 && m_slot != kNoSlot)
            m_texts[static_cast<size_t>(m_slot)] = std::move(value);
        return scalar(Slot::text);
    }
    bool start_object(std::size_t) override
    {
        if (m_depth == 0)
            return false; // the log is an array
        if (m_depth == 1)
            m_slots.fill(Slot::absent);
        else if (m_depth == 2)
            scalar(Slot::other); // a nested value: not text; its inside is skipped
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
        --m_depth;
        return m_depth == 1 ? finishRecord() : true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 1)
            return false; // an element that is not an object
        if (m_depth == 2)
            scalar(Slot::other);
        ++m_depth;
        return true;
    }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    int slotOf(const std::string &name)
    {
        // Most elements carry the same fourteen keys in the same order: try
        // the slot after the last one first.
        static const std::vector<std::pair<std::string, int>> names = [] {
            std::vector<std::pair<std::string, int>> n;
            const auto &keys = QsoRecord::textKeys();
            for (int i = 0; i < kTextKeys; ++i)
                n.emplace_back(keys[static_cast<size_t>(i)].key, i);
            n.emplace_back("propagation_mode", kNoSlot);
            n.emplace_back("timestamp", kTimestampSlot);
            for (int i = 0; i < kTextKeys; ++i)
                if (keys[static_cast<size_t>(i)].olderKey)
                    n.emplace_back(keys[static_cast<size_t>(i)].olderKey, kTextKeys + i);
            return n;
        }();
        for (size_t tried = 0; tried < names.size(); ++tried) {
            const size_t at = (m_nextName + tried) % names.size();
            if (names[at].first == name) {
                m_nextName = at + 1;
                return names[at].second;
            }
        }
        return kNoSlot;
    }

    // Neighbouring contacts mostly share their satellite, mode, bands and own
    // station: equal texts share one string instead of one each.
    QString textOf(int slot, const std::string &t)
    {
        auto &[lastBytes, lastText] = m_last[static_cast<size_t>(slot)];
        if (lastBytes != t) {
            lastBytes = t;
            lastText = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        }
        return lastText;
    }

    bool scalar(Slot kind)
    {
        if (m_depth == 1)
            return false; // an element that is not an object
        if (m_depth == 2 && m_slot != kNoSlot)
            m_slots[static_cast<size_t>(m_slot)] = kind;
        return m_depth != 0;
    }

    bool finishRecord()
    {
        QsoRecord r;
        const auto &keys = QsoRecord::textKeys();
        for (int i = 0; i < kTextKeys; ++i) {
            int from = i;
            if (m_slots[static_cast<size_t>(i)] == Slot::absent || m_slots[static_cast<size_t>(i)] == Slot::null)
                from = kTextKeys + i;
            const Slot s = m_slots[static_cast<size_t>(from)];
            if (s == Slot::other)
                return false; // a text field that is not a string
            if (s == Slot::text) {
                r.*keys[static_cast<size_t>(i)].field = textOf(from, m_texts[static_cast<size_t>(from)]);
            }
        }
        r.satellite = QsoRecord::normalizeSatName(r.satellite);
        // A timestamp that is no string (a number, a list) never reads as a date-time.
        std::optional<QDateTime> ts;
        if (m_slots[kTimestampSlot] == Slot::text && !m_texts[kTimestampSlot].empty())
            ts = QsoRecord::parseTimestamp(QString::fromStdString(m_texts[kTimestampSlot]));
        if (!ts) {
            stampedAtRead = true;
            if (!m_now.isValid())
                m_now = QDateTime::currentDateTimeUtc();
            ts = m_now;
        }
        r.timestamp = *ts;
        m_out.append(std::move(r));
        return true;
    }

    QList<QsoRecord> &m_out;
    int m_depth = 0;
    int m_slot = kNoSlot;
    std::array<Slot, kTimestampSlot + 1> m_slots{};
    std::array<std::string, kTimestampSlot + 1> m_texts;
    std::array<std::pair<std::string, QString>, kTimestampSlot + 1> m_last;
    size_t m_nextName = 0;
    QDateTime m_now;
};


// The log in the one form encode writes it, read without a general parser:
// none at the first byte that differs from that form (white space, other keys
// or their order, escapes, a timestamp of another form), and the caller reads
// the bytes the general way. The bytes are valid UTF-8.
class WrittenFormReader {
public:
    // With asIs, each record goes there with its texts as written, not into the result.
    explicit WrittenFormReader(QByteArrayView bytes, const std::function<void(const QsoRecord &)> *asIs = nullptr)
        : m_begin(bytes.data()), m_at(bytes.data()), m_end(bytes.data() + bytes.size()), m_asIs(asIs)
    {
    }

    std::optional<Decoded> read()
    {
        static const std::array<QByteArray, kTextKeys> prefixes = [] {
            std::array<QByteArray, kTextKeys> p;
            const auto &keys = QsoRecord::textKeys();
            for (size_t k = 0; k < keys.size(); ++k)
                p[k] = (k == 0 ? QByteArray("{\"") : QByteArray(",\"")) + keys[k].key + "\":\"";
            return p;
        }();
        static constexpr char tail[] = ",\"propagation_mode\":\"SAT\",\"timestamp\":\"";
        static const QTimeZone utc = QTimeZone::utc();
        const auto &keys = QsoRecord::textKeys();

        Decoded out;
        if (!take("[", 1))
            return std::nullopt;
        if (!m_asIs) {
            out.records.reserve(std::count(m_at, m_end, '{'));
            out.spans.reserve(static_cast<size_t>(out.records.capacity()));
        }
        if (!take("]", 1)) {
            for (;;) {
                const char *start = m_at;
                QsoRecord r;
                for (size_t k = 0; k < keys.size(); ++k) {
                    if (!take(prefixes[k].constData(), prefixes[k].size()))
                        return std::nullopt;
                    const char *value = m_at;
                    if (!skipPlainText())
                        return std::nullopt;
                    r.*keys[k].field = textOf(k, QByteArrayView(value, m_at - value));
                    ++m_at; // the closing quote
                }
                if (!take(tail, sizeof(tail) - 1) || m_end - m_at < 26 || m_at[24] != '"' || m_at[25] != '}')
                    return std::nullopt;
                const std::optional<QDateTime> ts = timestampOf(m_at, utc);
                if (!ts)
                    return std::nullopt;
                m_at += 26;
                r.timestamp = *ts;
                if (m_asIs) {
                    (*m_asIs)(r);
                    if (take("]", 1))
                        break;
                    if (!take(",", 1))
                        return std::nullopt;
                    continue;
                }
                // "ARISS" reads as "ISS": that record's text is not what encode writes for it.
                const QString sat = QsoRecord::normalizeSatName(r.satellite);
                const bool same = sat.constData() == r.satellite.constData() && sat.size() == r.satellite.size();
                out.spans.push_back({start - m_begin, same ? m_at - start : 0});
                if (!same)
                    r.satellite = sat;
                out.keys.push_back(r.qsoDateTimeMs());
                out.records.append(std::move(r));
                if (take("]", 1))
                    break;
                if (!take(",", 1))
                    return std::nullopt;
            }
        }
        // White space may follow the list, as for any JSON text.
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
        if (m_at != m_end)
            return std::nullopt;
        return out;
    }

private:
    bool take(const char *text, qsizetype n)
    {
        if (m_end - m_at < n || std::memcmp(m_at, text, static_cast<size_t>(n)) != 0)
            return false;
        m_at += n;
        return true;
    }

    // Up to the closing quote; false at an escape, a control character or the end.
    bool skipPlainText()
    {
        for (; m_at < m_end; ++m_at) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"')
                return true;
            if (c == '\\' || c < 0x20)
                return false;
        }
        return false;
    }

    // Neighbouring contacts mostly share their satellite, mode, bands and own
    // station: equal texts share one string instead of one each.
    QString textOf(size_t field, QByteArrayView bytes)
    {
        auto &[lastBytes, lastText] = m_last[field];
        // Empty views may carry no pointer (the first value of a field), and
        // memcmp wants two valid ones even for no bytes.
        const bool same = lastBytes.size() == bytes.size()
                          && (bytes.empty() || std::memcmp(lastBytes.data(), bytes.data(), static_cast<size_t>(bytes.size())) == 0);
        if (!same) {
            lastBytes = bytes;
            const bool ascii = std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            lastText = ascii ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        }
        return lastText;
    }

    // The 24 characters QsoRecord::timestampText writes, as parseTimestamp reads them.
    static std::optional<QDateTime> timestampOf(const char *p, const QTimeZone &utc)
    {
        if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':' || p[19] != '.' || p[23] != 'Z')
            return std::nullopt;
        auto digits = [p](int at, int n) {
            int v = 0;
            for (int i = at; i < at + n; ++i) {
                if (p[i] < '0' || p[i] > '9')
                    return -1;
                v = v * 10 + (p[i] - '0');
            }
            return v;
        };
        const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
        const int h = digits(11, 2), mi = digits(14, 2), sec = digits(17, 2), ms = digits(20, 3);
        if (y < 1 || mo < 0 || d < 0 || h < 0 || h >= 24 || mi < 0 || mi >= 60 || sec < 0 || sec >= 60 || ms < 0
            || !QDate::isValid(y, mo, d))
            return std::nullopt;
        return QDateTime(QDate(y, mo, d), QTime(h, mi, sec, ms), utc);
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
    const std::function<void(const QsoRecord &)> *m_asIs;
    std::array<std::pair<QByteArrayView, QString>, kTextKeys> m_last;
};

std::optional<Decoded> decodeWritten(QByteArrayView bytes) { return WrittenFormReader(bytes).read(); }

} // namespace

bool decodeWrittenAsIs(QByteArrayView bytes, const std::function<void(const QsoRecord &)> &each)
{
    return WrittenFormReader(bytes, &each).read().has_value();
}

bool validUtf8(QByteArrayView bytes)
{
    // In slices, so a large log is not turned into one large text only to be
    // checked. Each slice ends on a character boundary and is checked whole,
    // so a sequence cut off at the end of the file counts as an error.
    constexpr qsizetype kSlice = 1 << 20;
    // Plain ASCII, as most logs are throughout, needs no decoder: skip it
    // eight bytes at a time up to the first byte that is not.
    qsizetype at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80)
        ++at;
    while (at < bytes.size()) {
        qsizetype end = std::min(at + kSlice, bytes.size());
        for (int back = 0; back < 3 && end < bytes.size() && end > at + 1
             && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString piece = decoder(bytes.sliced(at, end - at));
        if (decoder.hasError())
            return false;
        at = end;
    }
    return true;
}

QByteArray encode(const QList<QsoRecord> &records, const Reuse &reuse, std::vector<Span> *written, QByteArray storage,
                  const Replace &replace)
{
    // Each record's usual form is its key texts and its values' UTF-16 units
    // as bytes: the buffer is sized for that once, values are written into it
    // directly, and only a value with other characters takes the escaping path.
    const auto &keys = QsoRecord::textKeys();
    static const std::array<QByteArray, 12> prefixes = [&keys] {
        std::array<QByteArray, 12> p;
        for (size_t k = 0; k < keys.size(); ++k)
            p[k] = (k == 0 ? QByteArray("{\"") : QByteArray(",\"")) + keys[k].key + "\":";
        return p;
    }();
    static constexpr char tail[] = ",\"propagation_mode\":\"SAT\",\"timestamp\":";
    constexpr qsizetype tailSize = sizeof(tail) - 1;
    qsizetype fixed = tailSize + 24 + 2 * 13 + 2; // timestamp, quotes, comma and braces
    for (const QByteArray &p : prefixes)
        fixed += p.size();
    const bool reusing = reuse.spans && reuse.spans->size() == static_cast<size_t>(records.size());
    auto spanOf = [&](qsizetype i) -> const Span * {
        if (!reusing)
            return nullptr;
        const Span &span = (*reuse.spans)[static_cast<size_t>(i)];
        return span.size > 0 && span.offset >= 0 && span.offset + span.size <= reuse.base.size() ? &span : nullptr;
    };
    qsizetype total = 2;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (const Span *span = spanOf(i)) {
            total += span->size + 1;
            continue;
        }
        const QsoRecord &r = records[i];
        total += fixed;
        for (const auto &k : keys)
            total += (r.*k.field).size();
    }
    if (replace)
        total += total / 16 + 64; // replaced values differ little from the records' own
    if (written) {
        written->clear();
        written->reserve(static_cast<size_t>(records.size()));
    }

    // Memory written before costs no page faults: a large log is tens of megabytes.
    const bool reused = storage.isDetached() && storage.capacity() >= total;
    QByteArray out = reused ? std::move(storage) : QByteArray();
    out.resize(total);
    if (!reused)
        huge_pages::advise(out.constData(), size_t(total));
    char *at = out.data();
    auto room = [&](qsizetype n) {
        const qsizetype used = at - out.constData();
        if (out.size() - used < n) {
            out.resize(std::max(out.size() * 2, used + n));
            at = out.data() + used;
        }
    };
    // Bytes given to the escaping path land in out through a QByteArray of their own.
    auto appendSlow = [&](auto &&write) {
        QByteArray piece;
        write(piece);
        room(piece.size());
        std::memcpy(at, piece.constData(), static_cast<size_t>(piece.size()));
        at += piece.size();
    };
    auto value = [&](const QString &text) {
        const qsizetype n = text.size();
        const char16_t *u = reinterpret_cast<const char16_t *>(text.constData());
        room(n + 2);
        char *p = at;
        *p++ = '"';
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u[i];
            if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\')
                return appendSlow([&text](QByteArray &piece) { appendEscaped(piece, text); });
            *p++ = static_cast<char>(c);
        }
        *p++ = '"';
        at = p;
    };

    room(1);
    *at++ = '[';
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QsoRecord &r = records[i];
        if (i > 0) {
            room(1);
            *at++ = ',';
        }
        const qsizetype start = at - out.constData();
        if (const Span *span = spanOf(i)) {
            room(span->size);
            std::memcpy(at, reuse.base.data() + span->offset, static_cast<size_t>(span->size));
            at += span->size;
            if (written)
                written->push_back({start, span->size});
            continue;
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            const QByteArray &prefix = prefixes[k];
            room(prefix.size());
            std::memcpy(at, prefix.constData(), static_cast<size_t>(prefix.size()));
            at += prefix.size();
            const QString *instead = replace ? replace(i, keys[k].field) : nullptr;
            value(instead ? *instead : r.*keys[k].field);
        }
        room(tailSize + 24 + 3);
        std::memcpy(at, tail, tailSize);
        at += tailSize;
        char stamp[24];
        if (QsoRecord::timestampAscii(r.timestamp, stamp)) {
            *at++ = '"';
            std::memcpy(at, stamp, 24);
            at += 24;
            *at++ = '"';
        } else {
            appendSlow([&r](QByteArray &piece) { appendEscaped(piece, QsoRecord::timestampText(r.timestamp)); });
        }
        room(1);
        *at++ = '}';
        if (written)
            written->push_back({start, (at - out.constData()) - start});
    }
    room(1);
    *at++ = ']';
    out.truncate(at - out.constData());
    return out;
}

void sortNewestFirst(QList<QsoRecord> &records, std::vector<qint64> &keys, std::vector<Span> *spans)
{
    if (spans && spans->size() != keys.size())
        spans = nullptr;
    // A log read back or just sorted is in order already: one look instead of
    // moving every record into a new list.
    if (std::is_sorted(keys.begin(), keys.end(), std::greater<qint64>()))
        return;
    // A contact put in front of a sorted log moves to its place, before the
    // ones of the same time.
    if (keys.size() > 1 && std::is_sorted(keys.begin() + 1, keys.end(), std::greater<qint64>())) {
        const qint64 first = keys.front();
        const auto place = std::find_if(keys.begin() + 1, keys.end(), [first](qint64 k) { return k <= first; });
        const auto n = place - keys.begin();
        std::rotate(keys.begin(), keys.begin() + 1, place);
        if (spans)
            std::rotate(spans->begin(), spans->begin() + 1, spans->begin() + n);
        // One move per record passed over, not the three of a swap.
        QsoRecord moving = std::move(records[0]);
        std::move(records.begin() + 1, records.begin() + n, records.begin());
        records[n - 1] = std::move(moving);
        return;
    }
    std::vector<qsizetype> order(static_cast<size_t>(records.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] > keys[b]; });
    QList<QsoRecord> sorted;
    sorted.reserve(records.size());
    std::vector<qint64> sortedKeys;
    sortedKeys.reserve(keys.size());
    std::vector<Span> sortedSpans;
    if (spans)
        sortedSpans.reserve(spans->size());
    // A list shared with its caller is copied from rather than detached first.
    const bool own = records.isDetached();
    for (qsizetype i : order) {
        if (own)
            sorted.append(std::move(records[i]));
        else
            sorted.append(std::as_const(records)[i]);
        sortedKeys.push_back(keys[static_cast<size_t>(i)]);
        if (spans)
            sortedSpans.push_back((*spans)[static_cast<size_t>(i)]);
    }
    records = std::move(sorted);
    keys = std::move(sortedKeys);
    if (spans)
        *spans = std::move(sortedSpans);
}

std::optional<Decoded> decode(QByteArrayView bytes)
{
    if (!validUtf8(bytes))
        return std::nullopt;
    if (auto fast = decodeWritten(bytes)) {
        sortNewestFirst(fast->records, fast->keys, &fast->spans);
        return fast;
    }
    Decoded out;
    // Room for every element at once (each one opens one object, at least).
    out.records.reserve(std::count(bytes.begin(), bytes.end(), '{'));
    RecordBuilder builder(out.records);
    const char *begin = bytes.data();
    const char *end = begin + bytes.size();
    if (!json::sax_parse(begin, end, &builder, nlohmann::detail::input_format_t::json, true))
        return std::nullopt;
    out.stampedAtRead = builder.stampedAtRead;
    out.keys.reserve(static_cast<size_t>(out.records.size()));
    for (const auto &r : out.records)
        out.keys.push_back(r.qsoDateTimeMs());
    sortNewestFirst(out.records, out.keys);
    return out;
}

} // namespace qso_log_codec
