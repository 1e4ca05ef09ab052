/*
 * Times one pass of building every APRS map layer over a fixed busy hour: the selected station's
 * trails, station markers, bearing lines from home, lines from the selected station's position,
 * and gateway markers. The BusyHour fixture is built once before the timed loop, so only the five
 * builders are measured. Their result sizes are summed into DoNotOptimize so no call can be
 * dropped.
 */
#include "aprs/aprs_heardby_marker_builder.h"
#include "aprs/aprs_marker_builder.h"
#include "aprs/aprs_track_layer.h"

#include <benchmark/benchmark.h>

namespace {

// A busy hour: 300 stations with full trails, 40 gateways, one station selected.
struct BusyHour {
    BusyHour()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        const char *symbols[] = {">", "_", "#", "-", "k", "/_", "Q"};
        for (int i = 0; i < 300; ++i) {
            // Stations step 0.03 degrees north and 0.05 east each, and are heard 10 s earlier
            // each; for example, station 10 is at 50.3, 5.5 and was heard 100 s before now. Packet
            // kind cycles through three values and symbol through seven.
            AprsStation s(QStringLiteral("OH%1-9").arg(i), QStringLiteral("KP20le"), now.addSecs(-i * 10), 50.0 + i * 0.03,
                          5.0 + i * 0.05, std::nullopt, std::nullopt, AprsPacketKind(i % 3), {}, std::nullopt,
                          QString::fromLatin1(symbols[i % 7]));
            // Every station gets a trail of the full maxTrailFixes, one fix per 50 s starting 3000
            // s before now, so the trail builder works at its cap.
            for (int k = 0; k < AprsStation::maxTrailFixes; ++k)
                s.trail.append(AprsPosition{s.lat - k * 0.001, s.lon - k * 0.001, now.addSecs(-3000 + k * 50)});
            stations.append(std::move(s));
        }
        for (int i = 0; i < 40; ++i) {
            AprsLocation l;
            l.name = QStringLiteral("IGATE%1").arg(i);
            l.lat = 40.0 + i * 0.5;
            l.lon = -20.0 + i * 2.0;
            heardBy.append(HeardByEntry{l.name, l, now});
        }
        // Station 150 of 300 is copied into selected; its callsign and position feed the trail and
        // origin builders.
        selected = stations[150];
        this->now = now;
    }
    QList<AprsStation> stations;
    QList<HeardByEntry> heardBy;
    std::optional<AprsStation> selected;
    QDateTime now;
};

void BM_BuildEveryAprsLayer(benchmark::State &state)
{
    const BusyHour hour;
    const LatLng home{60.2, 24.9};
    for (auto _ : state) {
        auto trails = AprsTrackLayer::build(hour.selected->callsign, hour.stations);
        auto markers = AprsMarkerBuilder::build(hour.now, {}, hour.selected, hour.stations, 7.5);
        auto bearing = AprsHeardByMarkerBuilder::buildBearingLines(hour.heardBy, home);
        auto origin = AprsHeardByMarkerBuilder::buildLinesFromOrigin(LatLng{hour.selected->lat, hour.selected->lon}, hour.heardBy);
        auto gates = AprsHeardByMarkerBuilder::buildMarkers(hour.heardBy, {}, std::nullopt, 7.5);
        benchmark::DoNotOptimize(trails.size() + markers.size() + bearing.size() + origin.size() + gates.size());
    }
}
BENCHMARK(BM_BuildEveryAprsLayer)->Unit(benchmark::kMillisecond);

} // namespace
