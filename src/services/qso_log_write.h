#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How a write of the QSO log reaches the disk and how it can fail: the
// file-system steps, the kinds of problem a write meets and the words the
// pages say for each. The store, its file-keeping and its path checks all use
// these, so they stand below all three and include none of them.
namespace qso_log_write {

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

// Why a change wrote nothing, where the store knows it.
enum class Problem {
    none,
    // A read-only disk, or no permission: a read there still gives the log.
    folderNotWritable,
    // No room or quota left on the log's disk.
    diskFull,
    // Something the store cannot use or remove stands at one of its file
    // names (the problem's file), such as a folder at the lock file's.
    inTheWay,
    // Another running copy of the program kept the log the whole time.
    inUse,
    // The log's file cannot be replaced because it is marked unchangeable
    // or append-only, or another file is mounted in its place: every file
    // is as it was.
    notReplaceable,
    // The log's folder is marked unchangeable or append-only.
    folderUnchangeable,
    // A file of the log (the problem's file) belongs to another user in a
    // folder that lets only a file's owner replace it.
    ownedByAnotherUser,
    // The system refused to replace the log's file for a reason it did not tell.
    replaceRefused,
    // The log is a link whose file cannot be found now (a disk not
    // mounted), named as the problem's file: nothing is written.
    linkTargetMissing,
    // The log's folder is such a link: nothing is written, nor made in its place.
    folderLinkTargetMissing,
    // The log is reached through a link that leads round in a circle
    // (the problem's file): it is not read as an empty log, and nothing is written.
    linkLoop,
};

// What the pages say for each problem, in the words of the store's other notices.
inline constexpr const char *folderNotWritableNotice =
    "Nothing was changed: the folder of your QSO log cannot be written.";
inline constexpr const char *logNotReplaceableNotice =
    "Nothing was changed: the file of your QSO log cannot be replaced (it is marked unchangeable, or something is mounted "
    "in its place).";
inline constexpr const char *folderUnchangeableNotice =
    "Nothing was changed: the folder of your QSO log is marked unchangeable or append-only, so its file cannot be "
    "replaced.";
inline constexpr const char *ownedByAnotherUserNotice =
    "Nothing was changed: {file} belongs to another user, and the folder of your QSO log lets only that user replace "
    "it.";
inline constexpr const char *replaceRefusedNotice =
    "Nothing was changed: the system refused to replace the file of your QSO log.";
// The log cannot be reached through its links: it is not read as an empty
// log, and nothing is written. The reads' notice too, with {file} replaced
// by where the link leads (for a loop, the link).
inline constexpr const char *linkTargetMissingNotice =
    "Your QSO log is a link to {file}, which cannot be found now; nothing is written over it. Connect the disk that "
    "holds it, or remove the link.";
inline constexpr const char *folderLinkTargetMissingNotice =
    "The folder of your QSO log is a link to {file}, which cannot be found now; nothing is written there. Connect the "
    "disk that holds it, or remove the link.";
inline constexpr const char *linkLoopNotice =
    "Your QSO log is reached through a link that leads round in a circle ({file}); nothing is written there. Point the "
    "link at your log, or remove it.";
inline constexpr const char *diskFullNotice =
    "Nothing was changed: the disk of your QSO log is full. Free some space and try again.";
inline constexpr const char *inTheWayNotice =
    "Nothing was changed: {file} beside your QSO log is in the way and cannot be replaced. Move it away and try again.";
inline constexpr const char *inUseNotice =
    "Nothing was changed: another running copy of the program is using your QSO log. Try again when it is done.";

// The words for a problem, with {file} filled in; none for none.
std::optional<QString> noticeOf(Problem problem, const QString &file);

} // namespace qso_log_write
