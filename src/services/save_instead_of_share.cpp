/*
 * Chooses the message shown after a share. A raw result that begins with the share sheet's saved
 * marker gives the translated saved-to text, with the remainder filled in as the path.
 */
#include "services/save_instead_of_share.h"

#include "globallables.h"

namespace save_instead_of_share {

QString shareSuccessText(const ShareResult &result, const QString &successText)
{
    const QLatin1String marker(ShareSheet::savedMarker);
    if (!result.raw.startsWith(marker))
        return successText;
    QString text = globallables::tr(LabelKey::snackSavedTo);
    return text.replace(QStringLiteral("{path}"), result.raw.mid(marker.size()));
}

} // namespace save_instead_of_share
