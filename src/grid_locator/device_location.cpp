/*
 * Wraps a Qt position source behind the DeviceLocationSource interface. The source is made lazily
 * on first use, and an access error from it turns the permission answer to denied for ever.
 * currentPosition sets the preferred method from the accuracy, then lets a position update, a
 * source error and a Clock timer race to settle one FixWaiter. The coroutine awaits the waiter's
 * done signal, cancels the timer and reads the result. Permission answers come only from that
 * remembered access error.
 */
#include "grid_locator/device_location.h"

#include "platform/clock.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>

#include <cmath>


using device_location_detail::FixWaiter;

QtDeviceLocationSource::QtDeviceLocationSource(Factory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{
}

QtDeviceLocationSource::~QtDeviceLocationSource() = default;

QGeoPositionInfoSource *QtDeviceLocationSource::source()
{
    // Creation is tried only once: when the factory or the default gives null, m_created still
    // stays true, so later calls return null without trying again.
    if (!m_created) {
        m_created = true;
        m_source = m_factory ? m_factory(this) : QGeoPositionInfoSource::createDefaultSource(this);
        if (m_source)
            connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error e) {
                // Only AccessError sets the flag, and nothing clears it, so checkPermission
                // answers deniedForever until the object is gone.
                if (e == QGeoPositionInfoSource::AccessError)
                    m_accessDenied = true;
            });
    }
    return m_source;
}

bool QtDeviceLocationSource::isServiceEnabled()
{
    QGeoPositionInfoSource *s = source();
    return s && s->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

LocationPermission QtDeviceLocationSource::checkPermission()
{
    return m_accessDenied ? LocationPermission::deniedForever : LocationPermission::granted;
}

QCoro::Task<LocationPermission> QtDeviceLocationSource::requestPermission()
{
    // Nothing to ask: the answer stands until the program starts again.
    co_return checkPermission();
}

QCoro::Task<std::optional<DeviceFix>> QtDeviceLocationSource::currentPosition(LocationAccuracy accuracy, qint64 timeLimitMs)
{
    QPointer<QGeoPositionInfoSource> s = source();
    if (!s)
        co_return std::nullopt;
    const auto offered = s->supportedPositioningMethods();
    // Medium accuracy, or a source with no satellite method, allows every method.
    if (accuracy == LocationAccuracy::high && (offered & QGeoPositionInfoSource::SatellitePositioningMethods))
        s->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    else
        s->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);

    // The waiter is parented to this object and watched through a QPointer, so a waiter deleted
    // with its parent during the await reads as null and gives nullopt.
    QPointer<FixWaiter> waiter = new FixWaiter(this);
    // The waiter is the connection context, so these handlers stop when it is deleted; an invalid
    // coordinate is ignored and leaves the request waiting for another update or the limit, and a
    // non-finite altitude becomes 0.
    connect(s, &QGeoPositionInfoSource::positionUpdated, waiter, [w = waiter.data()](const QGeoPositionInfo &info) {
        const QGeoCoordinate c = info.coordinate();
        if (!c.isValid())
            return;
        const double altitude = std::isfinite(c.altitude()) ? c.altitude() : 0.0;
        w->settle(DeviceFix{c.latitude(), c.longitude(), altitude});
    });
    connect(s, &QGeoPositionInfoSource::errorOccurred, waiter, [w = waiter.data()](QGeoPositionInfoSource::Error e) {
        if (e != QGeoPositionInfoSource::NoError)
            w->settle(std::nullopt);
    });
    TimerHandle limit = Clock::instance().callLater(timeLimitMs, waiter, [w = waiter.data()] { w->settle(std::nullopt); });
    // The source's own limit is a little longer; ours decides.
    s->requestUpdate(int(timeLimitMs + 1000));
    // If requestUpdate settled the waiter at once, done was already emitted; checking settled
    // avoids awaiting a signal that has passed.
    if (waiter && !waiter->settled)
        co_await qCoro(waiter.data(), &FixWaiter::done);
    // The timer is cancelled on every path, so it cannot settle a waiter that is already on its
    // way out.
    limit.cancel();
    std::optional<DeviceFix> result;
    if (waiter) {
        result = waiter->result;
        waiter->deleteLater();
    }
    co_return result;
}

#include "moc_device_location.cpp"
