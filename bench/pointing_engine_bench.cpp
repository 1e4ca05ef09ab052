// One pointing decision per tracking tick; budget 20 µs. The worst case: an
// overlap range with over-the-top poses (three azimuth representations plus the
// flipped ones), an armed watchdog and motor heat to account.
#include "rotor_control/pointing_engine.h"

#include <benchmark/benchmark.h>

static void BM_PointingTick(benchmark::State &state)
{
    RotorLimits limits = RotorLimits::conservativeDefault;
    limits.minAz = -180;
    limits.maxAz = 540;
    limits.maxEl = 180;
    PointingEngine engine(limits, 0, 0, true, false);
    qint64 nowMs = 0;
    double az = 0;
    for (auto _ : state) {
        nowMs += 1000;
        az += 1.0;
        if (az >= 360)
            az -= 360;
        // The rotator lags 10° behind, so every tick moves, re-arms the watchdog and heats the motor.
        const RotorPosition position{az - 10, 30};
        benchmark::DoNotOptimize(engine.tick(position, nowMs, -1, az, 40));
        if (engine.resting() || engine.tripped()) {
            state.PauseTiming();
            engine = PointingEngine(limits, 0, 0, true, false);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PointingTick);
