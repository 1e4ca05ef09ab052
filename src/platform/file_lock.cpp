#include "platform/file_lock.h"

#include "platform/atomic_file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Close on exec: a program started while the lock is held must not keep it.
// Without waiting and never through a link: nothing put in the lock file's
// place can block its opener or point it elsewhere.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// Why making or replacing the lock file at path failed with err.
FileLock::Failure failureOf(int err, const QString &path)
{
    switch (err) {
    case EROFS:
        return FileLock::Failure::folderNotWritable;
    case EACCES:
    case EPERM: {
        // Refused in a folder that can be written (one that keeps others'
        // files, like /tmp): what stands there is in the way, not the folder.
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        return ::access(dir.constData(), W_OK | X_OK) == 0 ? FileLock::Failure::inTheWay
                                                             : FileLock::Failure::folderNotWritable;
    }
    case ENOSPC:
    case EDQUOT:
        return FileLock::Failure::noRoom;
    case EISDIR:
        return FileLock::Failure::inTheWay;
    default:
        return FileLock::Failure::other;
    }
}

// Whether a live process holds a lock on the file, from the system's list of
// locks (lines like "1: FLOCK ADVISORY WRITE 1234 fe:00:5678 0 EOF", the
// device's numbers in hex); false when the list cannot be read.
bool lockedByAnyone(const struct stat &st)
{
    const std::optional<QByteArray> list = atomic_file::readRegular(QStringLiteral("/proc/locks"));
    if (!list)
        return false;
    for (const QByteArray &line : list->split('\n')) {
        for (const QByteArray &word : line.simplified().split(' ')) {
            const QList<QByteArray> parts = word.split(':');
            if (parts.size() != 3)
                continue;
            bool ok[3] = {};
            const uint maj = parts[0].toUInt(&ok[0], 16);
            const uint min = parts[1].toUInt(&ok[1], 16);
            const qulonglong ino = parts[2].toULongLong(&ok[2], 10);
            if (ok[0] && ok[1] && ok[2] && maj == major(st.st_dev) && min == minor(st.st_dev) && ino == st.st_ino)
                return true;
        }
    }
    return false;
}

} // namespace

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock() { unlock(); }

bool FileLock::tryLock(int timeoutMs)
{
    if (m_fd >= 0)
        return true;
    m_failure = Failure::none;
    const QByteArray name = QFile::encodeName(m_path);
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    int pauseMs = 5;
    const auto fail = [this](Failure why) {
        m_failure = why;
        return false;
    };
    // A pause while a live process holds the lock; false once the time is up.
    const auto waitForHolder = [&] {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return fail(Failure::held);
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pauseMs, left)));
        pauseMs = std::min(pauseMs * 2, 100);
        return true;
    };
    for (;;) {
        struct stat named {};
        const bool present = ::lstat(name.constData(), &named) == 0;
        if (present && !S_ISREG(named.st_mode)) {
            // A pipe, a socket or a link holds nothing and guards nothing: it
            // is replaced. A folder or a device is not ours to remove.
            if (!S_ISFIFO(named.st_mode) && !S_ISSOCK(named.st_mode) && !S_ISLNK(named.st_mode))
                return fail(Failure::inTheWay);
            if (::unlink(name.constData()) != 0 && errno != ENOENT)
                return fail(failureOf(errno, m_path));
            continue;
        }
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | kOpenFlags, 0600);
        if (fd < 0 && errno == EINTR)
            continue;
        if (fd < 0 && (errno == EACCES || errno == EPERM) && present) {
            // Left by a run as another user: the system's lock needs no write access.
            fd = ::open(name.constData(), O_RDONLY | kOpenFlags);
            if (fd < 0 && (errno == EACCES || errno == EPERM)) {
                // Not even readable here: a lock its owner still holds is
                // waited for, a stale one replaced where the folder allows it.
                if (lockedByAnyone(named)) {
                    if (!waitForHolder())
                        return false;
                    continue;
                }
                if (::unlink(name.constData()) == 0 || errno == ENOENT)
                    continue;
                return fail(failureOf(errno, m_path));
            }
        }
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return fail(failureOf(errno, m_path));
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            // Changed between the look and the open; looked at again.
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The last holder removes the file as it lets go: a lock taken on a
            // file no longer at the path guards nothing, so the named one is taken.
            struct stat now {};
            if (::lstat(name.constData(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && err != EINTR)
            return fail(Failure::other);
        if (!waitForHolder())
            return false;
    }
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so no one can take a lock on it that another
    // process would not see.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}
