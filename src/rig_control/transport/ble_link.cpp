/*
 * Connects to a radio over Bluetooth Low Energy GATT through a platform object that the factory
 * makes fresh for each connect, and carries bytes by writing one characteristic and forwarding
 * notifications from another. connect tears down any earlier session, checks the adapter,
 * normalises the configured UUIDs, finds the device by fixed id or by a name-filtered scan, then
 * connects, discovers services and picks the write and notify characteristics. After each await it
 * checks that the link still exists, and from connectDevice on that it still holds the same
 * platform, or else reports being overtaken. write, requestMtu and disconnect share the connected
 * flag, service, characteristics and MTU that connect sets, and disconnect resets them all.
 */
#include "rig_control/transport/ble_link.h"

#include "platform/clock.h"
#include "platform/completer.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace ble_link_detail {

// Callers pass permanent true for a missing or unauthorised adapter, and false for one that is
// off, a device not found or a service not offered.
RigByteTransportResult bleFailure(const QString &text, bool permanent)
{
    return RigByteTransportResult::failed(RigTransportFailure{text, permanent});
}

int clampBleMtu(int mtu)
{
    // Keeps both the first MTU and any later grant within kMinMtu to kMaxMtu.
    return std::clamp(mtu, BleLink::kMinMtu, BleLink::kMaxMtu);
}

} // namespace ble_link_detail

using namespace ble_link_detail;

// ---- target ------------------------------------------------------------------

bool BleLinkTarget::looksLikeDeviceId(const QString &text)
{
    // Six colon-separated hex pairs, such as "aa:bb:cc:dd:ee:ff", or the dashed 8-4-4-4-12 UUID
    // form; static, so each pattern is built once.
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString t = text.trimmed();
    return mac.match(t).hasMatch() || uuid.match(t).hasMatch();
}

BleLinkTarget BleLinkTarget::forHost(const QString &host, QStringList serviceUuids, std::optional<QString> writeCharUuid,
                                     std::optional<QString> notifyCharUuid)
{
    BleLinkTarget target;
    target.serviceUuids = std::move(serviceUuids);
    target.writeCharUuid = std::move(writeCharUuid);
    target.notifyCharUuid = std::move(notifyCharUuid);
    const QString trimmed = host.trimmed();
    // With neither id nor name set, matchesName accepts every scan result, so the first one found
    // is taken.
    if (trimmed.isEmpty())
        return target;
    if (looksLikeDeviceId(trimmed)) {
        // A matched MAC is always 17 characters and a matched UUID 36, so the length tells them
        // apart; only a MAC is uppercased.
        const bool isMac = trimmed.size() == 17;
        target.deviceId = isMac ? trimmed.toUpper() : trimmed;
    } else {
        // Any other text becomes a case-insensitive name filter for the scan.
        target.name = trimmed;
    }
    return target;
}

bool BleLinkTarget::matchesName(const QString &platformName, const QString &advertisedName) const
{
    // An empty filter matches every device; otherwise it is a substring test against either name,
    // so "ic-705" matches "ICOM IC-705 BLE".
    const QString filter = name.value_or(QString()).trimmed().toLower();
    if (filter.isEmpty())
        return true;
    return platformName.toLower().contains(filter) || advertisedName.toLower().contains(filter);
}

namespace ble_link {

// Takes short or full UUIDs, with or without dashes, in any case, and returns the lowercase dashed
// 128-bit form: "180D" becomes "0000180d", then "0000180d-0000-1000-8000-00805f9b34fb" on the
// Bluetooth base UUID.
std::optional<QString> fullUuid(const QString &text)
{
    QString hex = text.trimmed().toLower();
    hex.remove(QLatin1Char('-'));
    // Any character other than a hex digit, after dashes are removed, rejects the text.
    for (QChar c : hex)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return std::nullopt;
    if (hex.size() == 4)
        hex = QStringLiteral("0000") + hex;
    if (hex.size() == 8)
        hex += QStringLiteral("00001000800000805f9b34fb");
    // Lengths other than 4, 8 or 32 digits, such as 6, are rejected.
    if (hex.size() != 32)
        return std::nullopt;
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
           + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

} // namespace ble_link

// ---- link --------------------------------------------------------------------

GattBleLink::GattBleLink(BleLinkTarget target, BlePlatformFactory platform, QObject *parent)
    : BleLink(parent), m_target(std::move(target)),
      m_platformFactory(platform ? std::move(platform) : BlePlatformFactory(&GattBleLink::defaultPlatform))
{
}

GattBleLink::~GattBleLink() = default;

QCoro::Task<RigByteTransportResult> GattBleLink::connect()
{
    // Tearing down first means every connect starts on a new platform with cleared state.
    co_await disconnect();
    QPointer<GattBleLink> self(this);
    m_platform = m_platformFactory();
    BlePlatform *platform = m_platform.get();
    if (!platform || !platform->isSupported())
        co_return bleFailure(kNoBle, true);

    const std::optional<BleAdapterState> state = co_await platform->adapterState();
    if (!self)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    // An absent state counts as unknown and, like any state not listed, lets the connect go on.
    switch (state.value_or(BleAdapterState::unknown)) {
    case BleAdapterState::unavailable:
        co_return bleFailure(kNoBle, true);
    case BleAdapterState::unauthorized:
        co_return bleFailure(kNotAllowed, true);
    case BleAdapterState::turningOff:
    case BleAdapterState::off:
        co_return bleFailure(kTurnedOff, false);
    default:
        break;
    }

    // Every UUID is checked before the radio is looked for.
    QStringList services;
    for (const QString &uuid : m_target.serviceUuids) {
        const std::optional<QString> full = ble_link::fullUuid(uuid);
        if (!full)
            co_return RigByteTransportResult::failed(QStringLiteral("Malformed Bluetooth UUID \"%1\"").arg(uuid));
        services << *full;
    }
    std::optional<QString> wantedWrite;
    std::optional<QString> wantedNotify;
    // A write or notify UUID is optional: absent or blank means it is chosen by properties later,
    // but a given one that is malformed fails the connect.
    for (auto [given, full] : {std::pair{&m_target.writeCharUuid, &wantedWrite}, std::pair{&m_target.notifyCharUuid, &wantedNotify}}) {
        if (!given->has_value() || given->value().trimmed().isEmpty())
            continue;
        *full = ble_link::fullUuid(**given);
        if (!*full)
            co_return RigByteTransportResult::failed(QStringLiteral("Malformed Bluetooth UUID \"%1\"").arg(**given));
    }

    QString deviceId;
    const RigByteTransportResult found = co_await findDevice(services, &deviceId);
    if (!self)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!found.ok)
        co_return found;

    // Hooked before connecting so a drop during setup is heard; onDeviceDisconnected ignores it
    // until m_connected is set.
    QObject::connect(platform, &BlePlatform::deviceDisconnected, this, &GattBleLink::onDeviceDisconnected);
    const RigByteTransportResult linked = co_await platform->connectDevice(deviceId, kConnectTimeoutMs);
    // A disconnect or new connect during the await replaces m_platform, so the platform is
    // compared as well as the link.
    if (!self || m_platform.get() != platform)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!linked.ok)
        co_return linked;

    const BleDiscovery discovery = co_await platform->discoverServices();
    if (!self || m_platform.get() != platform)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!discovery.result.ok)
        co_return discovery.result;

    const BleServiceInfo *service = nullptr;
    // Services are tried in configured order and the first one the device offers wins.
    for (const QString &uuid : services) {
        const auto it = std::find_if(discovery.services.begin(), discovery.services.end(),
                                     [&](const BleServiceInfo &s) { return s.uuid == uuid; });
        if (it != discovery.services.end()) {
            service = &*it;
            break;
        }
    }
    std::optional<BleCharacteristicInfo> writeChar;
    std::optional<BleCharacteristicInfo> notifyChar;
    if (service) {
        for (const BleCharacteristicInfo &c : service->characteristics) {
            // A given UUID must match exactly; otherwise any capable characteristic qualifies, the
            // first is kept, and one characteristic may fill both roles.
            const bool writable = wantedWrite ? c.uuid == *wantedWrite : (c.write || c.writeWithoutResponse);
            const bool notifies = wantedNotify ? c.uuid == *wantedNotify : (c.notify || c.indicate);
            if (writable && !writeChar)
                writeChar = c;
            if (notifies && !notifyChar)
                notifyChar = c;
        }
    }
    // The device link is dropped, but the platform stays held until the next disconnect.
    if (!service || !writeChar || !notifyChar) {
        co_await platform->disconnectDevice();
        co_return bleFailure(kNoService, false);
    }

    m_service = service->uuid;
    m_writeChar = writeChar;
    m_notifyChar = notifyChar->uuid;
    // Values from the notify characteristic are forwarded only once m_connected is set, so
    // anything arriving during setup is dropped.
    QObject::connect(platform, &BlePlatform::characteristicChanged, this,
                     [this](const QString &uuid, const QByteArray &value) {
                         if (m_connected && uuid == m_notifyChar && !value.isEmpty())
                             Q_EMIT notifications(value);
                     });
    const QString serviceUuid = *m_service;
    const RigByteTransportResult listening = co_await platform->enableNotifications(serviceUuid, m_notifyChar);
    if (!self || m_platform.get() != platform)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!listening.ok)
        co_return listening;
    m_mtu = clampBleMtu(platform->currentMtu());
    // Set last, so write and notifications stay refused until every member above is filled.
    m_connected = true;
    co_return RigByteTransportResult::success();
}

QCoro::Task<RigByteTransportResult> GattBleLink::findDevice(QStringList services, QString *deviceId)
{
    // A fixed device id skips scanning entirely.
    if (m_target.deviceId) {
        *deviceId = *m_target.deviceId;
        co_return RigByteTransportResult::success();
    }
    BlePlatform *platform = m_platform.get();
    Completer<std::optional<QString>> search; // absent: nothing in time
    // Owns the scan connection and the timer callback, so both are cut when this coroutine's frame
    // ends.
    QObject context;
    QObject::connect(platform, &BlePlatform::scanResults, &context,
                     [this, search](const QList<BleScanResult> &results) mutable {
                         for (const BleScanResult &r : results) {
                             if (m_target.matchesName(r.platformName, r.advertisedName)) {
                                 search.complete(r.deviceId);
                                 return;
                             }
                         }
                     });
    platform->startScan(services, m_target.timeoutMs);
    // The deadline is one second past the scan's own timeout, so the scan gets its full window:
    // 10000 ms gives up at 11000 ms.
    TimerHandle limit = Clock::instance().callLater(m_target.timeoutMs + 1000, &context,
                                                    [search]() mutable { search.complete(std::nullopt); });
    // disconnect can destroy the platform while the search waits, so the scan is stopped only if
    // it still exists.
    QPointer<BlePlatform> guard(platform);
    const std::optional<QString> found = co_await search.future();
    limit.cancel();
    if (guard)
        guard->stopScan();
    if (found) {
        *deviceId = *found;
        co_return RigByteTransportResult::success();
    }
    // The message depends on whether a name filter was set.
    const QString name = m_target.name.value_or(QString()).trimmed();
    if (!name.isEmpty())
        co_return bleFailure(QStringLiteral("No rig called \"") + name
                              + QStringLiteral("\" was found over Bluetooth — check the name in Settings, or leave it "
                                               "blank to take the first one."),
                          false);
    co_return bleFailure(QStringLiteral("No matching rig was found over Bluetooth — is it switched on, with its Bluetooth on?"),
                      false);
}

void GattBleLink::onDeviceDisconnected()
{
    // Only the first drop after a finished connect is reported; disconnect clears the flag and
    // detaches signals first, so a deliberate disconnect emits nothing.
    if (!m_connected)
        return;
    m_connected = false;
    Q_EMIT onDisconnected();
}

QCoro::Task<RigByteTransportResult> GattBleLink::write(QByteArray bytes)
{
    // Refused until connect has finished and after any disconnect.
    if (!m_connected || !m_writeChar || !m_platform || !m_service)
        co_return RigByteTransportResult::failed(kNotConnected);
    // Without response where the characteristic allows it: faster, and what serial bridges expect.
    const bool withResponse = !m_writeChar->writeWithoutResponse;
    co_return co_await m_platform->writeCharacteristic(*m_service, m_writeChar->uuid, std::move(bytes), withResponse);
}

QCoro::Task<int> GattBleLink::requestMtu()
{
    // When not connected this returns the current value, which is kMinMtu after disconnect.
    if (!m_connected || !m_platform)
        co_return m_mtu;
    QPointer<GattBleLink> self(this);
    // A refused request leaves the previous MTU in place.
    const std::optional<int> granted = co_await m_platform->requestMtu(kWantedMtu);
    if (!self)
        co_return kMinMtu;
    if (granted)
        m_mtu = clampBleMtu(*granted);
    co_return m_mtu;
}

QCoro::Task<> GattBleLink::disconnect()
{
    // State is cleared before any await, so writes and notifications stop at once.
    m_connected = false;
    m_writeChar.reset();
    m_service.reset();
    m_notifyChar.clear();
    m_mtu = kMinMtu;
    // Moving the platform out makes a pending connect see a different platform and report being
    // overtaken, while this coroutine keeps it alive until the device is dropped.
    std::unique_ptr<BlePlatform> platform = std::move(m_platform);
    if (!platform)
        co_return;
    // Detached first so the drop this causes does not reach onDeviceDisconnected or the
    // notification handler.
    QObject::disconnect(platform.get(), nullptr, this, nullptr);
    co_await platform->disconnectDevice();
}

#include "moc_ble_link.cpp"
