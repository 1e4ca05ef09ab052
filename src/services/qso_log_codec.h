#pragma once

#include "models/qso_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <vector>

// The QSO log file's bytes, both ways. A whole log of many thousand contacts is
// read and written on every change, so neither direction builds a JSON tree;
// both give exactly what QsoRecord::toJson and QsoRecord::fromJson give.
namespace qso_log_codec {

// One compact JSON array of the records in order, keys as QsoRecord::toJson.
QByteArray encode(const QList<QsoRecord> &records);

struct Decoded {
    // Newest contact first; equal contact times keep their file order.
    QList<QsoRecord> records;
    // QsoRecord::qsoDateTimeMs of each record, in the same order.
    std::vector<qint64> keys;
    // Some record had no usable timestamp and got the reading time, so
    // another read of the same bytes gives a different list.
    bool stampedAtRead = false;
};

// None when the bytes are not valid UTF-8, not JSON, not an array, or any
// element cannot become a record: there is no partial reading of a log.
std::optional<Decoded> decode(QByteArrayView bytes);

// The bytes are UTF-8 throughout; a sequence cut off at the end counts as an error.
bool validUtf8(QByteArrayView bytes);

// Sorts records (and their keys) newest first, keeping the order of equal keys.
void sortNewestFirst(QList<QsoRecord> &records, std::vector<qint64> &keys);

} // namespace qso_log_codec
