#include "rig_control/protocol/codec_rig_client.h"
#include "rig_control/rig_controller.h"
#include "rig_control/transport/rig_icom_udp_transport.h"
#include "services/doppler_dial.h"
#include "services/rig_service.h"

#include "support/civ_bridge.h"
#include "support/icom_udp_radio.h"
#include "support/loopback_line_peer.h"
#include "support/rigctld_daemon.h"
#include "support/scripted_rig_client.h"
#include "support/scripted_rig_codec.h"

#include "support/test_support.h"


#include "support/signal_counter.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

namespace rig_service_test {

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

RigConnectionProfile profileWith(const QString &kind, const QString &host)
{
    RigConnectionProfile p;
    p.transportKind = kind;
    p.host = host;
    return p;
}

class RigServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = [] { return profileWith(QStringLiteral("rigctld"), QStringLiteral("192.0.2.7")); };
        // No daemon here: every link the service builds is a scripted radio.
        RigController::setClientFactoryForTests([this](const RigConnectionProfile &profile) {
            auto *client = new ScriptedRigClient();
            profiles << profile;
            configure(*client);
            clients << client;
            return client;
        });
    }
    void TearDown() override
    {
        runTask(rig().endPass());
        RigController::setClientFactoryForTests(nullptr);
        RigService::restoreDefaultProviders();
    }
    static RigService &rig() { return RigService::instance(); }
    // Runs one tuning cycle to its end.
    void tick(double downKHz, double upKHz)
    {
        rig().onFreshDoppler(downKHz, upKHz);
        LoopbackLinePeer::waitUntil([] { return false; }, 20);
    }
    ScriptedRigClient &client() { return *clients.last(); }

    std::function<void(ScriptedRigClient &)> configure = [](ScriptedRigClient &) {};
    QList<QPointer<ScriptedRigClient>> clients;
    QList<RigConnectionProfile> profiles;
};

} // namespace rig_service_test

using namespace rig_service_test;

TEST_F(RigServiceTest, StartPassArmsOnlyWhenEverythingAllows)
{
    struct Case {
        const char *what;
        bool enabled;
        bool autoTune;
        bool hasDownlinkMode;
        const char *kind;
        const char *host;
        bool armed;
    };
    const Case cases[] = {
        {"all set", true, true, true, "rigctld", "192.0.2.7", true},
        {"rig control off", false, true, true, "rigctld", "192.0.2.7", false},
        {"automatic tuning off", true, false, true, "rigctld", "192.0.2.7", false},
        {"plan without downlink mode", true, true, false, "rigctld", "192.0.2.7", false},
        {"network kind with blank host", true, true, true, "rigctld", "   ", false},
        {"Bluetooth address left blank", true, true, true, "spp", "", false},
        {"BLE device may be blank", true, true, true, "ble", "", true},
        {"USB has no host", true, true, true, "usb", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RigService::enabledProvider = [&c] { return c.enabled; };
        RigService::autoTuneProvider = [&c] { return c.autoTune; };
        RigService::profileProvider = [&c] { return profileWith(QString::fromLatin1(c.kind), QString::fromLatin1(c.host)); };
        SatelliteRigPlan plan = fmPlan();
        if (!c.hasDownlinkMode)
            plan.downlinkMode.reset();
        runTask(rig().startPass(plan));
        EXPECT_EQ(rig().passActive(), c.armed);
        EXPECT_EQ(rig().status(), c.armed ? RigConnectionStatus::connected : RigConnectionStatus::off);
        runTask(rig().endPass());
        EXPECT_FALSE(rig().passActive());
    }
}

TEST_F(RigServiceTest, AwaitingDataShowsFromTheThirdCall)
{
    runTask(rig().startPass(fmPlan()));
    ASSERT_TRUE(rig().passActive());
    SignalCounter idle(&rig(), &RigService::idleReasonChanged);

    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    EXPECT_EQ(idle.count(), 0);

    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::awaitingData);
    EXPECT_FALSE(rig().autoTuning());
    EXPECT_EQ(idle.count(), 1);

    rig().noteNoFreshDoppler(RigIdleReason::none); // ignored
    EXPECT_EQ(rig().idleReason(), RigIdleReason::awaitingData);
}

TEST_F(RigServiceTest, OtherReasonsShowAtOnce)
{
    for (RigIdleReason reason : {RigIdleReason::noApiKey, RigIdleReason::apiLimit}) {
        runTask(rig().startPass(fmPlan()));
        rig().noteNoFreshDoppler(reason);
        EXPECT_EQ(rig().idleReason(), reason);
        runTask(rig().endPass());
    }
}

TEST_F(RigServiceTest, NotesWithoutAPassAreIgnored)
{
    rig().noteNoFreshDoppler(RigIdleReason::noApiKey);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    rig().onFreshDoppler(1.5, -0.5);
    EXPECT_FALSE(rig().autoTuning());
}

TEST_F(RigServiceTest, EndPassResetsStateAndTheMissingTickCount)
{
    runTask(rig().startPass(fmPlan()));
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::apiLimit);
    ASSERT_EQ(rig().idleReason(), RigIdleReason::apiLimit);

    runTask(rig().endPass());
    EXPECT_FALSE(rig().passActive());
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    EXPECT_FALSE(rig().autoTuning());
    EXPECT_EQ(rig().status(), RigConnectionStatus::off);

    // A new pass counts its missing ticks from zero again.
    runTask(rig().startPass(fmPlan()));
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    rig().noteNoFreshDoppler(RigIdleReason::awaitingData);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);

    runTask(rig().endPass());
    runTask(rig().endPass()); // without a pass it returns at once
    EXPECT_FALSE(rig().passActive());
}


SatelliteRigPlan linearPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("USB");
    plan.uplinkMode = QStringLiteral("LSB");
    plan.downlinkMHz = 145.900;
    plan.uplinkMHz = 435.250;
    plan.stepHz = 10;
    plan.kind = TransponderKind::inverting;
    return plan;
}

TEST_F(RigServiceTest, APassArmsModeSplitAndToneThenTunesBothVfos)
{
    SatelliteRigPlan plan = fmPlan();
    plan.ctcssHz = 67.0;
    runTask(rig().startPass(plan));
    ASSERT_EQ(rig().status(), RigConnectionStatus::connected);
    tick(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_EQ(client().calls, (QStringList{"start", "mode FM", "split 1 VFOA", "splitmode FM", "tone VFOA 67",
                                           "encoder 1 VFOA", "read", QStringLiteral("F %1").arg(rx),
                                           QStringLiteral("I %1").arg(tx)}));
    EXPECT_TRUE(rig().autoTuning());

    // A shift smaller than the step sends nothing; ending the pass switches our tone off.
    client().calls.clear();
    tick(9.55, -3.2);
    EXPECT_EQ(client().calls, QStringList{"read"});
    QPointer<ScriptedRigClient> last = clients.last();
    runTask(rig().endPass());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->calls, (QStringList{"read", "encoder 0 VFOA", "dispose"}));
    EXPECT_EQ(rig().status(), RigConnectionStatus::off);
}

TEST_F(RigServiceTest, OnlyFailedReceiveWritesDegradeAndThenOnlyOnce)
{
    QStringList messages;
    QObject ctx;
    QObject::connect(&rig(), &RigService::errors, &ctx, [&](const QString &m) { messages << m; });
    int rxWrites = 0;
    configure = [&](ScriptedRigClient &c) {
        c.readable = false; // a radio that stays put would otherwise look hand-tuned
        c.freqAccepted = [&](qint64) { return ++rxWrites == 5; }; // four failures, then one success
        c.splitFreqAccepted = [](qint64) { return false; };      // a link without split frequency
    };
    runTask(rig().startPass(linearPlan()));
    for (int i = 0; i < 5; ++i)
        tick(1.0 + i, -1.0 - i);
    EXPECT_TRUE(messages.isEmpty());

    configure = [](ScriptedRigClient &) {};
    client().freqAccepted = [](qint64) { return false; };
    for (int i = 0; i < 7; ++i)
        tick(10.0 + i, -10.0 - i);
    LoopbackLinePeer::waitUntil([] { return false; }, 20);
    EXPECT_EQ(messages, QStringList{"Pelorin could not tune your radio — automatic tuning has stopped for this pass. "
                                    "The corrected frequencies below are still live for manual tuning."});
    EXPECT_FALSE(rig().autoTuning());
}

TEST_F(RigServiceTest, ARefusedSplitLeavesThePassUntunedWithoutAMessage)
{
    QStringList messages;
    QObject ctx;
    QObject::connect(&rig(), &RigService::errors, &ctx, [&](const QString &m) { messages << m; });
    configure = [](ScriptedRigClient &c) { c.splitAccepted = false; };
    runTask(rig().startPass(linearPlan()));
    tick(1.0, -1.0);
    tick(2.0, -2.0);
    EXPECT_EQ(client().calls, (QStringList{"start", "mode USB", "split 1 VFOA", "mode USB", "split 1 VFOA"}));
    EXPECT_FALSE(rig().autoTuning());
    LoopbackLinePeer::waitUntil([] { return false; }, 20);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RigServiceTest, HandTuningIsFollowedOnBothLegs)
{
    runTask(rig().startPass(linearPlan()));
    tick(2.0, -6.0);
    ASSERT_TRUE(rig().autoTuning());
    // The operator turns the receive dial 1 kHz up; two agreeing readings adopt it.
    const qint64 hand = DopplerDial::rxDialHz(145.900, 2.0) + 1000;
    client().freqHz = hand;
    tick(2.0, -6.0);
    EXPECT_FALSE(rig().autoTuning());
    tick(2.0, -6.0);
    client().calls.clear();
    tick(2.5, -6.5);
    // The downlink base moved up 1 kHz, so the inverting uplink base moved down 1 kHz.
    EXPECT_EQ(client().calls, (QStringList{"read", QStringLiteral("F %1").arg(DopplerDial::rxDialHz(145.901, 2.5)),
                                           QStringLiteral("I %1").arg(DopplerDial::txDialHz(435.249, -6.5))}));
    EXPECT_TRUE(rig().autoTuning());
}

TEST_F(RigServiceTest, ApplySettingsReconnectsAnActivePassAndKeepsItDegraded)
{
    runTask(rig().applySettings()); // no pass: nothing
    EXPECT_TRUE(clients.isEmpty());

    runTask(rig().startPass(fmPlan()));
    client().setStatusForTest(RigConnectionStatus::readOnly);
    tick(1.0, 1.0); // a read-only link degrades the pass
    RigService::profileProvider = [] { return profileWith(QStringLiteral("rigctld"), QStringLiteral("10.9.8.7")); };
    runTask(rig().applySettings());
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(profiles.last().host, "10.9.8.7");
    EXPECT_TRUE(rig().passActive());
    EXPECT_EQ(rig().status(), RigConnectionStatus::connected);
    tick(2.0, 2.0);
    EXPECT_EQ(client().calls, QStringList{"start"}); // still degraded: no cycle

    RigService::autoTuneProvider = [] { return false; };
    runTask(rig().applySettings());
    EXPECT_FALSE(rig().passActive());
    EXPECT_EQ(rig().status(), RigConnectionStatus::off);
}

TEST(RigServiceTestCat, AnswersForABlankHostAClosedPortASilentServerAndTheDaemon)
{
    RigService &rig = RigService::instance();
    const RigTestResult blank = runTask(rig.testCat(QStringLiteral("   "), QString(), 4532));
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.message, "Enter the host or IP address of the computer running rigctld.");

    quint16 closedPort;
    {
        LoopbackLinePeer gone;
        closedPort = gone.port();
    }
    const RigTestResult closed = runTask(rig.testCat(QStringLiteral("127.0.0.1"), QString(), closedPort));
    EXPECT_FALSE(closed.ok);
    EXPECT_TRUE(closed.message.startsWith(QStringLiteral("Could not reach 127.0.0.1:%1 — ").arg(closedPort))) << closed.message.toStdString();

    LoopbackLinePeer silent;
    const RigTestResult quiet = runTask(rig.testCat(QStringLiteral(" 127.0.0.1 "), QString(), silent.port()), 20000);
    EXPECT_FALSE(quiet.ok);
    EXPECT_EQ(quiet.message, QStringLiteral("Connected to 127.0.0.1:%1 but the rigctld handshake failed.").arg(silent.port()));

    RigctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    const RigTestResult good = runTask(rig.testCat(QStringLiteral("127.0.0.1"), QString(), daemon.port()));
    EXPECT_TRUE(good.ok) << good.message.toStdString();
    ASSERT_TRUE(good.state);
    EXPECT_EQ(good.state->freqHz, 145000000);
    EXPECT_EQ(good.state->mode, "FM");
    EXPECT_EQ(rig.status(), RigConnectionStatus::off); // the pass side is untouched
}

TEST(RigServiceWithDaemon, APassKeepsTheDummyOnTheDopplerCorrectedDialsAndFollowsHandTuning)
{
    RigctldDaemon daemon;
    ASSERT_TRUE(daemon.start());
    RigService &rig = RigService::instance();
    RigService::enabledProvider = [] { return true; };
    RigService::autoTuneProvider = [] { return true; };
    const quint16 port = daemon.port();
    RigService::profileProvider = [port] {
        RigConnectionProfile p = profileWith(QStringLiteral("rigctld"), QStringLiteral("127.0.0.1"));
        p.port = port;
        return p;
    };
    const SatelliteRigPlan plan = linearPlan();
    runTask(rig.startPass(plan));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);

    auto dials = [&] {
        const QStringList info = daemon.ask("+\\get_vfo_info currVFO");
        const QStringList split = daemon.ask("+i");
        return QStringList{info.value(1), info.value(2), info.value(4), split.value(1)};
    };
    auto expected = [](double downMHz, double upMHz, double downKHz, double upKHz) {
        return QStringList{QStringLiteral("Freq: %1").arg(DopplerDial::rxDialHz(downMHz, downKHz)), "Mode: USB", "Split: 1",
                           QStringLiteral("TX Frequency: %1").arg(DopplerDial::txDialHz(upMHz, upKHz))};
    };
    const double shifts[][2] = {{3.1, -9.2}, {2.7, -8.1}, {-0.4, 1.3}};
    for (const auto &shift : shifts) {
        rig.onFreshDoppler(shift[0], shift[1]);
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return dials() == expected(145.900, 435.250, shift[0], shift[1]); }))
            << dials().join(" | ").toStdString();
        LoopbackLinePeer::waitUntil([] { return false; }, 300);
    }
    EXPECT_TRUE(rig.autoTuning());

    // The operator tunes the receive dial by hand from another program on the desk.
    const qint64 hand = DopplerDial::rxDialHz(145.900, -0.4) + 2000;
    daemon.rigctl({"F", QString::number(hand)});
    for (int i = 0; i < 2; ++i) {
        rig.onFreshDoppler(-0.4, 1.3);
        LoopbackLinePeer::waitUntil([] { return false; }, 700);
    }
    rig.onFreshDoppler(-1.0, 2.0);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return dials() == expected(145.902, 435.248, -1.0, 2.0); }))
        << dials().join(" | ").toStdString();

    runTask(rig.endPass());
    RigService::restoreDefaultProviders();
}

TEST(RigServiceWithDaemon, AWriteAnsweredLateMakesTheLinkStaleOnlyUntilTheNextTickIsAnswered)
{
    // A rigctld stand-in that keeps one dial and holds back its answer to the
    // first tuning write, as a daemon on a busy machine may.
    LoopbackLinePeer daemon;
    qint64 dialHz = 145000000;
    bool holdNextWrite = true;
    QByteArray heldWrite;
    daemon.setResponder([&](const QByteArray &line) -> std::optional<QByteArray> {
        if (line == "\\chk_vfo")
            return QByteArray("0\n");
        if (line.startsWith("+\\get_vfo_info"))
            return QByteArray("get_vfo_info: currVFO\nFreq: ") + QByteArray::number(dialHz) + "\nMode: FM\nSplit: 0\nRPRT 0\n";
        if (line.startsWith("+F ")) {
            if (holdNextWrite) {
                holdNextWrite = false;
                heldWrite = line.mid(3);
                return std::nullopt;
            }
            dialHz = line.mid(3).toLongLong();
            return "set_freq: " + line.mid(3) + "\nRPRT 0\n";
        }
        return QByteArray("RPRT 0\n");
    });

    RigService &rig = RigService::instance();
    RigService::enabledProvider = [] { return true; };
    RigService::autoTuneProvider = [] { return true; };
    const quint16 port = daemon.port();
    RigService::profileProvider = [port] {
        RigConnectionProfile p = profileWith(QStringLiteral("rigctld"), QStringLiteral("127.0.0.1"));
        p.port = port;
        return p;
    };
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("FM");
    plan.downlinkMHz = 436.795;
    runTask(rig.startPass(plan));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);

    rig.onFreshDoppler(9.0, 0.0);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::stale; }, 5000));
    // The daemon gets round to the write after all.
    dialHz = heldWrite.toLongLong();
    daemon.send("set_freq: " + heldWrite + "\nRPRT 0\n");

    // The next ticks talk to the stale link, hear it answer and tune on.
    const qint64 target = DopplerDial::rxDialHz(436.795, 8.0);
    for (int i = 0; i < 3 && dialHz != target; ++i) {
        rig.onFreshDoppler(8.0, 0.0);
        LoopbackLinePeer::waitUntil([&] { return dialHz == target; }, 1000);
    }
    EXPECT_EQ(dialHz, target) << daemon.received().toStdString();
    EXPECT_EQ(rig.status(), RigConnectionStatus::connected);
    EXPECT_EQ(daemon.connections(), 1); // recovered on the same link, no reconnect needed
    rig.onFreshDoppler(8.0, 0.0);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.autoTuning(); }, 2000));

    runTask(rig.endPass());
    RigService::restoreDefaultProviders();
}

// A radio on a loopback port that speaks the scripted codec's language: it
// answers "FA;" and "MD;" and takes every set command silently.
struct ScriptedRadio {
    QTcpServer server;
    qint64 freqA = 145000000;
    qint64 freqB = 0;
    QByteArray mode = "USB";
    bool split = false;
    QList<QByteArray> heard;

    ScriptedRadio()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    for (qsizetype end = buffer->indexOf(';'); end >= 0; end = buffer->indexOf(';')) {
                        const QByteArray command = buffer->left(end);
                        buffer->remove(0, end + 1);
                        heard << command;
                        if (command == "FA")
                            s->write("FA" + QByteArray::number(freqA) + ';');
                        else if (command == "MD")
                            s->write("MD" + mode + ';');
                        else if (command.startsWith("FA"))
                            freqA = command.mid(2).toLongLong();
                        else if (command.startsWith("FB"))
                            freqB = command.mid(2).toLongLong();
                        else if (command.startsWith("MD"))
                            mode = command.mid(2);
                        else if (command == "SP1")
                            split = true;
                    }
                });
            }
        });
    }
};

TEST(RigServiceOverACodecLink, APassTunesTheRadioThroughTheCodecClient)
{
    ScriptedRadio radio;
    rig_controller::setCodecBuilderForTests([](const rig_controller::RigCodecChoice &choice) -> std::unique_ptr<RigCodec> {
        EXPECT_EQ(choice.codecClass, QStringLiteral("FlrigCodec"));
        return std::make_unique<ScriptedRigCodec>();
    });
    RigService &rig = RigService::instance();
    RigService::enabledProvider = [] { return true; };
    RigService::autoTuneProvider = [] { return true; };
    const quint16 port = radio.server.serverPort();
    RigService::profileProvider = [port] {
        RigConnectionProfile p = profileWith(QStringLiteral("flrig"), QStringLiteral("127.0.0.1"));
        p.port = port;
        return p;
    };
    QStringList errors;
    QObject::connect(&rig, &RigService::errors, &radio.server, [&errors](const QString &m) { errors << m; });

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return radio.freqA == rx && radio.freqB == tx; }))
        << radio.freqA << " " << radio.freqB;
    EXPECT_EQ(radio.mode, QByteArray("FM"));
    EXPECT_TRUE(radio.split);
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

    runTask(rig.endPass());
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    rig_controller::setCodecBuilderForTests(nullptr);
    RigService::restoreDefaultProviders();
}

TEST(RigServiceOverASerialBridge, APassSetsModeAndSplitAndTunesACivRadioEndToEnd)
{
    struct Row {
        const char *profileId;
        quint8 address;
    };
    // One radio that tunes the transmit VFO with command 25, one that swaps VFOs.
    for (const Row &row : {Row{"icom_ic9700", 0xA2}, Row{"icom_ic7100", 0x88}}) {
        SCOPED_TRACE(row.profileId);
        CivBridge bridge(row.address);
        RigService &rig = RigService::instance();
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        const quint16 port = bridge.port();
        const QString profileId = QString::fromLatin1(row.profileId);
        RigService::profileProvider = [port, profileId] {
            RigConnectionProfile p = profileWith(QStringLiteral("serial_tcp"), QStringLiteral("127.0.0.1"));
            p.port = port;
            p.profileId = profileId;
            return p;
        };
        QStringList errors;
        QObject context;
        QObject::connect(&rig, &RigService::errors, &context, [&errors](const QString &m) { errors << m; });

        runTask(rig.startPass(fmPlan()));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        const double shifts[][2] = {{9.5, -3.2}, {8.7, -2.9}};
        for (const auto &shift : shifts) {
            rig.onFreshDoppler(shift[0], shift[1]);
            const qint64 rx = DopplerDial::rxDialHz(436.795, shift[0]);
            const qint64 tx = DopplerDial::txDialHz(145.850, shift[1]);
            EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return bridge.freqA == rx && bridge.freqB == tx && !bridge.vfoB; }))
                << bridge.freqA << " " << bridge.freqB;
            LoopbackLinePeer::waitUntil([] { return false; }, 300);
        }
        // The first cycle armed the radio.
        EXPECT_TRUE(bridge.split);
        EXPECT_EQ(bridge.mode, 0x05);
        EXPECT_FALSE(bridge.data);
        EXPECT_TRUE(rig.autoTuning());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

        runTask(rig.endPass());
        EXPECT_EQ(rig.status(), RigConnectionStatus::off);
        RigService::restoreDefaultProviders();
    }
}

// The radio's own network link: the real codec of the chosen radio over the
// UDP transport, against a fake network server with a CI-V radio behind it.
// Only the two ports differ from what the factory builds.
TEST(RigServiceOverTheIcomNetworkLink, APassSetsModeAndSplitAndTunesTheRadioEndToEnd)
{
    IcomUdpRadio server;
    CivRadio radio(0xA2);
    server.radio = &radio;
    RigController::setClientFactoryForTests([&server](const RigConnectionProfile &profile) -> RigClient * {
        rig_controller::BuiltCodec codec = rig_controller::buildRigCodec(profile);
        const rig_controller::RigTransportChoice choice = rig_controller::chooseRigByteTransport(profile);
        EXPECT_EQ(choice.transportClass, QStringLiteral("RigIcomUdpTransport"));
        if (!codec.codec)
            return nullptr;
        return new CodecRigClient(std::move(codec.codec),
                                  new RigIcomUdpTransport(choice.host, choice.password, choice.username, server.timing()));
    });
    RigService &rig = RigService::instance();
    RigService::enabledProvider = [] { return true; };
    RigService::autoTuneProvider = [] { return true; };
    RigService::profileProvider = [] {
        RigConnectionProfile p = profileWith(QStringLiteral("icom_udp"), QStringLiteral("127.0.0.1"));
        p.profileId = QStringLiteral("icom_ic9700");
        p.password = QStringLiteral("pw");
        return p;
    };
    QStringList errors;
    QObject context;
    QObject::connect(&rig, &RigService::errors, &context, [&errors](const QString &m) { errors << m; });

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    ASSERT_EQ(server.logins.size(), 1);
    EXPECT_EQ(server.logins.first().mid(0x40, 16).left(5), icom_udp_transport::icomPasscode(QStringLiteral("User1")).value());
    const double shifts[][2] = {{9.5, -3.2}, {8.7, -2.9}, {7.9, -2.6}};
    for (const auto &shift : shifts) {
        const qint64 rx = DopplerDial::rxDialHz(436.795, shift[0]);
        const qint64 tx = DopplerDial::txDialHz(145.850, shift[1]);
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] {
            rig.onFreshDoppler(shift[0], shift[1]); // dropped while the last cycle still runs
            return radio.freqA == rx && radio.freqB == tx;
        }, 10000)) << radio.freqA << " " << radio.freqB;
    }
    EXPECT_TRUE(radio.split);
    EXPECT_EQ(radio.mode, 0x05);
    EXPECT_FALSE(radio.data);
    EXPECT_TRUE(rig.autoTuning());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

    runTask(rig.endPass());
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    RigController::setClientFactoryForTests(nullptr);
    RigService::restoreDefaultProviders();
}

TEST(RigServiceOverACodecLink, ALinkNotAvailableYetSaysSoAndStaysOff)
{
    RigService &rig = RigService::instance();
    RigService::enabledProvider = [] { return true; };
    RigService::autoTuneProvider = [] { return true; };
    RigService::profileProvider = [] {
        RigConnectionProfile p = profileWith(QStringLiteral("kns"), QStringLiteral("127.0.0.1"));
        p.profileId = QStringLiteral("kenwood_ts890s");
        return p;
    };
    QStringList errors;
    QObject context;
    QObject::connect(&rig, &RigService::errors, &context, [&errors](const QString &m) { errors << m; });
    runTask(rig.startPass(fmPlan()));
    LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }, 2000);
    EXPECT_EQ(errors, QStringList{QStringLiteral("The kenwoodTs890 protocol (KenwoodCodec) is not available yet.")});
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    runTask(rig.endPass());
    RigService::restoreDefaultProviders();
}

TEST(RigServiceDefaults, DefaultProvidersKeepRigControlOff)
{
    RigService::restoreDefaultProviders();
    EXPECT_FALSE(RigService::enabledProvider());
    EXPECT_FALSE(RigService::autoTuneProvider());
    EXPECT_FALSE(RigService::bleIdentityStored());
    const RigConnectionProfile p = RigService::profileProvider();
    EXPECT_EQ(p.transportKind, QStringLiteral("rigctld"));
    EXPECT_TRUE(p.host.isEmpty());
    EXPECT_EQ(p.port, 4532);
    EXPECT_TRUE(p.password.isEmpty());
    EXPECT_EQ(p.pollIntervalMs, 1000);
    EXPECT_EQ(p.profileId, QStringLiteral("generic_hamlib"));
    EXPECT_FALSE(p.username || p.knsUser || p.civAddress || p.usbDriverHint || p.usbPortIndex || p.serialBaud
                 || p.bleServiceUuid || p.bleTxCharUuid || p.bleRxCharUuid || p.bleClientUuid || p.bleClientName);
    runTask(RigService::bleIdentityStore(QStringLiteral("x"), QStringLiteral("y")));
}

TEST(DopplerDial, DialFrequenciesFollowTheShift)
{
    EXPECT_EQ(DopplerDial::rxDialHz(436.795, 9.5), 436804500);
    EXPECT_EQ(DopplerDial::rxDialHz(436.795, -9.5), 436785500);
    EXPECT_EQ(DopplerDial::txDialHz(145.85, 3.2), 145846800);
    EXPECT_EQ(DopplerDial::txDialHz(145.85, -3.2), 145853200);
    EXPECT_EQ(DopplerDial::rxDialHz(10489.55, 0.0), 10489550000);
    EXPECT_EQ(DopplerDial::rxDialHz(145.8, 0.0004), 145800000); // 0.4 Hz rounds down
    EXPECT_EQ(DopplerDial::rxDialHz(145.8, 0.0006), 145800001); // 0.6 Hz rounds up
}

} // namespace
