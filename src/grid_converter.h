#pragma once

#include <QString>

#include <optional>

// The strict home-position parser of the pass pages: a Maidenhead locator of
// 2 to 10 characters (taken at the centre of its square) or "latitude,longitude".
class GridConverter {
public:
    GridConverter() = delete;

    struct LatLon {
        double latitude;
        double longitude;
        bool operator==(const LatLon &) const = default;
    };

    static std::optional<LatLon> parseLocation(const QString &text);
    static std::optional<LatLon> gridToLatLon(const QString &text);
};
