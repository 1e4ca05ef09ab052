#pragma once

#include "grid_locator/controllers/utils/coordinate_utils.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One satellite position of the live map. Immutable once built.
class SatellitePosition {
public:
    SatellitePosition(QString satellite, LatLng position, double altitudeKm, bool isLive, QDateTime time,
                      double speedKmS, LatLng footprintCentre, double footprintRadiusDeg);

    // The name exactly as the caller asked for it.
    const QString &satellite() const { return m_satellite; }
    // Sub-satellite point; the longitude already kept continuous across the date line.
    const LatLng &position() const { return m_position; }
    double altitudeKm() const { return m_altitudeKm; }
    // Every position built by the fetcher is live data.
    bool isLive() const { return m_isLive; }
    // Local date-time the position belongs to.
    const QDateTime &time() const { return m_time; }
    // time() as milliseconds since the epoch (0 when invalid), worked out once:
    // for a local date-time Qt asks the C library's time zone on every call.
    qint64 timeMs() const { return m_timeMs; }
    // Milliseconds from this position's time to other's, as QDateTime::msecsTo.
    qint64 msecsTo(const SatellitePosition &other) const
    {
        return m_timeValid && other.m_timeValid ? other.m_timeMs - m_timeMs : 0;
    }
    double speedKmS() const { return m_speedKmS; }
    // Where the map centres the footprint: the sub-satellite point.
    const LatLng &footprintCentre() const { return m_footprintCentre; }
    // Degrees of arc from the centre to the footprint's edge.
    double footprintRadiusDeg() const { return m_footprintRadiusDeg; }

private:
    QString m_satellite;
    LatLng m_position;
    double m_altitudeKm;
    bool m_isLive;
    QDateTime m_time;
    qint64 m_timeMs;
    bool m_timeValid;
    double m_speedKmS;
    LatLng m_footprintCentre;
    double m_footprintRadiusDeg;
};

struct GroundTrackPoint {
    LatLng position;
    bool operator==(const GroundTrackPoint &) const = default;
};

struct GroundTrack {
    QList<GroundTrackPoint> points;
};
