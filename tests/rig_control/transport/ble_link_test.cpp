/*
 * Checks how BleLinkTarget reads host text and UUIDs, and how GattBleLink connects through
 * FakeBlePlatform driven by a shared Script. The Linked helper holds the script, the link and
 * counters fed by the link's notifications and onDisconnected signals; each test fills the script,
 * calls make() and drives the link with runTask or TaskProbe. A connect first checks whether BLE
 * is supported and the adapter state. It then connects straight to a device id or scans for a
 * matching name, picks the service and characteristics in the target's preference order, and
 * subscribes for notifications. The tests then read back what the platform recorded.
 */
#include "rig_control/transport/ble_link.h"

#include "support/fake_ble_platform.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

namespace ble_link_test {

const QString kNus = QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e");
const QString kFfe0 = QStringLiteral("0000ffe0-0000-1000-8000-00805f9b34fb");

// The four flags are, in order, write, write without response, notify and indicate.
BleCharacteristicInfo chr(const char *uuid, bool write, bool withoutResponse, bool notify, bool indicate)
{
    return {QString::fromLatin1(uuid), write, withoutResponse, notify, indicate};
}

// A serial bridge that offers both the Nordic UART service and ffe0.
QList<BleServiceInfo> bridgeServices()
{
    // ffe0 is listed first here, so a target that prefers kNus shows that the service is chosen by
    // the target's order, not the device's.
    return {
        {kFfe0, {chr("0000ffe1-0000-1000-8000-00805f9b34fb", true, true, true, false)}},
        {kNus,
         {chr("6e400003-b5a3-f393-e0a9-e50e24dcca9e", false, false, true, false),
          chr("6e400002-b5a3-f393-e0a9-e50e24dcca9e", true, true, false, false)}},
    };
}

// forHost trims the text. A six-part colon address becomes an upper-case device id, a full dashed
// UUID becomes a device id kept as typed, anything else becomes a name filter, and blank text
// gives neither.
TEST(BleLinkTarget, TheHostTextIsADeviceIdOrANameFilter)
{
    struct Row {
        const char *host;
        std::optional<QString> deviceId;
        std::optional<QString> name;
    };
    const Row rows[] = {
        {" aa:bb:cc:dd:ee:ff ", QStringLiteral("AA:BB:CC:DD:EE:FF"), std::nullopt},
        {"6BA7B810-9dad-11d1-80b4-00c04fd430c8", QStringLiteral("6BA7B810-9dad-11d1-80b4-00c04fd430c8"), std::nullopt},
        {"  ID-705 ", std::nullopt, QStringLiteral("ID-705")},
        {"aa:bb:cc:dd:ee", std::nullopt, QStringLiteral("aa:bb:cc:dd:ee")},
        {"   ", std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        const BleLinkTarget t = BleLinkTarget::forHost(QString::fromLatin1(row.host), {kNus});
        EXPECT_EQ(t.deviceId, row.deviceId) << row.host;
        EXPECT_EQ(t.name, row.name) << row.host;
        // Every target from forHost gets a 12000 ms timeout.
        EXPECT_EQ(t.timeoutMs, 12'000);
    }
    // matchesName looks for the filter in either the platform name or the advertised name: 705 is
    // found in ID-705 and in IC-705 BLE, but in neither IC-9700 nor x. With no filter any device
    // matches, even one whose names are both empty.
    BleLinkTarget filter = BleLinkTarget::forHost(QStringLiteral("705"), {});
    EXPECT_TRUE(filter.matchesName(QStringLiteral("ID-705"), QString()));
    EXPECT_TRUE(filter.matchesName(QString(), QStringLiteral("IC-705 BLE")));
    EXPECT_FALSE(filter.matchesName(QStringLiteral("IC-9700"), QStringLiteral("x")));
    EXPECT_TRUE(BleLinkTarget::forHost(QString(), {}).matchesName(QString(), QString()));
}

// fullUuid lower-cases its input and accepts 4 or 8 hex digits, placed on the Bluetooth base UUID,
// or 32 hex digits with or without dashes. Three digits, non-hex text and empty text give nullopt.
TEST(BleLinkTarget, ShortAndDashedUuidsExpandOnTheBaseUuid)
{
    const std::pair<const char *, const char *> rows[] = {
        {"ffe0", "0000ffe0-0000-1000-8000-00805f9b34fb"},
        {"0000FFE0", "0000ffe0-0000-1000-8000-00805f9b34fb"},
        {"6E400001-B5A3-F393-E0A9-E50E24DCCA9E", "6e400001-b5a3-f393-e0a9-e50e24dcca9e"},
        {"6e400001b5a3f393e0a9e50e24dcca9e", "6e400001-b5a3-f393-e0a9-e50e24dcca9e"},
        {"ffe", nullptr},
        {"zzzz", nullptr},
        {"", nullptr},
    };
    for (const auto &[text, full] : rows) {
        const std::optional<QString> got = ble_link::fullUuid(QString::fromLatin1(text));
        if (full)
            EXPECT_EQ(got, QString::fromLatin1(full)) << text;
        else
            EXPECT_FALSE(got.has_value()) << text;
    }
}

// Holds one link under test with its script; the script is shared with the platform factory so the
// test can set it up and later read what happened.
struct Linked {
    std::shared_ptr<FakeBlePlatform::Script> script = std::make_shared<FakeBlePlatform::Script>();
    std::unique_ptr<GattBleLink> link;
    QList<QByteArray> notes;
    int drops = 0;

    void make(BleLinkTarget target)
    {
        // The link is the context object of both connections, so the lambdas stop with it; they
        // capture this, and Linked owns the link, so the link never outlives them.
        link = std::make_unique<GattBleLink>(std::move(target), FakeBlePlatform::factory(script));
        QObject::connect(link.get(), &BleLink::notifications, link.get(), [this](const QByteArray &v) { notes << v; });
        QObject::connect(link.get(), &BleLink::onDisconnected, link.get(), [this] { ++drops; });
    }
};

// Unsupported, unavailable and unauthorized adapters fail with the failure's boolean set; off and
// turning off fail with it clear. Turning on, unknown and an unreadable state go ahead and
// connect.
TEST(GattBleLink, TheAdapterStateDecidesBeforeAnythingIsSearched)
{
    struct Row {
        const char *name;
        bool supported;
        std::optional<BleAdapterState> state;
        std::optional<RigTransportFailure> failure; // absent: connects
    };
    const RigTransportFailure noBle{GattBleLink::kNoBle, true};
    const Row rows[] = {
        {"no Bluetooth LE at all", false, BleAdapterState::on, noBle},
        {"adapter unavailable", true, BleAdapterState::unavailable, noBle},
        {"not allowed", true, BleAdapterState::unauthorized, RigTransportFailure{GattBleLink::kNotAllowed, true}},
        {"turned off", true, BleAdapterState::off, RigTransportFailure{GattBleLink::kTurnedOff, false}},
        {"turning off", true, BleAdapterState::turningOff, RigTransportFailure{GattBleLink::kTurnedOff, false}},
        {"turning on goes ahead", true, BleAdapterState::turningOn, std::nullopt},
        {"unknown goes ahead", true, BleAdapterState::unknown, std::nullopt},
        {"an unreadable state goes ahead", true, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Linked l;
        l.script->supported = row.supported;
        l.script->adapter = row.state;
        l.script->services = bridgeServices();
        l.make(BleLinkTarget::forHost(QStringLiteral("AA:BB:CC:DD:EE:FF"), {kNus}));
        const RigByteTransportResult r = runTask(l.link->connect());
        EXPECT_EQ(r.ok, !row.failure);
        EXPECT_EQ(r.failure, row.failure);
        // connectedTo stays empty exactly when the row fails, so a refused adapter state stops the
        // attempt before any device is touched.
        EXPECT_EQ(l.script->connectedTo.isEmpty(), row.failure.has_value());
    }
}

TEST(GattBleLink, ADeviceIdIsUsedWithoutScanningAndTheServiceOrderDecides)
{
    Linked l;
    l.script->services = bridgeServices();
    l.script->mtu = 600;
    // The target lists the service UUIDs in upper case and in short form; both are normalised, and
    // the 6e400001 service wins because it comes first in the target even though the device lists
    // ffe0 first.
    l.make(BleLinkTarget::forHost(QStringLiteral("aa:bb:cc:dd:ee:ff"), {QStringLiteral("6E400001-B5A3-F393-E0A9-E50E24DCCA9E"), QStringLiteral("ffe0")}));
    ASSERT_TRUE(runTask(l.link->connect()).ok);
    // A device id skips the scan entirely.
    EXPECT_EQ(l.script->scans, 0);
    EXPECT_EQ(l.script->connectedTo, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_EQ(l.script->notifyingOn, QStringLiteral("6e400003-b5a3-f393-e0a9-e50e24dcca9e"));
    // The script reports 600 but mtu() reads 517, so the reported MTU is capped.
    EXPECT_EQ(l.link->mtu(), 517);
    ASSERT_TRUE(runTask(l.link->write("FA;")).ok);
    ASSERT_EQ(l.script->writes.size(), 1);
    EXPECT_EQ(l.script->writes[0].charUuid, QStringLiteral("6e400002-b5a3-f393-e0a9-e50e24dcca9e"));
    // The chosen write characteristic supports write without response, and that mode is used.
    EXPECT_FALSE(l.script->writes[0].withResponse);
}

// A named characteristic is expanded and looked up in the chosen service; without a name, the
// first writable one and the first that notifies or indicates are taken. Here fff1 only indicates
// and fff2 only writes with response, so the default picks fff2 with response for writing and fff1
// for listening, while naming fff3 gives a write without response.
TEST(GattBleLink, CharacteristicsAreChosenByNameOrByWhatTheyCanDo)
{
    struct Row {
        const char *name;
        std::optional<QString> write;
        std::optional<QString> notify;
        const char *wroteTo; // nullptr: the service is missing
        const char *listened;
        bool withResponse;
    };
    const Row rows[] = {
        {"the first writable and the first that indicates", std::nullopt, std::nullopt, "0000fff2-0000-1000-8000-00805f9b34fb",
         "0000fff1-0000-1000-8000-00805f9b34fb", true},
        {"named ones, short forms", QStringLiteral("fff3"), QStringLiteral("fff3"), "0000fff3-0000-1000-8000-00805f9b34fb",
         "0000fff3-0000-1000-8000-00805f9b34fb", false},
        {"an empty name means the first suitable", QString(), QString(), "0000fff2-0000-1000-8000-00805f9b34fb",
         "0000fff1-0000-1000-8000-00805f9b34fb", true},
        {"a named characteristic the service lacks", QStringLiteral("fff9"), std::nullopt, nullptr, nullptr, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Linked l;
        l.script->services = {{QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb"),
                               {chr("0000fff1-0000-1000-8000-00805f9b34fb", false, false, false, true),
                                chr("0000fff2-0000-1000-8000-00805f9b34fb", true, false, false, false),
                                chr("0000fff3-0000-1000-8000-00805f9b34fb", true, true, true, false)}}};
        // The third and fourth arguments name the write and notify characteristics; an empty
        // optional and an empty string both mean choose by capability.
        l.make(BleLinkTarget::forHost(QStringLiteral("AA:BB:CC:DD:EE:FF"), {QStringLiteral("fff0")}, row.write, row.notify));
        const RigByteTransportResult r = runTask(l.link->connect());
        if (!row.wroteTo) {
            // A named characteristic the service lacks fails with kNoService, and the connection
            // already opened is disconnected once.
            EXPECT_EQ(r.failure, (RigTransportFailure{GattBleLink::kNoService, false}));
            EXPECT_EQ(l.script->disconnects, 1);
            continue;
        }
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(l.script->notifyingOn, QString::fromLatin1(row.listened));
        runTask(l.link->write("x"));
        // value(0) gives a default-constructed write when nothing was written, so a missing write
        // fails the comparison instead of reading out of range.
        EXPECT_EQ(l.script->writes.value(0).charUuid, QString::fromLatin1(row.wroteTo));
        EXPECT_EQ(l.script->writes.value(0).withResponse, row.withResponse);
    }
}

// The scan filters on the target's services, connects to the first result whose name matches, and
// stops the scan exactly once whether or not a device was found.
TEST(GattBleLink, TheScanTakesTheFirstDeviceWhoseNameMatchesAndAlwaysStops)
{
    struct Row {
        const char *name;
        const char *host;
        // Each entry is a virtual time in milliseconds and the results the platform reports at
        // that time.
        QList<std::pair<qint64, QList<BleScanResult>>> scan;
        const char *device; // nullptr: none found
        const char *failure;
    };
    const BleScanResult other{QStringLiteral("11:11:11:11:11:11"), QStringLiteral("IC-9700"), QString()};
    const BleScanResult id705{QStringLiteral("22:22:22:22:22:22"), QStringLiteral("ID-705"), QString()};
    const BleScanResult advertised{QStringLiteral("33:33:33:33:33:33"), QString(), QStringLiteral("IC-705")};
    // In the late row the match only appears at 13500 ms, after the 12000 ms target timeout, so
    // the attempt fails with the name-filter message; with no filter and no results the message is
    // the generic one.
    const Row rows[] = {
        {"an empty host takes the first", "", {{500, {other, id705}}}, "11:11:11:11:11:11", nullptr},
        {"the filter matches the platform name", "705", {{500, {other}}, {900, {other, id705}}}, "22:22:22:22:22:22", nullptr},
        {"or the advertised name", "ic-705", {{100, {other, advertised}}}, "33:33:33:33:33:33", nullptr},
        {"a late match is too late", "705", {{13'500, {id705}}}, nullptr,
         "No rig called \"705\" was found over Bluetooth — check the name in Settings, or leave it blank to take the first one."},
        {"nothing at all", "", {}, nullptr, "No matching rig was found over Bluetooth — is it switched on, with its Bluetooth on?"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScopedFakeClock clock;
        Linked l;
        l.script->scan = row.scan;
        l.script->services = bridgeServices();
        l.make(BleLinkTarget::forHost(QString::fromLatin1(row.host), {kNus, QStringLiteral("ffe0")}));
        TaskProbe<RigByteTransportResult> attempt(l.link->connect());
        // Virtual time moves in 100 ms steps for up to 140 steps, 14000 ms, which covers the late
        // row's 13500 ms and the timeout; events are processed after each step so the scan timers
        // fire.
        for (int i = 0; i < 140 && !attempt.done(); ++i) {
            clock->advance(100);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(attempt.wait(1000));
        // The scan asks for the target's services in full form and in the target's order, kNus
        // then ffe0.
        EXPECT_EQ(l.script->scannedFor, (QStringList{kNus, kFfe0}));
        EXPECT_EQ(l.script->scanStops, 1);
        if (row.device) {
            EXPECT_TRUE(attempt.value().ok);
            EXPECT_EQ(l.script->connectedTo, QString::fromLatin1(row.device));
        } else {
            EXPECT_EQ(attempt.value().failure, (RigTransportFailure{QString::fromUtf8(row.failure), false}));
            EXPECT_TRUE(l.script->connectedTo.isEmpty());
        }
    }
}

// Before connect, write fails with kNotConnected. The MTU reads at least 23: the script's 20 comes
// back as 23, a refused request leaves it, and a granted 185 is taken.
TEST(GattBleLink, NotificationsMtuAndDropsWhileConnectedOnly)
{
    Linked l;
    l.script->services = bridgeServices();
    l.script->mtu = 20;
    l.make(BleLinkTarget::forHost(QStringLiteral("AA:BB:CC:DD:EE:FF"), {kNus}));
    EXPECT_EQ(runTask(l.link->write("x")).error, BleLink::kNotConnected);
    ASSERT_TRUE(runTask(l.link->connect()).ok);
    EXPECT_EQ(l.link->mtu(), 23);
    EXPECT_EQ(runTask(l.link->requestMtu()), 23); // refused: unchanged
    l.script->grantedMtu = 185;
    EXPECT_EQ(runTask(l.link->requestMtu()), 185);

    FakeBlePlatform *platform = l.script->current;
    // Only non-empty notifications on the subscribed characteristic reach notes; an empty payload
    // and one on another characteristic are dropped.
    platform->notify(QStringLiteral("6e400003-b5a3-f393-e0a9-e50e24dcca9e"), "\xFE\xFE");
    platform->notify(QStringLiteral("6e400003-b5a3-f393-e0a9-e50e24dcca9e"), QByteArray());
    platform->notify(QStringLiteral("6e400002-b5a3-f393-e0a9-e50e24dcca9e"), "other");
    EXPECT_EQ(l.notes, QList<QByteArray>{"\xFE\xFE"});
    // Two drops give one onDisconnected, and notifications after the drop are ignored.
    platform->drop();
    platform->drop();
    EXPECT_EQ(l.drops, 1);
    platform->notify(QStringLiteral("6e400003-b5a3-f393-e0a9-e50e24dcca9e"), "late");
    EXPECT_EQ(l.notes.size(), 1);

    // A link taken down on purpose says nothing.
    Linked quiet;
    // A disconnect() requested by the caller emits no onDisconnected, resets mtu to 23 and
    // disconnects the platform once.
    quiet.script->services = bridgeServices();
    quiet.make(BleLinkTarget::forHost(QStringLiteral("AA:BB:CC:DD:EE:FF"), {kNus}));
    ASSERT_TRUE(runTask(quiet.link->connect()).ok);
    runTask(quiet.link->disconnect());
    EXPECT_EQ(quiet.drops, 0);
    EXPECT_EQ(quiet.link->mtu(), 23);
    EXPECT_EQ(quiet.script->disconnects, 1);
}

TEST(GattBleLink, PlatformErrorsAndMalformedUuidsArePassedOnAsTheyAre)
{
    Linked failing;
    // A platform connect error comes back with its text unchanged and no failure.
    failing.script->connectResult = RigByteTransportResult::failed(QStringLiteral("le-connection-abort-by-local"));
    failing.make(BleLinkTarget::forHost(QStringLiteral("AA:BB:CC:DD:EE:FF"), {kNus}));
    const RigByteTransportResult r = runTask(failing.link->connect());
    EXPECT_EQ(r.error, QStringLiteral("le-connection-abort-by-local"));
    EXPECT_FALSE(r.failure);

    Linked malformed;
    // A service UUID that fullUuid rejects fails the connect without a failure and before any
    // device is contacted.
    malformed.make(BleLinkTarget::forHost(QStringLiteral("AA:BB:CC:DD:EE:FF"), {QStringLiteral("ffe")}));
    const RigByteTransportResult m = runTask(malformed.link->connect());
    EXPECT_FALSE(m.ok);
    EXPECT_FALSE(m.failure);
    EXPECT_TRUE(malformed.script->connectedTo.isEmpty());
}

TEST(GattBleLink, OnAComputerWithoutBluetoothTheRealLinkSaysSoForGood)
{
    // Without a platform factory GattBleLink uses the real platform; on a machine without BLE it
    // must fail with kNoBle and the boolean set, and runTask is given 30000 ms for that answer.
    GattBleLink link(BleLinkTarget::forHost(QStringLiteral("IC-705"), {QStringLiteral("14cf8001-1ec2-d408-1b04-2eb270f14203")}));
    const RigByteTransportResult r = runTask(link.connect(), 30'000);
    EXPECT_EQ(r.failure, (RigTransportFailure{GattBleLink::kNoBle, true}));
}

} // namespace ble_link_test

} // namespace
