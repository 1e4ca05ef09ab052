/*
 * Tests qso_log_codec against a reference path: parse with nlohmann ordered_json, build each
 * record with QsoRecord::fromJson, then sort with sortNewestFirst. decode must agree with that
 * path on odd, broken and unusual logs. For logs in encode's own written form, decode must also
 * report where each element's text lies, so that encode can reuse it. Further tests check that
 * sortNewestFirst is stable and moves keys and spans with their records, that validUtf8 sees
 * characters whole across 1 MiB slices, that encode writes the tree's dump byte for byte, and that
 * timestamps are read and written as Qt does.
 */
#include "services/qso_log_codec.h"

#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <string_view>

#include <gtest/gtest.h>

namespace qso_log_codec_tests {

using json = nlohmann::ordered_json;

// The log as a JSON tree and QsoRecord::fromJson read it, sorted as the store sorts.
std::optional<QList<QsoRecord>> readThroughTree(const QByteArray &bytes, bool *stamped)
{
    *stamped = false;
    // With exceptions off, any syntax error, including text after the list, yields a discarded
    // value instead of a throw.
    const json doc = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return std::nullopt;
    QList<QsoRecord> records;
    std::vector<qint64> keys;
    // An exception from any element's fromJson makes the whole log read as nothing, as a syntax
    // error does.
    try {
        for (const auto &element : doc) {
            bool one = false;
            // fromJson reports through one whether it stamped this element, and any stamped
            // element marks the whole log.
            records.append(QsoRecord::fromJson(element, &one));
            *stamped = *stamped || one;
            // Keys are taken in file order, beside their records, so the sort can reorder both
            // together.
            keys.push_back(records.back().getQsoDateTime().toMSecsSinceEpoch());
        }
    } catch (const std::exception &) {
        return std::nullopt;
    }
    qso_log_codec::sortNewestFirst(records, keys);
    return records;
}

// The reason text appears in failure messages to name the case.
struct LogCase {
    const char *why;
    const char *text;
};

TEST(QsoLogCodec, ReadsEveryLogAsTheJsonTreeAndTheRecordDo)
{
    const LogCase cases[] = {
        {"empty log", "[]"},
        {"blanks around", " \n[ ]\t"},
        {"current keys", R"([{"callsign":"DL1AA","sat_name":"SO-50","qso_date":"20240102","time_on":"10:00","mode":"FM","gridsquare":"JO62","band":"2M","freq":"145.850","rx_band":"70CM","rx_freq":"436.795","my_callsign":"G0XYZ","my_gridsquare":"IO91","propagation_mode":"SAT","timestamp":"2024-01-02T10:01:02.345Z"}])"},
        {"older keys only", R"([{"callsign":"K1A","satellite":"AO-7","qsoDate":"20230101","timeOn":"01:02","txBand":"2M","txFreq":"145.9","rxBand":"10M","rxFreq":"29.4","myCallsign":"ME","myGrid":"IO91","grid":"FN31","timestamp":"2023-01-01T01:03:00.000Z"}])"},
        {"current key wins over older", R"([{"sat_name":"AO-7","satellite":"SO-50","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"null current key falls back to older", R"([{"sat_name":null,"satellite":"SO-50","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"ariss reads as ISS", R"([{"sat_name":"Ariss ","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"duplicate key: the last value counts", R"([{"callsign":7,"callsign":"LAST","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"duplicate key ending on a number", R"([{"callsign":"FIRST","callsign":7}])"},
        {"number as call sign", R"([{"callsign":1}])"},
        {"list as grid", R"([{"grid":["JO"]}])"},
        {"object as current key beats a good older key", R"([{"band":{"a":"b"},"txBand":"2M"}])"},
        {"unknown keys of any kind are ignored", R"([{"extra":{"callsign":5,"x":[1,{"y":null}]},"more":[[]],"n":1.5,"callsign":"OK","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"element that is not an object", R"([{"callsign":"A","timestamp":"2024-01-01T00:00:00.000Z"},"text"])"},
        {"null element", "[null]"},
        {"nested list element", "[[]]"},
        {"not a list", R"({"callsign":"A"})"},
        {"bare text", R"("A")"},
        {"cut off", R"([{"callsign":"A")"},
        {"trailing garbage", "[] x"},
        {"timestamp with offset", R"([{"timestamp":"2024-01-01T02:00:00.000+02:00"}])"},
        {"timestamp with microseconds", R"([{"timestamp":"2024-01-01T00:00:00.123456Z"}])"},
        {"timestamp without fraction", R"([{"timestamp":"2024-01-01T00:00:00Z"}])"},
        {"timestamp hour 24", R"([{"timestamp":"2024-01-01T24:00:00.000Z"}])"},
        {"escapes and other scripts", R"([{"callsign":"A\"B\\C\u00e9\u4e2d\n\u0001","sat_name":"\ud83d\ude80","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"equal contact times keep file order", R"([{"callsign":"1","qso_date":"20240101","time_on":"10:00","timestamp":"2024-01-01T00:00:00.000Z"},{"callsign":"2","qso_date":"20240101","time_on":"10:00:00","timestamp":"2024-01-01T00:00:00.000Z"},{"callsign":"3","qso_date":"20240102","time_on":"10:00","timestamp":"2024-01-01T00:00:00.000Z"}])"},
        {"odd dates and times sort as the record reads them", R"([{"callsign":"a","qso_date":"20240231","time_on":"25:61","timestamp":"2024-01-01T00:00:00.000Z"},{"callsign":"b","qso_date":"2024-03-05","time_on":"1200","timestamp":"2025-01-01T00:00:00.000Z"},{"callsign":"c","qso_date":"+2024011","time_on":" 1:2","timestamp":"2023-01-01T00:00:00.000Z"},{"callsign":"d","qso_date":"00000101","time_on":"00:00","timestamp":"2022-01-01T00:00:00.000Z"}])"},
    };
    for (const auto &c : cases) {
        const QByteArray bytes(c.text);
        bool treeStamped = false;
        const auto expected = readThroughTree(bytes, &treeStamped);
        const auto decoded = qso_log_codec::decode(bytes);
        // decode must fail on exactly the logs the tree path fails on.
        ASSERT_EQ(decoded.has_value(), expected.has_value()) << c.why;
        if (!expected)
            continue;
        EXPECT_EQ(decoded->stampedAtRead, treeStamped) << c.why;
        ASSERT_EQ(decoded->records.size(), expected->size()) << c.why;
        for (qsizetype i = 0; i < expected->size(); ++i) {
            const QsoRecord &a = decoded->records[i], &b = (*expected)[i];
            EXPECT_EQ(a.callsign, b.callsign) << c.why;
            // Whole records are compared only when nothing was stamped at read; otherwise the
            // check rests on call signs and keys.
            if (!treeStamped)
                EXPECT_EQ(a, b) << c.why << " element " << i;
            // decode's keys must be each record's contact time in milliseconds, in the sorted
            // order.
            EXPECT_EQ(decoded->keys[static_cast<size_t>(i)], a.getQsoDateTime().toMSecsSinceEpoch()) << c.why;
        }
    }
}

// Logs as encode writes them are read without the general parser; a log that
// leaves that form anywhere reads as before. Either way the result is the
// tree's, and each element's text is found where encode would write it again.
TEST(QsoLogCodec, LogsInTheWrittenFormReadAsTheTreeAndKeepEachElementsText)
{
    // The 250 ms part makes the written stamp read "T12:35:01.250Z", the text that hour24 replaces
    // below.
    const QDateTime stamp(QDate(2024, 5, 1), QTime(12, 35, 1, 250), QTimeZone::utc());
    auto rec = [&](const QString &call, const QString &sat, const char *date, const char *time) {
        return QsoRecord(call, sat, date, time, "FM", "JO62qm", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm", stamp);
    };
    // The records cover an older and a newer year, and two equal contact times with the time
    // written as "10:00" and "10:00:00". They also include a non-ASCII call, an all-empty record
    // and an impossible date and time.
    const QList<QsoRecord> written{rec("OLD", "SO-50", "20230101", "10:00"), rec("NEW", "Ariss", "20250101", "10:00"),
                                   rec("TIE1", "ISS", "20240101", "10:00"), rec(QStringLiteral("中é"), "AO-7", "20240101", "10:00:00"),
                                   rec("", "", "", ""), rec("ODD", "RS-44", "20240231", "25:61")};
    const QByteArray plain = qso_log_codec::encode(written);
    QByteArray escaped = plain;
    // This encodes a one-record log whose call holds a quote and strips its brackets. It then
    // inserts the result with a comma before the final ']', so only the last element leaves the
    // written form through an escape.
    escaped.insert(escaped.size() - 1, "," + qso_log_codec::encode({rec("Q\"UOTE", "ISS", "20240101", "10:00")}).mid(1).chopped(1));
    QByteArray hour24 = plain;
    // QByteArray::replace changes every occurrence, so every element's stamp becomes hour 24.
    hour24.replace("T12:35:01.250Z", "T24:00:00.000Z");
    QByteArray noMode = plain;
    // Drops the mode key from every element.
    noMode.replace(",\"mode\":\"FM\"", "");
    // A field's first value empty: nothing read before it to compare with.
    QsoRecord noGrid = rec("FIRST", "ISS", "20240101", "10:00");
    noGrid.grid.clear();
    // The empty grid comes first and again third, with a filled one between.
    const QByteArray firstNoGrid = qso_log_codec::encode({noGrid, rec("NEXT", "ISS", "20240102", "10:00"), noGrid});
    const QByteArray firstBlank = qso_log_codec::encode({rec("", "", "", ""), rec("NEXT", "", "20240102", "")});
    const struct {
        const char *why;
        QByteArray bytes;
        bool keepsText;
    } cases[] = {
        {"written form", plain, true},
        {"an element with an escape at the end", escaped, false},
        {"a line feed after the list", plain + "\n", true},
        {"a timestamp only Qt reads", hour24, false},
        {"a key left out", noMode, false},
        {"written form, empty", "[]", true},
        {"an empty grid in the first element", firstNoGrid, true},
        {"every text empty in the first element", firstBlank, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        bool stamped = false;
        const auto expected = readThroughTree(c.bytes, &stamped);
        const auto decoded = qso_log_codec::decode(c.bytes);
        ASSERT_TRUE(expected && decoded);
        EXPECT_EQ(decoded->records, *expected);
        for (qsizetype i = 0; i < expected->size(); ++i)
            EXPECT_EQ(decoded->keys[static_cast<size_t>(i)], (*expected)[i].getQsoDateTime().toMSecsSinceEpoch());
        // A log outside the written form is still read in full but carries no spans.
        if (!c.keepsText) {
            EXPECT_TRUE(decoded->spans.empty());
            continue;
        }
        // There is one span per record, indexed in sorted order, not file order.
        ASSERT_EQ(decoded->spans.size(), static_cast<size_t>(decoded->records.size()));
        for (qsizetype i = 0; i < decoded->records.size(); ++i) {
            const qso_log_codec::Span span = decoded->spans[static_cast<size_t>(i)];
            // The record read from "Ariss" is written as "ISS": its old text is not reused.
            if (decoded->records[i].callsign == "NEW")
                EXPECT_EQ(span.size, 0);
            else
                EXPECT_EQ(c.bytes.mid(span.offset, span.size), qso_log_codec::encode({decoded->records[i]}).mid(1).chopped(1));
        }
        // Reusing the old bytes through their spans must give the same output as a fresh encode.
        // The spans filled here say where each element sits in that output.
        std::vector<qso_log_codec::Span> spans;
        EXPECT_EQ(qso_log_codec::encode(decoded->records, {c.bytes, &decoded->spans}, &spans),
                  qso_log_codec::encode(decoded->records));
        const QByteArray again = qso_log_codec::encode(decoded->records);
        for (qsizetype i = 0; i < decoded->records.size(); ++i)
            EXPECT_EQ(again.mid(spans[size_t(i)].offset, spans[size_t(i)].size), qso_log_codec::encode({decoded->records[i]}).mid(1).chopped(1));
    }
}

TEST(QsoLogCodec, SortsNewestFirstKeepingTheOrderOfEqualTimes)
{
    // Each record is named after its place in the expected result.
    struct SortCase {
        const char *why;
        std::vector<qint64> keys;
        const char *names;
    };
    // For {3,5,3,5} named "2031": the two 5s keep file order as names 0 and 1, then the two 3s as
    // 2 and 3, so the result reads "0123".
    const SortCase cases[] = {
        {"empty", {}, ""},
        {"one", {5}, "0"},
        {"already newest first", {9, 7, 7, 3}, "0123"},
        {"equal times already in file order", {4, 4, 4}, "012"},
        {"oldest first", {1, 2, 3}, "210"},
        {"in order but for the last", {9, 8, 7, 10}, "1230"},
        {"equal times out of order around others", {3, 5, 3, 5}, "2031"},
        {"in order but for one equal pair apart", {5, 5, 4, 5}, "0132"},
        {"a new first one among older ones, before its equals", {2, 9, 5, 2, 1}, "20134"},
        {"a new first one second newest, before its equals", {5, 9, 5, 5, 1}, "10234"},
    };
    for (const auto &c : cases) {
        QList<QsoRecord> records;
        for (const char name : std::string_view(c.names)) {
            QsoRecord r;
            r.callsign = QString(QLatin1Char(name));
            records.append(r);
        }
        // The expected keys are a stable descending sort of the input keys.
        std::vector<qint64> expectedKeys = c.keys;
        std::stable_sort(expectedKeys.begin(), expectedKeys.end(), std::greater<qint64>());
        // A list of its own, and one whose records another copy still holds.
        for (const bool shared : {false, true}) {
            QList<QsoRecord> sorted = records;
            const QList<QsoRecord> held = shared ? sorted : QList<QsoRecord>();
            // Without sharing, detach gives sorted its own data before the sort.
            if (!shared)
                sorted.detach();
            std::vector<qint64> keys = c.keys;
            // Spans travel with their records.
            std::vector<qso_log_codec::Span> spans;
            for (const QsoRecord &r : records)
                spans.push_back({r.callsign.toInt(), 1});
            qso_log_codec::sortNewestFirst(sorted, keys, &spans);
            QString order, spanOrder;
            for (const auto &r : sorted)
                order += r.callsign;
            for (const auto &span : spans)
                spanOrder += QString::number(span.offset);
            // Names are the expected positions, so a correct sort reads "0123…" up to the list's
            // size.
            EXPECT_EQ(order, QString::fromLatin1("0123456789").left(records.size())) << c.why;
            EXPECT_EQ(spanOrder, order) << c.why;
            EXPECT_EQ(keys, expectedKeys) << c.why;
            if (shared)
                EXPECT_EQ(held, records) << c.why << ": the other copy is untouched";
        }
    }
}

TEST(QsoLogCodec, InvalidUtf8MakesTheLogUnreadable)
{
    // 0xff is never valid UTF-8, and a lone 0xc3 lead byte lacks its continuation. 0xc3 0xa9
    // together form a whole character and are accepted.
    EXPECT_FALSE(qso_log_codec::decode(QByteArray("[{\"callsign\":\"A\xff\"}]")).has_value());
    EXPECT_FALSE(qso_log_codec::decode(QByteArray("[{\"callsign\":\"\xc3\"}]")).has_value());
    EXPECT_TRUE(qso_log_codec::decode(QByteArray("[{\"callsign\":\"\xc3\xa9\"}]")).has_value());
}

// The check reads a large log in 1 MiB slices: a character cut by a slice's
// end must still read whole, and a broken one must not slip through the cut.
TEST(QsoLogCodec, Utf8IsCheckedWholeAcrossSlices)
{
    constexpr qsizetype kSlice = 1 << 20;
    // at pads with 'a' so the tail starts at the given offset. For example, at(kSlice - 1,
    // "\xc3\xa9") leaves the lead byte last in the first slice and its continuation first in the
    // second.
    const auto at = [](qsizetype offset, const char *tail) { return QByteArray(offset, 'a') + QByteArray(tail); };
    const struct {
        const char *why;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"nothing", QByteArray(), true},
        {"plain text", QByteArray("[{\"callsign\":\"DL1AA\"}]"), true},
        {"two bytes cut by the slice", at(kSlice - 1, "\xc3\xa9"), true},
        {"three bytes cut by the slice", at(kSlice - 2, "\xe4\xb8\xad"), true},
        {"four bytes, one before the cut", at(kSlice - 1, "\xf0\x9f\x9a\x80"), true},
        {"four bytes, three before the cut", at(kSlice - 3, "\xf0\x9f\x9a\x80z"), true},
        {"several slices", at(3 * kSlice - 1, "\xc3\xa9"), true},
        {"a stray continuation byte after the slice", at(kSlice, "\xa9"), false},
        {"a run of continuation bytes across the slice", at(kSlice - 2, "\x80\x80\x80\x80\x80"), false},
        {"a character cut off at the end", at(kSlice - 1, "\xf0\x9f"), false},
        {"a lead byte alone at the very end", QByteArray("ok\xc3"), false},
        {"a bad byte in a later slice", at(2 * kSlice + 5, "\xff"), false},
        {"an overlong slash", QByteArray("\xc0\xaf"), false},
        {"an encoded surrogate", QByteArray("\xed\xa0\x80"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qso_log_codec::validUtf8(c.bytes), c.valid) << c.why;
}

TEST(QsoLogCodec, WritesTheBytesOfTheJsonTree)
{
    const QDateTime stamp(QDate(2024, 5, 1), QTime(12, 35, 1, 250), QTimeZone::utc());
    // The text mixes characters JSON must escape, such as the quote, backslash and control bytes,
    // with a slash, DEL and two-, three- and four-byte characters.
    QString odd = QStringLiteral("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é 中 🚀");
    odd.append(QChar(0xD800)); // a lone surrogate
    // Timestamps range over year 1, a millisecond before 1970, a +1 hour offset, an invalid
    // QDateTime and year 10000.
    QList<QsoRecord> records{
        QsoRecord("DL1ABC", "ARISS", "20240501", "12:34", "FM", "JO62qm", "2M", "145.990", "70CM", "437.800", "G0XYZ",
                  "IO91wm", stamp),
        QsoRecord(odd, odd, "", "", "", "", "", "", "", "", "", "", QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())),
        QsoRecord("B", "", "", "", "", "", "", "", "", "", "", "", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc())),
        QsoRecord("C", "", "", "", "", "", "", "", "", "", "", "", QDateTime(QDate(2024, 1, 1), QTime(3, 0), QTimeZone(3600))),
        QsoRecord("DEL\x7f~", "", "", "", "", "", "", "", "", "", "", "", QDateTime()),
        QsoRecord("Y10K", "", "", "", "", "", "", "", "", "", "", "", QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())),
        QsoRecord("plain then é", "é then plain", "", "", "", "", "", "", "", "", "", "\"", stamp),
    };
    // Texts that take three bytes per character outgrow the room a log of
    // plain texts needs.
    const QString wide(200, QChar(0x4E2D));
    records.append(QsoRecord(wide, wide, wide, wide, wide, wide, wide, wide, wide, wide, wide, wide, stamp));
    // Appends a repeat of the first record.
    records.append(records.front());
    json tree = json::array();
    for (const auto &r : records)
        tree.push_back(r.toJson());
    // The reference is a compact dump with non-ASCII written as UTF-8 rather than escaped, and
    // with invalid UTF-8 replaced instead of thrown on.
    EXPECT_EQ(qso_log_codec::encode(records).toStdString(), tree.dump(-1, ' ', false, json::error_handler_t::replace));
    // An empty list encodes as "[]".
    EXPECT_EQ(qso_log_codec::encode({}), "[]");
}

TEST(QsoLogCodec, TimestampsReadAndWrittenDirectlyMatchQt)
{
    // The texts cover valid stamps at the ends of the four-digit year range, a 30 February, month
    // 13, minute 60, an offset, a space instead of 'T', and a letter in the hour.
    const char *texts[] = {"2024-05-01T12:34:56.789Z", "0001-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z",
                           "2024-02-30T00:00:00.000Z", "2024-13-01T00:00:00.000Z", "2024-01-01T23:60:00.000Z",
                           "2024-01-01T12:00:00.000+01:00", "2024-01-01 12:00:00.000Z", "2024-01-01T1a:00:00.000Z"};
    for (const char *t : texts) {
        const QDateTime qt = QDateTime::fromString(QString::fromLatin1(t), Qt::ISODateWithMs);
        const auto ours = QsoRecord::parseTimestamp(QString::fromLatin1(t));
        // parseTimestamp must accept exactly the texts that Qt's ISODateWithMs reading accepts.
        ASSERT_EQ(ours.has_value(), qt.isValid()) << t;
        if (ours) {
            EXPECT_EQ(ours->toMSecsSinceEpoch(), qt.toMSecsSinceEpoch()) << t;
            // timestampText must write UTC with milliseconds and a trailing "Z", matching Qt's own
            // formatting of the UTC value.
            EXPECT_EQ(QsoRecord::timestampText(*ours), qt.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z") << t;
        }
    }
}

} // namespace qso_log_codec_tests
