/*
 * Computes the range rate between two consecutive tracking samples, giving none for samples too
 * close together, too far apart or implausibly fast, and formats a countdown duration as clock
 * text.
 */
#include "desk/desk_tracking_math.h"

#include <cmath>

namespace desk_tracking_math {

std::optional<double> radialVelocityKmS(std::optional<std::int64_t> previousTimestamp,
                                        std::int64_t timestamp,
                                        std::optional<double> previousRangeKm,
                                        double rangeKm)
{
    if (!previousTimestamp || !previousRangeKm)
        return std::nullopt;
    const double dt = static_cast<double>(timestamp) - static_cast<double>(*previousTimestamp);
    if (!(dt >= 0.1 && dt <= 10.0))
        return std::nullopt;
    // Dividing the range change by the time gap gives the rate; for example 2000 km to 2030 km
    // over 5 s gives 6 km/s.
    const double v = (rangeKm - *previousRangeKm) / dt;
    if (!std::isfinite(v) || std::fabs(v) > 10.0)
        return std::nullopt;
    return v;
}

QString formatCountdown(std::chrono::milliseconds duration)
{
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    // Negate in unsigned arithmetic: the most negative count has no positive twin.
    const std::uint64_t s = whole < 0 ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
    // For example 3725 s gives h 1, m 2, sec 5, so the text reads "1:02:05".
    const std::uint64_t h = s / 3600;
    const std::uint64_t m = (s % 3600) / 60;
    const std::uint64_t sec = s % 60;
    const QString mmss = QStringLiteral("%1:%2")
                             .arg(static_cast<qulonglong>(m), 2, 10, QLatin1Char('0'))
                             .arg(static_cast<qulonglong>(sec), 2, 10, QLatin1Char('0'));
    if (h == 0)
        return mmss;
    return QString::number(static_cast<qulonglong>(h)) + QLatin1Char(':') + mmss;
}

} // namespace desk_tracking_math
