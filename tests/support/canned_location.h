#pragma once

#include "grid_locator/device_location.h"
#include "grid_locator/grid_locator_state.h"

#include <memory>

// The device position behind the map's seam, answered at once: a fixed fix,
// or (fix absent) a failed one. Tests and the screens program install it so
// no page waits on the platform's positioning.
class CannedLocation : public DeviceLocationSource {
public:
    explicit CannedLocation(std::optional<DeviceFix> fix = std::nullopt) : fix(fix) {}
    std::optional<DeviceFix> fix;
    bool isServiceEnabled() override { return true; }
    LocationPermission checkPermission() override { return LocationPermission::granted; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::granted; }
    QCoro::Task<std::optional<DeviceFix>> currentPosition(LocationAccuracy, qint64) override { co_return fix; }
};

// A canned position that counts each time a page asks whether the platform
// can locate the device (the first step of every ask).
class CountedLocation : public CannedLocation {
public:
    CountedLocation(std::shared_ptr<int> asks, std::optional<DeviceFix> fix) : CannedLocation(fix), asks(std::move(asks)) {}
    std::shared_ptr<int> asks;
    bool isServiceEnabled() override
    {
        ++*asks;
        return true;
    }
};

inline void installCannedLocation(std::optional<DeviceFix> fix = std::nullopt)
{
    GridLocatorPageState::setDefaultLocationSourceFactory([fix] { return std::make_shared<CannedLocation>(fix); });
}
