/*
 * Checks that date_rollover::rolledDate carries an out-of-range month or day into the next unit,
 * and gives no date when the year has no calendar.
 */
#include "models/date_rollover.h"

#include <gtest/gtest.h>

namespace {

struct RolloverCase {
    const char *why;
    int year, month, day;
    std::optional<QDate> expected;
};

TEST(DateRollover, PartsOutOfRangeCarryIntoTheNextUnit)
{
    // Day 99 of January 2024 passes 31 days of January and 29 of leap February (60 in all), then
    // 31 of March, which leaves 8 April. Year 0 fails because QDate has no year 0.
    const RolloverCase cases[] = {
        {"a plain date", 2024, 3, 5, QDate(2024, 3, 5)},
        {"31 February is 3 March", 2025, 2, 31, QDate(2025, 3, 3)},
        {"29 February of a leap year stays", 2024, 2, 29, QDate(2024, 2, 29)},
        {"month 13 is January of the next year", 2024, 13, 1, QDate(2025, 1, 1)},
        {"day 0 is the last day of the month before", 2024, 3, 0, QDate(2024, 2, 29)},
        {"month 0 is December of the year before", 2024, 0, 15, QDate(2023, 12, 15)},
        {"day 99 runs on through the months", 2024, 1, 99, QDate(2024, 4, 8)},
        {"year 0 has no calendar", 0, 1, 1, std::nullopt},
    };
    // Each case's text is printed with its failure, so a failing row names itself.
    for (const auto &c : cases)
        EXPECT_EQ(date_rollover::rolledDate(c.year, c.month, c.day), c.expected) << c.why;
}

} // namespace
