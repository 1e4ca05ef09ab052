/*
 * The plain file-system steps pass writes and reads to atomic_file, and each step that makes or
 * changes a name (rename, link, copy) then flushes the folder holding it so the new name is kept
 * on disk. noticeOf turns a Problem into the words the pages show.
 */
#include "services/qso_log_write.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qso_log_write {

namespace {

// Flushes the folder that holds path, so a name made or changed in it lasts.
void flushFolderOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    // A path that cannot be opened as a folder skips the flush silently; the step's own result
    // still stands.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The plain file-system steps.
bool FileSystem::writeFlushed(const QString &path, const QByteArray &bytes)
{
    return atomic_file::writeFlushed(path, bytes);
}

bool FileSystem::rename(const QString &from, const QString &to)
{
    // On failure the function returns at once, so errno from the rename is still there for the
    // caller to read.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    flushFolderOf(to);
    return true;
}

bool FileSystem::linkOrCopy(const QString &from, const QString &to)
{
    const QByteArray target = QFile::encodeName(to);
    ::unlink(target.constData());
    if (::link(QFile::encodeName(from).constData(), target.constData()) == 0) {
        flushFolderOf(to);
        return true;
    }
    // A link the system refuses, for example across disks, falls back to a flushed copy of the
    // bytes.
    return copy(from, to);
}

bool FileSystem::copy(const QString &from, const QString &to)
{
    const std::optional<QByteArray> bytes = atomic_file::readRegular(from);
    if (!bytes)
        return false;
    if (!atomic_file::writeFlushed(to, *bytes))
        return false;
    flushFolderOf(to);
    return true;
}

std::optional<QByteArray> FileSystem::read(const QString &path)
{
    return atomic_file::readRegular(path);
}

std::optional<QString> noticeOf(Problem problem, const QString &file)
{
    // Every "{file}" is replaced, so ownedByAnotherUser with file "log.adi" reads "Nothing was
    // changed: log.adi belongs to another user…"; texts without it come back as they are.
    const auto with = [&file](const char *text) { return QString::fromUtf8(text).replace(QStringLiteral("{file}"), file); };
    switch (problem) {
    case Problem::none:
        return std::nullopt;
    case Problem::folderNotWritable:
        return with(folderNotWritableNotice);
    case Problem::diskFull:
        return with(diskFullNotice);
    case Problem::inTheWay:
        return with(inTheWayNotice);
    case Problem::inUse:
        return with(inUseNotice);
    case Problem::notReplaceable:
        return with(logNotReplaceableNotice);
    case Problem::folderUnchangeable:
        return with(folderUnchangeableNotice);
    case Problem::ownedByAnotherUser:
        return with(ownedByAnotherUserNotice);
    case Problem::replaceRefused:
        return with(replaceRefusedNotice);
    case Problem::linkTargetMissing:
        return with(linkTargetMissingNotice);
    case Problem::folderLinkTargetMissing:
        return with(folderLinkTargetMissingNotice);
    case Problem::linkLoop:
        return with(linkLoopNotice);
    }
    // Reached only for a value outside the listed cases.
    return std::nullopt;
}

} // namespace qso_log_write
