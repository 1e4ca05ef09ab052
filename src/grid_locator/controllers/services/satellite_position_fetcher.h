#pragma once

#include "grid_locator/controllers/models/satellite_position.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What one refresh of the live map gets back.
struct SatellitePositionsResult {
    // Positions requests this refresh spent, for the request counter.
    int apiCallCount = 0;
    // Satellite name → position, in the order the names were asked for; a
    // satellite without a position is left out.
    QList<std::pair<QString, SatellitePosition>> positions;

    const SatellitePosition *position(const QString &satellite) const;
};

// Current positions and ground tracks of satellites for the live map, from the
// N2YO positions request. Each request covers 60 s that are kept per satellite
// and answered from until they run out, so a map refreshing twice a second
// costs about one request per satellite per minute. Its state is shared by the
// whole process and lives until dispose().
class SatellitePositionFetcher {
public:
    SatellitePositionFetcher() = delete;

    static constexpr int positionsSeconds = 60;
    static constexpr int groundTrackSeconds = 5400;
    static constexpr qint64 requestTimeoutMs = 10000;
    static constexpr qint64 apiKeyReuseMs = 5 * 60 * 1000;
    static constexpr qint64 groundTrackReuseMs = 300 * 1000;
    // A buffer whose last position is older than this is used up.
    static constexpr qint64 bufferEndGraceMs = 5000;
    // No position farther than this from now stands for now.
    static constexpr qint64 nowWindowMs = 999999;
    static constexpr double maxPlausibleSpeedKmS = 20.0;
    // Long tracks keep every tenth point from this many points on.
    static constexpr int thinTrackFromPoints = 101;

    // locationText: the home grid or "latitude,longitude"; anything else puts the
    // observer at 0, 0. forceRefresh re-reads the key and skips the buffers.
    // Never throws: a satellite whose position cannot be had is left out.
    static QCoro::Task<SatellitePositionsResult> fetchCurrentPositions(QStringList satellites, QString locationText,
                                                                       bool forceRefresh = false);
    // A 90-minute track, thinned when long; cached for 5 minutes per satellite.
    static QCoro::Task<std::optional<GroundTrack>> fetchGroundTrack(QString satellite, QString apiKey,
                                                                    double latitude, double longitude);
    // Forgets the key state and every position buffer (after the settings change
    // or when tracking is switched on), so a refused key may be tried again.
    static void clearApiKeyCache();
    // Aborts requests in flight and forgets everything; for the end of the map.
    static void dispose();

    // The positions request's address; the desk-tracking page sends the same one.
    static QString positionsAddress(int noradId, double latitude, double longitude, int seconds, const QString &apiKey);

    // The computed position of a geostationary satellite at now, else absent.
    static std::optional<SatellitePosition> geostationaryPosition(const QString &satellite, const QDateTime &now);
    // The buffered position that stands for nowMs: the closest within the window.
    static std::optional<SatellitePosition> positionForNow(const QList<SatellitePosition> &buffer, qint64 nowMs);
    // Positions from the rows of a positions reply body, oldest first, the first
    // row continuing from previousLongitude (the last longitude received, not
    // the one kept). Rows with a missing, null or out-of-range value are
    // skipped; absent when the body is not an object with a non-empty
    // "positions" list or a row holds a value of the wrong kind.
    // lastReceivedLongitude, when given, gets the last used row's own longitude.
    static std::optional<QList<SatellitePosition>> positionsFromRows(const QString &satellite, const QString &body,
                                                                      std::optional<double> previousLongitude,
                                                                      double *lastReceivedLongitude = nullptr);

private:
    struct SatelliteStep {
        bool apiCalled = false;
        std::optional<SatellitePosition> position;
    };

    static QCoro::Task<std::optional<QString>> apiKey(bool forceRefresh);
    static QCoro::Task<SatelliteStep> satelliteStep(QString satellite, std::optional<QString> key, bool forceRefresh,
                                                    LatLng observer);
    static QCoro::Task<std::optional<SatellitePosition>> requestPositions(QString satellite, int noradId, QString key,
                                                                         LatLng observer);
    static bool bufferIsValid(const QString &satellite, qint64 nowMs);
};
