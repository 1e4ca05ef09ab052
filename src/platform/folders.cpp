#include "platform/folders.h"

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <unistd.h>

namespace folders {
namespace {
QString &testRoot()
{
    static QString root;
    return root;
}

QString privateDir(const QString &path)
{
    atomic_file::ensurePrivateDir(path);
    return path;
}
} // namespace

QString documentsDir()
{
    if (!testRoot().isEmpty())
        return privateDir(testRoot() + QStringLiteral("/documents"));
    return privateDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString temporaryDir()
{
    if (!testRoot().isEmpty())
        return privateDir(testRoot() + QStringLiteral("/tmp"));
    // One private folder per user under the system temporary location, created
    // once. A folder of that name that is a link or belongs to someone else is
    // not used: a fresh one with a random name takes its place.
    static QString dir = [] {
        const QString wanted = QDir::tempPath() + QStringLiteral("/pelorin-") + QString::number(::getuid());
        const QFileInfo info(wanted);
        if (!info.exists())
            return privateDir(wanted);
        if (!info.isSymLink() && info.isDir() && info.ownerId() == ::getuid()) {
            QFile::setPermissions(wanted, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return wanted;
        }
        QByteArray templ = QFile::encodeName(wanted + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(templ.data()))
            return QFile::decodeName(templ);
        return privateDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tmp"));
    }();
    return dir;
}

QString downloadsDir()
{
    if (!testRoot().isEmpty())
        return privateDir(testRoot() + QStringLiteral("/downloads"));
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    QDir().mkpath(dir);
    return dir;
}

QString cacheDir()
{
    if (!testRoot().isEmpty())
        return privateDir(testRoot() + QStringLiteral("/cache"));
    return privateDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

void setRootForTests(const QString &root)
{
    testRoot() = root;
}

} // namespace folders
