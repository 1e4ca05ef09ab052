/*
 * Picks, from a buffer of positions one second apart with the oldest first, the row whose
 * timestamp is nearest the current time. Timestamps are read from integer, unsigned or floating
 * JSON numbers, and any other form is skipped. A caller that passes back the previous result as
 * startIndex only scans a few rows each second.
 */
#include "grid_locator/position_buffer.h"

#include <cmath>

std::optional<std::int64_t> PositionBuffer::rowTimestamp(const PositionRow &row)
{
    if (!row.is_object())
        return std::nullopt;
    auto it = row.find("timestamp");
    if (it == row.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        // Unsigned values too large for int64 are treated as unusable.
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (it->is_number_float()) {
        const double t = std::trunc(it->get<double>());
        // Converting a non-finite or out-of-range double to an integer is undefined.
        if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(t);
    }
    return std::nullopt;
}

std::optional<std::size_t> PositionBuffer::selectIndexForNow(const PositionRows &buffer,
                                                             std::int64_t startIndex,
                                                             std::int64_t nowSecs)
{
    if (buffer.empty())
        return std::nullopt;
    // A negative start is read as the beginning. A start past the end gives nothing.
    const std::size_t start = startIndex < 0 ? 0 : static_cast<std::size_t>(startIndex);
    if (start >= buffer.size())
        return std::nullopt;

    // |t - now| computed in unsigned arithmetic so extreme timestamps cannot overflow.
    const auto distance = [nowSecs](std::int64_t t) -> std::uint64_t {
        // Example: with now 100 and t 95, the distance is 5.
        return t >= nowSecs ? static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(nowSecs)
                            : static_cast<std::uint64_t>(nowSecs) - static_cast<std::uint64_t>(t);
    };

    std::optional<std::size_t> best;
    std::uint64_t bestDistance = 0;
    for (std::size_t i = start; i < buffer.size(); ++i) {
        const auto t = rowTimestamp(buffer[i]);
        if (!t)
            continue;
        const std::uint64_t d = distance(*t);
        // The strict comparison keeps the earlier row on a tie. The scan stops at the first row
        // farther from now than the best, which relies on the oldest-first order.
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        } else if (d > bestDistance) {
            break;
        }
    }
    // When no row from start onwards has a usable timestamp, start itself is returned.
    return best ? *best : start;
}
