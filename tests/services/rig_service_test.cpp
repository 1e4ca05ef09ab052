/*
 * Tests the rig service that drives a radio through a satellite pass. It covers arming on
 * startPass, tuning on each fresh Doppler shift, idle reasons, following hand tuning, recovering a
 * lost link and the standalone CAT test. The fixture tests swap the controller's client factory
 * for scripted radios that record every call in order, so most expectations compare whole call
 * lists. The daemon tests run the same service against a real or fake rigctld over loopback.
 * RigService is a single instance shared by every test, so each test must leave no pass armed and
 * no provider or factory swapped.
 */
#include "rig_control/protocol/rigctld_client.h"
#include "rig_control/rig_controller.h"
#include "rig_control/transport/rigctld_transport.h"
#include "services/doppler_dial.h"
#include "services/rig_service.h"

#include "support/fake_clock.h"
#include "support/loopback_line_peer.h"
#include "support/rig_service_fixture.h"
#include "support/rigctld_daemon.h"
#include "support/rigctld_fake.h"
#include "support/scripted_rig_client.h"
#include "support/signal_counter.h"
#include "support/test_support.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

namespace rig_service_test {

using namespace rig_service_fixture;

// Points the shared service at scripted radios and records every profile and client it asks for,
// so a test can inspect the newest link or count reconnects.
class RigServiceTest : public ::testing::Test {
protected:
    // The providers default to a rigctld profile with a host and everything switched on, so a
    // plain startPass arms; single tests override one provider to test a refusal.
    void SetUp() override
    {
        RigService::enabledProvider = [] { return true; };
        RigService::autoTuneProvider = [] { return true; };
        RigService::profileProvider = [] { return profileWith(QStringLiteral("rigctld"), QStringLiteral("192.0.2.7")); };
        // No daemon here: every link the service builds is a scripted radio.
        RigController::setClientFactoryForTests([this](const RigConnectionProfile &profile) {
            // clients keeps QPointers, which turn null once the object is destroyed, so a test can
            // check whether a client still exists after the service has finished with it.
            auto *client = new ScriptedRigClient();
            profiles << profile;
            // configure runs before the client is recorded and returned, so fields a test sets
            // there are in place from the service's first call; reassigning configure changes only
            // clients made afterwards.
            configure(*client);
            clients << client;
            return client;
        });
    }
    // The service outlives the test, so the pass is ended while the scripted factory is still
    // installed, and only then are the factory and providers put back.
    void TearDown() override
    {
        // Ending the pass here stops a test that armed one from passing a live link to the next
        // test.
        runTask(rig().endPass());
        RigController::setClientFactoryForTests(nullptr);
        RigService::restoreDefaultProviders();
    }
    static RigService &rig() { return RigService::instance(); }
    // Runs one tuning cycle to its end.
    void tick(double downKHz, double upKHz)
    {
        rig().onFreshDoppler(downKHz, upKHz);
        // The predicate is never true, so this always waits the whole timeout and spins the event
        // loop long enough for the asynchronous cycle to finish.
        LoopbackLinePeer::waitUntil([] { return false; }, 20);
    }
    // Returns the newest client, which after a reconnect is the replacement link; it dereferences
    // the last QPointer, so at least one client must exist and still be alive.
    ScriptedRigClient &client() { return *clients.last(); }

    // Does nothing by default, leaving the scripted radio's own defaults in place.
    std::function<void(ScriptedRigClient &)> configure = [](ScriptedRigClient &) {};
    QList<QPointer<ScriptedRigClient>> clients;
    QList<RigConnectionProfile> profiles;
};

} // namespace rig_service_test

using namespace rig_service_test;

// Arming needs rig control on, automatic tuning on, a downlink mode in the plan and a usable
// address for the chosen link kind; every other combination leaves the status off.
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
    // A network kind needs a non-blank host, and a host of spaces counts as blank; spp needs its
    // address, while ble and usb arm with an empty one.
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
        // The providers capture the current case by reference, so they read that case's values for
        // as long as it is the loop variable.
        RigService::enabledProvider = [&c] { return c.enabled; };
        RigService::autoTuneProvider = [&c] { return c.autoTune; };
        RigService::profileProvider = [&c] { return profileWith(QString::fromLatin1(c.kind), QString::fromLatin1(c.host)); };
        SatelliteRigPlan plan = fmPlan();
        if (!c.hasDownlinkMode)
            plan.downlinkMode.reset();
        // startPass runs to completion here, so status and passActive can be read straight after
        // it.
        runTask(rig().startPass(plan));
        EXPECT_EQ(rig().passActive(), c.armed);
        EXPECT_EQ(rig().status(), c.armed ? RigConnectionStatus::connected : RigConnectionStatus::off);
        // Each case ends its pass so the next one starts unarmed.
        runTask(rig().endPass());
        EXPECT_FALSE(rig().passActive());
    }
}

// awaitingData is debounced: the first two notes change nothing and emit nothing; the third sets
// the reason, emits once and stops automatic tuning.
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

    // A none note does not clear a reason that is already shown.
    rig().noteNoFreshDoppler(RigIdleReason::none); // ignored
    EXPECT_EQ(rig().idleReason(), RigIdleReason::awaitingData);
}

// noApiKey and apiLimit show on their first note, without the three-note wait that awaitingData
// needs.
TEST_F(RigServiceTest, OtherReasonsShowAtOnce)
{
    for (RigIdleReason reason : {RigIdleReason::noApiKey, RigIdleReason::apiLimit}) {
        runTask(rig().startPass(fmPlan()));
        rig().noteNoFreshDoppler(reason);
        EXPECT_EQ(rig().idleReason(), reason);
        runTask(rig().endPass());
    }
}

// Without an active pass, notes leave the reason at none and a fresh Doppler value starts no
// tuning.
TEST_F(RigServiceTest, NotesWithoutAPassAreIgnored)
{
    rig().noteNoFreshDoppler(RigIdleReason::noApiKey);
    EXPECT_EQ(rig().idleReason(), RigIdleReason::none);
    rig().onFreshDoppler(1.5, -0.5);
    EXPECT_FALSE(rig().autoTuning());
}

// Two awaitingData notes followed by apiLimit show apiLimit at once. The count of awaitingData
// notes must also reset on endPass, or the two notes of the next pass would reach three.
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
    // Only the second call finds no pass, which shows that endPass is idempotent.
    runTask(rig().endPass()); // without a pass it returns at once
    EXPECT_FALSE(rig().passActive());
}


TEST_F(RigServiceTest, APassArmsModeSplitAndToneThenTunesBothVfos)
{
    SatelliteRigPlan plan = fmPlan();
    plan.ctcssHz = 67.0;
    runTask(rig().startPass(plan));
    ASSERT_EQ(rig().status(), RigConnectionStatus::connected);
    tick(9.5, -3.2);
    // The expected dials come from DopplerDial, so the test follows its rounding; for example
    // 436.795 MHz with +9.5 kHz gives 436804500 Hz, as the DopplerDial test asserts.
    const qint64 rx = DopplerDial::rxDialHz(436.795, 9.5);
    const qint64 tx = DopplerDial::txDialHz(145.850, -3.2);
    EXPECT_EQ(client().calls, (QStringList{"start", "mode FM", "split 1 VFOA", "splitmode FM", "tone VFOA 67",
                                           "encoder 1 VFOA", "read", QStringLiteral("F %1").arg(rx),
                                           QStringLiteral("I %1").arg(tx)}));
    EXPECT_TRUE(rig().autoTuning());

    // A shift smaller than the step sends nothing; ending the pass switches our tone off.
    client().calls.clear();
    // The downlink shift moves by only 0.05 kHz, which is 50 Hz, and the uplink does not move.
    tick(9.55, -3.2);
    EXPECT_EQ(client().calls, QStringList{"read"});
    // The pointer is taken before endPass so the test can confirm the client still exists and read
    // its last calls.
    QPointer<ScriptedRigClient> last = clients.last();
    runTask(rig().endPass());
    ASSERT_TRUE(last);
    // Ending the pass reads the radio, turns the tone encoder off and then disposes of the client,
    // in that order.
    EXPECT_EQ(last->calls, (QStringList{"read", "encoder 0 VFOA", "dispose"}));
    EXPECT_EQ(rig().status(), RigConnectionStatus::off);
}

// Only refused receive writes count toward stopping tuning; refused uplink writes never do. A long
// run of failures yields exactly one error message.
TEST_F(RigServiceTest, OnlyFailedReceiveWritesDegradeAndThenOnlyOnce)
{
    QStringList messages;
    QObject ctx;
    QObject::connect(&rig(), &RigService::errors, &ctx, [&](const QString &m) { messages << m; });
    int rxWrites = 0;
    configure = [&](ScriptedRigClient &c) {
        c.readable = false; // a radio that stays put would otherwise look hand-tuned
        // ++rxWrites == 5 is true only on the fifth receive write, so the run of refusals is
        // broken before it can stop tuning.
        c.freqAccepted = [&](qint64) { return ++rxWrites == 5; }; // four failures, then one success
        c.splitFreqAccepted = [](qint64) { return false; };      // a link without split frequency
    };
    runTask(rig().startPass(linearPlan()));
    for (int i = 0; i < 5; ++i)
        tick(1.0 + i, -1.0 - i);
    // No message after these five ticks: the failures that came before the success did not degrade
    // the pass.
    EXPECT_TRUE(messages.isEmpty());

    // Clients built from now on stay plain; the next line makes the current client refuse every
    // receive write.
    configure = [](ScriptedRigClient &) {};
    client().freqAccepted = [](qint64) { return false; };
    for (int i = 0; i < 7; ++i)
        tick(10.0 + i, -10.0 - i);
    // Lets any queued error signal arrive before the messages are checked.
    LoopbackLinePeer::waitUntil([] { return false; }, 20);
    EXPECT_EQ(messages, QStringList{"Pelorin could not tune your radio — automatic tuning has stopped for this pass. "
                                    "The corrected frequencies below are still live for manual tuning."});
    EXPECT_FALSE(rig().autoTuning());
}

// When split is refused, each tick retries mode and split and stops there, with no read and no
// write. The pass stays untuned, and no error message is sent.
TEST_F(RigServiceTest, ARefusedSplitLeavesThePassUntunedWithoutAMessage)
{
    QStringList messages;
    QObject ctx;
    QObject::connect(&rig(), &RigService::errors, &ctx, [&](const QString &m) { messages << m; });
    configure = [](ScriptedRigClient &c) { c.splitAccepted = false; };
    runTask(rig().startPass(linearPlan()));
    tick(1.0, -1.0);
    tick(2.0, -2.0);
    // Two ticks give the same three-step attempt twice after the opening start.
    EXPECT_EQ(client().calls, (QStringList{"start", "mode USB", "split 1 VFOA", "mode USB", "split 1 VFOA"}));
    EXPECT_FALSE(rig().autoTuning());
    LoopbackLinePeer::waitUntil([] { return false; }, 20);
    EXPECT_TRUE(messages.isEmpty());
}

// A reading that differs from the last written receive dial is treated as the operator's hand.
// Once adopted, it shifts both the downlink and uplink bases.
TEST_F(RigServiceTest, HandTuningIsFollowedOnBothLegs)
{
    runTask(rig().startPass(linearPlan()));
    tick(2.0, -6.0);
    ASSERT_TRUE(rig().autoTuning());
    // The operator turns the receive dial 1 kHz up; two agreeing readings adopt it.
    const qint64 hand = DopplerDial::rxDialHz(145.900, 2.0) + 1000;
    client().freqHz = hand;
    // The first differing reading pauses automatic tuning and writes nothing.
    tick(2.0, -6.0);
    EXPECT_FALSE(rig().autoTuning());
    // The second reading agrees with the first, so the new dial is adopted.
    tick(2.0, -6.0);
    client().calls.clear();
    // After the adoption a new shift is tuned from the moved bases: 145.900 becomes 145.901 MHz,
    // and the inverting uplink's 435.250 becomes 435.249 MHz.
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
    // After a real loss the whole setup is sent again, followed by a read and both dial writes.
    const QStringList rearmed = {"mode FM", "split 1 VFOA", "splitmode FM", "tone VFOA 67", "encoder 1 VFOA", "read", rx, tx};
    struct Case {
        const char *what;
        QList<RigConnectionStatus> statuses;
        bool radioRestarted; // back on its own default dial
        QStringList firstTick;
    };
    // connecting then connected counts as a lost link that needs a full setup; stale then
    // connected only needs the usual read.
    const Case cases[] = {
        {"lost and restored", {RigConnectionStatus::connecting, RigConnectionStatus::connected}, true, rearmed},
        {"a missed reply answered", {RigConnectionStatus::stale, RigConnectionStatus::connected}, false, {"read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        runTask(rig().startPass(plan));
        // The first tick sets up and tunes; the second only reads, because the target does not
        // move.
        tick(0.0, 0.0);
        tick(0.0, 0.0);
        ASSERT_TRUE(rig().autoTuning());
        for (RigConnectionStatus s : c.statuses)
            client().setStatusForTest(s);
        if (c.radioRestarted)
            client().freqHz = 145000000;
        client().calls.clear();
        tick(0.0, 0.0);
        // Even when the radio reads a different dial, the first tick after a real loss sends the
        // setup again instead of starting hand-tuning detection.
        EXPECT_EQ(client().calls, c.firstTick);
        // The radio's old dial was not the operator's hand: nothing is adopted and nothing sent again.
        client().calls.clear();
        tick(0.0, 0.0);
        tick(0.0, 0.0);
        // Two later ticks only read: the restarted radio's old dial was never counted as a
        // hand-tuning reading.
        EXPECT_EQ(client().calls, (QStringList{"read", "read"}));
        EXPECT_TRUE(rig().autoTuning());
        runTask(rig().endPass());
    }
}

// applySettings creates no client without a pass. With a pass it reconnects using the profile as
// it is now, and a reconnect does not clear degradation.
TEST_F(RigServiceTest, ApplySettingsReconnectsAnActivePassAndKeepsItDegraded)
{
    runTask(rig().applySettings()); // no pass: nothing
    EXPECT_TRUE(clients.isEmpty());

    runTask(rig().startPass(fmPlan()));
    // A read-only link degrades the pass on the next tick.
    client().setStatusForTest(RigConnectionStatus::readOnly);
    tick(1.0, 1.0); // a read-only link degrades the pass
    RigService::profileProvider = [] { return profileWith(QStringLiteral("rigctld"), QStringLiteral("10.9.8.7")); };
    // A new profile creates a second client with the new host, and the pass stays active and
    // connected.
    runTask(rig().applySettings());
    ASSERT_EQ(clients.size(), 2);
    EXPECT_EQ(profiles.last().host, "10.9.8.7");
    EXPECT_TRUE(rig().passActive());
    EXPECT_EQ(rig().status(), RigConnectionStatus::connected);
    tick(2.0, 2.0);
    // The new client has only been started, which shows the degradation carried over to the new
    // link.
    EXPECT_EQ(client().calls, QStringList{"start"}); // still degraded: no cycle

    // Turning automatic tuning off and applying the settings ends the pass and sets the status to
    // off.
    RigService::autoTuneProvider = [] { return false; };
    runTask(rig().applySettings());
    EXPECT_FALSE(rig().passActive());
    EXPECT_EQ(rig().status(), RigConnectionStatus::off);
}

// testCat answers on its own without touching the pass, with a message for each way the connection
// can fail.
TEST(RigServiceTestCat, AnswersForABlankHostAClosedPortASilentServerAndTheDaemon)
{
    RigService &rig = RigService::instance();
    const RigTestResult blank = runTask(rig.testCat(QStringLiteral("   "), QString(), 4532));
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.message, "Enter the host or IP address of the computer running rigctld.");

    // The peer is destroyed when the block ends, so nothing listens on that port any more.
    quint16 closedPort;
    {
        LoopbackLinePeer gone;
        closedPort = gone.port();
    }
    const RigTestResult closed = runTask(rig.testCat(QStringLiteral("127.0.0.1"), QString(), closedPort));
    EXPECT_FALSE(closed.ok);
    EXPECT_TRUE(closed.message.startsWith(QStringLiteral("Could not reach 127.0.0.1:%1 — ").arg(closedPort))) << closed.message.toStdString();

    LoopbackLinePeer silent;
    // The surrounding spaces are trimmed, as the message shows. The longer runTask timeout covers
    // the handshake's wait for a reply that never comes.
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
    // A successful CAT test leaves the pass status off.
    EXPECT_EQ(rig.status(), RigConnectionStatus::off); // the pass side is untouched
}

// Only a connection cut while the handshake is still running gets a second try, and only after
// RigctldTransport::kReopenPauseMs. A second cut, silence or a refusal returns its own message.
TEST(RigServiceTestCat, ADaemonThatCutsTheFirstConnectionBeforeTheHandshakeIsDoneIsAskedOnceMoreAfterAPause)
{
    // hamlib's rigctld cuts a connection it accepts while closing a leaving
    // client's socket twice: before a word or, on a busy machine, after its
    // first answers. Any other failure keeps its words and its time.
    using Moment = LoopbackLinePeer::Moment;
    enum class Peer { cutsOnArrival, resetsOnFirstLine, cutsWhenAsked, silent, refusing };
    struct Case {
        const char *what;
        Peer peer;
        int cuts;
        QByteArray cutLine; // with cutsWhenAsked
        Moment moment;
        qint64 answeredAtMs; // virtual time after the start of the test
        const char *message; // %1: the port; none: the radio's state
    };
    const char *failed = "Connected to 127.0.0.1:%1 but the rigctld handshake failed.";
    // Success cases answer only after this pause; the silent case answers after the reply timeout,
    // and the refusing case at once, with no clock advance.
    const qint64 pause = RigctldTransport::kReopenPauseMs;
    const Case cases[] = {
        {"closed at once the first time", Peer::cutsOnArrival, 1, {}, Moment::asked, pause, nullptr},
        {"reset on its first line the first time", Peer::resetsOnFirstLine, 1, {}, Moment::asked, pause, nullptr},
        {"closed at once twice", Peer::cutsOnArrival, 2, {}, Moment::asked, pause, failed},
        {"closed after \\chk_vfo is answered the first time", Peer::cutsWhenAsked, 1, "\\chk_vfo", Moment::answered,
         pause, nullptr},
        {"closed after +\\dump_state is answered the first time", Peer::cutsWhenAsked, 1, "+\\dump_state",
         Moment::answered, pause, nullptr},
        {"closed when +\\get_vfo_info is asked the first time", Peer::cutsWhenAsked, 1, "+\\get_vfo_info",
         Moment::asked, pause, nullptr},
        {"reset when +\\get_vfo_info is asked the first time", Peer::cutsWhenAsked, 1, "+\\get_vfo_info",
         Moment::resetAsked, pause, nullptr},
        {"closed after +\\dump_state is answered twice", Peer::cutsWhenAsked, 2, "+\\dump_state", Moment::answered,
         pause, failed},
        {"closed when +\\get_vfo_info is asked twice", Peer::cutsWhenAsked, 2, "+\\get_vfo_info", Moment::asked,
         pause, failed},
        {"silent", Peer::silent, 0, {}, Moment::asked, RigctldClient::kReplyTimeoutMs, failed},
        {"refusing", Peer::refusing, 0, {}, Moment::asked, 0, "Could not reach 127.0.0.1:%1 — Connection refused."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fake clock makes the pause virtual, so the test can step it exactly and never wait in
        // real time.
        ScopedFakeClock clock;
        const qint64 startMs = clock->nowMs();
        FakeRigctld daemon;
        quint16 port = daemon.peer.port();
        if (c.peer == Peer::cutsOnArrival || c.peer == Peer::resetsOnFirstLine)
            daemon.peer.cutConnections(c.cuts, c.peer == Peer::resetsOnFirstLine ? LoopbackLinePeer::Cut::resetOnFirstLine
                                                                                 : LoopbackLinePeer::Cut::closeOnArrival);
        else if (c.peer == Peer::cutsWhenAsked)
            daemon.peer.cutWhenAsked(c.cutLine, c.cuts, c.moment);
        else if (c.peer == Peer::silent)
            daemon.silentFor = {"\\chk_vfo"};
        else
            port = LoopbackLinePeer().port(); // gone again at once

        TaskProbe<RigTestResult> test(RigService::instance().testCat(QStringLiteral("127.0.0.1"), QString(), port));
        // Waits until a timer is due at the expected moment, then advances the clock to 1 ms short
        // of it. The test must still be pending with one connection, which shows the retry or
        // timeout fires exactly on time and not early.
        if (c.answeredAtMs > 0) {
            // The test waits on the clock alone: the pause, or the silent daemon's reply time.
            ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return clock->dueAt(startMs + c.answeredAtMs); }));
            EXPECT_EQ(daemon.peer.connections(), 1);
            clock->advance(c.answeredAtMs - 1);
            LoopbackLinePeer::waitUntil([&] { return test.done(); }, 100);
            EXPECT_FALSE(test.done());
            EXPECT_EQ(daemon.peer.connections(), 1);
            clock->advance(1);
        }
        ASSERT_TRUE(test.wait());
        const RigTestResult result = test.value();
        // A null message marks a case that should succeed on the second connection with the
        // daemon's default state.
        if (!c.message) {
            EXPECT_TRUE(result.ok) << result.message.toStdString();
            ASSERT_TRUE(result.state);
            EXPECT_EQ(result.state->freqHz, 145000000);
            EXPECT_EQ(result.state->mode, "FM");
            EXPECT_EQ(daemon.peer.connections(), 2);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, QString::fromUtf8(c.message).arg(port));
        }
        // Each handshake starts with \chk_vfo, so exactly two of them means exactly one retry.
        if (c.peer == Peer::cutsWhenAsked) // one more try at the handshake, no third
            EXPECT_EQ(daemon.peer.receivedLines().count("\\chk_vfo"), 2);
    }
}

// A pass started while the daemon cuts its first connection reconnects inside startPass and
// reports no lost link.
TEST(RigServiceWithDaemon, APassStartedAsTheDaemonCutsItsFirstConnectionConnectsWithoutALostLink)
{
    FakeRigctld daemon;
    // A connection that follows the cut one at once is cut too: the daemon is
    // still closing the old one twice.
    daemon.peer.cutConnections(1, LoopbackLinePeer::Cut::closeOnArrival, 50);
    LiveRigService live(loopbackProfile(QStringLiteral("rigctld"), daemon.peer.port()));
    runTask(live.rig.startPass(fmPlan()));
    EXPECT_EQ(live.rig.status(), RigConnectionStatus::connected);
    // Two connections: the cut one and the retry.
    EXPECT_EQ(daemon.peer.connections(), 2);
    // What a lost link would say is posted after the step that lost it.
    LoopbackLinePeer::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(live.errors.isEmpty()) << live.errors.join(" | ").toStdString();
}

// Against the dummy radio the dials follow each shift, and hand tuning from another program moves
// both bases.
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

    // Reads the receive frequency, mode and split from get_vfo_info and the transmit frequency
    // from i, taking the answer line at each index.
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
        // A pause between shifts so each cycle can finish before the next one starts.
        LoopbackLinePeer::waitUntil([] { return false; }, 300);
    }
    EXPECT_TRUE(rig.autoTuning());

    // The operator tunes the receive dial by hand from another program on the desk.
    const qint64 hand = DopplerDial::rxDialHz(145.900, -0.4) + 2000;
    daemon.rigctl({"F", QString::number(hand)});
    // Two ticks at the unchanged shift give the two agreeing readings that adoption needs.
    for (int i = 0; i < 2; ++i) {
        rig.onFreshDoppler(-0.4, 1.3);
        LoopbackLinePeer::waitUntil([] { return false; }, 700);
    }
    // The new shift is tuned from the adopted bases: 145.902 MHz down and, inverting, 435.248 MHz
    // up.
    rig.onFreshDoppler(-1.0, 2.0);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return dials() == expected(145.902, 435.248, -1.0, 2.0); }))
        << dials().join(" | ").toStdString();

    runTask(rig.endPass());
}

// Covers targets that do not move: after the daemon restarts, the pass must report the loss and
// the restore once, then set the radio up again fully.
TEST(RigServiceWithDaemon, ARestartedDaemonIsSetUpAgainAndKeptOnTheDialsOfAFixedTarget)
{
    // Targets that do not move: a geostationary transponder through transverters, and an FM
    // channel with a tone. After a restart the dummy wakes on 145.000 MHz FM without split or tone.
    SatelliteRigPlan geo;
    geo.downlinkMode = QStringLiteral("USB");
    geo.uplinkMode = QStringLiteral("USB");
    // With the local oscillators the dials are 10489.7 − 9750 = 739.7 MHz and 2400.2 − 1968 =
    // 432.2 MHz, matching the readback.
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
    // 67.0 Hz reads back as 670, with the tone encoder on; the geostationary plan has no tone, so
    // it reads back 0 and 0.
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

        // Killing the daemon must move the status to connecting.
        daemon.kill();
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::connecting; }));
        // A tick while the link is down has nothing to tune.
        rig.onFreshDoppler(0.0, 0.0); // nothing to tune meanwhile
        // The first attempt must find the daemon gone, or the loss is never reported.
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !live.errors.isEmpty(); }, 5000));
        ASSERT_TRUE(daemon.start());
        // The restarted dummy is back on its default dial, so everything must be set again.
        EXPECT_EQ(daemon.ask("+f").value(1), "Frequency: 145000000");
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::connected; }, 20000));
        LoopbackLinePeer::waitUntil([&] { return !infos.isEmpty(); }, 2000);
        // Exactly one error for the loss and one info for the restore.
        EXPECT_EQ(live.errors, QStringList{"Rig connection lost — retrying in background."});
        EXPECT_EQ(infos, QStringList{"Rig connection restored."});
        // The same ticks after the restore prove the full setup was sent again.
        ticks();
    }
}

// A late answer to a write marks the link stale. A later answered tick makes it connected again on
// the same connection, without a reconnect.
TEST(RigServiceWithDaemon, AWriteAnsweredLateMakesTheLinkStaleOnlyUntilTheNextTickIsAnswered)
{
    // A rigctld stand-in that keeps one dial and holds back its answer to the
    // first tuning write, as a daemon on a busy machine may.
    LoopbackLinePeer daemon;
    qint64 dialHz = 145000000;
    bool holdNextWrite = true;
    QByteArray heldWrite;
    // Answers the handshake and info queries with the current dial. The first +F gets no reply and
    // is kept; later +F writes move the dial and are acknowledged.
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
    // The unanswered write turns the status stale.
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.status() == RigConnectionStatus::stale; }, 5000));
    // The daemon gets round to the write after all.
    dialHz = heldWrite.toLongLong();
    // The late reply arrives unasked, and the dial takes the held value.
    daemon.send("set_freq: " + heldWrite + "\nRPRT 0\n");

    // The next ticks talk to the stale link, hear it answer and tune on.
    const qint64 target = DopplerDial::rxDialHz(436.795, 8.0);
    // Up to three ticks give the service a chance to retune; the loop stops once the dial reaches
    // the target.
    for (int i = 0; i < 3 && dialHz != target; ++i) {
        rig.onFreshDoppler(8.0, 0.0);
        LoopbackLinePeer::waitUntil([&] { return dialHz == target; }, 1000);
    }
    EXPECT_EQ(dialHz, target) << daemon.received().toStdString();
    EXPECT_EQ(rig.status(), RigConnectionStatus::connected);
    EXPECT_EQ(daemon.connections(), 1); // recovered on the same link, no reconnect needed
    rig.onFreshDoppler(8.0, 0.0);
    // One more tick after recovery must bring automatic tuning back.
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.autoTuning(); }, 2000));

    runTask(rig.endPass());
}


// Default providers keep rig control and automatic tuning off and return a bare rigctld profile on
// port 4532 with no optional fields set.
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
    // Stores a BLE identity and runs the task to completion; its result is not checked.
    runTask(RigService::bleIdentityStore(QStringLiteral("x"), QStringLiteral("y")));
}

// The receive dial adds the kHz shift to the MHz base and the transmit dial subtracts it, both
// rounded to the nearest Hz: 145.85 MHz with +3.2 kHz gives 145846800.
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
