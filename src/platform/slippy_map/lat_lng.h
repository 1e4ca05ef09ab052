#pragma once

// A position on the map in degrees: latitude north positive, longitude east positive.
struct LatLng {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const LatLng &) const = default;
};

// An area given by its south-west and north-east corners.
struct LatLngBounds {
    double south = 0.0;
    double west = 0.0;
    double north = 0.0;
    double east = 0.0;
    bool operator==(const LatLngBounds &) const = default;
};
