/*
 * Turns each station's trail, closed by its current position, into two-point segments in the trail
 * colour. Their opacity rises from the oldest segment to the newest, and the selected station's
 * segments are drawn wider.
 */
#include "aprs/aprs_track_layer.h"

#include <algorithm>
#include <cmath>

namespace AprsTrackLayer {

// Opacity rises linearly with k. For n = 4 it is 0.1, 0.31, 0.53 and 0.74 for k = 0 to 3.
double segmentOpacity(int k, int n)
{
    // Guards the division below.
    if (n <= 0)
        return 0.1;
    return std::clamp(0.1 + 0.85 * (1.0 - double(n - k) / n), 0.05, 1.0);
}

QList<MapPolyline> build(const std::optional<QString> &selectedCallsign, const QList<AprsStation> &stations)
{
    QList<MapPolyline> out;
    for (const AprsStation &station : stations) {
        if (station.trail.isEmpty())
            continue;
        QList<LatLng> points;
        points.reserve(station.trail.size() + 1);
        for (const AprsPosition &fix : station.trail)
            points.append(LatLng{fix.lat, fix.lon});
        points.append(LatLng{station.lat, station.lon});
        // The number of segments, which equals the number of trail fixes.
        const int n = int(points.size()) - 1;
        const double width = selectedCallsign && *selectedCallsign == station.callsign ? 3.0 : 2.0;
        for (int k = 0; k < n; ++k) {
            // A segment across the antimeridian would run the wrong way round the map.
            if (std::abs(points[k].longitude - points[k + 1].longitude) > 180.0)
                continue;
            QColor c = trailColor;
            c.setAlphaF(segmentOpacity(k, n));
            out.append(MapPolyline{{points[k], points[k + 1]}, c, width, true});
        }
    }
    return out;
}

} // namespace AprsTrackLayer
