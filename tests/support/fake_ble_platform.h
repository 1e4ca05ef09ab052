/*
 * Stands in for the platform's GATT client, driven by a Script that the test shares with every
 * platform the factory makes. Each call answers from the script's fields and records what it was
 * asked: scan arguments and counts, the device id, the notifying characteristic, every write and
 * each disconnect. The test can then check the link's requests afterwards. Scan reports arrive
 * through the process Clock, while notify and drop emit their signals at once.
 */
#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/ble_link.h"

#include <QPointer>

#include <memory>

// The platform's GATT client, scripted: adapter state, scan results arriving
// in virtual time, the device's services, MTU, notifications, drops and failing
// writes. Records what the link asked of it.
class FakeBlePlatform : public BlePlatform {
public:
    // Holds both the inputs set by the test and the record written back, and outlives any one
    // platform.
    struct Script {
        bool supported = true;
        std::optional<BleAdapterState> adapter = BleAdapterState::on;
        // Reports the scan delivers, each after its delay from the scan's start.
        QList<std::pair<qint64, QList<BleScanResult>>> scan;
        RigByteTransportResult connectResult = RigByteTransportResult::success();
        QList<BleServiceInfo> services;
        int mtu = 23;
        // Returned by requestMtu whatever size was asked for, while currentMtu keeps reporting
        // mtu.
        std::optional<int> grantedMtu;
        bool failWrites = false;

        // What the link did.
        QStringList scannedFor;
        int scans = 0;
        int scanStops = 0;
        QString connectedTo;
        QString notifyingOn;
        struct Write {
            QString charUuid;
            QByteArray bytes;
            bool withResponse;
        };
        QList<Write> writes;
        int disconnects = 0;
        // Set by each constructor, so it points at the newest platform and turns null once that
        // platform is deleted.
        QPointer<FakeBlePlatform> current;
    };

    explicit FakeBlePlatform(std::shared_ptr<Script> script) : m_script(std::move(script)) { m_script->current = this; }

    static BlePlatformFactory factory(std::shared_ptr<Script> script)
    {
        return [script]() -> std::unique_ptr<BlePlatform> { return std::make_unique<FakeBlePlatform>(script); };
    }

    bool isSupported() override { return m_script->supported; }
    QCoro::Task<std::optional<BleAdapterState>> adapterState() override { co_return m_script->adapter; }
    void startScan(const QStringList &serviceUuids, qint64) override
    {
        ++m_script->scans;
        m_script->scannedFor = serviceUuids;
        // Each scan gets its own flag, so stopScan silences the reports this scan has scheduled.
        auto scanning = std::make_shared<bool>(true);
        m_scanning = scanning;
        for (const auto &[delay, results] : m_script->scan)
            Clock::instance().callLater(delay, this, [this, scanning, results] {
                if (*scanning)
                    Q_EMIT scanResults(results);
            });
    }
    void stopScan() override
    {
        ++m_script->scanStops;
        if (m_scanning)
            *m_scanning = false;
    }
    QCoro::Task<RigByteTransportResult> connectDevice(QString deviceId, qint64) override
    {
        // The device id is recorded even when connectResult is a failure.
        m_script->connectedTo = deviceId;
        co_return m_script->connectResult;
    }
    QCoro::Task<BleDiscovery> discoverServices() override
    {
        // Service discovery always succeeds with the scripted list.
        co_return BleDiscovery{RigByteTransportResult::success(), m_script->services};
    }
    QCoro::Task<RigByteTransportResult> enableNotifications(QString, QString charUuid) override
    {
        m_script->notifyingOn = charUuid;
        co_return RigByteTransportResult::success();
    }
    QCoro::Task<RigByteTransportResult> writeCharacteristic(QString, QString charUuid, QByteArray bytes,
                                                            bool withResponse) override
    {
        // Recorded before the failure check, so failed writes also appear in writes.
        m_script->writes << Script::Write{charUuid, bytes, withResponse};
        if (m_script->failWrites)
            co_return RigByteTransportResult::failed(QStringLiteral("GATT error 0x0e"));
        co_return RigByteTransportResult::success();
    }
    int currentMtu() override { return m_script->mtu; }
    QCoro::Task<std::optional<int>> requestMtu(int) override { co_return m_script->grantedMtu; }
    QCoro::Task<> disconnectDevice() override
    {
        ++m_script->disconnects;
        co_return;
    }

    void notify(const QString &charUuid, const QByteArray &value) { Q_EMIT characteristicChanged(charUuid, value); }
    void drop() { Q_EMIT deviceDisconnected(); }

private:
    std::shared_ptr<Script> m_script;
    std::shared_ptr<bool> m_scanning;
};
