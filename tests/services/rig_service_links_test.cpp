/*
 * Runs whole passes of the rig service singleton over each network or Bluetooth link type, against
 * in-process fakes that stand in for the radio or its control server. Each test installs providers
 * and a profile through ServiceRun, starts a pass with runTask, feeds Doppler shifts through
 * onFreshDoppler, and polls the fake with LoopbackLinePeer::waitUntil until its VFOs hold the dial
 * values DopplerDial computes. Because RigService is one shared instance with static providers,
 * every test relies on ServiceRun's destructor to end the pass and restore the defaults before the
 * next one starts. Failure cases assert the exact error text emitted and that the status never
 * reaches connected.
 */
#include "services/doppler_dial.h"
#include "services/rig_service.h"

#include "rig_control/transport/ble_transport.h"

#include "support/cat_bridge.h"
#include "support/civ_bridge.h"
#include "support/fake_ble_link.h"
#include "support/flrig_fake.h"
#include "support/loopback_line_peer.h"
#include "support/rig_service_fixture.h"
#include "support/smartsdr_fake.h"
#include "support/tci_fake.h"
#include "support/test_support.h"

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace rig_service_links_test {

using namespace rig_service_fixture;

// Rig control switched on with the given profile; errors collected.
struct ServiceRun {
    // Receiver object for the errors connection; the connection lives only as long as this object,
    // which stops later tests' errors from landing in a destroyed list.
    QObject context;
    QStringList errors;

    // Forces rig control and auto-tune on and routes every profile request to the given function,
    // so each retry inside the service sees the same test profile.
    explicit ServiceRun(std::function<RigConnectionProfile()> profile)
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = std::move(profile);
        QObject::connect(&RigService::instance(), &RigService::errors, &context,
                         [this](const QString &m) { errors << m; });
    }
    // Ends the pass before restoring the providers, so the teardown still runs with this test's
    // profile; skipping either step would leak a live link or test providers into the next test on
    // the singleton.
    ~ServiceRun()
    {
        runTask(RigService::instance().endPass());
        RigService::restoreDefaultProviders();
    }
};

// Builds a loopback profile for the given transport kind and port; host and port are all the
// network fakes need.
RigConnectionProfile profileOf(const QString &kind, int port)
{
    RigConnectionProfile p;
    p.transportKind = kind;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    return p;
}

// One way the fake flrig server frames its replies, applied before the service connects.
struct FlrigVariant {
    const char *name;
    std::function<void(FlrigFake &)> setUp;
};

TEST(RigServiceOverFlrig, APassSetsModeAndSplitAndTunesBothVfosHoweverTheServerFramesItsAnswers)
{
    // Each variant changes only the framing (chunked bodies, a lower-case length header, leading
    // junk); the client must parse all of them identically.
    const FlrigVariant variants[] = {
        {"plain answers", [](FlrigFake &) {}},
        {"answers cut into 64-byte pieces", [](FlrigFake &f) { f.chunkSize = 64; }},
        {"the length header in lower case", [](FlrigFake &f) { f.lengthHeader = "content-length"; }},
        {"junk before every answer", [](FlrigFake &f) { f.garbageBeforeEach = "\r\nxx\r\n"; }},
    };
    for (const FlrigVariant &variant : variants) {
        SCOPED_TRACE(variant.name);
        FlrigFake flrig;
        variant.setUp(flrig);
        const int port = flrig.port();
        // The service is created after the fake so that the fake's port can be captured in the
        // profile function.
        ServiceRun run([port] { return profileOf(QStringLiteral("flrig"), port); });
        RigService &rig = RigService::instance();

        runTask(rig.startPass(fmPlan()));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        rig.onFreshDoppler(9.5, -3.2);
        const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
        const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
        // The polled condition needs both VFOs at once, so an update that tuned only one VFO keeps
        // the wait going until it times out.
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return flrig.freqA == rx && flrig.freqB == tx; }))
            << flrig.freqA << " " << flrig.freqB;
        EXPECT_EQ(flrig.mode, QStringLiteral("FM"));
        EXPECT_TRUE(flrig.split);
        EXPECT_TRUE(rig.autoTuning());
        // The service must ask for the mode list before anything else and must batch its later
        // calls through the multicall.
        EXPECT_EQ(flrig.methods().value(0), QStringLiteral("rig.get_modes"));
        EXPECT_TRUE(flrig.methods().contains(QStringLiteral("system.multicall")));
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
    }
}

TEST(RigServiceOverFlrig, ARefusedSetterIsDroppedAndTheWriteCountsAsSent)
{
    FlrigFake flrig;
    // The fake answers set_vfoB with a fault while the other calls succeed.
    flrig.faultingMethods = {QStringLiteral("rig.set_vfoB")};
    const int port = flrig.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("flrig"), port); });
    RigService &rig = RigService::instance();
    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return flrig.freqA == rx; }));
    // A wait that never succeeds just runs the event loop for 300 ms, giving any error or retry
    // caused by the fault time to appear.
    LoopbackLinePeer::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(flrig.methods().contains(QStringLiteral("rig.set_vfoB")));
    // The refused set never took, so VFO B keeps its starting value, yet the service neither stops
    // auto-tuning nor reports an error.
    EXPECT_EQ(flrig.freqB, 435'000'000);
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

// The codec's complaint answers the opening read with nothing, and the client
// keeps retrying with its own text; the pass never counts as tuned.
TEST(RigServiceOverFlrig, FlrigWithoutARadioOrWithARefusedReadIsRetriedAndNeverTuned)
{
    struct Row {
        const char *name;
        std::function<void(FlrigFake &)> setUp;
    };
    const Row rows[] = {
        {"no transceiver", [](FlrigFake &f) { f.xcvr.clear(); }},
        {"the multicall refused", [](FlrigFake &f) { f.multicallFault = QStringLiteral("system.multicall: busy"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlrigFake flrig;
        row.setUp(flrig);
        const int port = flrig.port();
        ServiceRun run([port] { return profileOf(QStringLiteral("flrig"), port); });
        runTask(RigService::instance().startPass(fmPlan()));
        // Waits for the first error; the opening read never succeeds in either row, so no setter
        // may ever reach the server.
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !run.errors.isEmpty(); }));
        EXPECT_EQ(run.errors.value(0), QStringLiteral("Could not reach rig control — retrying in background."));
        EXPECT_NE(RigService::instance().status(), RigConnectionStatus::connected);
        EXPECT_FALSE(flrig.methods().contains(QStringLiteral("rig.set_vfoA")));
    }
}

// Formats hertz as the slice frequency text the SmartSdr fake stores: integer megahertz, a dot,
// then the remainder padded to six digits. For example, 436'795'000 gives "436.795000" and
// 145'000'050 gives "145.000050".
QString mhz(qint64 hz)
{
    return QString::number(hz / 1'000'000) + QLatin1Char('.') + QStringLiteral("%1").arg(hz % 1'000'000, 6, 10, QLatin1Char('0'));
}

TEST(RigServiceOverSmartSdr, APassRetunesTheOperatorsTwoSlicesAndNeverKeysOrCreatesOne)
{
    SmartSdrFake radio;
    // Slice 0 is the active receive slice and slice 1 the transmit slice; the service must retune
    // these two and not create slices of its own.
    radio.slices[0] = {{QStringLiteral("in_use"), QStringLiteral("1")}, {QStringLiteral("RF_frequency"), QStringLiteral("436.000000")},
                       {QStringLiteral("mode"), QStringLiteral("USB")}, {QStringLiteral("mode_list"), QStringLiteral("LSB,USB,FM,DIGU")},
                       {QStringLiteral("active"), QStringLiteral("1")}, {QStringLiteral("tx"), QStringLiteral("0")}};
    radio.slices[1] = {{QStringLiteral("in_use"), QStringLiteral("1")}, {QStringLiteral("RF_frequency"), QStringLiteral("145.000000")},
                       {QStringLiteral("mode"), QStringLiteral("FM")}, {QStringLiteral("active"), QStringLiteral("0")},
                       {QStringLiteral("tx"), QStringLiteral("1")}};
    const int port = radio.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("flex_api"), port); });
    RigService &rig = RigService::instance();

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    const double shifts[][2] = {{9.5, -3.2}, {8.7, -2.9}};
    for (const auto &shift : shifts) {
        rig.onFreshDoppler(shift[0], shift[1]);
        const QString rx = mhz(DopplerDial::rxDialHz(436.795, shift[0]));
        const QString tx = mhz(DopplerDial::txDialHz(145.850, shift[1]));
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] {
            return radio.slices[0].value(QStringLiteral("RF_frequency")) == rx
                   && radio.slices[1].value(QStringLiteral("RF_frequency")) == tx;
        })) << radio.slices[0].value(QStringLiteral("RF_frequency")).toStdString() << " "
            << radio.slices[1].value(QStringLiteral("RF_frequency")).toStdString();
        // A short pause between shifts lets the first retune finish before the next update, so the
        // second shift is not dropped while a cycle is running.
        LoopbackLinePeer::waitUntil([] { return false; }, 200);
    }
    EXPECT_EQ(radio.slices[0].value(QStringLiteral("mode")), QStringLiteral("FM"));
    // Subscribing to all slices must be the first command sent, since the service finds the
    // operator's slices through that subscription.
    EXPECT_EQ(radio.commands.value(0), QByteArray("sub slice all"));
    EXPECT_TRUE(radio.transmitCommands().isEmpty()) << radio.transmitCommands().join(" | ").toStdString();
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

TEST(RigServiceOverSmartSdr, WithoutAReceiveSliceThePassWaitsUntilTheOperatorOpensOne)
{
    SmartSdrFake radio;
    const int port = radio.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("flex_api"), port); });
    RigService &rig = RigService::instance();
    // The fake starts with no slices, so the first attempt cannot find a receive slice and the
    // pass stays unconnected.
    runTask(rig.startPass(fmPlan()));
    EXPECT_NE(rig.status(), RigConnectionStatus::connected);
    // The operator opens a slice; the next attempt's subscription finds it.
    radio.slices[0] = {{QStringLiteral("in_use"), QStringLiteral("1")}, {QStringLiteral("RF_frequency"), QStringLiteral("436.000000")},
                       {QStringLiteral("active"), QStringLiteral("1")}};
    // The service keeps retrying in the background; after slice 0 appears, a later attempt
    // connects within 8 s.
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::connected; }, 8000));
    EXPECT_TRUE(radio.transmitCommands().isEmpty());
}

TEST(RigServiceOverTci, APassWithoutUplinkTunesTheReceiverAndSetsItsModulation)
{
    TciFake server;
    const int port = server.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("tci"), port); });
    RigService &rig = RigService::instance();
    SatelliteRigPlan plan = fmPlan();
    // With no uplink frequency or mode, the plan needs only the receiver, which this link can
    // tune.
    plan.uplinkMHz.reset();
    plan.uplinkMode.reset();

    runTask(rig.startPass(plan));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    rig.onFreshDoppler(9.5, 0);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return server.vfoHz == rx; })) << server.vfoHz;
    EXPECT_EQ(server.modulation, QStringLiteral("nfm"));
    EXPECT_TRUE(server.received.contains(QStringLiteral("vfo:0,0;")));
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

TEST(RigServiceOverTci, APassThatNeedsASeparateUplinkStaysUntunedWithoutAMessage)
{
    TciFake server;
    const int port = server.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("tci"), port); });
    RigService &rig = RigService::instance();
    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    rig.onFreshDoppler(9.5, -3.2);
    LoopbackLinePeer::waitUntil([] { return false; }, 500);
    // A plan with an uplink cannot be served here, so the server's VFO keeps its starting value,
    // auto-tuning reports off, and no error is emitted.
    EXPECT_EQ(server.vfoHz, 14'074'000);
    EXPECT_FALSE(rig.autoTuning());
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

// An IC-705 reached over its own Bluetooth LE interface: it registers the
// client, then a CI-V radio (on a bridge that does not echo, as the radio's
// BLE side does not) answers what the client writes.
struct BleIcomRadio {
    // The CI-V bridge at the given address is the radio behind the Bluetooth link; bus is this
    // fixture's own socket to that bridge.
    CivBridge bridge{0xA4};
    FakeBleDevice device;
    QTcpSocket bus;
    int registrations = 0;

    BleIcomRadio()
    {
        bridge.echo = false;
        bus.connectToHost(QHostAddress::LocalHost, bridge.port());
        // Blocks until the socket is connected, so writes forwarded from the device are not lost
        // before the connection is up.
        LoopbackLinePeer::waitUntil([&] { return bus.state() == QAbstractSocket::ConnectedState; });
        // Bytes the bridge sends back are pushed to the currently open Bluetooth link as
        // notifications; with no link open, they are dropped.
        QObject::connect(&bus, &QTcpSocket::readyRead, &bus, [this] {
            const QByteArray data = bus.readAll();
            if (device.current)
                device.current->notify(data);
        });
        // Frames with the registration prefix never reach the bridge. Only the one exact
        // registration frame is counted and answered with two notifications, and any other frame
        // with that prefix is silently ignored. Every other write goes to the radio over the
        // socket.
        device.onWrite = [this](FakeBleLink &link, const QByteArray &frame) {
            if (frame.startsWith(QByteArray::fromHex("FEF100"))) {
                if (frame == QByteArray::fromHex("FEF10063EE390910FD")) {
                    ++registrations;
                    link.notify(QByteArray::fromHex("FEF1006301FD"));
                    link.notify(QByteArray::fromHex("FEF10064FD"));
                }
                return;
            }
            bus.write(frame);
        };
        // Makes every Bluetooth link the transport opens use this fake device; the destructor
        // removes the factory again so later tests build real links.
        BleLinkTransport::setDefaultLinkFactoryForTests(device.factory());
    }
    ~BleIcomRadio() { BleLinkTransport::setDefaultLinkFactoryForTests(nullptr); }
};

TEST(RigServiceOverBluetoothLe, APassTunesAnIcomRadioAndTheFirstLinkStoresItsIdentity)
{
    BleIcomRadio radio;
    QList<QStringList> stored;
    ServiceRun run([] {
        RigConnectionProfile p = profileOf(QStringLiteral("ble"), 0);
        p.host = QStringLiteral("IC-705");
        p.profileId = QStringLiteral("icom_ic705");
        return p;
    });
    // Records each identity the service asks to store; the test then expects exactly one pair,
    // written on this first link.
    RigService::bleIdentityStore = [&stored](QString uuid, QString name) -> QCoro::Task<> {
        stored << QStringList{uuid, name};
        co_return;
    };
    RigService &rig = RigService::instance();
    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected) << run.errors.join(" | ").toStdString();
    // Exactly one registration shows the client registered once and did not repeat the handshake.
    EXPECT_EQ(radio.registrations, 1);
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return radio.bridge.freqA == rx && radio.bridge.freqB == tx; }))
        << radio.bridge.freqA << " " << radio.bridge.freqB;
    EXPECT_TRUE(radio.bridge.split);
    EXPECT_EQ(radio.bridge.mode, 0x05);
    EXPECT_EQ(stored, (QList<QStringList>{{QStringLiteral("860f1ce0-b0c3-4f28-8c10-1e73ee9747bc"), QStringLiteral("Quorvantelle705")}}));
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

TEST(RigServiceOverBluetoothLe, WithoutABluetoothAdapterThePassSaysSoOnceAndStops)
{
    // Runs both Bluetooth transport kinds, with no fake device installed, so opening the link
    // fails for lack of an adapter.
    for (const char *kind : {"ble", "ble_uart"}) {
        SCOPED_TRACE(kind);
        ServiceRun run([kind] {
            RigConnectionProfile p = profileOf(QString::fromLatin1(kind), 0);
            p.host = QStringLiteral("IC-705");
            p.profileId = QStringLiteral("icom_ic705");
            return p;
        });
        RigService &rig = RigService::instance();
        // The longer 30 s limit gives the failed start room to finish before the checks.
        runTask(rig.startPass(fmPlan()), 30'000);
        LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::off; }, 10'000);
        // After the status reaches off, another 300 ms gives any repeated message time to arrive,
        // so the list must still hold exactly one entry.
        LoopbackLinePeer::waitUntil([] { return false; }, 300);
        EXPECT_EQ(run.errors, QStringList{QStringLiteral("This device has no Bluetooth LE.")});
        EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    }
}

TEST(RigServiceOverK4, APassTunesTheRadioOverItsEthernetPort)
{
    // The K4's Ethernet port carries the Elecraft dialect of the Kenwood text CAT.
    KenwoodRadio k4(KenwoodRadio::Dialect::elecraft);
    // The bridge serves the KenwoodRadio fake on a TCP port; the k4_tcp profile reaches it as it
    // would the radio's own network port.
    CatBridge port(k4);
    const int number = port.port();
    ServiceRun run([number] {
        RigConnectionProfile p = profileOf(QStringLiteral("k4_tcp"), number);
        p.profileId = QStringLiteral("elecraft_k4");
        return p;
    });
    RigService &rig = RigService::instance();
    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected) << run.errors.join(" | ").toStdString();
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return k4.freqA == rx && k4.freqB == tx; }))
        << k4.freqA << " " << k4.freqB;
    EXPECT_TRUE(k4.split);
    EXPECT_EQ(k4.modeDigit, '4');
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

TEST(RigServiceOverK4, ASwitchedOffK4SaysItCouldNotBeReached)
{
    // Listening on port 0 and closing the server at the end of the block leaves a port that
    // nothing listens on, so the service's connection is refused.
    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    {
        // The inner block destroys ServiceRun, ending the pass, before the test returns.
        ServiceRun run([port] {
            RigConnectionProfile p = profileOf(QStringLiteral("k4_tcp"), port);
            p.profileId = QStringLiteral("elecraft_k4");
            return p;
        });
        runTask(RigService::instance().startPass(fmPlan()));
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !run.errors.isEmpty(); }));
        // The client adds that it keeps trying.
        EXPECT_TRUE(run.errors.value(0).startsWith(QStringLiteral("Could not reach Elecraft K4 at 127.0.0.1:%1.").arg(port)))
            << run.errors.value(0).toStdString();
    }
}

} // namespace rig_service_links_test

} // namespace
