#pragma once

#include "models/qso_record.h"
#include "services/qso_log_write.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qso_storage_manager {

// The own 6-character locator from the home-position setting: a locator, or
// "latitude,longitude".
QString stationGridLocator(const QString &setting);

// The file-system steps of a log write, under the name tests know.
using FileSystem = qso_log_write::FileSystem;

} // namespace qso_storage_manager

// The only writer of the QSO log (qso_log.json in the documents folder). Every
// change goes through a temporary file and keeps three older versions; an
// unreadable log is recovered or kept aside, never written over. Operations
// run one after another on a worker thread, in the order they were asked for;
// each also holds a lock file beside the log against a second running copy.
class QsoStorageManager : public QObject {
    Q_OBJECT
public:
    static QsoStorageManager &instance();

    static constexpr const char *fileName = "qso_log.json";
    static QString logPath();

    // Called on the UI thread after each successful saveQso.
    std::function<void(const QsoRecord &)> onSaved;

    std::optional<QString> lastRecoveryNotice;
    std::optional<QString> lastQuarantinedFile;
    bool lastLoadFailed = false;
    // Why the last change wrote nothing, where the store knows it.
    using WriteProblem = qso_log_write::Problem;
    WriteProblem lastWriteProblem = WriteProblem::none;
    // The file name the problem is about, for inTheWay, ownedByAnotherUser and
    // the links that lead nowhere.
    QString lastWriteProblemFile;
    // lastWriteProblem is folderNotWritable.
    bool lastFolderNotWritable = false;
    // What the pages say for each problem, under the names the pages and tests know.
    static constexpr const char *folderNotWritableNotice = qso_log_write::folderNotWritableNotice;
    static constexpr const char *logNotReplaceableNotice = qso_log_write::logNotReplaceableNotice;
    static constexpr const char *folderUnchangeableNotice = qso_log_write::folderUnchangeableNotice;
    static constexpr const char *ownedByAnotherUserNotice = qso_log_write::ownedByAnotherUserNotice;
    static constexpr const char *replaceRefusedNotice = qso_log_write::replaceRefusedNotice;
    static constexpr const char *linkTargetMissingNotice = qso_log_write::linkTargetMissingNotice;
    static constexpr const char *folderLinkTargetMissingNotice = qso_log_write::folderLinkTargetMissingNotice;
    static constexpr const char *linkLoopNotice = qso_log_write::linkLoopNotice;
    static constexpr const char *diskFullNotice = qso_log_write::diskFullNotice;
    static constexpr const char *inTheWayNotice = qso_log_write::inTheWayNotice;
    static constexpr const char *inUseNotice = qso_log_write::inUseNotice;
    // The log cannot be reached through its links: it is not read as an empty
    // log, and nothing is written.
    bool lastLinkTargetMissing = false;
    // The words for a problem, with {file} filled in; none for none.
    static std::optional<QString> noticeOf(WriteProblem problem, const QString &file)
    {
        return qso_log_write::noticeOf(problem, file);
    }
    // The notice for the last change's problem; none when the store knows no cause.
    std::optional<QString> lastWriteProblemNotice() const;
    // The file the last operation read or wrote as the log: where the log's
    // name leads when it is a link. Its backups and kept copies lie beside it.
    // Empty before the first operation, or when the log could not be reached.
    QString lastLogFile;

    // Newest contact first; none when copies exist and none can be read.
    QCoro::Task<std::optional<QList<QsoRecord>>> tryLoadQsos();
    QCoro::Task<QList<QsoRecord>> loadQsos();
    QCoro::Task<bool> saveQso(QsoRecord record);
    // The record at index must still equal expected, else nothing is written.
    QCoro::Task<bool> updateQso(int index, QsoRecord expected, QsoRecord record);
    QCoro::Task<bool> deleteQso(int index, QsoRecord expected);
    QCoro::Task<bool> clearAll();

    struct ImportOutcome {
        // Records added to the log.
        int added = 0;
        // New records were there but the log could not be written (or read to write).
        bool failed = false;
    };
    // Adds the records that are not in the log yet (by dedupKey, also within
    // the list), sorts newest first and writes once; nothing is written when
    // every record is a duplicate.
    QCoro::Task<ImportOutcome> importQsos(QList<QsoRecord> records);
    // Call sign, date, the time's first five characters and the satellite as
    // the log keeps it, separated by U+0001; exact, so case and blanks count,
    // except that every spelling of the space station that an export writes as
    // ARISS (iss, " ISS", Ariss) is "ISS", as the import of that export stores it.
    static QString dedupKey(const QsoRecord &record);

    // Tests: replace the file-system steps (null restores the plain ones).
    void setFileSystemForTests(std::shared_ptr<qso_storage_manager::FileSystem> fs);
    // Tests: forget status fields and the save callback.
    void resetForTests();

    // The JSON text of a list as the log keeps it.
    static QByteArray encode(const QList<QsoRecord> &records);
    // The contacts of the log's bytes, newest first; none when they are not a log.
    static std::optional<QList<QsoRecord>> decode(const QByteArray &bytes);

    struct Outcome;

private:
    QsoStorageManager() = default;
    template <typename Fn>
    QCoro::Task<Outcome> inTurn(Fn work, bool writes);
    void take(const Outcome &o, bool resetsRead, bool resetsWrite);

    std::shared_ptr<qso_storage_manager::FileSystem> m_fs;
};
