#pragma once

#include "platform/slippy_map/map_options.h"
#include "platform/slippy_map/web_mercator.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

// Fetches raster tiles politely: each request carries the layer's User-Agent,
// answers pass through a disk cache that honours the cache headers (and serves
// the last copy when the server cannot be reached), decoded tiles stay in a
// memory cache, at most two requests per host are in flight, tiles the view no
// longer wants are cancelled, and a failed tile is not asked for again until
// the view changes.
class TileLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRequestsPerHost = 2;
    static constexpr qint64 diskCacheBytes = 256LL * 1024 * 1024;
    static constexpr int memoryCacheKb = 96 * 1024;
    static constexpr int transferTimeoutMs = 15000;

    // cacheDir empty: the tile folder under the application's cache folder.
    explicit TileLoader(QString cacheDir = {}, QObject *parent = nullptr);
    ~TileLoader() override;

    static QString defaultCacheDir();
    // The address of one tile from an XYZ template.
    static QUrl tileUrl(const QString &urlTemplate, const web_mercator::TileId &tile);

    void setLayer(const TileLayerOptions &layer);
    const TileLayerOptions &layer() const { return m_layer; }

    // The tiles the view needs now, most wanted first. Requests for tiles not in
    // the list are cancelled; a new set of tiles lets failed tiles be tried once more.
    void setWanted(const QList<web_mercator::TileId> &tiles);

    // The decoded tile of the current layer, or nullptr.
    const QImage *tile(const web_mercator::TileId &tile) const;
    bool hasFailed(const web_mercator::TileId &tile) const { return m_failed.contains(tile); }
    int requestsInFlight() const { return int(m_running.size()); }
    // While held, wanted tiles wait and no request starts (the shell holds them
    // until its first frame is painted); released, they are asked for.
    void setHeld(bool held);

Q_SIGNALS:
    void tileLoaded(const web_mercator::TileId &tile);
    void tileFailed(const web_mercator::TileId &tile);

private:
    struct Running {
        QPointer<QNetworkReply> reply;
        QString host;
        bool fromCacheOnly = false;
    };

    void pump();
    void start(const web_mercator::TileId &tile, bool cacheOnly);
    void onFinished(const web_mercator::TileId &tile, QNetworkReply *reply);
    QString hostKey(const QUrl &url) const;

    QNetworkAccessManager *m_nam;
    QNetworkDiskCache *m_disk;
    TileLayerOptions m_layer;
    QCache<QString, QImage> m_memory;
    QList<web_mercator::TileId> m_queue;
    QSet<web_mercator::TileId> m_wanted;
    QHash<web_mercator::TileId, Running> m_running;
    QSet<web_mercator::TileId> m_failed;
    QHash<QString, int> m_perHost;
    bool m_held = false;
};
