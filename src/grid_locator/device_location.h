#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;

enum class LocationPermission { denied, deniedForever, granted };
enum class LocationAccuracy { high, medium };

struct DeviceFix {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitudeM = 0.0;
};

namespace device_location_detail {

// One request's outcome, settled once by the first of fix, error or time limit.
class FixWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void settle(std::optional<DeviceFix> fix)
    {
        if (settled)
            return;
        settled = true;
        result = fix;
        Q_EMIT done();
    }
    bool settled = false;
    std::optional<DeviceFix> result;

Q_SIGNALS:
    void done();
};

} // namespace device_location_detail

// The device's own position, behind a seam so the map can be driven by a
// canned source. A fix that does not come within the time limit is a failure.
class DeviceLocationSource {
public:
    virtual ~DeviceLocationSource() = default;
    virtual bool isServiceEnabled() = 0;
    virtual LocationPermission checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    virtual QCoro::Task<std::optional<DeviceFix>> currentPosition(LocationAccuracy accuracy, qint64 timeLimitMs) = 0;
};

// Qt Positioning. Qt 6.4 has no permission API, so: no source (or one that
// offers no positioning method) is the service switched off; an access error
// from the source means denied for ever; there is never a prompt to show.
// High accuracy prefers satellite positioning where offered, medium takes any.
// The time limits run on the process Clock.
class QtDeviceLocationSource : public QObject, public DeviceLocationSource {
    Q_OBJECT
public:
    using Factory = std::function<QGeoPositionInfoSource *(QObject *parent)>;
    // factory empty: the platform's default source.
    explicit QtDeviceLocationSource(Factory factory = {}, QObject *parent = nullptr);
    ~QtDeviceLocationSource() override;

    bool isServiceEnabled() override;
    LocationPermission checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<DeviceFix>> currentPosition(LocationAccuracy accuracy, qint64 timeLimitMs) override;

private:
    QGeoPositionInfoSource *source();

    Factory m_factory;
    QPointer<QGeoPositionInfoSource> m_source;
    bool m_created = false;
    bool m_accessDenied = false;
};
