#pragma once

#include <QString>

namespace lat_lon_to_grid {

// The 6-character Maidenhead locator of a position (degrees, north and east
// positive): field letters A-R, square digits, subsquare letters a-x.
QString latLonToMaidenhead6(double latitude, double longitude);

} // namespace lat_lon_to_grid
