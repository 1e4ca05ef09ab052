/*
 * Checks the six-character locators that latLonToMaidenhead6 computes from a table of coordinates.
 * The table covers the poles and 180° east, which stay in field R. It also covers values just
 * below zero, which fall into the last square and subsquare of the field below.
 */
#include "aprs/lat_lon_to_grid.h"

#include <gtest/gtest.h>

namespace {

TEST(LatLonToMaidenhead6, GivesTheLocatorWithClampedEdges)
{
    const struct {
        double lat;
        double lon;
        const char *grid;
    } cases[] = {
        {0, 0, "JJ00aa"},
        {-90, -180, "AA00aa"},
        {0, 180, "RJ00aa"},
        {90, 0, "JR00aa"},
        {90, 180, "RR00aa"},
        {49.058333, -72.029167, "FN39xb"},
        {60.4752, 25.0947, "KP20nl"},
        {-33.8688, 151.2093, "QF56od"},
        {-0.000001, -0.000001, "II99xx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.grid);
        EXPECT_EQ(lat_lon_to_grid::latLonToMaidenhead6(c.lat, c.lon), QString::fromLatin1(c.grid));
    }
}

} // namespace
