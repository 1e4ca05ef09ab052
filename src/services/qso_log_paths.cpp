#include "services/qso_log_paths.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_log_paths {

bool replaceable(const QString &path)
{
    constexpr quint64 stuck = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx folder {};
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::statx(AT_FDCWD, dir.constData(), 0, STATX_TYPE, &folder) == 0
        && (folder.stx_attributes & folder.stx_attributes_mask & stuck) != 0)
        return false;
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0)
        return errno == ENOENT;
    if (S_ISLNK(st.stx_mode))
        return true;
    return S_ISREG(st.stx_mode) && (st.stx_attributes & st.stx_attributes_mask & (stuck | STATX_ATTR_MOUNT_ROOT)) == 0;
}

LogTarget followLink(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return {path, std::nullopt};
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty())
        return {target, std::nullopt};
    return {path, info.symLinkTarget()};
}

bool usableSideFile(const QString &path)
{
    if (!QFile::exists(path))
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode);
}

bool rotatable(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

void removePipeAt(const QString &path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        ::unlink(name.constData());
}

QsoStorageManager::WriteProblem problemOf(int err, const QString &path)
{
    using Problem = QsoStorageManager::WriteProblem;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return Problem::inTheWay;
    switch (err) {
    case EROFS:
        return Problem::folderNotWritable;
    case EACCES:
    case EPERM: {
        // Refused in a folder that can be written: the file there is another
        // user's, which the folder's words would not describe.
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        return ::access(dir.constData(), W_OK | X_OK) == 0 ? Problem::none : Problem::folderNotWritable;
    }
    case ENOSPC:
    case EDQUOT:
        return Problem::diskFull;
    default:
        return Problem::none;
    }
}

void flushFolderOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace qso_log_paths

// The store's plain file-system steps (the class is declared with the store).
namespace qso_storage_manager {

bool FileSystem::writeFlushed(const QString &path, const QByteArray &bytes)
{
    return atomic_file::writeFlushed(path, bytes);
}

bool FileSystem::rename(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    qso_log_paths::flushFolderOf(to);
    return true;
}

bool FileSystem::linkOrCopy(const QString &from, const QString &to)
{
    const QByteArray target = QFile::encodeName(to);
    ::unlink(target.constData());
    if (::link(QFile::encodeName(from).constData(), target.constData()) == 0) {
        qso_log_paths::flushFolderOf(to);
        return true;
    }
    return copy(from, to);
}

bool FileSystem::copy(const QString &from, const QString &to)
{
    const std::optional<QByteArray> bytes = atomic_file::readRegular(from);
    if (!bytes)
        return false;
    if (!atomic_file::writeFlushed(to, *bytes))
        return false;
    qso_log_paths::flushFolderOf(to);
    return true;
}

std::optional<QByteArray> FileSystem::read(const QString &path)
{
    return atomic_file::readRegular(path);
}

} // namespace qso_storage_manager
