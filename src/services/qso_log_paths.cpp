#include "services/qso_log_paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qso_log_paths {

namespace {

using qso_log_write::Problem;

constexpr quint64 kStuck = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// Where the link at path leads, as a whole path.
QString leadsTo(const QString &path)
{
    return QFileInfo(path).symLinkTarget();
}

// The first link on the way to path, from the top down, that leads nowhere
// now or round in a circle; none when every folder on the way is reachable or
// plainly missing.
LogTarget brokenFolderLink(const QString &path)
{
    const QStringList parts = QFileInfo(path).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString &part : parts) {
        prefix += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(prefix);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0)
            break;
        if (!S_ISLNK(st.st_mode))
            continue;
        if (::stat(name.constData(), &st) == 0)
            continue;
        if (errno == ELOOP)
            return {path, Problem::linkLoop, prefix};
        return {path, Problem::folderLinkTargetMissing, leadsTo(prefix)};
    }
    return {path};
}

} // namespace

Problem replaceProblem(const QString &path)
{
    struct statx folder {};
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const bool folderKnown = ::statx(AT_FDCWD, dir.constData(), 0, STATX_TYPE | STATX_MODE | STATX_UID, &folder) == 0;
    if (folderKnown && (folder.stx_attributes & folder.stx_attributes_mask & kStuck) != 0)
        return Problem::folderUnchangeable;
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID, &st) != 0)
        return errno == ENOENT ? Problem::none : Problem::replaceRefused;
    if (S_ISLNK(st.stx_mode))
        return Problem::none;
    if (!S_ISREG(st.stx_mode))
        return Problem::inTheWay;
    if ((st.stx_attributes & st.stx_attributes_mask & (kStuck | STATX_ATTR_MOUNT_ROOT)) != 0)
        return Problem::notReplaceable;
    // A folder with its sticky bit set lets only a file's owner (or the
    // folder's, or root) rename over it.
    const uid_t me = ::geteuid();
    if (folderKnown && (folder.stx_mode & S_ISVTX) != 0 && me != 0 && st.stx_uid != me && folder.stx_uid != me)
        return Problem::ownedByAnotherUser;
    return Problem::none;
}

LogTarget followLink(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        // Nothing at the name: no log yet, unless one of its folders is a link
        // that leads nowhere now.
        return errno == ENOENT || errno == ELOOP ? brokenFolderLink(path) : LogTarget{path};
    }
    if (!S_ISLNK(st.st_mode))
        return {path};
    char resolved[PATH_MAX];
    if (::realpath(name.constData(), resolved))
        return {QFile::decodeName(resolved)};
    if (errno == ELOOP)
        return {path, Problem::linkLoop, path};
    return {path, Problem::linkTargetMissing, leadsTo(path)};
}

bool usableSideFile(const QString &path)
{
    if (!QFile::exists(path))
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode);
}

bool isOwnSave(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool present(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool rotatable(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

namespace {
void removeAt(const QString &path, bool links)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) == 0
        && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (links && S_ISLNK(st.st_mode))))
        ::unlink(name.constData());
}
} // namespace

void removePipeAt(const QString &path)
{
    removeAt(path, false);
}

void clearTemporaryName(const QString &path)
{
    removeAt(path, true);
}

Problem problemOf(int err, const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return Problem::inTheWay;
    switch (err) {
    case EROFS:
        return Problem::folderNotWritable;
    case EACCES:
    case EPERM: {
        // Refused in a folder that can be written: the file there is another
        // user's, or marked, which the folder's words would not describe.
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        if (::access(dir.constData(), W_OK | X_OK) != 0)
            return Problem::folderNotWritable;
        return replaceProblem(path);
    }
    case ENOSPC:
    case EDQUOT:
        return Problem::diskFull;
    default:
        return Problem::none;
    }
}

} // namespace qso_log_paths
