/*
 * Computes a 6-character Maidenhead locator by shifting the position into non-negative ranges. It
 * then peels off 20°×10° fields, 2°×1° squares and 5′×2.5′ subsquares, each taken from the
 * remainder of the step before.
 */
#include "aprs/lat_lon_to_grid.h"

#include <algorithm>
#include <cmath>

namespace lat_lon_to_grid {

QString latLonToMaidenhead6(double latitude, double longitude)
{
    const double x = longitude + 180.0;
    const double y = latitude + 90.0;
    const double fx = std::floor(x / 20.0);
    const double fy = std::floor(y / 10.0);
    const double rx = x - 20.0 * fx;
    const double ry = y - 10.0 * fy;
    const double sx = std::floor(rx / 2.0);
    const double sy = std::floor(ry);
    const double ux = std::floor((rx - 2.0 * sx) * 12.0);
    const double uy = std::floor((ry - sy) * 24.0);
    // Clamp only when forming the characters: the remainders above use the raw indices.
    const auto idx = [](double v, int hi) {
        // NaN becomes 0, and an out-of-range index is pinned to the last letter or digit. Latitude
        // 90 gives field index 18, which is written as R.
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
    };
    QString out;
    out += QChar('A' + idx(fx, 17));
    out += QChar('A' + idx(fy, 17));
    out += QChar('0' + idx(sx, 9));
    out += QChar('0' + idx(sy, 9));
    out += QChar('a' + idx(ux, 23));
    out += QChar('a' + idx(uy, 23));
    return out;
}

} // namespace lat_lon_to_grid
