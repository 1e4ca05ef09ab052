// The view's raster tiles: which it asks for, how they fade in as they
// arrive, and the coarser tiles that stand in until they do.
#include "widgets/slippy_map/slippy_map_view.h"

#include "platform/slippy_map/tile_loader.h"

#include <QPainter>

#include <cmath>

using web_mercator::TileId;

void SlippyMapView::setTileLayer(const TileLayerOptions &layer)
{
    const TileLayerOptions &now = m_tiles->layer();
    if (layer.urlTemplate == now.urlTemplate && layer.userAgent == now.userAgent && layer.tileSize == now.tileSize
        && layer.minZoom == now.minZoom && layer.maxZoom == now.maxZoom && layer.maxNativeZoom == now.maxNativeZoom
        && layer.fadeInMs == now.fadeInMs && layer.keepBuffer == now.keepBuffer && layer.panBuffer == now.panBuffer
        && layer.evictErrorTiles == now.evictErrorTiles)
        return;
    if (layer.urlTemplate != now.urlTemplate)
        m_fadeStart.clear();
    m_tiles->setLayer(layer);
    requestTiles();
    update();
}

void SlippyMapView::requestTiles()
{
    const MapCamera &cam = m_controller->camera();
    if (cam.viewport.isEmpty())
        return;
    m_tiles->setWanted(cam.tilesInView(m_tiles->layer().panBuffer, m_tiles->layer().maxNativeZoom));
}

void SlippyMapView::setFadeClock(std::function<qint64()> now)
{
    if (now)
        m_fadeNow = std::move(now);
}

bool SlippyMapView::tilesFading() const
{
    if (m_fadeStart.isEmpty())
        return false;
    const qint64 now = m_fadeNow();
    const int fadeMs = m_tiles->layer().fadeInMs;
    for (qint64 start : m_fadeStart)
        if (now >= start && now - start < fadeMs)
            return true;
    return false;
}

void SlippyMapView::onTileLoaded(const TileId &tile)
{
    // A tile nobody sees arrive has nothing to fade from.
    if (m_tiles->layer().fadeInMs > 0 && isVisible())
        m_fadeStart.insert(tile, m_fadeNow());
    update();
}

double SlippyMapView::fadeOpacity(const TileId &tile, qint64 now)
{
    const auto it = m_fadeStart.constFind(tile);
    if (it == m_fadeStart.constEnd())
        return 1.0;
    const qint64 elapsed = now - it.value();
    const int fadeMs = m_tiles->layer().fadeInMs;
    // A clock that went back ends the fade rather than freezing it.
    if (elapsed >= fadeMs || elapsed < 0) {
        m_fadeStart.erase(it);
        return 1.0;
    }
    return double(elapsed) / fadeMs;
}

bool SlippyMapView::drawStandIn(QPainter &p, const QRect &target, const TileId &id) const
{
    // A coarser tile from memory, cut and scaled to this tile's square.
    for (int up = 1; up <= 4 && id.z - up >= 0; ++up) {
        const TileId parent{id.z - up, id.x >> up, id.y >> up};
        if (const QImage *img = m_tiles->tile(parent)) {
            const int part = web_mercator::tileSize / (1 << up);
            const QRect source((id.x - (parent.x << up)) * part, (id.y - (parent.y << up)) * part, part, part);
            p.drawImage(target, *img, source);
            return true;
        }
    }
    return false;
}

void SlippyMapView::paintTiles(QPainter &p, const QRect &area, const QColor &background)
{
    const MapCamera &cam = m_controller->camera();
    const int maxNative = m_tiles->layer().maxNativeZoom;
    const int tz = cam.tileZoom(maxNative);
    const int n = 1 << tz;
    const double tilePx = web_mercator::tileSize * std::exp2(cam.zoom - tz);
    const QPointF c = web_mercator::project(cam.center, cam.zoom);
    const double left = c.x() - cam.viewport.width() / 2.0;
    const double top = c.y() - cam.viewport.height() / 2.0;
    const int x0 = int(std::floor(left / tilePx));
    const int x1 = int(std::floor((left + cam.viewport.width()) / tilePx));
    const int y0 = std::max(0, int(std::floor(top / tilePx)));
    const int y1 = std::min(n - 1, int(std::floor((top + cam.viewport.height()) / tilePx)));
    const bool scaled = std::abs(tilePx - web_mercator::tileSize) > 0.01;
    const qint64 now = m_fadeStart.isEmpty() ? 0 : m_fadeNow();
    const auto targetOf = [&](int x, int y) {
        // Whole-pixel edges shared by neighbours leave no seams.
        const int l = int(std::floor(x * tilePx - left));
        const int r = int(std::floor((x + 1) * tilePx - left));
        const int t = int(std::floor(y * tilePx - top));
        const int b = int(std::floor((y + 1) * tilePx - top));
        return QRect(l, t, r - l, b - t);
    };
    // Each tile whose square reaches into the area, with that square.
    const auto forEachTile = [&](const auto &visit) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const QRect target = targetOf(x, y);
                if (target.intersects(area))
                    visit(target, TileId{tz, ((x % n) + n) % n, y});
            }
        }
    };
    // The background shows only where no opaque tile lies at full strength.
    QRegion bare(area);
    forEachTile([&](const QRect &target, const TileId &id) {
        const QImage *img = m_tiles->tile(id);
        if (img && !img->hasAlphaChannel() && (m_fadeStart.isEmpty() || !m_fadeStart.contains(id)))
            bare -= target;
    });
    for (const QRect &r : bare)
        p.fillRect(r, background);
    p.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    forEachTile([&](const QRect &target, const TileId &id) {
        if (const QImage *img = m_tiles->tile(id)) {
            const double opacity = m_fadeStart.isEmpty() ? 1.0 : fadeOpacity(id, now);
            if (opacity >= 1.0) {
                p.drawImage(target, *img);
                return;
            }
            // A tile just arrived fades in over what stood in for it.
            drawStandIn(p, target, id);
            p.setOpacity(opacity);
            p.drawImage(target, *img);
            p.setOpacity(1.0);
            return;
        }
        // Until the tile comes (or after it failed), a coarser tile from memory stands in.
        drawStandIn(p, target, id);
    });
}
