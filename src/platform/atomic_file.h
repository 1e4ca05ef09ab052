#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Crash-safe whole-file writes: a temporary file beside the target, flushed to
// disk, then renamed over it. Private files and folders are created 0600/0700.
namespace atomic_file {

// Writes bytes to a new private (0600) file at path, never through a link nor
// into anything but a regular file (a pipe there is refused without waiting),
// and flushes it to disk. Returns false (leaving no file) on any failure, with
// errno telling why.
bool writeFlushed(const QString &path, const QByteArray &bytes);

// Writes bytes to path through "<path>.tmp". Returns false (leaving the old file) on any failure.
bool writeWhole(const QString &path, const QByteArray &bytes);
// The same, answering the system's error text (empty on success), for
// messages that depend on why the write failed.
QString writeWholeOrError(const QString &path, const QByteArray &bytes);

// Which file a path named at one moment: a later whole write to the same path
// makes a new file (a new inode through the rename), so the two can be told apart.
// The change time is set by the system on every change, a restored modification
// time included, and cannot be set back by a user.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    qint64 ctimeSec = 0;
    qint64 ctimeNsec = 0;
    bool operator==(const FileIdentity &) const = default;
};
// The identity of the regular file at path (links are not followed); none otherwise.
std::optional<FileIdentity> identityOf(const QString &path);
// The identity of the regular file open as fd; none otherwise.
std::optional<FileIdentity> identityOf(int fd);

// The whole content of the regular file at path (a link is followed), read
// without waiting: the path is opened non-blocking and anything but a regular
// file (a pipe, a device, a folder) is refused, so nothing put in a store's
// place can stall its reader. At most maxBytes when that is not negative: a
// caller with a limit asks for one byte more, so a longer answer says the file
// is too large while a file of exactly the limit is read whole.
// None on failure, with the reason in *error when asked for.
std::optional<QByteArray> readRegular(const QString &path, QString *error = nullptr, qint64 maxBytes = -1);

// Notices every change to an open file's data or times from the moment it is
// made, by any process and through any name, while a rename of the file goes
// unremarked: a file renamed into place is still known to hold what was
// written, however soon another program rewrites it with its times restored.
class ChangeWatch {
public:
    explicit ChangeWatch(int fd);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch &) = delete;
    ChangeWatch &operator=(const ChangeWatch &) = delete;
    // True when the file changed since the watch began, or could not be watched.
    bool changed();

private:
    int m_fd = -1;
};

// Creates the folder (and parents) owner-only when missing.
bool ensurePrivateDir(const QString &dir);

} // namespace atomic_file
