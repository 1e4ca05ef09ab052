#pragma once

// Things a store may find in place of its files: a named pipe, a folder that
// cannot be written, a disk with no room left, or a file far larger than it
// should be.

#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe made at path. When it goes, whoever still waits on it is let
// go, so a test of a store that waits on it fails instead of hanging the rest
// of the run.
class FifoInPlace {
public:
    explicit FifoInPlace(QString path) : m_path(std::move(path))
    {
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
    }
    ~FifoInPlace() { releaseWaiters(m_path); }
    bool made() const { return m_made; }

    // Lets go whoever waits on the pipe at path (when a pipe is there): a
    // reader gets an end of file; a writer gets a reader that drains what it
    // writes. For pipes a store may have moved to another name.
    static void releaseWaiters(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))
            return;
        for (int i = 0; i < 50; ++i) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                break; // no reader waits (ENXIO), or the pipe is gone
            ::close(fd);
            ::usleep(2000);
        }
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        char sink[4096];
        for (int i = 0; i < 250; ++i) {
            while (::read(fd, sink, sizeof sink) > 0) {
            }
            ::usleep(2000);
        }
        ::close(fd);
    }

private:
    QString m_path;
    bool m_made = false;
};

// A small empty disk (tmpfs) mounted on the folder, that can be filled to the
// last byte; the reason why not when it cannot be made here.
class SmallDisk {
public:
    SmallDisk(QString dir, const QString &size) : m_dir(std::move(dir))
    {
        if (::geteuid() != 0) {
            m_unavailable = QStringLiteral("mounting a small disk needs root");
            return;
        }
        QProcess run;
        run.start("mount", {"-t", "tmpfs", "-o", "size=" + size + ",mode=0700", "tmpfs", m_dir});
        if (!run.waitForFinished(60000) || run.exitCode() != 0) {
            m_unavailable = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(run.readAllStandardError());
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() { release(); }
    // Writes a filler file until the disk has no room left; false when it never filled.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        int err = 0;
        for (int i = 0; i < 1 << 16 && err == 0; ++i)
            err = ::write(fd, block.constData(), size_t(block.size())) < 0 ? errno : 0;
        ::close(fd);
        return err == ENOSPC;
    }
    void makeRoom() { ::unlink(QFile::encodeName(fillerPath()).constData()); }
    void release()
    {
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_dir});
        m_mounted = false;
    }
    QString fillerPath() const { return m_dir + QStringLiteral("/filler"); }
    const QString &unavailable() const { return m_unavailable; }

private:
    QString m_dir;
    QString m_unavailable;
    bool m_mounted = false;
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

namespace odd_files {
inline QString runAsRoot(const QString &program, const QStringList &arguments)
{
    if (::geteuid() != 0)
        return program + QStringLiteral(" needs root");
    QProcess run;
    run.start(program, arguments);
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return program + QStringLiteral(" failed here: ") + QString::fromLocal8Bit(run.readAllStandardError()).trimmed();
    return QString();
}
} // namespace odd_files

// A file or folder marked unchangeable (chattr +i), or append-only with
// attribute 'a': it can be read but not renamed, replaced or linked, and an
// append-only folder takes new files but lets none of its own be renamed or
// removed. The reason why not when the disk or the user cannot.
class UnchangeableFile {
public:
    explicit UnchangeableFile(QString path, char attribute = 'i') : m_path(std::move(path)), m_attribute(attribute)
    {
        m_unavailable = odd_files::runAsRoot("chattr", {QStringLiteral("+") + QChar::fromLatin1(m_attribute), m_path});
        m_set = m_unavailable.isEmpty();
        if (m_set && QFile::rename(m_path, m_path + QStringLiteral(".probe"))) {
            QFile::rename(m_path + QStringLiteral(".probe"), m_path);
            m_unavailable = QStringLiteral("a file marked unchangeable is still renamed here");
        }
    }
    ~UnchangeableFile() { release(); }
    void release()
    {
        if (m_set)
            odd_files::runAsRoot("chattr", {QStringLiteral("-") + QChar::fromLatin1(m_attribute), m_path});
        m_set = false;
    }
    const QString &unavailable() const { return m_unavailable; }

private:
    QString m_path;
    char m_attribute;
    QString m_unavailable;
    bool m_set = false;
};

// The file source bind-mounted at target (source may be target itself): the
// name shows the file, and a rename onto it is refused as busy.
class FileMountedInPlace {
public:
    FileMountedInPlace(const QString &source, QString target) : m_target(std::move(target))
    {
        m_unavailable = odd_files::runAsRoot("mount", {"--bind", source, m_target});
        m_mounted = m_unavailable.isEmpty();
    }
    ~FileMountedInPlace() { release(); }
    void release()
    {
        if (m_mounted)
            odd_files::runAsRoot("umount", {"-l", m_target});
        m_mounted = false;
    }
    const QString &unavailable() const { return m_unavailable; }

private:
    QString m_target;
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
