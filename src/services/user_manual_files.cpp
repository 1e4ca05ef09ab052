/*
 * Delivers the bundled user manual PDF, light or dark, either as a file in the temporary folder
 * for sharing or as a copy in the downloads folder. readAsset reads the bundled bytes from the Qt
 * resources, or from a folder set by setAssetFolderForTests. Both delivery functions write those
 * bytes whole through atomic_file.
 */
#include "services/user_manual_files.h"

#include "platform/atomic_file.h"
#include "platform/folders.h"

#include "app_assets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace user_manual_files {
namespace {

QString &assetFolder()
{
    static QString folder;
    return folder;
}

std::optional<QByteArray> readAsset(bool dark, QString *error = nullptr)
{
    app_assets::ensureLoaded();
    QFile file(assetPath(dark));
    if (!file.open(QIODevice::ReadOnly)) {
        // Only an open failure fills the error text; the caller may pass none.
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

bool holdsBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Sizes are compared first, so a file of a different size is rejected without being opened.
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

} // namespace

QString assetPath(bool dark)
{
    // An empty override means the Qt resource folder.
    const QString base = assetFolder().isEmpty() ? QStringLiteral(":/assets") : assetFolder();
    return base + QLatin1Char('/') + fileName(dark);
}

QString fileName(bool dark)
{
    return dark ? QStringLiteral("user_manual_dark.pdf") : QStringLiteral("user_manual.pdf");
}

std::optional<QString> copyToTemporary(bool dark)
{
    const auto bytes = readAsset(dark);
    if (!bytes)
        return std::nullopt;
    const QString dir = folders::temporaryDir();
    if (dir.isEmpty())
        return std::nullopt;
    const QString path = dir + QLatin1Char('/') + fileName(dark);
    // Written under the fixed name, replacing any earlier copy in the temporary folder.
    if (!atomic_file::writeWhole(path, *bytes))
        return std::nullopt;
    return path;
}

SaveResult saveToDownloads(bool dark)
{
    SaveResult result;
    QString error;
    const auto bytes = readAsset(dark, &error);
    if (!bytes) {
        result.error = error;
        return result;
    }
    const QString dir = folders::downloadsDir();
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        result.outcome = SaveResult::Outcome::noDownloadsFolder;
        return result;
    }
    const QFileInfo name(fileName(dark));
    QString path;
    // Someone else's file of the same name is never overwritten.
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = dir + QLatin1Char('/')
            + (n == 0 ? name.fileName() : QStringLiteral("%1-%2.%3").arg(name.completeBaseName()).arg(n).arg(name.suffix()));
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) {
            path = candidate;
            break;
        }
        if (!info.isSymLink() && info.isFile() && holdsBytes(candidate, *bytes)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        result.error = QStringLiteral("No free file name in the downloads folder.");
        return result;
    }
    // A matching existing copy is rewritten too, with the same bytes.
    const QString writeError = atomic_file::writeWholeOrError(path, *bytes);
    if (!writeError.isEmpty()) {
        result.error = writeError;
        return result;
    }
    result.outcome = SaveResult::Outcome::saved;
    result.path = path;
    return result;
}

void setAssetFolderForTests(const QString &folder)
{
    assetFolder() = folder;
}

} // namespace user_manual_files
