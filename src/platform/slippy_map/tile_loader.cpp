/*
 * Downloads raster map tiles for the current layer and keeps the decoded images in a memory cache
 * keyed by tile address. The view calls setWanted with its tiles, most wanted first; it cancels
 * what is no longer wanted and queues the rest. pump starts queued tiles under the per-host limit,
 * and onFinished stores or fails each tile before pumping again. m_running and m_perHost are kept
 * in step. A network answer with no server reply is retried once from the disk cache alone.
 */
#include "platform/slippy_map/tile_loader.h"

#include "platform/folders.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

using web_mercator::TileId;

TileLoader::TileLoader(QString cacheDir, QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_disk(new QNetworkDiskCache(this))
{
    // An empty folder falls back to the tile folder under the application cache.
    if (cacheDir.isEmpty())
        cacheDir = defaultCacheDir();
    QDir().mkpath(cacheDir);
    m_disk->setCacheDirectory(cacheDir);
    m_disk->setMaximumCacheSize(diskCacheBytes);
    m_nam->setCache(m_disk);
    // Costs are in KB: a 256×256 ARGB32 tile costs 256, so about 384 such tiles fit in the 96 MB
    // budget.
    m_memory.setMaxCost(memoryCacheKb);
}

TileLoader::~TileLoader()
{
    for (auto &r : m_running) {
        if (r.reply) {
            // Disconnecting before abort keeps the finished signal from reaching onFinished on a
            // loader being destroyed.
            r.reply->disconnect(this);
            r.reply->abort();
            r.reply->deleteLater();
        }
    }
}

QString TileLoader::defaultCacheDir()
{
    return folders::cacheDir() + QStringLiteral("/tiles");
}

// Every placeholder is replaced: template "{z}/{x}/{y}.png" with z 3, x 4, y 2 gives "3/4/2.png".
QUrl TileLoader::tileUrl(const QString &urlTemplate, const TileId &tile)
{
    QString s = urlTemplate;
    s.replace(QLatin1String("{z}"), QString::number(tile.z));
    s.replace(QLatin1String("{x}"), QString::number(tile.x));
    s.replace(QLatin1String("{y}"), QString::number(tile.y));
    return QUrl(s);
}

void TileLoader::setLayer(const TileLayerOptions &layer)
{
    // Only a new template or User-Agent counts as a new layer; a change to other fields alone is
    // not stored.
    if (layer.urlTemplate == m_layer.urlTemplate && layer.userAgent == m_layer.userAgent)
        return;
    m_layer = layer;
    // Tiles of the old layer are of no use any more.
    setWanted({});
    m_failed.clear();
}

void TileLoader::setWanted(const QList<TileId> &tiles)
{
    // Comparing as a set means a reorder of the same tiles keeps failed tiles failed.
    const QSet<TileId> wanted(tiles.begin(), tiles.end());
    if (wanted != m_wanted)
        m_failed.clear(); // the view changed: failed tiles may be tried once more
    m_wanted = wanted;

    for (auto it = m_running.begin(); it != m_running.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        Running r = it.value();
        it = m_running.erase(it);
        --m_perHost[r.host];
        if (r.reply) {
            r.reply->disconnect(this);
            r.reply->abort();
            r.reply->deleteLater();
        }
    }

    // The queue is rebuilt from scratch in the caller's order, so priority always follows the
    // latest list.
    m_queue.clear();
    if (m_layer.urlTemplate.isEmpty())
        return;
    for (const TileId &t : tiles) {
        // Tiles already loading, failed since the last change, or decoded in memory are not queued
        // again.
        if (m_running.contains(t) || m_failed.contains(t) || tile(t))
            continue;
        m_queue.append(t);
    }
    pump();
}

const QImage *TileLoader::tile(const TileId &tile) const
{
    if (m_layer.urlTemplate.isEmpty())
        return nullptr;
    return m_memory.object(tileUrl(m_layer.urlTemplate, tile).toString());
}

QString TileLoader::hostKey(const QUrl &url) const
{
    // The default port is filled in so "host" and "host:443" over https count against the same
    // limit.
    return url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

void TileLoader::setHeld(bool held)
{
    m_held = held;
    if (!held)
        pump();
}

void TileLoader::pump()
{
    if (m_held)
        return;
    // Tiles whose host is at the limit stay queued in order; tiles for other hosts behind them may
    // still start.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        const QString host = hostKey(tileUrl(m_layer.urlTemplate, *it));
        if (m_perHost.value(host) >= maxRequestsPerHost) {
            ++it;
            continue;
        }
        const TileId t = *it;
        it = m_queue.erase(it);
        start(t, false);
    }
}

void TileLoader::start(const TileId &tile, bool cacheOnly)
{
    const QUrl url = tileUrl(m_layer.urlTemplate, tile);
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), m_layer.userAgent);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         cacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = m_nam->get(request);
    const QString host = hostKey(url);
    m_running.insert(tile, Running{reply, host, cacheOnly});
    ++m_perHost[host];
    connect(reply, &QNetworkReply::finished, this, [this, tile, reply] { onFinished(tile, reply); });
}

void TileLoader::onFinished(const TileId &tile, QNetworkReply *reply)
{
    // Scheduled first so every return below still frees the reply.
    reply->deleteLater();
    auto it = m_running.find(tile);
    // The tile may have been cancelled, or its entry may now belong to another reply; either way
    // this answer is dropped.
    if (it == m_running.end() || it->reply != reply)
        return;
    const Running r = it.value();
    m_running.erase(it);
    --m_perHost[r.host];

    const auto error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No answer from the server (refused, unreachable, timed out): the copy
    // on disk, however old, is better than an empty square.
    const bool unreachable = error != QNetworkReply::NoError && status == 0 && int(error) < 100;
    // Only once per tile: the cache-only retry has fromCacheOnly set, and only while the view
    // still wants the tile.
    if (unreachable && !r.fromCacheOnly && m_wanted.contains(tile)) {
        start(tile, true);
        pump();
        return;
    }

    bool ok = false;
    // Status 0 without an error is accepted because such an answer carries no HTTP status.
    if (error == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
        QImage image;
        if (image.loadFromData(reply->readAll())) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
            // Size in KB, at least 1, to match the memory cache's cost units.
            const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
            // Keyed by the request's address string, the same key tile() builds from the template.
            m_memory.insert(reply->request().url().toString(), new QImage(std::move(image)), cost);
            ok = true;
        }
    }
    if (ok) {
        Q_EMIT tileLoaded(tile);
    } else {
        // A failed tile is skipped by setWanted until the wanted set changes.
        m_failed.insert(tile);
        Q_EMIT tileFailed(tile);
    }
    pump();
}

#include "moc_tile_loader.cpp"
