#pragma once

#include <QPixmap>
#include <QString>

// The application's own pictures, compiled into the binary.
namespace app_assets {

inline const QString appIcon = QStringLiteral(":/assets/appicon.svg");
inline const QString alertListIcon = QStringLiteral(":/assets/not_list_icon.svg");

// Registers the embedded assets (pictures, release notes, manual, licence
// texts); the resources live in a static library the linker would drop.
void ensureLoaded();

// The picture at the given logical size (crisp on high-density screens).
QPixmap pixmap(const QString &path, int size, qreal devicePixelRatio = 2.0);

} // namespace app_assets
