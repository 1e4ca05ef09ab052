#pragma once

// Things a store may find in place of its files: a named pipe, a folder that
// cannot be written, or a file far larger than it should be.

#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe made at path. When it goes, a reader still waiting on it is let
// go (its writer end opened and closed), so a test of a store that waits on
// it fails instead of hanging the rest of the run.
class FifoInPlace {
public:
    explicit FifoInPlace(QString path) : m_path(std::move(path))
    {
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
    }
    ~FifoInPlace() { releaseReaders(); }
    bool made() const { return m_made; }
    // Opens and closes the writing end while a reader waits: it reads an end of file.
    void releaseReaders() const
    {
        for (int i = 0; i < 50; ++i) {
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return; // no reader waits (ENXIO), or the pipe is gone
            ::close(fd);
            ::usleep(2000);
        }
    }

private:
    QString m_path;
    bool m_made = false;
};

// The folder, seen read-only through a bind mount of itself; the reason why
// not when that cannot be made here. As root a folder's modes do not stop a
// write, so only a read-only mount shows what a user's read-only folder does.
class ReadOnlyView {
public:
    explicit ReadOnlyView(QString dir) : m_dir(std::move(dir))
    {
        if (::geteuid() != 0) {
            m_unavailable = QStringLiteral("making a read-only bind mount needs root");
            return;
        }
        QProcess run;
        run.start("mount", {"--bind", m_dir, m_dir});
        if (!run.waitForFinished(60000) || run.exitCode() != 0) {
            m_unavailable = QStringLiteral("cannot bind-mount here: ") + QString::fromLocal8Bit(run.readAllStandardError());
            return;
        }
        m_mounted = true;
        run.start("mount", {"-o", "remount,ro,bind", m_dir});
        if (!run.waitForFinished(60000) || run.exitCode() != 0) {
            m_unavailable = QStringLiteral("cannot make the bind mount read-only: ") + QString::fromLocal8Bit(run.readAllStandardError());
            return;
        }
        const QByteArray probe = QFile::encodeName(m_dir + QStringLiteral("/.probe"));
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            m_unavailable = QStringLiteral("the read-only bind mount still takes writes");
        }
    }
    ~ReadOnlyView() { release(); }
    // Makes the folder writable again.
    void release()
    {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_dir});
        m_mounted = false;
    }
    const QString &unavailable() const { return m_unavailable; }

private:
    QString m_dir;
    QString m_unavailable;
    bool m_mounted = false;
};

// A file of size bytes at path that takes no room on disk: all of it a hole,
// or the existing bytes and a hole after them. False when it cannot be made.
inline bool sparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(size);
}

// The bytes this process has read through system calls so far (the kernel's
// count in /proc/self/io, every thread included); none where it is not kept.
inline std::optional<qint64> bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            bool ok = false;
            const qint64 n = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return n;
        }
    }
    return std::nullopt;
}
