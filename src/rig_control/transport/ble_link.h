#pragma once

#include "rig_control/transport/rig_byte_transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What a Bluetooth LE link connects to.
struct BleLinkTarget {
    static constexpr qint64 kScanTimeoutMs = 12'000;

    std::optional<QString> deviceId; // a MAC address (upper-cased) or a platform UUID
    std::optional<QString> name;     // the scan's name filter
    QStringList serviceUuids;        // in order of preference
    std::optional<QString> writeCharUuid;
    std::optional<QString> notifyCharUuid;
    qint64 timeoutMs = kScanTimeoutMs;

    static BleLinkTarget forHost(const QString &host, QStringList serviceUuids,
                                 std::optional<QString> writeCharUuid = std::nullopt,
                                 std::optional<QString> notifyCharUuid = std::nullopt);
    static bool looksLikeDeviceId(const QString &text);
    bool matchesName(const QString &platformName, const QString &advertisedName) const;

    bool operator==(const BleLinkTarget &) const = default;
};

namespace ble_link {

// The full lower-case dashed form of a UUID text; 4 or 8 hex digits are short
// forms on the Bluetooth Base UUID. Absent for anything else.
std::optional<QString> fullUuid(const QString &text);

} // namespace ble_link

// One Bluetooth LE GATT connection: one service, a characteristic to write to
// and one to listen on. It knows nothing of what the bytes mean. A link serves
// one connection; the transports make a new one for each connect.
class BleLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinMtu = 23;
    static constexpr int kMaxMtu = 517;
    static inline const QString kNotConnected = QStringLiteral("BleLink.write while not connected");

    using QObject::QObject;

    // Fails with a RigTransportFailure when the reason is known, else with the
    // platform's own error.
    virtual QCoro::Task<RigByteTransportResult> connect() = 0;
    // One characteristic write; the caller cuts its data to the MTU.
    virtual QCoro::Task<RigByteTransportResult> write(QByteArray bytes) = 0;
    // Asks for a larger MTU where the platform can; returns the MTU held.
    virtual QCoro::Task<int> requestMtu() = 0;
    // Drops everything quietly; never fails and posts nothing.
    virtual QCoro::Task<> disconnect() = 0;
    virtual int mtu() const = 0;

Q_SIGNALS:
    void notifications(const QByteArray &value);
    void onDisconnected();
};

using BleLinkFactory = std::function<std::unique_ptr<BleLink>(const BleLinkTarget &)>;

// ---- what the link needs of the platform's GATT client -------------------------

enum class BleAdapterState { unknown, unavailable, unauthorized, turningOn, on, turningOff, off };

struct BleCharacteristicInfo {
    QString uuid;
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
};

struct BleServiceInfo {
    QString uuid;
    QList<BleCharacteristicInfo> characteristics;
};

struct BleScanResult {
    QString deviceId;
    QString platformName;
    QString advertisedName;
};

struct BleDiscovery {
    RigByteTransportResult result;
    QList<BleServiceInfo> services;
};

// The platform's Bluetooth LE GATT client, for one device at a time. UUIDs are
// in the full lower-case form. Errors come back as failed results, unchanged.
class BlePlatform : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isSupported() = 0;
    // Absent when the state cannot be read.
    virtual QCoro::Task<std::optional<BleAdapterState>> adapterState() = 0;
    // One scan in the process: starting one stops any other. Results come on
    // scanResults; the platform stops the scan after timeoutMs.
    virtual void startScan(const QStringList &serviceUuids, qint64 timeoutMs) = 0;
    virtual void stopScan() = 0;
    virtual QCoro::Task<RigByteTransportResult> connectDevice(QString deviceId, qint64 timeoutMs) = 0;
    virtual QCoro::Task<BleDiscovery> discoverServices() = 0;
    virtual QCoro::Task<RigByteTransportResult> enableNotifications(QString serviceUuid, QString charUuid) = 0;
    virtual QCoro::Task<RigByteTransportResult> writeCharacteristic(QString serviceUuid, QString charUuid,
                                                                    QByteArray bytes, bool withResponse) = 0;
    virtual int currentMtu() = 0;
    // Absent when refused or not possible here.
    virtual QCoro::Task<std::optional<int>> requestMtu(int wanted) = 0;
    virtual QCoro::Task<> disconnectDevice() = 0;

Q_SIGNALS:
    // The current results of the running scan.
    void scanResults(const QList<BleScanResult> &results);
    void deviceDisconnected();
    void characteristicChanged(const QString &charUuid, const QByteArray &value);
};

using BlePlatformFactory = std::function<std::unique_ptr<BlePlatform>()>;

// The BleLink on the platform's GATT client (Qt Bluetooth by default).
class GattBleLink : public BleLink {
    Q_OBJECT
public:
    static constexpr qint64 kConnectTimeoutMs = 15'000;
    static constexpr int kWantedMtu = 517;
    static inline const QString kNoBle = QStringLiteral("This device has no Bluetooth LE.");
    static inline const QString kNotAllowed = QStringLiteral(
        "Bluetooth is not allowed for this app — allow it in the system Settings, then start rig control again.");
    static inline const QString kTurnedOff = QStringLiteral("Bluetooth is turned off — turn it on to reach the rig.");
    static inline const QString kNoService = QStringLiteral(
        "The Bluetooth device does not offer the rig control service — is it the right radio or adapter?");

    explicit GattBleLink(BleLinkTarget target, BlePlatformFactory platform = {}, QObject *parent = nullptr);
    ~GattBleLink() override;

    QCoro::Task<RigByteTransportResult> connect() override;
    QCoro::Task<RigByteTransportResult> write(QByteArray bytes) override;
    QCoro::Task<int> requestMtu() override;
    QCoro::Task<> disconnect() override;
    int mtu() const override { return m_mtu; }
    bool isConnected() const { return m_connected; }
    const BleLinkTarget &target() const { return m_target; }

    // The platform this process uses: Qt Bluetooth.
    static std::unique_ptr<BlePlatform> defaultPlatform();

private:
    QCoro::Task<RigByteTransportResult> findDevice(QStringList services, QString *deviceId);
    void onDeviceDisconnected();

    const BleLinkTarget m_target;
    BlePlatformFactory m_platformFactory;
    std::unique_ptr<BlePlatform> m_platform;
    std::optional<QString> m_service;
    std::optional<BleCharacteristicInfo> m_writeChar;
    QString m_notifyChar;
    int m_mtu = kMinMtu;
    bool m_connected = false;
};
