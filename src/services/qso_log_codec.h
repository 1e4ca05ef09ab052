#pragma once

#include "models/qso_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

// The QSO log file's bytes, both ways. A whole log of many thousand contacts is
// read and written on every change, so neither direction builds a JSON tree;
// both give exactly what QsoRecord::toJson and QsoRecord::fromJson give.
namespace qso_log_codec {

// Where one element's text stands in a log's bytes; size 0 when the element
// has no text there that encode would write for it again.
struct Span {
    qsizetype offset = 0;
    qsizetype size = 0;
};

// A record's text reused from the bytes of a log: spans[i] is the place in base
// of records[i]'s text, exactly as encode writes that record.
struct Reuse {
    QByteArrayView base;
    const std::vector<Span> *spans = nullptr;
};

// One compact JSON array of the records in order, keys as QsoRecord::toJson.
// With reuse, a record with a span is copied from its old text instead of
// written again; written (when given) receives each record's span in the result.
// Values written in place of a record's own (an export's): for the record at
// index and one of its text fields, the text to write, or null for its own.
using Replace = std::function<const QString *(qsizetype index, QString QsoRecord::*field)>;

// storage, when given and large enough, is written into instead of new memory.
QByteArray encode(const QList<QsoRecord> &records, const Reuse &reuse = {}, std::vector<Span> *written = nullptr,
                  QByteArray storage = {}, const Replace &replace = {});

struct Decoded {
    // Newest contact first; equal contact times keep their file order.
    QList<QsoRecord> records;
    // QsoRecord::qsoDateTimeMs of each record, in the same order.
    std::vector<qint64> keys;
    // Some record had no usable timestamp and got the reading time, so
    // another read of the same bytes gives a different list.
    bool stampedAtRead = false;
    // Each record's span in the bytes, in the same order; empty when the log
    // was not in the form encode writes.
    std::vector<Span> spans;
};

// None when the bytes are not valid UTF-8, not JSON, not an array, or any
// element cannot become a record: there is no partial reading of a log.
std::optional<Decoded> decode(QByteArrayView bytes);

// Each record of bytes in the one form encode writes, given in file order with
// its texts as written (the satellite not normalised) as soon as it is read;
// false when the bytes turn out to be in any other form, after some records may
// have been given. The bytes must be valid UTF-8.
bool decodeWrittenAsIs(QByteArrayView bytes, const std::function<void(const QsoRecord &)> &each);

// The bytes are UTF-8 throughout; a sequence cut off at the end counts as an error.
bool validUtf8(QByteArrayView bytes);

// Sorts records (and their keys and spans, when given) newest first, keeping
// the order of equal keys.
void sortNewestFirst(QList<QsoRecord> &records, std::vector<qint64> &keys, std::vector<Span> *spans = nullptr);

} // namespace qso_log_codec
