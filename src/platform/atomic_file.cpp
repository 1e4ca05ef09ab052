/*
 * Writes whole files crash-safely, reads regular files without blocking, identifies files by their
 * `stat` data, and watches an open file for changes through inotify. `writeWholeOrError` runs
 * `ensurePrivateDir`, then writes and flushes `"<path>.tmp"` with `writeFlushedErrno`, renames it
 * over the target, and syncs the folder; `writeWhole` and `writeFlushed` wrap parts of that chain.
 * It relies on Linux-specific calls (inotify and `/proc/self/fd`).
 */
#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_file {

// An existing folder is accepted as it is, without touching its mode. A new one gets owner-only
// permissions on the last folder only; parents made by `mkpath` keep the default mode.
bool ensurePrivateDir(const QString &dir)
{
    QDir d(dir);
    if (d.exists())
        return true;
    if (!QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

namespace {
// Writes and flushes a new private file; answers 0 or the errno of the failure
// (the file is then removed). Opened without waiting and only as a regular
// file: a pipe or a device in its place is refused, not written to, and a
// pipe cannot hold the writer until someone reads it.
int writeFlushedErrno(const QByteArray &name, const QByteArray &bytes)
{
    // `O_NOFOLLOW` refuses a link as the last name part, and `O_NONBLOCK` keeps a FIFO from
    // blocking the open. There is no `O_EXCL`, so an existing file is reused and keeps its own
    // mode; 0600 applies only when the file is created.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0)
        return errno;
    struct stat st {};
    // The type is checked before truncating, so a non-regular file found there is left untouched.
    // A failing `fstat` is also reported as `EINVAL`.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    qsizetype done = 0;
    // `write` may take fewer bytes than asked, so it loops until all are written, retrying on
    // `EINTR`.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            ::unlink(name.constData());
            return err;
        }
        done += n;
    }
    // The data is flushed before close, so that a later rename points at content already on disk.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(name.constData());
        return err;
    }
    ::close(fd);
    return 0;
}
} // namespace

bool writeFlushed(const QString &path, const QByteArray &bytes)
{
    const int err = writeFlushedErrno(QFile::encodeName(path), bytes);
    // `errno` is set from the result (0 on success), so a caller can read the reason after a false
    // answer.
    errno = err;
    return err == 0;
}

QString writeWholeOrError(const QString &path, const QByteArray &bytes)
{
    // This failure gets a fixed English text; the later ones get the system's text for their
    // `errno`.
    if (!ensurePrivateDir(QFileInfo(path).absolutePath()))
        return QStringLiteral("Cannot create folder");
    const QByteArray target = QFile::encodeName(path);
    const QByteArray tmp = target + ".tmp";
    if (const int err = writeFlushedErrno(tmp, bytes); err != 0)
        return qt_error_string(err);
    // `rename` replaces the target in one step on the same file system; on failure the temporary
    // file is removed and the old target stays as it was.
    if (std::rename(tmp.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(tmp.constData());
        return qt_error_string(err);
    }
    // Make the rename itself durable.
    const QByteArray dirName = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not turn the write into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return QString();
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // An empty error text means success.
    return writeWholeOrError(path, bytes).isEmpty();
}

namespace {
// Only regular files give an identity; the change time is included alongside the modification
// time.
std::optional<FileIdentity> regularIdentity(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{static_cast<quint64>(st.st_dev),         static_cast<quint64>(st.st_ino),
                        static_cast<qint64>(st.st_size),         static_cast<qint64>(st.st_mtim.tv_sec),
                        static_cast<qint64>(st.st_mtim.tv_nsec), static_cast<qint64>(st.st_ctim.tv_sec),
                        static_cast<qint64>(st.st_ctim.tv_nsec)};
}
} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    // `lstat` does not follow links, so a link at the path gives none.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return regularIdentity(st);
}

std::optional<FileIdentity> identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return regularIdentity(st);
}

// Reads until end of file or the limit. The buffer grows only when full, to the larger of the
// remaining expected size and one more step (4096, or less near the limit). A 5000-byte file with
// no limit is read into 5000 bytes, grown to 9096 for the final read that returns 0, then cut back
// to 5000; the reserve covers that growth. With a limit of 10, the first step is 10 bytes and the
// loop stops at 10.
std::optional<QByteArray> readRegular(const QString &path, QString *error, qint64 maxBytes)
{
    const auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(qt_error_string(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(qt_error_string(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("Not a regular file"));
    }
    qint64 expected = st.st_size;
    if (maxBytes >= 0)
        expected = std::min(expected, maxBytes);
    // Room for the size the system gave and a little more: a file that grew
    // meanwhile is read on without moving what was read.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(expected) + 4096);
    qsizetype done = 0;
    for (;;) {
        // Stops at the limit even when the file holds more.
        if (maxBytes >= 0 && done >= maxBytes)
            break;
        if (done == bytes.size()) {
            const qint64 room = maxBytes >= 0 ? std::min<qint64>(4096, maxBytes - done) : qint64(4096);
            bytes.resize(done + static_cast<qsizetype>(std::max(room, expected - done)));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail(qt_error_string(err));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

// An invalid fd, or a failure to set up the watch, leaves `m_fd` at -1, which `changed()` reports
// as a change.
ChangeWatch::ChangeWatch(int fd)
{
    if (fd < 0)
        return;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    // Through the descriptor's own entry: the watch is on the open file, whatever its name.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    // The `/proc` entry is a link that `inotify_add_watch` follows to the open file's inode.
    if (::inotify_add_watch(m_fd, self.constData(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ChangeWatch::~ChangeWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ChangeWatch::changed()
{
    // No watch is answered as a change.
    if (m_fd < 0)
        return true;
    alignas(struct inotify_event) char events[1024];
    for (;;) {
        // Any queued event counts, and its content is not examined. The read removes up to 1024
        // bytes of events, so a later call can answer false when no new event arrived.
        const ssize_t n = ::read(m_fd, events, sizeof events);
        if (n > 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // `EAGAIN` means nothing is queued; an end of input or any other error counts as a change.
        return !(n < 0 && errno == EAGAIN);
    }
}

} // namespace atomic_file
