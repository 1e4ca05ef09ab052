/*
 * Exercises PositionBuffer::selectIndexForNow, which scans rows of keyed values from a start
 * cursor and answers the index whose timestamp lies closest to a given now, or nullopt. The cases
 * pin down ties, cursors outside the rows, rows whose timestamp is missing or held as text,
 * fractional and out-of-range numbers, and extreme 64-bit stamps where a plain difference would
 * overflow.
 */
#include "grid_locator/position_buffer.h"

#include <gtest/gtest.h>

namespace {

namespace position_buffer_test {

// Every row gets the same latitude, longitude and altitude, so only the timestamp tells rows
// apart.
PositionRows rowsAt(std::initializer_list<std::int64_t> stamps)
{
    PositionRows rows;
    for (auto t : stamps)
        rows.push_back(PositionRow{{"satlatitude", 1.0}, {"satlongitude", 2.0}, {"sataltitude", 400.0}, {"timestamp", t}});
    return rows;
}

struct SelectCase {
    const char *what;
    std::vector<std::int64_t> stamps;
    std::int64_t start;
    std::int64_t now;
    std::optional<std::size_t> expected;
};

class SelectIndexForNow : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectIndexForNow, PicksTheClosestRowFromTheCursor)
{
    const auto &c = GetParam();
    PositionRows rows;
    for (auto t : c.stamps)
        rows.push_back(rowsAt({t}).front());
    // The parameterised cases below are the ones that fix the choice rule.
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, c.start, c.now), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectIndexForNow,
    ::testing::Values(SelectCase{"tie keeps the earlier row", {100, 102}, 0, 101, 0},
                      SelectCase{"past the end picks the last row", {100, 101, 102, 103}, 0, 105, 3},
                      SelectCase{"start at the end", {100, 101, 102, 103}, 4, 105, std::nullopt},
                      SelectCase{"start beyond the end", {100, 101}, 9, 100, std::nullopt},
                      SelectCase{"empty buffer", {}, 0, 100, std::nullopt},
                      SelectCase{"negative start counts as zero", {100, 101, 102}, -5, 100, 0},
                      SelectCase{"exact match in the middle", {100, 101, 102, 103}, 0, 102, 2},
                      SelectCase{"scan starts at the cursor", {100, 101, 102, 103}, 2, 100, 2},
                      SelectCase{"before the first row", {100, 101}, 0, 50, 0}));

TEST(PositionBuffer, RowsWithoutATimestampAreSkipped)
{
    PositionRows rows = rowsAt({100, 101, 102, 103});
    // Row 1 loses its timestamp and row 2 holds it as text, so both are skipped. With now 102 the
    // candidates are 100 (distance 2) and 103 (distance 1).
    rows[1].erase("timestamp");
    rows[2]["timestamp"] = "102";
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 0, 102), 3u); // 103 is closer than 100
    // A cursor on a row without a usable timestamp is not answered when a later row has one.
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 1, 101), 3u);
}

TEST(PositionBuffer, NoTimestampFromTheCursorOnAnswersTheCursor)
{
    PositionRows rows = rowsAt({100, 101, 102});
    rows[1] = PositionRow{{"satlatitude", 0.0}};
    rows[2] = PositionRow(nullptr);
    // When no row from the cursor on has a usable timestamp, the cursor itself is answered rather
    // than nullopt.
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 1, 500), 1u);
}

TEST(PositionBuffer, FractionalTimestampsAreTruncated)
{
    // Truncation is toward zero: 99.9 becomes 99, 100.7 becomes 100 and -0.5 becomes 0. So now 100
    // matches row 1 exactly.
    PositionRows rows = rowsAt({0, 0, 0});
    rows[0]["timestamp"] = 99.9;  // 99
    rows[1]["timestamp"] = 100.7; // 100
    rows[2]["timestamp"] = -0.5;  // 0
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 0, 100), 1u);
    // 1e300 does not fit in 64 bits, so row 1 is skipped. Then 99 (distance 1) beats 0 (distance
    // 100).
    rows[1]["timestamp"] = 1e300; // unusable
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 0, 100), 0u);
}

TEST(PositionBuffer, ExtremeTimestampsDoNotOverflow)
{
    const PositionRows rows = rowsAt({INT64_MIN, INT64_MAX, 5});
    // INT64_MAX minus INT64_MIN cannot be held in a signed 64-bit value. The expected exact
    // matches at both ends need a distance computed without that overflow.
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 0, INT64_MAX), 1u);
    EXPECT_EQ(PositionBuffer::selectIndexForNow(rows, 0, INT64_MIN), 0u);
}

} // namespace position_buffer_test

} // namespace
