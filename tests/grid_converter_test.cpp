/*
 * Table-driven tests for GridConverter. gridToLatLon turns a Maidenhead locator of 2, 4, 6, 8 or
 * 10 characters into the centre of the named square, and returns nothing for any malformed text.
 * parseLocation accepts either such a locator or a "latitude,longitude" pair within ±90 and ±180.
 * Both suites share GridCase rows and check coordinates to within 5e-7 degree.
 */
#include "grid_converter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// When valid is false, latitude and longitude are not checked.
struct GridCase {
    const char *text;
    bool valid;
    double latitude;
    double longitude;
};

void PrintTo(const GridCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class GridToLatLon : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridToLatLon, GivesTheCentreOfTheSquareOrNothing)
{
    const GridCase &c = GetParam();
    const auto pos = GridConverter::gridToLatLon(QString::fromUtf8(c.text));
    ASSERT_EQ(pos.has_value(), c.valid);
    if (c.valid) {
        EXPECT_NEAR(pos->latitude, c.latitude, 5e-7);
        EXPECT_NEAR(pos->longitude, c.longitude, 5e-7);
    }
}

// For example, "JN58": J = 9 gives 9·20 − 180 = 0, square 5 adds 10 degrees, and half a square
// adds 1, so the longitude is 11. N = 13 gives 13·10 − 90 = 40, square 8 adds 8, and half a square
// adds 0.5, so the latitude is 48.5. Letter case and surrounding spaces do not matter.
INSTANTIATE_TEST_SUITE_P(Table, GridToLatLon, ::testing::Values(
    GridCase{"AA", true, -85, -170},
    GridCase{"RR", true, 85, 170},
    GridCase{"JN58", true, 48.5, 11},
    GridCase{"JN58td", true, 48.1458333, 11.625},
    GridCase{"JN58TD", true, 48.1458333, 11.625},
    GridCase{"JN58td12", true, 48.1354167, 11.5958333},
    GridCase{"JN58td12ab", true, 48.1335937, 11.5918403},
    GridCase{"  jn58  ", true, 48.5, 11},
    GridCase{"RR99XX99XX", true, 89.9999132, 179.9998264},
    GridCase{"SA", false, 0, 0},       // field letter beyond R
    GridCase{"JN5", false, 0, 0},      // odd length
    GridCase{"JN58td12ab34", false, 0, 0},
    GridCase{"JNAB", false, 0, 0},     // letters in the square pair
    GridCase{"JN58t1", false, 0, 0},   // digit in the subsquare pair
    GridCase{"JN58tz", false, 0, 0},   // subsquare letter beyond X
    GridCase{"JN58td1a", false, 0, 0}, // letter in the extended square
    GridCase{"JN58td12a9", false, 0, 0},
    GridCase{"", false, 0, 0},
    GridCase{"  ", false, 0, 0},
    GridCase{"J", false, 0, 0},
    GridCase{"ÄÖ", false, 0, 0}));

class ParseLocation : public ::testing::TestWithParam<GridCase> {};

TEST_P(ParseLocation, AcceptsALocatorOrAPairInRange)
{
    const GridCase &c = GetParam();
    const auto pos = GridConverter::parseLocation(QString::fromUtf8(c.text));
    ASSERT_EQ(pos.has_value(), c.valid);
    if (c.valid) {
        EXPECT_NEAR(pos->latitude, c.latitude, 5e-7);
        EXPECT_NEAR(pos->longitude, c.longitude, 5e-7);
    }
}

// The bounds are inclusive and exponent notation is accepted. NaN, infinity, a third field, a
// semicolon separator, words, empty halves and a space inside a number are all rejected.
INSTANTIATE_TEST_SUITE_P(Table, ParseLocation, ::testing::Values(
    GridCase{"40.7128,-74.0060", true, 40.7128, -74.006},
    GridCase{"  40.7128 ,  -74.0060 ", true, 40.7128, -74.006},
    GridCase{"-90,180", true, -90, 180},
    GridCase{"90,-180", true, 90, -180},
    GridCase{"1e1,2", true, 10, 2},
    GridCase{"JN58td", true, 48.1458333, 11.625},
    GridCase{" hf25AB12 ", true, -34.9479167, -35.9875},
    GridCase{"1,2,3", false, 0, 0},
    GridCase{"91,0", false, 0, 0},
    GridCase{"0,180.5", false, 0, 0},
    GridCase{"nan,0", false, 0, 0},
    GridCase{"0,inf", false, 0, 0},
    GridCase{"40,", false, 0, 0},
    GridCase{",", false, 0, 0},
    GridCase{"40.7;-74.0", false, 0, 0},
    GridCase{"forty,two", false, 0, 0},
    GridCase{"40,7 4", false, 0, 0},
    GridCase{"", false, 0, 0},
    GridCase{"   ", false, 0, 0}));

} // namespace
