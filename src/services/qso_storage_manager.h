#pragma once

#include "models/qso_record.h"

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

// The file-system steps of a log write. Tests replace single steps to make
// them fail (or to end the process inside them); everything else goes to the
// plain implementation.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Whole new file, flushed to disk. On failure errno tells why, where known
    // (the store names a full disk or a folder that cannot be written).
    virtual bool writeFlushed(const QString &path, const QByteArray &bytes);
    // POSIX rename (replaces target), then the folder is flushed; errno as above.
    virtual bool rename(const QString &from, const QString &to);
    // Hard link, else a flushed copy (an existing target is replaced).
    virtual bool linkOrCopy(const QString &from, const QString &to);
    // Flushed copy of a whole regular file to a new name.
    virtual bool copy(const QString &from, const QString &to);
    // A whole regular file's bytes, opened without waiting; none when it
    // cannot be opened or read, or is anything but a regular file.
    virtual std::optional<QByteArray> read(const QString &path);
};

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
    enum class WriteProblem {
        none,
        // A read-only disk, or no permission: a read there still gives the log.
        folderNotWritable,
        // No room or quota left on the log's disk.
        diskFull,
        // Something the store cannot use or remove stands at one of its file
        // names (lastWriteProblemFile), such as a folder at the lock file's.
        inTheWay,
        // Another running copy of the program kept the log the whole time.
        inUse,
        // The log's file cannot be replaced because it is marked unchangeable
        // or append-only, or another file is mounted in its place: every file
        // is as it was.
        notReplaceable,
        // The log's folder is marked unchangeable or append-only.
        folderUnchangeable,
        // A file of the log (lastWriteProblemFile) belongs to another user in a
        // folder that lets only a file's owner replace it.
        ownedByAnotherUser,
        // The system refused to replace the log's file for a reason it did not tell.
        replaceRefused,
        // The log is a link whose file cannot be found now (a disk not
        // mounted), named in lastWriteProblemFile: nothing is written.
        linkTargetMissing,
        // The log's folder is such a link: nothing is written, nor made in its place.
        folderLinkTargetMissing,
        // The log is reached through a link that leads round in a circle
        // (lastWriteProblemFile): it is not read as an empty log, and nothing is written.
        linkLoop,
    };
    WriteProblem lastWriteProblem = WriteProblem::none;
    // The file name the problem is about, for inTheWay, ownedByAnotherUser and
    // the links that lead nowhere.
    QString lastWriteProblemFile;
    // lastWriteProblem is folderNotWritable.
    bool lastFolderNotWritable = false;
    // What the pages say for each problem, in the words of the store's other notices.
    static constexpr const char *folderNotWritableNotice =
        "Nothing was changed: the folder of your QSO log cannot be written.";
    static constexpr const char *logNotReplaceableNotice =
        "Nothing was changed: the file of your QSO log cannot be replaced (it is marked unchangeable, or something is mounted "
        "in its place).";
    static constexpr const char *folderUnchangeableNotice =
        "Nothing was changed: the folder of your QSO log is marked unchangeable or append-only, so its file cannot be "
        "replaced.";
    static constexpr const char *ownedByAnotherUserNotice =
        "Nothing was changed: {file} belongs to another user, and the folder of your QSO log lets only that user replace "
        "it.";
    static constexpr const char *replaceRefusedNotice =
        "Nothing was changed: the system refused to replace the file of your QSO log.";
    // The log cannot be reached through its links: it is not read as an empty
    // log, and nothing is written. The reads' notice too, with {file} replaced
    // by where the link leads (for a loop, the link).
    bool lastLinkTargetMissing = false;
    static constexpr const char *linkTargetMissingNotice =
        "Your QSO log is a link to {file}, which cannot be found now; nothing is written over it. Connect the disk that "
        "holds it, or remove the link.";
    static constexpr const char *folderLinkTargetMissingNotice =
        "The folder of your QSO log is a link to {file}, which cannot be found now; nothing is written there. Connect the "
        "disk that holds it, or remove the link.";
    static constexpr const char *linkLoopNotice =
        "Your QSO log is reached through a link that leads round in a circle ({file}); nothing is written there. Point the "
        "link at your log, or remove it.";
    static constexpr const char *diskFullNotice =
        "Nothing was changed: the disk of your QSO log is full. Free some space and try again.";
    static constexpr const char *inTheWayNotice =
        "Nothing was changed: {file} beside your QSO log is in the way and cannot be replaced. Move it away and try again.";
    static constexpr const char *inUseNotice =
        "Nothing was changed: another running copy of the program is using your QSO log. Try again when it is done.";
    // The words for a problem, with {file} filled in; none for none.
    static std::optional<QString> noticeOf(WriteProblem problem, const QString &file);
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
