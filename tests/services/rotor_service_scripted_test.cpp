/*
 * Tests RotorService's pass logic against ScriptedController, an in-process RotorController that
 * controllerFactory builds and each test configures through its public fields. Its moves, stops
 * and parks are logged as "P az el", "S" and "K az el" into a Record held by shared_ptr in the
 * fixture, so disposals and client stops stay readable after the service deletes the controller.
 * Time is the fixture's nowMs, which each tick advances by 1000 ms before calling onTick. drain
 * then spins the event loop a few rounds so coroutine continuations and signals land before
 * assertions. Cases cover parking, dropped ticks, giving up, link changes, settings changes,
 * limits and the connection test.
 */
#include "services/rotor_service.h"

#include "platform/completer.h"
#include "rotor_control/pointing_engine.h"
#include "rotor_control/rotor_controller.h"
#include "services/diagnostics_service.h"
#include "support/rotctld_daemon.h"
#include "support/signal_counter.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace {
namespace rotor_service_scripted_test {

// A controller whose link and answers the test scripts, recording every command.
// What a controller was asked, kept beyond the controller's own life.
struct Record {
    // Every command in order, whether or not the move then failed, threw or was held.
    QStringList commands;
    int clientStops = 0;
    int disposals = 0;
};

class ScriptedController : public RotorController {
public:
    ScriptedController(RotorConnectionProfile profile, std::shared_ptr<Record> record)
        : RotorController(std::move(profile), nullptr), rec(std::move(record))
    {
    }

    RotorConnectionStatus status() const override { return m_now; }
    // Relays the status to the service the way a real link change would, not only changing what
    // status() returns.
    void setLink(RotorConnectionStatus s)
    {
        m_now = s;
        relayStatus(s);
    }
    // Reports connected only when startsConnected is true; otherwise the link stays off and start
    // returns false.
    QCoro::Task<bool> start() override
    {
        ++starts;
        if (startsConnected)
            setLink(RotorConnectionStatus::connected);
        co_return startsConnected;
    }
    // Logs first, then throws, holds, or pops a scripted result in that order of priority, and
    // falls back to ok.
    QCoro::Task<RotorError> setPosition(double az, double el) override
    {
        rec->commands << QStringLiteral("P %1 %2").arg(az).arg(el);
        if (throwOnMove)
            throw std::runtime_error("scripted failure");
        // The completer is kept in pending, so the service's await resumes only when the test
        // completes it.
        if (holdMoves) {
            Completer<RotorError> held;
            pending.push_back(held);
            co_return co_await held.future();
        }
        // One scripted result per move; once the queue is empty every move succeeds.
        if (!moveResults.empty()) {
            const RotorError r = moveResults.front();
            moveResults.pop_front();
            co_return r;
        }
        co_return RotorError::ok();
    }
    QCoro::Task<RotorError> stopRotor() override
    {
        rec->commands << QStringLiteral("S");
        co_return RotorError::ok();
    }
    QCoro::Task<RotorError> park(double az, double el) override
    {
        rec->commands << QStringLiteral("K %1 %2").arg(az).arg(el);
        co_return RotorError::ok();
    }
    // Stays nullopt unless a test sets it, so by default there is no position to read.
    QCoro::Task<std::optional<RotorPosition>> getPosition() override { co_return position; }
    bool canVerifyMovement() const override { return verifies; }
    RotorLimits limits() const override { return limitsInForce; }
    bool limitsDiscovered() const override { return discovered; }
    void stopClient() override { ++rec->clientStops; }
    // Counts the disposal, then still runs the base dispose.
    void dispose() override
    {
        ++rec->disposals;
        RotorController::dispose();
    }

    RotorConnectionStatus m_now = RotorConnectionStatus::off;
    // Cleared by the closed-port connection-test case to make start fail.
    bool startsConnected = true;
    bool holdMoves = false;
    bool throwOnMove = false;
    bool verifies = true;
    bool discovered = false;
    std::optional<RotorPosition> position;
    RotorLimits limitsInForce = RotorLimits::conservativeDefault;
    // Consumed front first, one per setPosition.
    std::deque<RotorError> moveResults;
    // Held moves, completed by the test in the order they were sent.
    std::vector<Completer<RotorError>> pending;
    std::shared_ptr<Record> rec;
    int starts = 0;
};

void drain()
{
    // Several rounds so continuations posted by other continuations also run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class RotorServiceScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        RotorService::enabledProvider = [] { return true; };
        RotorService::profileProvider = [this] { return profile; };
        // Every build gets a fresh Record and applies configure before the service sees the
        // controller, so scripted settings are already in force at start().
        RotorService::controllerFactory = [this](const RotorConnectionProfile &p) {
            records.push_back(std::make_shared<Record>());
            auto *c = new ScriptedController(p, records.back());
            if (configure)
                configure(*c);
            // Held by QPointer, so current() returns nullptr once the service has deleted the last
            // controller.
            controllers.push_back(c);
            built.push_back(p);
            return c;
        };
        // Service time advances only when tick moves nowMs.
        RotorService::monotonicNowMs = [this] { return nowMs; };
        profile.host = QStringLiteral("127.0.0.1");
        QObject::connect(&rotor(), &RotorService::errors, &sink, [this](const QString &m) { errors << m; });
    }
    void TearDown() override
    {
        runTask(rotor().endPass());
        drain();
        RotorService::restoreDefaultProviders();
    }
    static RotorService &rotor() { return RotorService::instance(); }
    ScriptedController *current() { return controllers.empty() ? nullptr : controllers.back().data(); }
    // One tick one second after the last, run to its end.
    void tick(double az, double el, std::optional<double> secondsToAos = -1)
    {
        // Time moves first, so every tick is seen one second after the last.
        nowMs += 1000;
        rotor().onTick(secondsToAos, az, el);
        drain();
    }

    RotorConnectionProfile profile;
    std::function<void(ScriptedController &)> configure;
    std::vector<QPointer<ScriptedController>> controllers;
    std::vector<std::shared_ptr<Record>> records;
    // Log of the most recently built controller only.
    QStringList &commands() { return records.back()->commands; }
    std::vector<RotorConnectionProfile> built;
    qint64 nowMs = 0;
    QStringList errors;
    QObject sink;
};

TEST_F(RotorServiceScripted, APassPointsParksAndStopsAtTheEnd)
{
    profile.parkAz = 90;
    profile.parkEl = 5;
    runTask(rotor().startPass());
    drain();
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(rotor().status(), RotorConnectionStatus::connected);
    current()->position = RotorPosition{0, 0};
    tick(100, 10);
    EXPECT_TRUE(rotor().autoPointing());
    // A target 0.2° and 0.1° from the one already commanded sends nothing and keeps auto-pointing
    // on.
    tick(100.2, 10.1); // already commanded
    EXPECT_TRUE(rotor().autoPointing());
    current()->position = RotorPosition{100, 10};
    tick(100, -1); // LOS
    EXPECT_FALSE(rotor().autoPointing());
    // A second tick below the horizon does not park again, so the log holds one K.
    tick(100, -2);
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("P 100 10"), QStringLiteral("K 90 5")}));

    runTask(rotor().endPass());
    drain();
    // endPass adds exactly one stop after the park and leaves the status off.
    EXPECT_EQ(commands().mid(2), QStringList{QStringLiteral("S")});
    EXPECT_EQ(rotor().status(), RotorConnectionStatus::off);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RotorServiceScripted, ATickWhileOneWaitsIsDroppedNotQueued)
{
    configure = [](ScriptedController &c) { c.holdMoves = true; };
    runTask(rotor().startPass());
    drain();
    tick(100, 10);
    // These two ticks arrive while the first move is still held, so they are discarded.
    tick(120, 10);
    tick(140, 10);
    ASSERT_EQ(commands().size(), 1);
    // Releasing the held move frees the service, and the next tick is sent with its own, newer
    // target.
    current()->pending.front().complete(RotorError::ok());
    drain();
    current()->holdMoves = false;
    tick(160, 10);
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("P 100 10"), QStringLiteral("P 160 10")}));
}

TEST_F(RotorServiceScripted, NoFreshNotesAreAbsorbedUntilTheThirdAndClearedByTheNextDecision)
{
    runTask(rotor().startPass());
    drain();
    tick(100, 10);
    // The first two notes are absorbed without leaving auto-pointing.
    for (int i = 0; i < 2; ++i)
        rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    EXPECT_TRUE(rotor().autoPointing());
    // The third in a row sets the idle reason and stops auto-pointing.
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::awaitingData);
    EXPECT_FALSE(rotor().autoPointing());
    tick(101, 10);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::none);
    EXPECT_TRUE(rotor().autoPointing());
    // The count starts again after a decision.
    rotor().noteNoFreshPosition(RotorIdleReason::awaitingData);
    EXPECT_EQ(rotor().idleReason(), RotorIdleReason::none);
}

TEST_F(RotorServiceScripted, EachWayOfGivingUpSpeaksOncePerPass)
{
    const QString commandFailure = QStringLiteral(
        "Pelorin could not command your rotator, so automatic pointing has stopped for this pass. The bearing and "
        "elevation on screen are still live for pointing by hand.");
    const QString limit = QStringLiteral(
        "Your rotator rejected that bearing as outside its limits, so Pelorin has stopped controlling it for this "
        "pass. Check the azimuth and elevation range in Settings — the bearing on screen is still live for pointing "
        "by hand.");
    const QString refused = QStringLiteral(
        "Your rotator refused the pointing command, so Pelorin has stopped controlling it for this pass. Point it by "
        "hand — the bearing and elevation on screen are still live.");
    const QString stalled = QStringLiteral(
        "Your rotator is accepting commands but not moving, so Pelorin has stopped controlling it for this pass. "
        "Point it by hand — the bearing and elevation on screen are still live.");

    struct Case {
        const char *why;
        std::function<void(ScriptedController &)> script;
        int ticks;
        QString message; // empty: none
        int movesSent;
    };
    // A non-limit failure with code -1, counted toward the five-in-a-row give-up.
    const RotorError other{RotorErrorKind::other, -1};
    // The first case shows a success resets the failure count: eight moves and no message. The
    // second stops after its fifth failure, so ticks six to eight send nothing. A limit reply
    // stops after one move, a refused link before any, and a rotator stuck at 0,0 after one move
    // plus one stop.
    const Case cases[] = {
        {"four failures then a success keep pointing",
         [other](ScriptedController &c) { c.moveResults = {other, other, other, other, RotorError::ok(), other}; }, 8,
         QString(), 8},
        {"five failures in a row", [other](ScriptedController &c) { c.moveResults = {other, other, other, other, other}; },
         8, commandFailure, 5},
        {"a bearing outside the limits", [](ScriptedController &c) { c.moveResults = {RotorError::limit()}; }, 4, limit,
         1},
        {"a refused link", [](ScriptedController &c) { c.setLink(RotorConnectionStatus::refused); }, 4, refused, 0},
        {"a rotator that never moves", [](ScriptedController &c) { c.position = RotorPosition{0, 0}; }, 40, stalled, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        errors.clear();
        runTask(rotor().startPass());
        drain();
        c.script(*current());
        for (int i = 0; i < c.ticks; ++i)
            tick(100 + (c.message == stalled ? 0 : 6 * i), 10);
        drain();
        EXPECT_EQ(errors, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        const QStringList moves = commands().filter(QStringLiteral("P "));
        EXPECT_EQ(moves.size(), c.movesSent);
        if (c.message == stalled)
            EXPECT_EQ(commands().last(), QStringLiteral("S"));
        // Auto-pointing survives only in the case that expects no message.
        EXPECT_EQ(rotor().autoPointing(), c.message.isEmpty());
        runTask(rotor().endPass());
        drain();
    }
}

TEST_F(RotorServiceScripted, AMoveAnsweredAfterTheTeardownBeganIsIgnored)
{
    configure = [](ScriptedController &c) { c.holdMoves = true; };
    runTask(rotor().startPass());
    drain();
    tick(100, 10);
    ASSERT_EQ(current()->pending.size(), 1u);
    Completer<RotorError> held = current()->pending.front();
    runTask(rotor().endPass());
    // The limit reply arrives after endPass, so it must raise no message and leave the link off.
    held.complete(RotorError::limit());
    drain();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(rotor().status(), RotorConnectionStatus::off);
}

TEST_F(RotorServiceScripted, AFailedTickIsRecordedAndTheNextOneRuns)
{
    runTask(rotor().startPass());
    drain();
    // The move is logged before the throw, so the failed tick still adds one command to the log.
    current()->throwOnMove = true;
    const qsizetype before = DiagnosticsService::instance().events().size();
    tick(100, 10);
    ASSERT_GT(DiagnosticsService::instance().events().size(), before);
    // The exception surfaces as a diagnostics event from source "zone" instead of ending ticking.
    EXPECT_EQ(DiagnosticsService::instance().events().last().source, QStringLiteral("zone"));
    current()->throwOnMove = false;
    tick(150, 10);
    // Two entries: the failed move and the one from the next tick.
    EXPECT_EQ(commands().size(), 2);
}

TEST_F(RotorServiceScripted, LinkMessagesReachThePageExceptWhileRefused)
{
    runTask(rotor().startPass());
    drain();
    // Counts only infos emitted after this point.
    SignalCounter infos(&rotor(), &RotorService::infos);
    Q_EMIT current()->errors(QStringLiteral("Rotator connection lost — retrying in background."));
    Q_EMIT current()->infos(QStringLiteral("Rotator connection restored."));
    current()->setLink(RotorConnectionStatus::refused);
    // Raised while refused, so it is not passed on; only the earlier loss message reaches errors.
    Q_EMIT current()->errors(QStringLiteral("Your rotator refused that bearing as outside its limits."));
    drain();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Rotator connection lost — retrying in background.")});
    EXPECT_EQ(infos.count(), 1);
    EXPECT_EQ(rotor().status(), RotorConnectionStatus::refused);
}

TEST_F(RotorServiceScripted, ALinkBackAfterALossIsSentTheTargetAgain)
{
    struct Case {
        const char *what;
        bool verifies;
        QList<RotorConnectionStatus> statuses;
        QStringList sent; // on the next tick of the same target
    };
    const QStringList again{QStringLiteral("P 179.1 21.8")};
    const Case cases[] = {
        {"lost and restored", true, {RotorConnectionStatus::connecting, RotorConnectionStatus::connected}, again},
        {"lost and restored, blind", false, {RotorConnectionStatus::connecting, RotorConnectionStatus::connected}, again},
        {"a missed reply answered", true, {RotorConnectionStatus::stale, RotorConnectionStatus::connected}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Captured by reference; c outlives every controller built in this iteration.
        configure = [&c](ScriptedController &s) {
            s.verifies = c.verifies;
            s.position = RotorPosition{0, 0}; // where a restarted rotator wakes
        };
        runTask(rotor().startPass());
        drain();
        tick(179.1, 21.8);
        tick(179.1, 21.8);
        // Two ticks with one target send it once, so any later P is a resend.
        ASSERT_EQ(commands(), again);
        for (RotorConnectionStatus s : c.statuses)
            current()->setLink(s);
        commands().clear();
        tick(179.1, 21.8);
        EXPECT_EQ(commands(), c.sent);
        EXPECT_TRUE(rotor().autoPointing());
        runTask(rotor().endPass());
        drain();
    }
}

TEST_F(RotorServiceScripted, ApplyingSettingsEndsOrRestartsThePass)
{
    // No pass: nothing is built.
    runTask(rotor().applySettings());
    EXPECT_TRUE(controllers.empty());

    // A changed endpoint: a new link and a fresh engine, even after a degrade.
    runTask(rotor().startPass());
    drain();
    // The first move is refused as out of limits, which degrades the pass before the settings
    // change.
    current()->moveResults = {RotorError::limit()};
    tick(100, 10);
    drain();
    ASSERT_EQ(errors.size(), 1);
    // The endpoint changes, so applySettings must dispose the old controller and build a new one.
    profile.port = 4600;
    runTask(rotor().applySettings());
    drain();
    ASSERT_EQ(controllers.size(), 2u);
    EXPECT_EQ(records.front()->disposals, 1);
    EXPECT_EQ(built.back().port, 4600);
    tick(120, 10);
    // The new engine has no degrade, so the next tick is commanded at once.
    EXPECT_EQ(commands(), QStringList{QStringLiteral("P 120 10")});

    // A host cleared: the pass ends.
    profile.host = QStringLiteral("  ");
    runTask(rotor().applySettings());
    EXPECT_FALSE(rotor().passActive());
    EXPECT_EQ(rotor().status(), RotorConnectionStatus::off);

    // Rotator control switched off: the pass ends.
    profile.host = QStringLiteral("127.0.0.1");
    runTask(rotor().startPass());
    drain();
    RotorService::enabledProvider = [] { return false; };
    runTask(rotor().applySettings());
    EXPECT_FALSE(rotor().passActive());
    // The third controller comes from the startPass above; switching control off builds none.
    EXPECT_EQ(controllers.size(), 3u);
}

TEST_F(RotorServiceScripted, DeclaredLimitsStayWhileTheLinksLimitsFollowOtherwise)
{
    RotorLimits wide = RotorLimits::conservativeDefault;
    wide.maxAz = 450;
    // configure persists into the second half, so the link still reports 450 there.
    configure = [wide](ScriptedController &c) { c.limitsInForce = wide; };
    runTask(rotor().startPass());
    drain();
    tick(10, 10);
    EXPECT_EQ(rotor().engine()->limits().maxAz, 450);
    runTask(rotor().endPass());

    RotorLimits declared = RotorLimits::conservativeDefault;
    declared.maxAz = 400;
    declared.source = RotorLimitsSource::userDeclared;
    profile.declaredLimits = declared;
    runTask(rotor().startPass());
    drain();
    tick(10, 10);
    // A user-declared limit of 400 wins over the 450 the link reports.
    EXPECT_EQ(rotor().engine()->limits().maxAz, 400);
}

TEST_F(RotorServiceScripted, ConnectionTestAnswers)
{
    RotorLimits read = RotorLimits::conservativeDefault;
    read.minAz = -180;
    read.maxAz = 450;
    read.source = RotorLimitsSource::dumpState;
    // A port with no listener. The factory builds scripted controllers, so here it only fills the
    // expected messages.
    const quint16 closed = RotctldDaemon::freePort();

    struct Case {
        const char *why;
        QString host;
        RotorProtocol protocol;
        std::function<void(ScriptedController &)> script;
        bool ok;
        QString message;
    };
    // The no-host case builds nothing. Every other case gets a controller, and the no-position
    // case relies on position staying nullopt.
    const Case cases[] = {
        {"no host", QStringLiteral("  "), RotorProtocol::rotctld, nullptr, false,
         QStringLiteral("Enter the host or IP address of your rotator or the computer running rotctld.")},
        {"limits read from the daemon", QStringLiteral("127.0.0.1"), RotorProtocol::rotctld,
         [read](ScriptedController &c) {
             c.position = RotorPosition{12, 3};
             c.limitsInForce = read;
             c.discovered = true;
         },
         true, QStringLiteral("Connected. Limits read from the rotator: azimuth -180–450°, elevation 0–90°.")},
        {"limits not reported", QStringLiteral("127.0.0.1"), RotorProtocol::rotctld,
         [](ScriptedController &c) { c.position = RotorPosition{12, 3}; }, true,
         QStringLiteral("Connected. This setup cannot report its own limits, so Pelorin is using azimuth 0–360°, "
                        "elevation 0–90° — check that this matches your rotator.")},
        {"no position answer", QStringLiteral("127.0.0.1"), RotorProtocol::rotctld, nullptr, false,
         QStringLiteral("127.0.0.1:%1 accepted the connection but did not answer the position query. Is that a "
                        "rotctld daemon? Port 4533 is rotctld's default, but wfview's rigctld emulation uses it too "
                        "— and rigctld controls radios, not rotators.")
             .arg(closed)},
        {"cannot report a position", QStringLiteral("127.0.0.1"), RotorProtocol::easycomm1,
         [](ScriptedController &c) { c.verifies = false; }, true,
         QStringLiteral("Connected. EasycommI cannot report where the rotator is pointing, so Pelorin will follow the "
                        "pass without being able to confirm the rotator moved.")},
        {"closed port", QStringLiteral("127.0.0.1"), RotorProtocol::gs232b,
         [](ScriptedController &c) { c.startsConnected = false; }, false,
         QStringLiteral("Could not reach 127.0.0.1:%1 — Connection refused.").arg(closed)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        configure = c.script;
        RotorConnectionProfile p;
        p.host = c.host;
        p.port = closed;
        p.protocol = c.protocol;
        const std::size_t before = records.size();
        const RotorTestResult r = runTask(rotor().testRotor(p));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.message, c.message);
        // A built controller is disposed exactly once. Its client is stopped only on failure,
        // except when the link was accepted and only the position query failed.
        if (records.size() > before) {
            EXPECT_EQ(records.back()->disposals, 1);
            EXPECT_EQ(records.back()->clientStops, c.ok || c.message.contains(QStringLiteral("accepted")) ? 0 : 1);
        } else {
            EXPECT_FALSE(c.host.trimmed().size()); // only the empty host builds nothing
        }
        drain();
    }
    EXPECT_FALSE(rotor().passActive()); // the test never starts a pass
}

} // namespace rotor_service_scripted_test
} // namespace
