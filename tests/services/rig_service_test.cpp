#include "rig_control/protocol/codec_rig_client.h"
#include "rig_control/rig_controller.h"
#include "rig_control/transport/rig_icom_udp_transport.h"
#include "services/doppler_dial.h"
#include "services/rig_service.h"
#include "rig_control/transport/kns_transport.h"

#include "support/cat_bridge.h"
#include "support/civ_bridge.h"
#include "support/kns_server.h"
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

// A link to a peer on this machine.
RigConnectionProfile loopbackProfile(const QString &kind, quint16 port, const QString &profileId = QString())
{
    RigConnectionProfile p = profileWith(kind, QStringLiteral("127.0.0.1"));
    if (port != 0)
        p.port = port;
    if (!profileId.isEmpty())
        p.profileId = profileId;
    return p;
}

// The service with rig control and automatic tuning on over one link, with
// what it says recorded. The pass ends and the default providers come back
// when this goes, however the test left.
struct LiveRigService {
    explicit LiveRigService(const RigConnectionProfile &profile)
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = [profile] { return profile; };
        QObject::connect(&rig, &RigService::errors, &context, [this](const QString &m) { errors << m; });
    }
    ~LiveRigService()
    {
        runTask(rig.endPass());
        RigService::restoreDefaultProviders();
    }
    LiveRigService(const LiveRigService &) = delete;
    LiveRigService &operator=(const LiveRigService &) = delete;

    RigService &rig = RigService::instance();
    QStringList errors;
    QObject context;
};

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

TEST_F(RigServiceTest, ALinkBackAfterALossIsSetUpAndTunedAgainWhateverTheRadioReads)
{
    // A fixed target: once tuned, only a lost link gives a reason to send anything again.
    SatelliteRigPlan plan = fmPlan();
    plan.ctcssHz = 67.0;
    const QString rx = QStringLiteral("F %1").arg(DopplerDial::rxDialHz(436.795, 0.0));
    const QString tx = QStringLiteral("I %1").arg(DopplerDial::txDialHz(145.850, 0.0));
    const QStringList rearmed = {"mode FM", "split 1 VFOA", "splitmode FM", "tone VFOA 67", "encoder 1 VFOA", "read", rx, tx};
    struct Case {
        const char *what;
        QList<RigConnectionStatus> statuses;
        bool radioRestarted; // back on its own default dial
        QStringList firstTick;
    };
    const Case cases[] = {
        {"lost and restored", {RigConnectionStatus::connecting, RigConnectionStatus::connected}, true, rearmed},
        {"a missed reply answered", {RigConnectionStatus::stale, RigConnectionStatus::connected}, false, {"read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        runTask(rig().startPass(plan));
        tick(0.0, 0.0);
        tick(0.0, 0.0);
        ASSERT_TRUE(rig().autoTuning());
        for (RigConnectionStatus s : c.statuses)
            client().setStatusForTest(s);
        if (c.radioRestarted)
            client().freqHz = 145000000;
        client().calls.clear();
        tick(0.0, 0.0);
        EXPECT_EQ(client().calls, c.firstTick);
        // The radio's old dial was not the operator's hand: nothing is adopted and nothing sent again.
        client().calls.clear();
        tick(0.0, 0.0);
        tick(0.0, 0.0);
        EXPECT_EQ(client().calls, (QStringList{"read", "read"}));
        EXPECT_TRUE(rig().autoTuning());
        runTask(rig().endPass());
    }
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
    const quint16 port = daemon.port();
    LiveRigService live(loopbackProfile(QStringLiteral("rigctld"), port));
    RigService &rig = live.rig;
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
}

TEST(RigServiceWithDaemon, ARestartedDaemonIsSetUpAgainAndKeptOnTheDialsOfAFixedTarget)
{
    // Targets that do not move: a geostationary transponder through transverters, and an FM
    // channel with a tone. After a restart the dummy wakes on 145.000 MHz FM without split or tone.
    SatelliteRigPlan geo;
    geo.downlinkMode = QStringLiteral("USB");
    geo.uplinkMode = QStringLiteral("USB");
    geo.downlinkMHz = 10489.7;
    geo.uplinkMHz = 2400.2;
    geo.downlinkLoHz = 9750000000;
    geo.uplinkLoHz = 1968000000;
    geo.stepHz = 10;
    geo.kind = TransponderKind::nonInverting;
    SatelliteRigPlan fm = fmPlan();
    fm.ctcssHz = 67.0;
    struct Case {
        const char *what;
        SatelliteRigPlan plan;
        QStringList want; // f, m, i, x, s, the tone and its encoder
    };
    const Case cases[] = {
        {"geostationary", geo,
         {"Frequency: 739700000", "Mode: USB", "TX Frequency: 432200000", "TX Mode: USB", "Split: 1", "CTCSS Tone: 0",
          "0"}},
        {"FM with a tone", fm,
         {QStringLiteral("Frequency: %1").arg(DopplerDial::rxDialHz(436.795, 0.0)), "Mode: FM",
          QStringLiteral("TX Frequency: %1").arg(DopplerDial::txDialHz(145.850, 0.0)), "TX Mode: FM", "Split: 1",
          "CTCSS Tone: 670", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RigctldDaemon daemon;
        ASSERT_TRUE(daemon.start());
        LiveRigService live(loopbackProfile(QStringLiteral("rigctld"), daemon.port()));
        RigService &rig = live.rig;
        QStringList infos;
        QObject::connect(&rig, &RigService::infos, &live.context, [&](const QString &m) { infos << m; });
        auto readBack = [&] {
            QStringList answers;
            for (const char *question : {"+f", "+m", "+i", "+x", "+s", "+\\get_ctcss_tone", "+\\get_func TONE"})
                answers << daemon.ask(question).value(1);
            return answers;
        };
        // A tick sets the radio up; later ones of the same target read it and leave it alone.
        auto ticks = [&] {
            rig.onFreshDoppler(0.0, 0.0);
            EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return readBack() == c.want; }, 5000))
                << readBack().join(" | ").toStdString();
            for (int i = 0; i < 3; ++i) {
                rig.onFreshDoppler(0.0, 0.0);
                LoopbackLinePeer::waitUntil([] { return false; }, 700);
            }
            EXPECT_EQ(readBack(), c.want);
            EXPECT_TRUE(rig.autoTuning());
        };

        runTask(rig.startPass(c.plan));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        ticks();

        daemon.kill();
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::connecting; }));
        rig.onFreshDoppler(0.0, 0.0); // nothing to tune meanwhile
        // The first attempt must find the daemon gone, or the loss is never reported.
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !live.errors.isEmpty(); }, 5000));
        ASSERT_TRUE(daemon.start());
        EXPECT_EQ(daemon.ask("+f").value(1), "Frequency: 145000000");
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::connected; }, 20000));
        LoopbackLinePeer::waitUntil([&] { return !infos.isEmpty(); }, 2000);
        EXPECT_EQ(live.errors, QStringList{"Rig connection lost — retrying in background."});
        EXPECT_EQ(infos, QStringList{"Rig connection restored."});
        ticks();
    }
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

    const quint16 port = daemon.port();
    LiveRigService live(loopbackProfile(QStringLiteral("rigctld"), port));
    RigService &rig = live.rig;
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
    const quint16 port = radio.server.serverPort();
    LiveRigService live(loopbackProfile(QStringLiteral("flrig"), port));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;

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
        const quint16 port = bridge.port();
        const QString profileId = QString::fromLatin1(row.profileId);
        LiveRigService live(loopbackProfile(QStringLiteral("serial_tcp"), port, profileId));
        RigService &rig = live.rig;
        const QStringList &errors = live.errors;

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
    RigConnectionProfile profile = loopbackProfile(QStringLiteral("icom_udp"), 0, QStringLiteral("icom_ic9700"));
    profile.password = QStringLiteral("pw");
    LiveRigService live(profile);
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;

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
}

// A pass over a serial bridge, one radio model per CAT family: the service
// arms mode and split and keeps both VFOs on the Doppler-corrected dials.
struct FamilyPass {
    const char *name;
    const char *profileId;
    std::function<std::unique_ptr<CatRadio>()> radio;
    bool hf; // an HF-only radio gets a 10 m / 15 m pass
    bool echo;
    QByteArray noise;
    // Where the radio's VFOs stand and what was armed.
    std::function<qint64(CatRadio &)> freqA;
    std::function<std::optional<qint64>(CatRadio &)> freqB; // absent: no split frequency on this radio
    std::function<bool(CatRadio &)> armed;
};

SatelliteRigPlan hfPlan()
{
    SatelliteRigPlan plan;
    plan.downlinkMode = QStringLiteral("USB");
    plan.uplinkMode = QStringLiteral("USB");
    plan.downlinkMHz = 29.410;
    plan.uplinkMHz = 21.260;
    plan.stepHz = 10;
    return plan;
}

template <typename R>
R &as(CatRadio &radio)
{
    return static_cast<R &>(radio);
}

const QList<FamilyPass> kFamilyPasses = {
    {"classic Kenwood, FM with the data flag cleared", "kenwood_ts590sg",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::classic); }, false, false, {},
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.modeDigit == '4' && !k.data; }},
    {"TS-890 over a cable that echoes", "kenwood_ts890s",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::ts890); }, false, true, {},
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.omMode == '4'; }},
    {"Elecraft with stray end marks on the line", "elecraft_kx3",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::elecraft); }, false, false, ";",
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.modeDigit == '4'; }},
    {"QRP Labs", "qrplabs_qdx",
     [] { return std::make_unique<KenwoodRadio>(KenwoodRadio::Dialect::qrpLabs); }, false, false, {},
     [](CatRadio &r) { return as<KenwoodRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<KenwoodRadio>(r).freqB); },
     [](CatRadio &r) { auto &k = as<KenwoodRadio>(r); return k.split && k.modeDigit == '4'; }},
    {"FT-991A splits with FT", "yaesu_ft991a", [] { return std::make_unique<YaesuRadio>(true); }, false, false, {},
     [](CatRadio &r) { return as<YaesuRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<YaesuRadio>(r).freqB); },
     [](CatRadio &r) { auto &y = as<YaesuRadio>(r); return y.split && y.mode == '4'; }},
    {"FTDX10 splits with ST", "yaesu_ftdx10", [] { return std::make_unique<YaesuRadio>(false); }, false, true, {},
     [](CatRadio &r) { return as<YaesuRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<YaesuRadio>(r).freqB); },
     [](CatRadio &r) { auto &y = as<YaesuRadio>(r); return y.split && y.mode == '4'; }},
    {"five-byte Yaesu tunes the downlink only", "yaesu_ft817", [] { return std::make_unique<YaesuLegacyRadio>(); }, false, false, {},
     [](CatRadio &r) { return as<YaesuLegacyRadio>(r).freqA; }, [](CatRadio &) { return std::optional<qint64>(); },
     [](CatRadio &r) { auto &y = as<YaesuLegacyRadio>(r); return y.split && y.mode == 0x08 && y.splitFrequencyCommands == 0; }},
    {"Ten-Tec Orion II in ASCII", "tentec_orion2_566", [] { return std::make_unique<TenTecRadio>(TenTecRadio::Family::ascii); }, true, false, {},
     [](CatRadio &r) { return as<TenTecRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<TenTecRadio>(r).freqB); },
     [](CatRadio &r) { auto &t = as<TenTecRadio>(r); return t.split && t.mainMode == '0'; }},
    {"Ten-Tec Omni VII in binary", "tentec_omni7_588", [] { return std::make_unique<TenTecRadio>(TenTecRadio::Family::binary); }, true, false, {},
     [](CatRadio &r) { return as<TenTecRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<TenTecRadio>(r).freqB); },
     [](CatRadio &r) { auto &t = as<TenTecRadio>(r); return t.split && t.mainMode == '1'; }},
    {"Ten-Tec Argonaut V with its trailing bytes", "tentec_argonaut5_516",
     [] { return std::make_unique<TenTecRadio>(TenTecRadio::Family::binary, true); }, true, false, {},
     [](CatRadio &r) { return as<TenTecRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<TenTecRadio>(r).freqB); },
     [](CatRadio &r) { auto &t = as<TenTecRadio>(r); return t.split && t.mainMode == '1'; }},
    {"Alinco DX-77 with its echo and OK", "alinco_dx77", [] { return std::make_unique<AlincoRadio>(true); }, true, false, {},
     // The DX-77 tunes in 10 Hz steps.
     [](CatRadio &r) { return as<AlincoRadio>(r).freqA; }, [](CatRadio &r) { return std::optional(as<AlincoRadio>(r).freqB); },
     [](CatRadio &r) { auto &a = as<AlincoRadio>(r); return a.split && a.mode == "01"; }},
};

TEST(RigServiceOverASerialBridge, APassTunesARadioOfEveryCatFamily)
{
    for (const FamilyPass &row : kFamilyPasses) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<CatRadio> radio = row.radio();
        CatBridge bridge(*radio);
        bridge.echo = row.echo;
        bridge.noiseBeforeReplies = row.noise;
        const quint16 port = bridge.port();
        const QString profileId = QString::fromLatin1(row.profileId);
        LiveRigService live(loopbackProfile(QStringLiteral("serial_tcp"), port, profileId));
        RigService &rig = live.rig;
        const QStringList &errors = live.errors;

        const SatelliteRigPlan plan = row.hf ? hfPlan() : fmPlan();
        runTask(rig.startPass(plan));
        ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
        const double shifts[][2] = {{0.6, -0.4}, {0.5, -0.3}};
        for (const auto &shift : shifts) {
            rig.onFreshDoppler(shift[0], shift[1]);
            const qint64 rx = DopplerDial::rxDialHz(plan.downlinkMHz, shift[0]);
            const qint64 tx = DopplerDial::txDialHz(*plan.uplinkMHz, shift[1]);
            // Within 5 Hz: the DX-77 tunes in 10 Hz steps.
            auto near = [](qint64 a, qint64 b) { return std::abs(a - b) <= 5; };
            EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] {
                const std::optional<qint64> b = row.freqB(*radio);
                return near(row.freqA(*radio), rx) && (!b || near(*b, tx));
            }, 5000)) << row.freqA(*radio) << " " << row.freqB(*radio).value_or(-1) << " want " << rx << " " << tx;
            LoopbackLinePeer::waitUntil([] { return false; }, 600);
        }
        EXPECT_TRUE(row.armed(*radio));
        EXPECT_TRUE(rig.autoTuning());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();

        runTask(rig.endPass());
        EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    }
}

// Runs one pass over a bridge for the radio and profile; answers what the
// service said.
QStringList passOverBridge(CatRadio &radio, const char *profileId, const SatelliteRigPlan &plan, int ticks,
                           bool *autoTuning)
{
    CatBridge bridge(radio);
    const quint16 port = bridge.port();
    const QString id = QString::fromLatin1(profileId);
    LiveRigService live(loopbackProfile(QStringLiteral("serial_tcp"), port, id));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;
    runTask(rig.startPass(plan));
    EXPECT_EQ(rig.status(), RigConnectionStatus::connected);
    for (int i = 0; i < ticks; ++i) {
        rig.onFreshDoppler(1.0 + i, -1.0 - i);
        // A slow radio needs a quarter second between writes.
        LoopbackLinePeer::waitUntil([] { return false; }, 1500);
    }
    *autoTuning = rig.autoTuning();
    runTask(rig.endPass());
    return errors;
}

// The five-byte protocol cannot set a split frequency, so every uplink write
// fails; only receive writes count towards giving up, so the downlink stays
// tuned and the operator tunes the uplink by hand.
TEST(RigServiceOverASerialBridge, AFiveByteYaesuKeepsTheDownlinkTunedThoughEveryUplinkWriteFails)
{
    YaesuLegacyRadio radio;
    bool autoTuning = false;
    const QStringList errors = passOverBridge(radio, "yaesu_ft857", linearPlan(), 7, &autoTuning);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_TRUE(autoTuning);
    EXPECT_EQ(radio.freqA, DopplerDial::rxDialHz(145.900, 7.0));
    EXPECT_EQ(radio.splitFrequencyCommands, 0);
}

// The DX-SR8 has no split: an uplink pass cannot be armed and stays untuned,
// without a message.
TEST(RigServiceOverASerialBridge, ADxSr8LeavesAnUplinkPassUntunedWithoutAMessage)
{
    AlincoRadio radio(false);
    const qint64 before = radio.freqA;
    bool autoTuning = true;
    const QStringList errors = passOverBridge(radio, "alinco_dxsr8", hfPlan(), 3, &autoTuning);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_FALSE(autoTuning);
    EXPECT_EQ(radio.freqA, before);
}

// An HF radio builds no frame for a V/U pass: the receive writes fail and the
// pass degrades once, with the service's own text.
TEST(RigServiceOverASerialBridge, AnHfOnlyRadioDegradesAVuPassOnce)
{
    TenTecRadio radio(TenTecRadio::Family::ascii);
    bool autoTuning = true;
    const QStringList errors = passOverBridge(radio, "tentec_eagle_599", fmPlan(), 8, &autoTuning);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Pelorin could not tune your radio — automatic tuning has stopped for "
                                                 "this pass. The corrected frequencies below are still live for manual "
                                                 "tuning.")});
    EXPECT_FALSE(autoTuning);
    EXPECT_EQ(radio.freqA, 14'200'000);
}

// A TS-890 over its network command server: the empty profile password logs
// in with the configured default, and a pass tunes the radio.
TEST(RigServiceOverKns, APassLogsInWithTheDefaultPasswordAndTunesTheRadio)
{
    KnsServer kns;
    rig_controller::setDefaultKnsPassword(QStringLiteral("vexto"));
    const quint16 port = kns.port();
    LiveRigService live(loopbackProfile(QStringLiteral("kns"), port, QStringLiteral("kenwood_ts890s")));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;

    runTask(rig.startPass(fmPlan()));
    ASSERT_EQ(rig.status(), RigConnectionStatus::connected);
    EXPECT_EQ(kns.loginFrame, QByteArray("##ID00705kenwoodvexto;"));
    rig.onFreshDoppler(9.5, -3.2);
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return kns.radio.freqA == rx && kns.radio.freqB == tx; }))
        << kns.radio.freqA << " " << kns.radio.freqB;
    EXPECT_TRUE(kns.radio.split);
    EXPECT_EQ(kns.radio.omMode, '4');
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    runTask(rig.endPass());
    rig_controller::setDefaultKnsPasswordProvider(nullptr);
}

// A refused login is shown once and not retried.
TEST(RigServiceOverKns, ARefusedLoginSaysToCheckTheUserNameAndPassword)
{
    KnsServer kns;
    kns.loginAnswer = {"##ID0;"};
    const quint16 port = kns.port();
    RigConnectionProfile profile = loopbackProfile(QStringLiteral("kns"), port, QStringLiteral("kenwood_ts990s"));
    profile.password = QStringLiteral("wrong");
    LiveRigService live(profile);
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;
    runTask(rig.startPass(fmPlan()));
    LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }, 3000);
    LoopbackLinePeer::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(kns.loginFrame, QByteArray("##ID075kenwoodwrong;"));
    EXPECT_TRUE(errors.contains(KnsTransport::kRejected)) << errors.join(" | ").toStdString();
    EXPECT_NE(rig.status(), RigConnectionStatus::connected);
    EXPECT_EQ(kns.connections, 1);
    runTask(rig.endPass());
}

TEST(RigServiceOverACodecLink, ALinkNotAvailableYetSaysSoAndStaysOff)
{
    // Every codec is built now; a build without this one stands in for a future protocol.
    rig_controller::setCodecBuilderForTests([](const rig_controller::RigCodecChoice &) -> std::unique_ptr<RigCodec> {
        return nullptr;
    });
    LiveRigService live(loopbackProfile(QStringLiteral("tci"), 0, QStringLiteral("expert_mb1")));
    RigService &rig = live.rig;
    const QStringList &errors = live.errors;
    runTask(rig.startPass(fmPlan()));
    LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }, 2000);
    EXPECT_EQ(errors, QStringList{QStringLiteral("The tci protocol (TciCodec) is not available yet.")});
    EXPECT_EQ(rig.status(), RigConnectionStatus::off);
    runTask(rig.endPass());
    rig_controller::setCodecBuilderForTests(nullptr);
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
