#include "services/doppler_dial.h"
#include "services/rig_service.h"

#include "support/flrig_fake.h"
#include "support/loopback_line_peer.h"
#include "support/smartsdr_fake.h"
#include "support/tci_fake.h"
#include "support/test_support.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace rig_service_links_test {

SatelliteRigPlan fmPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("FM");
    plan.uplinkMode = QStringLiteral("FM");
    plan.downlinkMHz = 436.795;
    plan.uplinkMHz = 145.850;
    plan.stepHz = 100;
    return plan;
}

// Rig control switched on with the given profile; errors collected.
struct ServiceRun {
    QObject context;
    QStringList errors;

    explicit ServiceRun(std::function<RigConnectionProfile()> profile)
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = std::move(profile);
        QObject::connect(&RigService::instance(), &RigService::errors, &context,
                         [this](const QString &m) { errors << m; });
    }
    ~ServiceRun()
    {
        runTask(RigService::instance().endPass());
        RigService::restoreDefaultProviders();
    }
};

RigConnectionProfile profileOf(const QString &kind, int port)
{
    RigConnectionProfile p;
    p.transportKind = kind;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    return p;
}

struct FlrigVariant {
    const char *name;
    std::function<void(FlrigFake &)> setUp;
};

TEST(RigServiceOverFlrig, APassSetsModeAndSplitAndTunesBothVfosHoweverTheServerFramesItsAnswers)
{
    const FlrigVariant variants[] = {
        {"plain answers", [](FlrigFake &) {}},
        {"answers cut into 7-byte pieces", [](FlrigFake &f) { f.chunkSize = 7; }},
        {"the length header in lower case", [](FlrigFake &f) { f.lengthHeader = "content-length"; }},
        {"junk before every answer", [](FlrigFake &f) { f.garbageBeforeEach = "\r\nxx\r\n"; }},
    };
    for (const FlrigVariant &variant : variants) {
        SCOPED_TRACE(variant.name);
        FlrigFake flrig;
        variant.setUp(flrig);
        const int port = flrig.port();
        ServiceRun run([port] { return profileOf(QStringLiteral("flrig"), port); });
        RigService &rig = RigService::instance();

        runTask(rig.startPass(fmPlan()));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        rig.onFreshDoppler(9.5, -3.2);
        const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
        const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return flrig.freqA == rx && flrig.freqB == tx; }))
            << flrig.freqA << " " << flrig.freqB;
        EXPECT_EQ(flrig.mode, QStringLiteral("FM"));
        EXPECT_TRUE(flrig.split);
        EXPECT_TRUE(rig.autoTuning());
        EXPECT_EQ(flrig.methods().value(0), QStringLiteral("rig.get_modes"));
        EXPECT_TRUE(flrig.methods().contains(QStringLiteral("system.multicall")));
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
    }
}

TEST(RigServiceOverFlrig, FlrigWithoutARadioOrWithARefusedReadSaysSo)
{
    struct Row {
        const char *name;
        std::function<void(FlrigFake &)> setUp;
        const char *message;
    };
    const Row rows[] = {
        {"no transceiver", [](FlrigFake &f) { f.xcvr.clear(); },
         "FLRig is running but no radio is connected to it — check FLRig → Config → Setup → Transceiver"},
        {"the multicall refused", [](FlrigFake &f) { f.multicallFault = QStringLiteral("system.multicall: busy"); },
         "FLRig: system.multicall: busy"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlrigFake flrig;
        row.setUp(flrig);
        const int port = flrig.port();
        ServiceRun run([port] { return profileOf(QStringLiteral("flrig"), port); });
        runTask(RigService::instance().startPass(fmPlan()));
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return run.errors.contains(QString::fromUtf8(row.message)); }))
            << run.errors.join(" | ").toStdString();
        EXPECT_NE(RigService::instance().status(), RigConnectionStatus::connected);
    }
}

QString mhz(qint64 hz)
{
    return QString::number(hz / 1'000'000) + QLatin1Char('.') + QStringLiteral("%1").arg(hz % 1'000'000, 6, 10, QLatin1Char('0'));
}

TEST(RigServiceOverSmartSdr, APassRetunesTheOperatorsTwoSlicesAndNeverKeysOrCreatesOne)
{
    SmartSdrFake radio;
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
        LoopbackLinePeer::waitUntil([] { return false; }, 200);
    }
    EXPECT_EQ(radio.slices[0].value(QStringLiteral("mode")), QStringLiteral("FM"));
    EXPECT_EQ(radio.commands.value(0), QByteArray("sub slice all"));
    EXPECT_TRUE(radio.transmitCommands().isEmpty()) << radio.transmitCommands().join(" | ").toStdString();
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

TEST(RigServiceOverSmartSdr, WithoutAReceiveSliceThePassSaysWhichSlicesToOpen)
{
    SmartSdrFake radio;
    const int port = radio.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("flex_api"), port); });
    runTask(RigService::instance().startPass(fmPlan()));
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] {
        return run.errors.contains(QStringLiteral("No receive slice is open in SmartSDR — open one for the downlink (and a "
                                                  "second one set to transmit for the uplink)"));
    })) << run.errors.join(" | ").toStdString();
    EXPECT_TRUE(radio.transmitCommands().isEmpty());
}

TEST(RigServiceOverTci, APassWithoutUplinkTunesTheReceiverAndSetsItsModulation)
{
    TciFake server;
    const int port = server.port();
    ServiceRun run([port] { return profileOf(QStringLiteral("tci"), port); });
    RigService &rig = RigService::instance();
    SatelliteRigPlan plan = fmPlan();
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
    EXPECT_EQ(server.vfoHz, 14'074'000);
    EXPECT_FALSE(rig.autoTuning());
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(" | ").toStdString();
}

} // namespace rig_service_links_test

} // namespace
