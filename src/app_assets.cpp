/*
 * Renders the embedded SVG pictures into pixmaps; each call first makes sure the resource
 * collections are registered, once per process.
 */
#include "app_assets.h"

#include <QPainter>
#include <QSvgRenderer>

static void initAssetResources()
{
    // The resource lives in a static library: keep the linker from dropping it.
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(information);
    Q_INIT_RESOURCE(generated_docs);
}

namespace app_assets {

void ensureLoaded()
{
    // A function-local static runs the registration exactly once, even when first reached from
    // several threads.
    static const bool loaded = (initAssetResources(), true);
    Q_UNUSED(loaded);
}

QPixmap pixmap(const QString &path, int size, qreal devicePixelRatio)
{
    ensureLoaded();
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Size 24 at ratio 2.0 gives 48 by 48 device pixels, which draw as 24 logical pixels once the
    // ratio is set on the pixmap.
    QPixmap pm(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    p.end();
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

} // namespace app_assets
