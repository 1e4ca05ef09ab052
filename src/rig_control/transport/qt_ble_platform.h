#pragma once

#include "rig_control/transport/ble_link.h"

#include <QHash>
#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

// The GATT client of Qt Bluetooth. On Linux it cannot ask for an MTU, has no
// run-time permission and does not filter the LE scan by service, so results
// are filtered here.
class QtBlePlatform : public BlePlatform {
    Q_OBJECT
public:
    explicit QtBlePlatform(QObject *parent = nullptr);
    ~QtBlePlatform() override;

    bool isSupported() override;
    QCoro::Task<std::optional<BleAdapterState>> adapterState() override;
    void startScan(const QStringList &serviceUuids, qint64 timeoutMs) override;
    void stopScan() override;
    QCoro::Task<RigByteTransportResult> connectDevice(QString deviceId, qint64 timeoutMs) override;
    QCoro::Task<BleDiscovery> discoverServices() override;
    QCoro::Task<RigByteTransportResult> enableNotifications(QString serviceUuid, QString charUuid) override;
    QCoro::Task<RigByteTransportResult> writeCharacteristic(QString serviceUuid, QString charUuid, QByteArray bytes,
                                                            bool withResponse) override;
    int currentMtu() override;
    QCoro::Task<std::optional<int>> requestMtu(int wanted) override;
    QCoro::Task<> disconnectDevice() override;

private:
    QLowEnergyService *service(const QString &uuid) const;

    QPointer<QBluetoothDeviceDiscoveryAgent> m_agent;
    QList<BleScanResult> m_results;
    QPointer<QLowEnergyController> m_controller;
    QHash<QString, QPointer<QLowEnergyService>> m_services;
};
