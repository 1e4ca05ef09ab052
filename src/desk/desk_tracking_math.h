#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace desk_tracking_math {

// Range rate (km/s, positive when the distance grows) from two consecutive
// samples. Absent without a previous sample, for samples less than 0.1 s or
// more than 10 s apart, and for rates beyond 10 km/s, which no satellite in
// view reaches and which mean the two samples do not belong together.
std::optional<double> radialVelocityKmS(std::optional<std::int64_t> previousTimestamp,
                                        std::int64_t timestamp,
                                        std::optional<double> previousRangeKm,
                                        double rangeKm);

// "mm:ss" below an hour, else "h:mm:ss"; whole seconds truncated toward zero,
// sign dropped.
QString formatCountdown(std::chrono::milliseconds duration);

} // namespace desk_tracking_math
