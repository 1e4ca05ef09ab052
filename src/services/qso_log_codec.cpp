#include "services/qso_log_codec.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <sys/mman.h>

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

} // namespace

bool validUtf8(QByteArrayView bytes)
{
    // In slices, so a large log is not turned into one large text only to be
    // checked. Each slice ends on a character boundary and is checked whole,
    // so a sequence cut off at the end of the file counts as an error.
    constexpr qsizetype kSlice = 1 << 20;
    qsizetype at = 0;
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

QByteArray encode(const QList<QsoRecord> &records)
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
    qsizetype total = 2;
    for (const QsoRecord &r : records) {
        total += fixed;
        for (const auto &k : keys)
            total += (r.*k.field).size();
    }

    QByteArray out;
    out.resize(total);
#ifdef MADV_HUGEPAGE
    {
        // A large log is tens of megabytes written once into fresh memory: huge
        // pages spare the kernel a fault for every 4 KiB of it. Only a hint.
        constexpr quintptr kHuge = 2 * 1024 * 1024;
        const auto first = reinterpret_cast<quintptr>(out.data());
        const quintptr begin = (first + kHuge - 1) & ~(kHuge - 1);
        const quintptr end = (first + quintptr(total)) & ~(kHuge - 1);
        if (end > begin)
            ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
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
        for (size_t k = 0; k < keys.size(); ++k) {
            const QByteArray &prefix = prefixes[k];
            room(prefix.size());
            std::memcpy(at, prefix.constData(), static_cast<size_t>(prefix.size()));
            at += prefix.size();
            value(r.*keys[k].field);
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
    }
    room(1);
    *at++ = ']';
    out.truncate(at - out.constData());
    return out;
}

void sortNewestFirst(QList<QsoRecord> &records, std::vector<qint64> &keys)
{
    // A log read back or just sorted is in order already: one look instead of
    // moving every record into a new list.
    if (std::is_sorted(keys.begin(), keys.end(), std::greater<qint64>()))
        return;
    std::vector<qsizetype> order(static_cast<size_t>(records.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] > keys[b]; });
    QList<QsoRecord> sorted;
    sorted.reserve(records.size());
    std::vector<qint64> sortedKeys;
    sortedKeys.reserve(keys.size());
    // A list shared with its caller is copied from rather than detached first.
    const bool own = records.isDetached();
    for (qsizetype i : order) {
        if (own)
            sorted.append(std::move(records[i]));
        else
            sorted.append(std::as_const(records)[i]);
        sortedKeys.push_back(keys[static_cast<size_t>(i)]);
    }
    records = std::move(sorted);
    keys = std::move(sortedKeys);
}

std::optional<Decoded> decode(QByteArrayView bytes)
{
    if (!validUtf8(bytes))
        return std::nullopt;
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
