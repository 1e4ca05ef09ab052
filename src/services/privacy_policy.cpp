/*
 * Copies the bundled policy resource into the documents folder as plain text with
 * atomic_file::writeWhole.
 */
#include "services/privacy_policy.h"

#include "app_assets.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QFile>

namespace privacy_policy {

std::optional<QString> writeToDocuments()
{
    app_assets::ensureLoaded();
    QFile asset(assetPath);
    if (!asset.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString dir = folders::documentsDir();
    // An empty folder yields none instead of writing "/privacy_policy.txt" at the filesystem root.
    if (dir.isEmpty())
        return std::nullopt;
    // Plain text: every desktop has something that opens it.
    const QString path = dir + QStringLiteral("/privacy_policy.txt");
    if (!atomic_file::writeWhole(path, asset.readAll()))
        return std::nullopt;
    return path;
}

} // namespace privacy_policy
