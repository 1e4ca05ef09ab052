/*
 * Checks BleTransport, which registers with the radio over a BLE link before passing CI-V bytes,
 * and BleUartTransport, against FakeBleDevice. Both derive from BleLinkTransport: setLinkFactory
 * supplies the link before connect, the bytes and errors signals report traffic and losses, send
 * cuts data to the link MTU and queues it in order, and closeConnection and dispose end the link.
 * Registration writes three frames in order and then waits up to kAckTimeoutMs for the grant.
 * Answers received during registration are consumed, and every notification after it is forwarded
 * as CAT data.
 */
#include "rig_control/transport/ble_transport.h"

#include "support/fake_ble_link.h"
#include "support/fake_clock.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

namespace ble_transport_test {

// Spaces are removed before decoding, so frames can be written as spaced hex text.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The Icom radio's side of the registration, from its published behaviour.
const QByteArray kNamePrefix = hex("FE F1 00 62");
const QByteArray kCheckFrame = hex("FE F1 00 63 EE 39 09 10 FD");
const QByteArray kNewlyPaired = hex("FE F1 00 63 01 FD");
const QByteArray kGranted = hex("FE F1 00 64 FD");

// Collects everything the transport emits; the transport is the context object, so the connections
// end with it.
struct Listener {
    QList<QByteArray> blocks;
    QStringList errors;
    explicit Listener(RigByteTransport &t)
    {
        QObject::connect(&t, &RigByteTransport::bytes, &t, [this](const QByteArray &b) { blocks << b; });
        QObject::connect(&t, &RigByteTransport::errors, &t, [this](const QString &m) { errors << m; });
    }
};

// Runs the event loop for ms milliseconds with a condition that never holds, letting queued writes
// and signals settle.
void spinFor(int ms)
{
    LoopbackLinePeer::waitUntil([] { return false; }, ms);
}

// No host is set, so the target carries neither a device id nor a name.
RigConnectionProfile icomProfile()
{
    RigConnectionProfile p;
    p.transportKind = QStringLiteral("ble");
    p.profileId = QStringLiteral("icom_ic705");
    return p;
}

// Answers the check frame as a newly paired IC-705 does, the grant cut in two.
void answerRegistration(FakeBleDevice &device)
{
    // The grant arrives split over two notifications, the first one also carrying the check
    // answer, so the transport must reassemble frames across notification boundaries.
    device.onWrite = [](FakeBleLink &link, const QByteArray &frame) {
        if (frame == kCheckFrame) {
            link.notify(kNewlyPaired + hex("FE F1"));
            link.notify(hex("00 64 FD"));
        }
    };
}

// The target asks for kServiceUuid with one characteristic used for both writing and notifying.
TEST(BleTransport, RegistersWithItsIdentityAndTheFixedCheckFrameThenPassesCivBothWays)
{
    FakeBleDevice device;
    answerRegistration(device);
    BleTransport transport(icomProfile());
    transport.setLinkFactory(device.factory());
    Listener heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok) << heard.errors.join(" | ").toStdString();

    ASSERT_EQ(device.targets.size(), 1);
    EXPECT_EQ(device.targets[0].serviceUuids, QStringList{BleTransport::kServiceUuid});
    EXPECT_EQ(device.targets[0].writeCharUuid, BleTransport::kCharUuid);
    EXPECT_EQ(device.targets[0].notifyCharUuid, BleTransport::kCharUuid);
    EXPECT_FALSE(device.targets[0].deviceId || device.targets[0].name);
    // The writes are the frame carrying the client UUID, the frame with the 16-byte padded client
    // name and the fixed check frame, in this order.
    const QList<QByteArray> expected = {
        hex("FE F1 00 61") + "b7416390-e230-4d90-8d3a-11da82174413" + hex("FD"),
        kNamePrefix + "Quorvantelle705 " + hex("FD"),
        kCheckFrame,
    };
    EXPECT_EQ(device.writes, expected);
    EXPECT_TRUE(heard.blocks.isEmpty()) << "registration answers must not reach the codec";

    // After registration every notification is CAT data, the grant's bytes too.
    device.current->notify(hex("FE FE E0 A4 FB FD"));
    // kGranted arriving after registration is forwarded like any other bytes.
    device.current->notify(kGranted);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.blocks.size() == 2; }));
    EXPECT_EQ(heard.blocks, (QList<QByteArray>{hex("FE FE E0 A4 FB FD"), kGranted}));
    // send returns ok at once and the write reaches the device later, so the check waits for the
    // fourth write.
    EXPECT_TRUE(transport.send(hex("FE FE A4 E0 03 FD")).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return device.writes.size() == 4; }));
    EXPECT_EQ(device.writes.last(), hex("FE FE A4 E0 03 FD"));
}

// clientNameFor falls back to a default name when none is given or it is empty. exactAscii then
// pads with spaces or cuts to 16 bytes, and each character outside printable ASCII becomes one
// question mark, including a character outside the BMP and a tab.
TEST(BleTransport, TheClientIdentityIsCutToItsFieldsOrDerivedFromTheProfile)
{
    struct NameRow {
        std::optional<QString> name;
        QByteArray field;
    };
    const NameRow names[] = {
        {std::nullopt, "Quorvantelle705 "},
        {QString(), "Quorvantelle705 "},
        {QStringLiteral("Pelorin705"), "Pelorin705      "},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOP"},
        {QStringLiteral("Café"), "Caf?            "},
        {QString::fromUtf8("\xF0\x9D\x84\x9E" "x\tz"), "?x?z            "},
    };
    for (const NameRow &row : names) {
        RigConnectionProfile p = icomProfile();
        p.bleClientName = row.name;
        EXPECT_EQ(BleTransport::exactAscii(BleTransport::clientNameFor(p), 16), row.field) << row.field.toStdString();
    }

    // Values computed independently, following the derivation step by step.
    struct UuidRow {
        const char *profileId;
        const char *host;
        std::optional<QString> service;
        const char *uuid;
    };
    // The fallback UUID is derived from the profile id, host and service UUID, so each row differs
    // in one of them.
    const UuidRow uuids[] = {
        {"icom_ic705", "", std::nullopt, "b7416390-e230-4d90-8d3a-11da82174413"},
        {"icom_ic705", "IC-705", std::nullopt, "860f1ce0-b0c3-4f28-8c10-1e73ee9747bc"},
        {"icom_ic705", "AA:BB:CC:DD:EE:FF", QStringLiteral("14cf8001-1ec2-d408-1b04-2eb270f14203"),
         "ce31a190-6890-4108-8d6d-76daab647484"},
        {"icom_ic905", "Fé ✓ 𝄞", std::nullopt, "94b9095b-ad84-4866-89ea-3dad05259448"},
    };
    for (const UuidRow &row : uuids) {
        RigConnectionProfile p = icomProfile();
        p.profileId = QString::fromUtf8(row.profileId);
        p.host = QString::fromUtf8(row.host);
        p.bleServiceUuid = row.service;
        EXPECT_EQ(BleTransport::fallbackUuid(p), QString::fromLatin1(row.uuid)) << row.host;
        EXPECT_EQ(BleTransport::clientUuidFor(p), QString::fromLatin1(row.uuid));
        // A client UUID of the wrong length, 35 or 37 characters, is ignored in favour of the
        // fallback; a well-formed one is used as given.
        p.bleClientUuid = QString(35, QLatin1Char('a'));
        EXPECT_EQ(BleTransport::clientUuidFor(p), QString::fromLatin1(row.uuid));
        p.bleClientUuid = QString(37, QLatin1Char('a'));
        EXPECT_EQ(BleTransport::clientUuidFor(p), QString::fromLatin1(row.uuid));
        p.bleClientUuid = QStringLiteral("12345678-1234-4234-8234-123456789abc");
        EXPECT_EQ(BleTransport::clientUuidFor(p), *p.bleClientUuid);
    }
}

// The device answers the check but never grants. After the three writes, connect stays pending
// until exactly kAckTimeoutMs of virtual time pass, then fails with kRegistrationFailed, posts
// that text once and drops the link.
TEST(BleTransport, WithoutTheGrantWithinFiveSecondsTheClientMayRetry)
{
    ScopedFakeClock clock;
    FakeBleDevice device;
    device.onWrite = [](FakeBleLink &link, const QByteArray &frame) {
        // Answers the check as already paired but never grants access.
        if (frame == kCheckFrame)
            link.notify(hex("FE F1 00 63 00 FD"));
    };
    BleTransport transport(icomProfile());
    transport.setLinkFactory(device.factory());
    Listener heard(transport);
    TaskProbe<RigByteTransportResult> attempt(transport.connect());
    // The two gaps pass in virtual time; then the wait for the grant starts.
    for (int i = 0; i < 500 && device.writes.size() < 3; ++i) {
        clock->advance(5);
        spinFor(2);
    }
    ASSERT_EQ(device.writes.size(), 3);
    spinFor(50);
    // One millisecond short of the timeout the attempt must still be pending; the last millisecond
    // ends it.
    clock->advance(BleTransport::kAckTimeoutMs - 1);
    spinFor(50);
    EXPECT_FALSE(attempt.done());
    clock->advance(1);
    ASSERT_TRUE(attempt.wait(2000));
    EXPECT_EQ(attempt.value().failure, (RigTransportFailure{BleTransport::kRegistrationFailed, false}));
    spinFor(20);
    EXPECT_EQ(heard.errors, QStringList{BleTransport::kRegistrationFailed});
    EXPECT_GE(device.disconnects, 1);
    EXPECT_FALSE(transport.isConnected());
}

// A failed link connect passes its failure through. A failure with text is posted as that text, a
// plain error is posted as the generic message, and no registration frame is written.
TEST(BleTransport, AFailedLinkConnectPostsItsReasonOrTheGenericText)
{
    struct Row {
        RigByteTransportResult outcome;
        const char *posted;
    };
    const Row rows[] = {
        {RigByteTransportResult::failed(RigTransportFailure{QStringLiteral("This device has no Bluetooth LE."), true}),
         "This device has no Bluetooth LE."},
        {RigByteTransportResult::failed(QStringLiteral("Bluetooth LE connect timed out")),
         "Could not connect to the rig over Bluetooth."},
    };
    for (const Row &row : rows) {
        FakeBleDevice device;
        device.connectResult = row.outcome;
        BleTransport transport(icomProfile());
        transport.setLinkFactory(device.factory());
        Listener heard(transport);
        const RigByteTransportResult r = runTask(transport.connect());
        EXPECT_EQ(r.failure, row.outcome.failure);
        EXPECT_EQ(heard.errors, QStringList{QString::fromUtf8(row.posted)});
        EXPECT_TRUE(device.writes.isEmpty());
    }
}

// Both Bluetooth transports cut to the MTU and keep the order of sends.
struct Kind {
    const char *name;
    // make builds a fresh transport of that kind; writeFailed and lost are the error texts that
    // kind posts.
    std::function<std::unique_ptr<BleLinkTransport>()> make;
    QString writeFailed;
    QString lost;
};

std::vector<Kind> kinds()
{
    return {
        {"icom", [] { return std::make_unique<BleTransport>(icomProfile()); }, QStringLiteral("Rig BLE write failed."),
         QStringLiteral("Rig BLE link lost.")},
        {"uart",
         [] {
             RigConnectionProfile p;
             p.transportKind = QStringLiteral("ble_uart");
             return std::make_unique<BleUartTransport>(p);
         },
         QStringLiteral("Rig BLE-UART write failed."), QStringLiteral("Rig BLE-UART link lost.")},
    };
}

// Connects the transport; the registration writes, if any, are forgotten.
void open(BleLinkTransport &transport, FakeBleDevice &device)
{
    // The registration answer lets the icom kind finish connect; clearing the writes afterwards
    // leaves only what the test sends.
    answerRegistration(device);
    transport.setLinkFactory(device.factory());
    // ASSERT_TRUE here returns only from open, so the calling test carries on even if connect
    // failed.
    ASSERT_TRUE(runTask(transport.connect()).ok);
    device.writes.clear();
}

// With the default MTU each write carries 20 bytes: 45 bytes go as 20, 20 and 5, then 30 as 20 and
// 10, then 5. Each write takes 15 ms, and later sends still wait for the earlier chunks.
TEST(BleLinkTransports, SendsAreCutToTheMtuAndLeaveInOrderEvenWhenWritesAreSlow)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        FakeBleDevice device;
        std::unique_ptr<BleLinkTransport> transport = kind.make();
        open(*transport, device);
        device.writeDelayMs = 15;
        const QByteArray first(45, 'a');
        const QByteArray second(30, 'b');
        const QByteArray third(5, 'c');
        transport->send(first);
        transport->send(second);
        transport->send(third);
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return device.writes.size() == 6; }));
        EXPECT_EQ(device.writes, (QList<QByteArray>{first.left(20), first.mid(20, 20), first.mid(40), second.left(20),
                                                    second.mid(20), third}));

        // A granted MTU of 185 carries 182 bytes a write.
        FakeBleDevice wide;
        wide.grantedMtu = 185;
        std::unique_ptr<BleLinkTransport> wider = kind.make();
        open(*wider, wide);
        wider->send(QByteArray(200, 'w'));
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return wide.writes.size() == 2; }));
        // chunkSize is the MTU minus 3, and 20 when the MTU is 0: 185 gives 182, so 200 bytes take
        // two writes, and 517 gives 514.
        EXPECT_EQ(wide.writes[0].size(), 182);
        EXPECT_EQ(BleLinkTransport::chunkSize(517), 514);
        EXPECT_EQ(BleLinkTransport::chunkSize(0), 20);
        // The last slow write finishes before its device goes.
        spinFor(50);
    }
}

TEST(BleLinkTransports, AFailedChunkIsOneLossAndTheRestIsNotWritten)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        FakeBleDevice device;
        std::unique_ptr<BleLinkTransport> transport = kind.make();
        open(*transport, device);
        Listener heard(*transport);
        // With failWriteAt set to 1, two writes are recorded; the rest of the 60 bytes and the
        // queued more are never written, and writeFailed is posted once.
        device.failWriteAt = 1;
        transport->send(QByteArray(60, 'x'));
        transport->send("more");
        spinFor(100);
        EXPECT_EQ(device.writes.size(), 2);
        EXPECT_EQ(heard.errors, QStringList{kind.writeFailed});
        EXPECT_FALSE(transport->isConnected());
        // After the loss the transport is disconnected, and send refuses at once with
        // kNotConnected.
        EXPECT_EQ(transport->send("x").error, RigByteTransport::kNotConnected);
    }
}

TEST(BleLinkTransports, ADropIsOneLossAndSendingAfterItIsRefused)
{
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        FakeBleDevice device;
        std::unique_ptr<BleLinkTransport> transport = kind.make();
        open(*transport, device);
        Listener heard(*transport);
        // A link drop posts lost once, closes the transport and disconnects the device.
        device.current->drop();
        spinFor(50);
        EXPECT_EQ(heard.errors, QStringList{kind.lost});
        EXPECT_EQ(transport->send("x").error, RigByteTransport::kNotConnected);
        EXPECT_GE(device.disconnects, 1);

        // A close on purpose says nothing, and a new connect makes a new link.
        ASSERT_TRUE(runTask(transport->connect()).ok);
        // Reconnecting asks the factory for a new link, so a second target is recorded.
        EXPECT_EQ(device.targets.size(), 2);
        // closeConnection posts no error, so the count stays at the one from the drop.
        transport->closeConnection();
        spinFor(50);
        EXPECT_EQ(heard.errors.size(), 1);
        // After dispose, connect refuses with a text naming the concrete class.
        transport->dispose();
        EXPECT_EQ(runTask(transport->connect()).error,
                  QString::fromLatin1(kind.name) == QLatin1String("icom") ? QStringLiteral("BleTransport used after dispose()")
                                                                           : QStringLiteral("BleUartTransport used after dispose()"));
    }
}

// buildTarget uses the host as a name filter and, without a service override, the two common
// bridge services, leaving characteristics to capability. A service override replaces that list,
// and the tx and rx overrides become the write and notify characteristics.
TEST(BleUartTransport, TheTargetComesFromTheOverridesOrTheCommonBridgeServices)
{
    RigConnectionProfile p;
    p.host = QStringLiteral("HM-10");
    BleLinkTarget t = BleUartTransport::buildTarget(p);
    EXPECT_EQ(t.serviceUuids, (QStringList{QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e"), QStringLiteral("ffe0")}));
    EXPECT_EQ(t.name, QStringLiteral("HM-10"));
    EXPECT_FALSE(t.writeCharUuid || t.notifyCharUuid);

    p.bleServiceUuid = QStringLiteral("ffe0");
    t = BleUartTransport::buildTarget(p);
    EXPECT_EQ(t.serviceUuids, QStringList{QStringLiteral("ffe0")});
    EXPECT_FALSE(t.writeCharUuid || t.notifyCharUuid);

    p.bleTxCharUuid = QStringLiteral("ffe2");
    p.bleRxCharUuid = QStringLiteral("ffe1");
    t = BleUartTransport::buildTarget(p);
    EXPECT_EQ(t.writeCharUuid, QStringLiteral("ffe2"));
    EXPECT_EQ(t.notifyCharUuid, QStringLiteral("ffe1"));
}

} // namespace ble_transport_test

} // namespace
