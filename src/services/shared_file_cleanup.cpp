/*
 * Removes a file that was shared out of the temporary folder: at once when the share was
 * dismissed, otherwise after deleteDelayMs, and only if the path still holds the file seen at
 * request time.
 */
#include "services/shared_file_cleanup.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <sys/stat.h>

namespace shared_file_cleanup_detail {

using atomic_file::FileIdentity;
using atomic_file::identityOf;

bool inTemporaryFolder(const QString &path)
{
    // Both sides are canonical, so links resolve; a missing folder gives an empty path and counts
    // as outside.
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString temp = QFileInfo(folders::temporaryDir()).canonicalFilePath();
    return !dir.isEmpty() && dir == temp;
}

void removeIfSame(const QString &path, const std::optional<FileIdentity> &expected)
{
    // A changed identity means another file now sits at this path, so it is kept.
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
    // The identity taken now is checked again when the delay ends.
    Clock::instance().callLater(deleteDelayMs, nullptr, [file, identity] { removeIfSame(file, identity); });
}

} // namespace shared_file_cleanup
