#pragma once

#include "grid_locator/controllers/models/satellite_position.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct VelocityVector {
    double speed = 0.0;     // km/s, of the newest position
    double latChange = 0.0; // degrees per second
    double lngChange = 0.0; // degrees per second
};

// The last few positions of every tracked satellite and a short extrapolation
// from them: a sine of the latitude over the orbit and a straight longitude.
// One store per map page, emptied when the page goes.
class ISSTrajectoryPredictor {
public:
    static constexpr int maxPositions = 10;
    static constexpr qint64 restartGapSeconds = 60;

    void addPosition(const SatellitePosition &position);
    std::optional<VelocityVector> calculateVelocityVector(const QString &satellite) const;
    std::optional<LatLng> predictPosition(const SatellitePosition &position, int secondsAhead) const;
    void clear() { m_recentPositions.clear(); }

    QList<SatellitePosition> recentPositions(const QString &satellite) const { return m_recentPositions.value(satellite); }

private:
    QHash<QString, QList<SatellitePosition>> m_recentPositions;
};

// Whether the approach banner should start, stop or stay as it is.
enum class PassAlertChange { none, start, stop };

namespace footprint_alert {

// The approach test for the selected satellite's position seen from the observer.
PassAlertChange checkUpcomingFootprintPass(const ISSTrajectoryPredictor &predictor, const SatellitePosition &position,
                                           const LatLng &observer, bool alertActive);

} // namespace footprint_alert
