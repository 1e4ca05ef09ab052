/*
 * Decides whether a link may be opened and opens it, through a launcher stored in one
 * function-local static that tests can replace; while that launcher is empty, QDesktopServices
 * opens links.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace url_launcher {
namespace url_launcher_detail {
Launcher &slot()
{
    static Launcher l;
    return l;
}
} // namespace url_launcher_detail

bool canLaunch(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    // Local files only when they are there (the manual, the privacy policy).
    if (url.isLocalFile())
        return QFileInfo(url.toLocalFile()).isFile();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
}

bool launch(const QUrl &url)
{
    // A launcher set for tests takes every link; otherwise the desktop opens it.
    if (auto &l = url_launcher_detail::slot())
        return l(url);
    return QDesktopServices::openUrl(url);
}

void setLauncherForTests(Launcher launcher)
{
    url_launcher_detail::slot() = std::move(launcher);
}

} // namespace url_launcher
