/*
 * Implements the Bluetooth LE platform through Qt Bluetooth: a discovery agent for scans, one
 * QLowEnergyController for the connected device, and service objects kept by UUID text. The
 * expected order is connectDevice, then discoverServices to list services and characteristics and
 * store the service objects, then enableNotifications and writeCharacteristic, which look services
 * up by that text. Each Qt signal answer is turned into an awaited Completer. disconnectDevice and
 * the destructor detach from the controller before closing it, so a requested close does not emit
 * deviceDisconnected.
 */
#include "rig_control/transport/qt_ble_platform.h"

#include "platform/clock.h"
#include "platform/completer.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyController>
#include <QLowEnergyService>

namespace qt_ble_platform_detail {

// One LE scan in the process: a new one stops the one before.
QPointer<QBluetoothDeviceDiscoveryAgent> &runningBleScan()
{
    // Shared by every instance, so a scan started by another instance is stopped too. The QPointer
    // turns null when the agent is deleted.
    static QPointer<QBluetoothDeviceDiscoveryAgent> agent;
    return agent;
}

QString bleUuidText(const QBluetoothUuid &uuid)
{
    // Lowercase without braces. This is the form of the m_services keys and of the UUIDs matched
    // against the scan filter.
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

QString bleDeviceIdOf(const QBluetoothDeviceInfo &info)
{
    // The address in uppercase when the platform reports one, else the device UUID. connectDevice
    // tells them apart by length, since address text such as "AA:BB:CC:DD:EE:FF" is 17 characters.
    return info.address().isNull() ? bleUuidText(info.deviceUuid()) : info.address().toString().toUpper();
}

} // namespace qt_ble_platform_detail

using namespace qt_ble_platform_detail;

QtBlePlatform::QtBlePlatform(QObject *parent) : BlePlatform(parent) {}

QtBlePlatform::~QtBlePlatform()
{
    stopScan();
    if (m_controller) {
        m_controller->disconnect(this);
        m_controller->disconnectFromDevice();
        m_controller->deleteLater();
    }
}

bool QtBlePlatform::isSupported()
{
    // Supported when the system lists at least one local adapter.
    return !QBluetoothLocalDevice::allDevices().isEmpty();
}

QCoro::Task<std::optional<BleAdapterState>> QtBlePlatform::adapterState()
{
    QBluetoothLocalDevice adapter;
    if (!adapter.isValid())
        co_return BleAdapterState::unavailable;
    // An invalid adapter gives unavailable and a powered-off host gives off. Any other host mode
    // counts as on.
    co_return adapter.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? BleAdapterState::off : BleAdapterState::on;
}

void QtBlePlatform::startScan(const QStringList &serviceUuids, qint64 timeoutMs)
{
    // Stops another instance's running scan before this one's own.
    if (QBluetoothDeviceDiscoveryAgent *other = runningBleScan())
        other->stop();
    stopScan();
    m_results.clear();
    auto *agent = new QBluetoothDeviceDiscoveryAgent(this);
    agent->setLowEnergyDiscoveryTimeout(static_cast<int>(timeoutMs));
    auto offer = [this, serviceUuids](const QBluetoothDeviceInfo &info) {
        // Skips devices that are not LE, that advertise none of the wanted services, or whose id
        // is already listed. Wanted services are matched as lowercase braceless text, so
        // serviceUuids must be in that form. Each new device emits the whole list.
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            return;
        bool wanted = false;
        for (const QBluetoothUuid &uuid : info.serviceUuids())
            wanted = wanted || serviceUuids.contains(bleUuidText(uuid));
        if (!wanted)
            return;
        const QString id = bleDeviceIdOf(info);
        for (const BleScanResult &r : std::as_const(m_results))
            if (r.deviceId == id)
                return;
        m_results << BleScanResult{id, info.name(), info.name()};
        Q_EMIT scanResults(m_results);
    };
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, offer);
    // Updates are offered again, so a device whose service UUIDs arrive later still gets listed.
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [offer](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) { offer(info); });
    m_agent = agent;
    runningBleScan() = agent;
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBlePlatform::stopScan()
{
    if (!m_agent)
        return;
    // Detached first, so nothing the agent emits while stopping reaches this object.
    m_agent->disconnect(this);
    m_agent->stop();
    m_agent->deleteLater();
    m_agent.clear();
}

QCoro::Task<RigByteTransportResult> QtBlePlatform::connectDevice(QString deviceId, qint64 timeoutMs)
{
    // Text of length 17 is parsed as an address, any other text as a device UUID.
    QBluetoothDeviceInfo info = deviceId.size() == 17 ? QBluetoothDeviceInfo(QBluetoothAddress(deviceId), QString(), 0)
                                                      : QBluetoothDeviceInfo(QBluetoothUuid(deviceId), QString(), 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    QLowEnergyController *controller = QLowEnergyController::createCentral(info, this);
    m_controller = controller;
    Completer<QString> done; // empty: connected
    connect(controller, &QLowEnergyController::connected, this, [done]() mutable { done.complete(QString()); });
    connect(controller, &QLowEnergyController::errorOccurred, this, [done, controller](QLowEnergyController::Error) mutable {
        done.complete(controller->errorString().isEmpty() ? QStringLiteral("Bluetooth LE connect failed")
                                                          : controller->errorString());
    });
    // This connection outlives the connect wait, so a later drop of the link still emits
    // deviceDisconnected.
    connect(controller, &QLowEnergyController::disconnected, this, [this, done]() mutable {
        done.complete(QStringLiteral("The Bluetooth device disconnected"));
        Q_EMIT deviceDisconnected();
    });
    TimerHandle limit = Clock::instance().callLater(timeoutMs, controller, [done]() mutable {
        done.complete(QStringLiteral("Bluetooth LE connect timed out"));
    });
    controller->connectToDevice();
    const QString error = co_await done.future();
    limit.cancel();
    // Empty text means connected. Otherwise it holds the reason from error, disconnect or timeout.
    if (!error.isEmpty())
        co_return RigByteTransportResult::failed(error);
    co_return RigByteTransportResult::success();
}

QCoro::Task<BleDiscovery> QtBlePlatform::discoverServices()
{
    BleDiscovery discovery;
    // Held as a QPointer because the controller can be deleted while this coroutine is suspended.
    QPointer<QLowEnergyController> controller = m_controller;
    if (!controller) {
        discovery.result = RigByteTransportResult::failed(QStringLiteral("Bluetooth LE device not connected"));
        co_return discovery;
    }
    Completer<bool> listed;
    // Local context object: the connections made to it end when the coroutine returns.
    QObject context;
    connect(controller, &QLowEnergyController::discoveryFinished, &context, [listed]() mutable { listed.complete(true); });
    connect(controller, &QLowEnergyController::errorOccurred, &context, [listed](QLowEnergyController::Error) mutable {
        listed.complete(false);
    });
    controller->discoverServices();
    if (!co_await listed.future() || !controller) {
        discovery.result = RigByteTransportResult::failed(QStringLiteral("Bluetooth LE service discovery failed"));
        co_return discovery;
    }
    // Services are detailed one at a time. A missing service object is skipped, a service whose
    // details fail is still listed with no characteristics, and losing the controller stops the
    // loop while the services found so far are still returned as a success.
    for (const QBluetoothUuid &uuid : controller->services()) {
        QLowEnergyService *service = controller->createServiceObject(uuid, this);
        if (!service)
            continue;
        Completer<bool> detailed;
        connect(service, &QLowEnergyService::stateChanged, &context, [detailed](QLowEnergyService::ServiceState s) mutable {
            if (s == QLowEnergyService::RemoteServiceDiscovered)
                detailed.complete(true);
        });
        connect(service, &QLowEnergyService::errorOccurred, &context,
                [detailed](QLowEnergyService::ServiceError) mutable { detailed.complete(false); });
        service->discoverDetails();
        const bool ok = co_await detailed.future();
        if (!controller)
            break;
        BleServiceInfo info{bleUuidText(uuid), {}};
        if (ok) {
            for (const QLowEnergyCharacteristic &c : service->characteristics()) {
                const auto p = c.properties();
                info.characteristics << BleCharacteristicInfo{bleUuidText(c.uuid()), bool(p & QLowEnergyCharacteristic::Write),
                                                              bool(p & QLowEnergyCharacteristic::WriteNoResponse),
                                                              bool(p & QLowEnergyCharacteristic::Notify),
                                                              bool(p & QLowEnergyCharacteristic::Indicate)};
            }
        }
        m_services.insert(info.uuid, service);
        discovery.services << info;
    }
    discovery.result = RigByteTransportResult::success();
    co_return discovery;
}

QLowEnergyService *QtBlePlatform::service(const QString &uuid) const
{
    // Null for an unknown UUID or a service object already deleted.
    return m_services.value(uuid).data();
}

QCoro::Task<RigByteTransportResult> QtBlePlatform::enableNotifications(QString serviceUuid, QString charUuid)
{
    QLowEnergyService *s = service(serviceUuid);
    if (!s)
        co_return RigByteTransportResult::failed(QStringLiteral("Bluetooth LE service missing"));
    const QLowEnergyCharacteristic c = s->characteristic(QBluetoothUuid(charUuid));
    connect(s, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic &changed, const QByteArray &value) {
                Q_EMIT characteristicChanged(bleUuidText(changed.uuid()), value);
            });
    // Without a configuration descriptor nothing is written, and the call still succeeds.
    // Indication is chosen only when Notify is absent, and the descriptor write is not awaited.
    const QLowEnergyDescriptor cccd = c.clientCharacteristicConfiguration();
    if (cccd.isValid()) {
        const bool indicateOnly = !(c.properties() & QLowEnergyCharacteristic::Notify);
        s->writeDescriptor(cccd, indicateOnly ? QLowEnergyCharacteristic::CCCDEnableIndication
                                              : QLowEnergyCharacteristic::CCCDEnableNotification);
    }
    co_return RigByteTransportResult::success();
}

QCoro::Task<RigByteTransportResult> QtBlePlatform::writeCharacteristic(QString serviceUuid, QString charUuid,
                                                                       QByteArray bytes, bool withResponse)
{
    QPointer<QLowEnergyService> s = service(serviceUuid);
    if (!s)
        co_return RigByteTransportResult::failed(QStringLiteral("Bluetooth LE service missing"));
    const QLowEnergyCharacteristic c = s->characteristic(QBluetoothUuid(charUuid));
    // A write without response counts as success at once, with no confirmation from the device.
    if (!withResponse) {
        s->writeCharacteristic(c, bytes, QLowEnergyService::WriteWithoutResponse);
        co_return RigByteTransportResult::success();
    }
    Completer<bool> written;
    QObject context;
    connect(s, &QLowEnergyService::characteristicWritten, &context,
            [written](const QLowEnergyCharacteristic &, const QByteArray &) mutable { written.complete(true); });
    connect(s, &QLowEnergyService::errorOccurred, &context,
            [written](QLowEnergyService::ServiceError) mutable { written.complete(false); });
    // Deletion of the service also ends the wait, with failure.
    connect(s, &QObject::destroyed, &context, [written]() mutable { written.complete(false); });
    s->writeCharacteristic(c, bytes, QLowEnergyService::WriteWithResponse);
    if (!co_await written.future())
        co_return RigByteTransportResult::failed(QStringLiteral("Bluetooth LE write failed"));
    co_return RigByteTransportResult::success();
}

int QtBlePlatform::currentMtu()
{
    // With no controller the minimum MTU is reported.
    return m_controller ? m_controller->mtu() : BleLink::kMinMtu;
}

QCoro::Task<std::optional<int>> QtBlePlatform::requestMtu(int)
{
    // Qt Bluetooth negotiates on its own where the system allows and offers no request.
    co_return std::nullopt;
}

QCoro::Task<> QtBlePlatform::disconnectDevice()
{
    stopScan();
    for (const QPointer<QLowEnergyService> &s : std::as_const(m_services))
        if (s)
            s->deleteLater();
    m_services.clear();
    // Detached before closing, so the disconnected handler set in connectDevice does not emit
    // deviceDisconnected for a requested close.
    if (QLowEnergyController *controller = m_controller) {
        controller->disconnect(this);
        controller->disconnectFromDevice();
        controller->deleteLater();
    }
    m_controller.clear();
    co_return;
}

std::unique_ptr<BlePlatform> GattBleLink::defaultPlatform()
{
    return std::make_unique<QtBlePlatform>();
}

#include "moc_qt_ble_platform.cpp"
