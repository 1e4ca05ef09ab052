/*
 * Runs RotorService and RotorController against a real rotctld dummy rotator started by
 * RotctldDaemon on loopback, in real time. The fixture replaces RotorService's providers. The
 * service is always enabled, its profile points at the fixture's daemon, its controllers are built
 * with a ladder whose function returns 0.0, and its clock reads nowMs, which only tick() advances.
 * TearDown ends any pass and restores the default providers, since RotorService::instance() is
 * shared by every test. Waits poll the daemon's reported position with
 * LoopbackLinePeer::waitUntil.
 */
#include "rotor_control/protocol/rotctld_client.h"

#include "rig_control/transport/rigctld_transport.h"
#include "rotor_control/rotor_controller.h"
#include "services/rotor_service.h"
#include "support/loopback_line_peer.h"
#include "support/rotctld_daemon.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

// Against hamlib's own rotctld dummy rotator.
namespace {
namespace rotctld_daemon_test {

RotorConnectionProfile profileFor(quint16 port)
{
    RotorConnectionProfile p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    return p;
}

bool near(const std::optional<RotorPosition> &p, double az, double el, double tolerance = 1.0)
{
    // False when there is no position or no elevation; both axes must lie within the tolerance, 1°
    // by default.
    return p && std::abs(p->az - az) <= tolerance && p->el && std::abs(*p->el - el) <= tolerance;
}

class RotctldDaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RotorService::enabledProvider = [] { return true; };
        // With no daemon yet, the profile names port 1.
        RotorService::profileProvider = [this] { return profileFor(daemon ? daemon->port() : 1); };
        RotorService::controllerFactory = [](const RotorConnectionProfile &p) {
            return RotorController::create(p, ReconnectLadder([] { return 0.0; }));
        };
        RotorService::monotonicNowMs = [this] { return nowMs; };
        QObject::connect(&rotor(), &RotorService::errors, &sink, [this](const QString &m) { errors << m; });
        QObject::connect(&rotor(), &RotorService::infos, &sink, [this](const QString &m) { infos << m; });
    }
    void TearDown() override
    {
        runTask(rotor().endPass());
        RotorService::restoreDefaultProviders();
    }
    static RotorService &rotor() { return RotorService::instance(); }
    // Each tick moves the service's clock by 1000 and passes the bearing and the seconds to AOS,
    // -1 by default. It then waits 400 with a predicate that never holds, letting the resulting
    // commands go out.
    void tick(double az, double el, double secondsToAos = -1)
    {
        nowMs += 1000;
        rotor().onTick(secondsToAos, az, el);
        LoopbackLinePeer::waitUntil([] { return false; }, 400);
    }

    std::unique_ptr<RotctldDaemon> daemon;
    qint64 nowMs = 0;
    QStringList errors;
    QStringList infos;
    QObject sink;
};

TEST_F(RotctldDaemonTest, TheHandshakeReadsTheDaemonsLimits)
{
    struct Case {
        QStringList args;
        double minAz, maxAz, maxEl;
    };
    // The dummy's default limits, then limits set by -C; both must come from dump_state.
    const Case cases[] = {{{}, -180, 450, 90},
                          {{QStringLiteral("-C"), QStringLiteral("min_az=0,max_az=360,max_el=180")}, 0, 360, 180}};
    for (const Case &c : cases) {
        RotctldDaemon d(c.args);
        ASSERT_TRUE(d.start());
        std::unique_ptr<RotorController> controller(
            RotorController::create(profileFor(d.port()), ReconnectLadder([] { return 0.0; })));
        ASSERT_TRUE(runTask(controller->start()));
        EXPECT_TRUE(controller->limitsDiscovered());
        const RotorLimits l = controller->limits();
        EXPECT_EQ(l.minAz, c.minAz);
        EXPECT_EQ(l.maxAz, c.maxAz);
        EXPECT_EQ(l.maxEl, c.maxEl);
        EXPECT_EQ(l.source, RotorLimitsSource::dumpState);
        EXPECT_TRUE(runTask(controller->getPosition()).has_value());
    }
}

TEST_F(RotctldDaemonTest, APassMovesTheDummyParksItAndStopsItAtTheEnd)
{
    daemon = std::make_unique<RotctldDaemon>();
    ASSERT_TRUE(daemon->start());
    runTask(rotor().startPass());
    ASSERT_EQ(rotor().status(), RotorConnectionStatus::connected);

    // 60 seconds before AOS with the target at -3, so the expected elevation is 0.
    tick(20, -3, 60); // before AOS: pre-position at elevation 0
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return near(daemon->position(), 20, 0); }, 15000));
    tick(24, 9); // above the horizon: 9° of elevation is outside the dead band
    EXPECT_TRUE(rotor().autoPointing());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return near(daemon->position(), 24, 9); }, 15000));
    // The target at -1 after the pass counts as LOS, and the dummy's park position is 0/0.
    tick(25, -1); // LOS: park (the dummy parks at 0/0)
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return near(daemon->position(), 0, 0); }, 15000));

    // A long move, then the page closes: the rotator stops where it is.
    tick(200, 40);
    // About 600 into a move from 0 toward 200, the pass is ended.
    LoopbackLinePeer::waitUntil([] { return false; }, 600);
    runTask(rotor().endPass());
    // The position is sampled right after endPass. If it is unchanged 1000 later, within 0.01, and
    // below 150, the rotator was stopped mid-move rather than left to finish.
    const auto stoppedAt = daemon->position();
    LoopbackLinePeer::waitUntil([] { return false; }, 1000);
    ASSERT_TRUE(stoppedAt.has_value());
    EXPECT_TRUE(near(daemon->position(), stoppedAt->az, *stoppedAt->el, 0.01));
    EXPECT_LT(stoppedAt->az, 150);
    EXPECT_EQ(rotor().status(), RotorConnectionStatus::off);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RotctldDaemonTest, ConnectionTestAnswersWithPositionAndLimits)
{
    daemon = std::make_unique<RotctldDaemon>();
    ASSERT_TRUE(daemon->start());
    const RotorTestResult ok = runTask(rotor().testRotor(profileFor(daemon->port())));
    EXPECT_TRUE(ok.ok);
    EXPECT_TRUE(ok.position.has_value());
    EXPECT_TRUE(ok.limitsDiscovered);
    // The message quotes the limits read from the daemon, -180–450 and 0–90.
    EXPECT_EQ(ok.message, QStringLiteral("Connected. Limits read from the rotator: azimuth -180–450°, elevation 0–90°."));

    // rotctld 4.5.4 was not started for a login: it stays silent, so the handshake
    // times out, and answers a later one with RPRT -1. Either way the test fails
    // with one of these two answers, never a success and never the password.
    RotorConnectionProfile withPassword = profileFor(daemon->port());
    withPassword.password = QStringLiteral("s3cret");
    const RotorTestResult silent = runTask(rotor().testRotor(withPassword));
    EXPECT_FALSE(silent.ok);
    const QStringList answers = {
        QStringLiteral("Rotator control rejected the password — check it in Settings."),
        QStringLiteral("Connected to 127.0.0.1:%1 but the rotator did not answer. ").arg(daemon->port())
            + RotorService::wrongProtocolHint(RotorProtocol::rotctld)};
    EXPECT_TRUE(answers.contains(silent.message)) << silent.message.toStdString();
    EXPECT_FALSE(silent.message.contains(QStringLiteral("s3cret")));

    // Nothing listens on this port, so the test reports "Connection refused".
    const quint16 closed = RotctldDaemon::freePort();
    const RotorTestResult refused = runTask(rotor().testRotor(profileFor(closed)));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Could not reach 127.0.0.1:%1 — Connection refused.").arg(closed));
    // testRotor probes without starting a pass.
    EXPECT_FALSE(rotor().passActive());
}

TEST_F(RotctldDaemonTest, ADaemonKilledMidPassIsLostThenRestored)
{
    daemon = std::make_unique<RotctldDaemon>();
    ASSERT_TRUE(daemon->start());
    runTask(rotor().startPass());
    ASSERT_EQ(rotor().status(), RotorConnectionStatus::connected);
    // A target that stands still, as a geostationary satellite does.
    tick(20, 10);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return near(daemon->position(), 20, 10); }, 15000));
    daemon->kill();
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rotor().status() == RotorConnectionStatus::connecting; }));
    // While the link is down, a tick leaves auto-pointing off.
    tick(20, 10); // not connected: nothing is pointed
    EXPECT_FALSE(rotor().autoPointing());
    // The first attempt must find the daemon gone, or the loss is never reported.
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }, 5000));
    ASSERT_TRUE(daemon->start());
    // The restarted dummy is back at 0/0, so reaching 20/10 later proves that commands flow over
    // the restored link.
    ASSERT_TRUE(near(daemon->position(), 0, 0)); // the restarted dummy forgot where it pointed
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rotor().status() == RotorConnectionStatus::connected; }, 20000));
    LoopbackLinePeer::waitUntil([&] { return !infos.isEmpty(); }, 2000);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Rotator connection lost — retrying in background.")});
    EXPECT_EQ(infos, QStringList{QStringLiteral("Rotator connection restored.")});
    tick(20, 10);
    EXPECT_TRUE(rotor().autoPointing());
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return near(daemon->position(), 20, 10); }, 15000));
}

} // namespace rotctld_daemon_test
} // namespace
