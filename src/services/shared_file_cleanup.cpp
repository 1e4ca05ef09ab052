#include "services/shared_file_cleanup.h"

#include "platform/clock.h"
#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <sys/stat.h>

namespace shared_file_cleanup_detail {

// Which file a name pointed at when the share ended.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool inTemporaryFolder(const QString &path)
{
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString temp = QFileInfo(folders::temporaryDir()).canonicalFilePath();
    return !dir.isEmpty() && dir == temp;
}

void removeIfSame(const QString &path, const std::optional<FileIdentity> &expected)
{
    if (!expected || identityOf(path) != expected)
        return;
    QFile::remove(path);
}

} // namespace shared_file_cleanup_detail

namespace shared_file_cleanup {

void removeSharedFile(const QString &file, ShareStatus status)
{
    using namespace shared_file_cleanup_detail;
    if (file.isEmpty() || !inTemporaryFolder(file))
        return;
    const std::optional<FileIdentity> identity = identityOf(file);
    if (!identity)
        return;
    if (status == ShareStatus::dismissed) {
        removeIfSame(file, identity);
        return;
    }
    Clock::instance().callLater(deleteDelayMs, nullptr, [file, identity] { removeIfSame(file, identity); });
}

} // namespace shared_file_cleanup
