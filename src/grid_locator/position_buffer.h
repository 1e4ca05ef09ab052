#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

// One row of the N2YO positions reply: satlatitude, satlongitude (degrees),
// sataltitude (km) and timestamp (Unix seconds), among fields nobody reads.
using PositionRow = nlohmann::ordered_json;
// One row per second, oldest first.
using PositionRows = std::vector<PositionRow>;

class PositionBuffer {
public:
    // The row closest to nowSecs, scanning forward from startIndex and stopping as
    // soon as rows start moving away, so a per-second caller only looks near now.
    static std::optional<std::size_t> selectIndexForNow(const PositionRows &buffer,
                                                        std::int64_t startIndex,
                                                        std::int64_t nowSecs);

private:
    // The row's timestamp in whole seconds (a fractional value truncated), or absent
    // when the row has none or it is not a usable number.
    static std::optional<std::int64_t> rowTimestamp(const PositionRow &row);
};
