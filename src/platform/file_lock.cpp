#include "platform/file_lock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock() { unlock(); }

bool FileLock::tryLock(int timeoutMs)
{
    if (m_fd >= 0)
        return true;
    m_folderNotWritable = false;
    const QByteArray name = QFile::encodeName(m_path);
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    int pauseMs = 5;
    for (;;) {
        // Close on exec: a program started while the lock is held must not keep
        // it. Without waiting: a pipe in the lock file's place cannot block.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            m_folderNotWritable = err == EROFS || err == EACCES || err == EPERM || err == EDQUOT || err == ENOSPC;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The last holder removes the file as it lets go: a lock taken on a
            // file no longer at the path guards nothing, so the named one is taken.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && err != EINTR)
            return false;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pauseMs, left)));
        pauseMs = std::min(pauseMs * 2, 100);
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
