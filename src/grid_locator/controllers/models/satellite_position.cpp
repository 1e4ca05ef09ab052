/*
 * Holds one position of a named satellite with its altitude, speed, time, live flag and footprint.
 * The constructor also derives epoch milliseconds and validity from the time and stores them
 * alongside it.
 */
#include "grid_locator/controllers/models/satellite_position.h"

SatellitePosition::SatellitePosition(QString satellite, LatLng position, double altitudeKm, bool isLive,
                                     QDateTime time, double speedKmS, LatLng footprintCentre,
                                     double footprintRadiusDeg)
    : m_satellite(std::move(satellite)),
      m_position(position),
      m_altitudeKm(altitudeKm),
      m_isLive(isLive),
      m_time(std::move(time)),
      m_timeMs(m_time.toMSecsSinceEpoch()),
      m_timeValid(m_time.isValid()),
      m_speedKmS(speedKmS),
      m_footprintCentre(footprintCentre),
      m_footprintRadiusDeg(footprintRadiusDeg)
{
}
