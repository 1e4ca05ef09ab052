// The desk-tracking page runs these once a second; they should stay far below that budget.
#include "desk/desk_tracking_math.h"
#include "geo/geo_look_angle.h"
#include "grid_locator/doppler_shifts.h"
#include "grid_locator/position_buffer.h"

#include <benchmark/benchmark.h>

static void BM_TrackingTick(benchmark::State &state)
{
    PositionRows rows;
    // Sixty rows, one second apart, at a fixed altitude of 420 km, with latitude and longitude
    // climbing a little each second.
    for (int i = 0; i < 60; ++i)
        rows.push_back(PositionRow{{"satlatitude", 40.0 + i * 0.06}, {"satlongitude", 10.0 + i * 0.05},
                                   {"sataltitude", 420.0}, {"timestamp", 1'700'000'000 + i}});
    const QString down = QStringLiteral("145.800");
    const QString up = QStringLiteral("435.000");
    // This is thirty seconds into the rows, and it never advances.
    std::int64_t now = 1'700'000'030;
    double previousRange = 1500.0;
    for (auto _ : state) {
        // The same row is picked on every tick, because the time stays the same.
        const auto index = PositionBuffer::selectIndexForNow(rows, 25, now);
        const auto &row = rows[*index];
        // The first two arguments are fixed, and only the satellite's position comes from the row.
        const auto look = geo_look_angle::lookAngleTo(48.0, 11.0, row["sataltitude"].get<double>(),
                                                      row["satlatitude"].get<double>(),
                                                      row["satlongitude"].get<double>());
        // This is the range change over a span of one second.
        const auto v = desk_tracking_math::radialVelocityKmS(now - 1, now, previousRange, look.rangeKm());
        benchmark::DoNotOptimize(DopplerShiftPair::forTick(down, up, v.value_or(0.0)));
        // Each later tick therefore sees the same 0.001 km difference.
        previousRange = look.rangeKm() + 0.001;
    }
}
BENCHMARK(BM_TrackingTick);
