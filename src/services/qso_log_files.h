#pragma once

#include "models/qso_record.h"
#include "services/qso_log_codec.h"
#include "services/qso_log_write.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The QSO log's files as one operation of the store sees them: which file a
// load reads (the log, a save an unexpected shutdown left, the backups), each
// save through a temporary file with the three versions before it kept as
// backups, and copies kept aside of what could not be read. Nothing is
// written over: a file the store cannot read is copied aside first, else left
// as it is. Every change is done whole or turned back, every file as it was.
// Runs on the store's one thread, under its lock; the order of operations and
// what the pages are told stay with the store.
namespace qso_log_files {

// What the reads of an operation found, for the store's status fields.
struct ReadReport {
    // A read ran; notice says what it recovered, if anything.
    bool readDone = false;
    std::optional<QString> notice;
    // A write read the log first; quarantined names the first copy it kept
    // aside of files it could not read, and loadFailed tells that it could
    // neither read the log nor keep such a copy.
    bool writePrepared = false;
    std::optional<QString> quarantined;
    bool loadFailed = false;
    // The log cannot be reached through its links.
    bool linkMissing = false;
};

// One operation's view of the log files; runs on the store's thread.
class LogFiles {
public:
    // readOnly: the folder cannot be written, so the operation only reads and
    // leaves every file as it is.
    // unreachable: the log cannot be reached through its links (where says
    // where one leads); nothing is read or written then.
    LogFiles(QString main, qso_log_write::FileSystem &fs, bool readOnly = false,
             qso_log_write::Problem unreachable = qso_log_write::Problem::none, QString where = {});

    // The log's records newest first: the parsed copy, else the first readable
    // of the main file, the temporary file and the backups.
    std::optional<QList<QsoRecord>> readLog(ReadReport &out, bool forWrite = false);

    // The spans of the records readLog gave, for the caller to keep in step
    // with its changes to the list.
    std::vector<qso_log_codec::Span> &baseSpans() { return m_baseSpans; }
    // Their qsoDateTimeMs, likewise.
    std::vector<qint64> &baseKeys() { return m_baseKeys; }

    std::optional<QList<QsoRecord>> loadToWrite(ReadReport &out);

    // Writes records as the new log; on success the parsed copy becomes what a
    // fresh read of the new file gives.
    // fresh is the index of a record that did not come from a read: it is kept
    // as a read of it would give it (a satellite "ARISS" reads as "ISS").
    // keys, when given, are the records' qsoDateTimeMs newest first, as the
    // caller sorted them. The records' spans in what readLog read are
    // baseSpans(), when the caller kept them in step with records.
    bool writeLog(QList<QsoRecord> records, std::optional<qsizetype> fresh = std::nullopt,
                  std::vector<qint64> keys = {});

    // Before a clear, which reads nothing else: a .tmp there may hold a save
    // that a read shows but cannot put in place, which the clear must not
    // write over. The read finds out (and puts it in place when it can).
    void readLeftTemporaryFile(ReadReport &out);

    // Why the last write failed, where it is known, and the file it was about.
    qso_log_write::Problem writeProblem() const { return m_writeProblem; }
    const QString &writeProblemFile() const { return m_writeProblemFile; }

private:
    // The file a write put in place, open, and its identity as written.
    struct WrittenFile;

    QStringList candidates() const;

    // The parsed copy, when the main file is still the one it was made from;
    // taken out of the store when the operation is going to write.
    std::optional<QList<QsoRecord>> reuseParsedCopy(bool forWrite);

    // Whether the candidate at index i of candidates() is there to be read.
    static bool readable(const QString &path, int i);

    // Puts bytes in place as the main file. A write that fails leaves no
    // temporary file, so a later read cannot take a refused write for an
    // interrupted one. On success, written holds the new file (open) and its
    // identity, unless something else changed it meanwhile.
    bool doAtomicSave(const QByteArray &bytes, std::optional<WrittenFile> *written = nullptr);

    void noteFailure(int err, const QString &path);

    // Why the rename of .tmp onto the main file failed with err, in words
    // that hold: what the main file's state tells, else the error's.
    qso_log_write::Problem whyNotReplaced(int err) const;

    // A copy of an unreadable file beside it, as path + ".unreadable_" + stamp
    // and never deleted: one made before of the same bytes, else a new one.
    // Its file name; none when it cannot be kept.
    std::optional<QString> keepAside(const QString &path,
                                     const QString &stamp = QString::number(QDateTime::currentMSecsSinceEpoch()));

    QString m_main;
    qso_log_write::FileSystem &m_fs;
    bool m_readOnly = false;
    // The last readLog found the main file there but could not read it, and
    // whether it could not keep a copy of it.
    bool m_mainUnreadable = false;
    bool m_mainNotKept = false;
    // The last readLog showed .tmp but could not put it in place of the main file.
    bool m_tmpUnrecovered = false;
    // Why, in the store's words.
    qso_log_write::Problem m_tmpProblem = qso_log_write::Problem::none;
    qso_log_write::Problem m_unreachable = qso_log_write::Problem::none;
    QString m_where;
    // What the last readLog read from, where each of its records stands
    // there, and their keys.
    QByteArray m_baseBytes;
    std::vector<qso_log_codec::Span> m_baseSpans;
    std::vector<qint64> m_baseKeys;
    qso_log_write::Problem m_writeProblem = qso_log_write::Problem::none;
    QString m_writeProblemFile;
};

// Run on the store's thread right after a read was given to the page, while
// the operator looks at it: the parsed copy's records get memory of their own
// (the page holds the list they share, so the next write would have to copy
// them first), and room for the next log's bytes is made ready. Both are what
// a first save after opening a large log would otherwise spend its time on.
// Once a write has kept its own copy and left its old bytes as room, there is
// nothing to do.
void readyForNextWrite();

} // namespace qso_log_files
