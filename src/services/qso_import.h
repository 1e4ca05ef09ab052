#pragma once

#include "models/qso_record.h"
#include "services/qso_storage_manager.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Reading a JSON log chosen by the operator: every entry checked, repaired
// where its date or time has a known other form, cleaned, or rejected with a
// reason. Pure: bytes in, records and counts out; nothing touches the log.
namespace qso_import {

inline constexpr qint64 maxFileBytes = 52428800;
// Deeper nesting than any log has is refused before parsing.
inline constexpr int maxNesting = 256;

struct Rejections {
    int missing = 0;     // "missing callsign/satellite/date/time"
    int badDateTime = 0; // "bad date or time"
    int unreadable = 0;  // "unreadable value"
    int notRecord = 0;   // "not a QSO record"
    // "could not be read": a damaged stretch of the array (one entry or more
    // next to each other), or its broken end when it breaks off; each is
    // skipped up to the next entry that can be read. A separator lost between
    // two whole entries loses neither and is not counted.
    int damaged = 0;
    int total() const { return missing + badDateTime + unreadable + notRecord + damaged; }
};

enum class Refusal {
    none,
    notFound,     // the chosen file is not there
    tooLarge,     // more than maxFileBytes
    notJsonArray, // not an array at the top
    noQsos,       // an empty array
    readFailed,   // unreadable file or bytes that are not UTF-8; error says why
};

struct Parsed {
    Refusal refusal = Refusal::none;
    QString error;
    QList<QsoRecord> accepted;
    Rejections rejected;
};

// The file's bytes checked entry by entry. An array that is damaged or
// breaks off (a log cut short) still gives every entry that can be read: each
// damaged stretch is skipped to the next entry and counted. todayUtc bounds
// two-digit years; now stamps entries without a usable timestamp.
Parsed parse(const QByteArray &bytes, QDate todayUtc, const QDateTime &now);
// Reads the file (size checked first) and parses it; meant for a worker thread.
Parsed readFile(const QString &path, QDate todayUtc, const QDateTime &now);

// The date and time repairs: the log's form, or none when not recognised.
std::optional<QString> repairDate(const QString &text, QDate todayUtc);
std::optional<QString> repairTime(const QString &text);

// " — " and the non-zero counts with their reasons; empty when none.
QString reasonsText(const Rejections &r);

enum class Tone { plain, info, success, warn };
struct Message {
    QString text;
    Tone tone = Tone::plain;
    qint64 durationMs = 2000;
};

// What the page says after the store's part: the outcome and the store's status
// fields (quarantined is the set-aside log's name when there was one).
Message summary(const Parsed &parsed, const QsoStorageManager::ImportOutcome &outcome, bool storeLoadFailed,
                const std::optional<QString> &quarantined);
// What the page says when the file itself was refused (or nothing was accepted).
Message refusalMessage(const Parsed &parsed);

} // namespace qso_import
