/*
 * Scenario tests for PointingEngine. On each tick the engine turns a target bearing and elevation,
 * an optional measured position, a monotonic time in milliseconds and the seconds to AOS into a
 * decision: move, park or nothing, each with a reason. runScript drives one engine through timed
 * steps, so state carries from step to step: the last command, watchdog strikes and accumulated
 * motion heat. The cases cover the pre-positioning lead, parking at loss of signal, the south-zero
 * frame, choosing among equivalent azimuths, clamping, dead bands, the stuck-rotator watchdog and
 * the duty-cycle rest.
 */
#include "rotor_control/pointing_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {
namespace pointing_engine_test {

using K = RotorCommandKind;
using R = PointingReason;
constexpr auto none = std::nullopt;

RotorLimits limits(double minAz, double maxAz, double minEl = 0.0, double maxEl = 90.0)
{
    RotorLimits l = RotorLimits::conservativeDefault;
    l.minAz = minAz;
    l.maxAz = maxAz;
    l.minEl = minEl;
    l.maxEl = maxEl;
    return l;
}

// el defaults to 0, so at(az) is a measured position on the horizon. Pass none for an azimuth-only
// reading.
std::optional<RotorPosition> at(double az, std::optional<double> el = 0.0)
{
    return RotorPosition{az, el};
}

// One tick of a scripted pass: the inputs and what the engine must answer.
struct Step {
    double t; // seconds on the engine's monotonic clock
    std::optional<RotorPosition> position;
    std::optional<double> secondsToAos;
    double az;
    double el;
    K kind;
    R reason;
    // The expected target defaults to 0/0 for decisions that carry no coordinates, such as idle
    // ones.
    double wantAz = 0.0;
    double wantEl = 0.0;
    bool flipped = false;
    bool clamped = false;
};

void runScript(PointingEngine &engine, const std::vector<Step> &steps)
{
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "t=" << s.t);
        // Step times are in seconds and are scaled to milliseconds for tick.
        const PointingDecision d =
            engine.tick(s.position, static_cast<qint64>(s.t * 1000), s.secondsToAos, s.az, s.el);
        const PointingDecision want{s.kind, s.wantAz, s.wantEl, s.reason, s.flipped, s.clamped};
        // The printed decision is compared first, then the coordinates within 1e-9, since the
        // printed text rounds them to one decimal.
        EXPECT_EQ(d.diagnosticText(), want.diagnosticText());
        EXPECT_NEAR(d.az, s.wantAz, 1e-9);
        EXPECT_NEAR(d.el, s.wantEl, 1e-9);
    }
}

PointingEngine defaultEngine(RotorLimits l = RotorLimits::conservativeDefault, bool noEndStop = false)
{
    // The engine parks at 0/0 with south-zero off.
    return PointingEngine(l, 0.0, 0.0, noEndStop, false);
}

TEST(PointingEngine, PrePositionsOnlyWithinTheLeadAndCountsTheHorizonAsBelow)
{
    struct Case {
        const char *why;
        std::optional<double> secondsToAos;
        double el;
        K kind;
        R reason;
        double wantEl;
    };
    // Pre-positioning starts once secondsToAos is at most 120, so 120.5 stays idle and 120 moves.
    // While pre-positioning, elevation 0 is sent even though the target is at -5. After AOS an
    // elevation of exactly 0 still counts as below the horizon, while 0.1 tracks.
    const Case cases[] = {
        {"far from AOS", 300, -5, K::none, R::idleBelowHorizon, 0},
        {"just outside the lead", 120.5, -5, K::none, R::idleBelowHorizon, 0},
        {"at the lead", 120, -5, K::move, R::prePositioning, 0},
        {"at AOS", 0, -5, K::move, R::prePositioning, 0},
        {"no AOS known", none, -5, K::none, R::idleBelowHorizon, 0},
        {"after AOS but on the horizon", -10, 0.0, K::none, R::idleBelowHorizon, 0},
        {"just above the horizon", -10, 0.1, K::move, R::tracking, 0.1},
    };
    for (const Case &c : cases) {
        PointingEngine engine = defaultEngine();
        const PointingDecision d = engine.tick(none, 0, c.secondsToAos, 200, c.el);
        EXPECT_EQ(d.kind, c.kind) << c.why;
        EXPECT_EQ(d.reason, c.reason) << c.why;
        if (c.kind == K::move) {
            EXPECT_EQ(d.az, 200) << c.why;
            EXPECT_EQ(d.el, c.wantEl) << c.why;
        }
    }
}

TEST(PointingEngine, APassWithoutMeasuredPositionsParksOncePerDescent)
{
    // The park position is 90/10.
    PointingEngine engine(RotorLimits::conservativeDefault, 90.0, 10.0, false, false);
    // A park is sent once when the target reaches the horizon and later ticks stay idle. A new
    // rise re-arms the park for the next descent.
    runScript(engine, {
        {0, none, 60, 100, -3, K::move, R::prePositioning, 100, 0},
        // The last command stands in for the position: a step under 5° waits.
        {1, none, 59, 101, -3, K::none, R::withinDeadBand, 101, 0},
        {2, none, -1, 102, 5, K::move, R::tracking, 102, 5},
        {3, none, -2, 102.2, 5.3, K::none, R::withinDeadBand, 102.2, 5.3},
        {4, none, -3, 110, 0.0, K::park, R::parkOnLos, 90, 10},
        {5, none, -4, 111, -1, K::none, R::idleBelowHorizon},
        {6, none, -5, 112, -2, K::none, R::idleBelowHorizon},
        // A second rise on the same engine parks again after it.
        {7, none, -6, 200, 3, K::move, R::tracking, 200, 3},
        {8, none, -7, 201, -1, K::park, R::parkOnLos, 90, 10},
        {9, none, -8, 202, -1, K::none, R::idleBelowHorizon},
    });
}

TEST(PointingEngine, SouthZeroTurnsBearingsAndParkIntoTheSouthFrame)
{
    PointingEngine engine(limits(0, 360, 0, 90), 0.0, 0.0, false, true);
    // South-zero adds 180 modulo 360, so bearing 10 becomes 190, 200 becomes 20 and the park at 0
    // becomes 180.
    runScript(engine, {
        {0, none, -1, 10, 20, K::move, R::tracking, 190, 20},
        {1, at(190, 20), -2, 200, 20, K::move, R::tracking, 20, 20},
        {2, at(20, 20), -3, 200, -1, K::park, R::parkOnLos, 180, 0},
    });
    EXPECT_EQ(engine.toRotorFrame(-90), 90);
    EXPECT_EQ(engine.toRotorFrame(180), 0);
}

TEST(PointingEngine, TieBreaksPickTheQuickestThenTheEarlierOrTheMiddle)
{
    struct Case {
        const char *why;
        RotorLimits l;
        bool noEndStop;
        std::optional<RotorPosition> position;
        double bearing;
        double el;
        double wantAz;
        double wantEl;
        bool flipped;
    };
    // In 0..450 with end stops, from 241 the target 60 can be reached at 60 (181° away) or 420
    // (179° away), and the quicker 420 wins. Without end stops, times within a second favour the
    // pose nearer the middle of the range, 225, which gives 60. From 240 both poses are 180° away,
    // so the lower azimuth wins. With elevation up to 180, bearing 190 at 60 is reached from 10/80
    // as 10/120 with flipped set.
    const Case cases[] = {
        {"north without a position: the bearing itself", limits(0, 360), false, none, 0, 10, 0, 10, false},
        {"north from 350 goes on to 360", limits(0, 360), false, at(350, 10), 0, 10, 360, 10, false},
        {"overlap: 56 s beats 88 s", limits(0, 450), true, at(180, 10), 40, 10, 40, 10, false},
        {"within a second, no end stop: nearer the middle", limits(0, 450), true, at(241, 10), 60, 10, 60, 10, false},
        {"within a second, end stops: the quicker", limits(0, 450), false, at(241, 10), 60, 10, 420, 10, false},
        {"equal times keep the lower azimuth", limits(0, 450), false, at(240, 10), 60, 10, 60, 10, false},
        {"over the top is quicker", limits(0, 360, 0, 180), false, at(10, 80), 190, 60, 10, 120, true},
        {"no flip below 180° elevation", limits(0, 360, 0, 90), false, at(10, 80), 190, 60, 190, 60, false},
    };
    for (const Case &c : cases) {
        PointingEngine engine = defaultEngine(c.l, c.noEndStop);
        const PointingDecision d = engine.tick(c.position, 0, -1, c.bearing, c.el);
        EXPECT_EQ(d.kind, K::move) << c.why;
        EXPECT_EQ(d.az, c.wantAz) << c.why;
        EXPECT_EQ(d.el, c.wantEl) << c.why;
        EXPECT_EQ(d.flipped, c.flipped) << c.why;
        EXPECT_FALSE(d.clamped) << c.why;
    }
    // With the default 0..360 range, bearing 0 has two poses, 0 and 360.
    EXPECT_EQ(defaultEngine().candidates(0, 10), (QList<Pose>{{0, 10, false}, {360, 10, false}}));
}

TEST(PointingEngine, ATargetOutsideTheLimitsMovesToTheNearestEndAndSaysClamped)
{
    PointingEngine engine = defaultEngine(limits(100, 200, 0, 60));
    // Out-of-range azimuths go to the nearer end, so 350 becomes 200 and 50 becomes 100. Elevation
    // 75 is cut to 60, and each of these sets clamped.
    runScript(engine, {
        {0, none, -1, 350, 10, K::move, R::tracking, 200, 10, false, true},
        {1, none, -2, 50, 10, K::move, R::tracking, 100, 10, false, true},
        {2, none, -3, 150, 75, K::move, R::tracking, 150, 60, false, true},
    });
}

TEST(PointingEngine, AzimuthOnlyRotatorsIgnoreElevation)
{
    // An elevation range of 0..0 means azimuth only, so elevation is always sent as 0. A 3° step
    // from the measured 100 stays in the dead band, and after a move a 0.2° change is held.
    PointingEngine engine = defaultEngine(limits(0, 360, 0, 0));
    runScript(engine, {
        {0, at(100, none), -1, 103, 30, K::none, R::withinDeadBand, 103, 0},
        {1, at(100, none), -2, 120, 30, K::move, R::tracking, 120, 0},
        {2, at(100, none), -3, 120.2, 60, K::none, R::alreadyCommanded, 120.2, 0},
    });
}

TEST(PointingEngine, ResendsOnlyForAHalfDegreeOnEitherAxis)
{
    PointingEngine measured = defaultEngine();
    // With a measured position, a 0.3° change on both axes is held, while 0.6° in elevation sends
    // a new move.
    runScript(measured, {
        {0, at(0, 0), -1, 100, 10, K::move, R::tracking, 100, 10},
        {1, at(2, 0), -2, 100.3, 10.3, K::none, R::alreadyCommanded, 100.3, 10.3},
        {2, at(4, 0), -3, 100.3, 10.6, K::move, R::tracking, 100.3, 10.6},
    });
    PointingEngine blind = defaultEngine();
    // Without a position, the same target again is within the dead band of the last command.
    runScript(blind, {
        {0, none, -1, 100, 10, K::move, R::tracking, 100, 10},
        {1, none, -2, 100, 10, K::none, R::withinDeadBand, 100, 10},
    });
}

TEST(PointingEngine, AForgottenCommandIsSentAgainForTheSameTarget)
{
    // A rotator that restarted at 0/0 while the target stood still; blind ones stand
    // where the last command said until it is forgotten.
    struct Case {
        const char *what;
        std::optional<RotorPosition> position;
        R held;
    };
    const Case cases[] = {
        {"measured", at(0, 0), R::alreadyCommanded},
        {"blind", none, R::withinDeadBand},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PointingEngine engine = defaultEngine();
        runScript(engine, {
            {0, c.position, -1, 179.1, 21.8, K::move, R::tracking, 179.1, 21.8},
            {1, c.position, -2, 179.1, 21.8, K::none, c.held, 179.1, 21.8},
        });
        // Forgetting the last command makes the same target count as new, so it is sent again.
        engine.forgetLastCommand();
        // Well past a watchdog window: what the old link measured is no strike against the new one.
        runScript(engine, {
            {30, c.position, -30, 179.1, 21.8, K::move, R::tracking, 179.1, 21.8},
            {31, c.position, -31, 179.1, 21.8, K::none, c.held, 179.1, 21.8},
        });
        EXPECT_EQ(engine.strikes(), 0);
    }
}

TEST(PointingEngine, AStuckRotatorTripsOnTheSecondStrikeAndNeverParks)
{
    PointingEngine engine = defaultEngine();
    // The rotator stays at 0/0 after a move to 100/10. Every tick through 19 s is held, and the
    // watchdog trips on the tick at 20 s. After that no park is sent, even at loss of signal or
    // with AOS ahead.
    std::vector<Step> steps{{0, at(0, 0), -1, 100, 10, K::move, R::tracking, 100, 10}};
    for (int t = 1; t < 20; ++t)
        steps.push_back({double(t), at(0, 0), -1, 100, 10, K::none, R::alreadyCommanded, 100, 10});
    steps.push_back({20, at(0, 0), -1, 100, 10, K::none, R::watchdogTripped});
    steps.push_back({21, at(0, 0), -1, 100, -1, K::none, R::watchdogTripped}); // LOS: no park
    steps.push_back({22, at(0, 0), 10, 100, -1, K::none, R::watchdogTripped});
    runScript(engine, steps);
    EXPECT_TRUE(engine.tripped());
}

TEST(PointingEngine, OneGoodWindowClearsAStrike)
{
    PointingEngine engine = defaultEngine();
    // Ticks here are 10 s apart, and the trailing notes give the motion measured since the
    // previous tick.
    EXPECT_EQ(engine.tick(at(0, 0), 0, -1, 100, 10).kind, K::move);
    EXPECT_EQ(engine.tick(at(1, 0), 10000, -1, 100, 10).reason, R::alreadyCommanded); // strike: moved 1°
    EXPECT_EQ(engine.strikes(), 1);
    EXPECT_EQ(engine.tick(at(30, 10), 20000, -1, 100, 10).reason, R::alreadyCommanded); // moved 29°
    EXPECT_EQ(engine.strikes(), 0);
    EXPECT_EQ(engine.tick(at(31, 10), 30000, -1, 100, 10).reason, R::alreadyCommanded);
    EXPECT_EQ(engine.tick(at(98, 10), 31000, -1, 100, 10).reason, R::withinDeadBand); // arrived: disarmed
    EXPECT_FALSE(engine.tripped());
}

TEST(PointingEngine, MovesSentEveryTickAreNeverJudgedByTheWatchdog)
{
    PointingEngine engine = defaultEngine();
    // The target moves 1° per tick, so every tick is a fresh move and the watchdog records no
    // strike.
    for (int t = 0; t < 60; ++t) {
        const PointingDecision d = engine.tick(at(0, 10), t * 1000, -1, 100 + t, 10);
        ASSERT_EQ(d.kind, K::move) << t;
    }
    EXPECT_FALSE(engine.tripped());
    EXPECT_EQ(engine.strikes(), 0);
}

TEST(PointingEngine, RestsAfter180SecondsOfMotionUntil450SecondsOfStandingStill)
{
    PointingEngine engine = defaultEngine(limits(0, 720, 0, 90));
    // The rotator follows 10° behind a target that moves a degree a second.
    for (int t = 0; t < 180; ++t) {
        const PointingDecision d = engine.tick(at(90 + t, 10), t * 1000, -1, std::fmod(100 + t, 360.0), 10);
        ASSERT_EQ(d.kind, K::move) << t;
    }
    // Heat counts seconds of motion: ticks 0 to 179 give 179, because the first tick adds nothing.
    EXPECT_NEAR(engine.heatSec(), 179, 1e-9);
    // Once heat reaches 180 s, the engine rests instead of moving.
    EXPECT_EQ(engine.tick(at(270, 10), 180000, -1, 280, 10).reason, R::restingDutyCycle);
    EXPECT_TRUE(engine.resting());
    // Standing still at the last command: one fifth of real time cools.
    for (int t = 181; t < 630; ++t)
        ASSERT_EQ(engine.tick(at(279, 10), t * 1000, -1, 279, 10).reason, R::restingDutyCycle) << t;
    EXPECT_EQ(engine.tick(at(279, 10), 630000, -1, 279, 10).reason, R::withinDeadBand);
    EXPECT_FALSE(engine.resting());
    // 450 s standing still at one fifth sheds 90 s of heat, leaving 180 − 90 = 90, and the rest
    // ends.
    EXPECT_NEAR(engine.heatSec(), 90, 1e-6);
}

TEST(PointingEngine, RestDoesNotStopThePark)
{
    PointingEngine engine(limits(0, 720, 0, 90), 45, 0, false, false);
    for (int t = 0; t <= 180; ++t)
        engine.tick(at(90 + t, 10), t * 1000, -1, std::fmod(100 + t, 360.0), 10);
    ASSERT_TRUE(engine.resting());
    // Target elevation -0.5 after AOS means loss of signal, so the park at 45/0 is sent even while
    // resting.
    const PointingDecision d = engine.tick(at(270, 10), 181000, -1, 280, -0.5);
    EXPECT_EQ(d.diagnosticText(), QStringLiteral("PointingDecision(park az=45.0 el=0.0 parkOnLos)"));
}

TEST(PointingEngine, FirstTickAndABackwardClockShedNoHeat)
{
    PointingEngine engine = defaultEngine();
    // The first tick has no previous time, so it adds no heat.
    engine.tick(at(0, 0), 50000, -1, 100, 10);
    EXPECT_EQ(engine.heatSec(), 0);
    engine.tick(at(1, 0), 52000, -1, 100, 10); // moving for 2 s
    EXPECT_EQ(engine.heatSec(), 2);
    engine.tick(at(2, 0), 40000, -1, 100, 10); // clock went back: dt 0
    EXPECT_EQ(engine.heatSec(), 2);
    engine.tick(at(3, 0), 70000, -1, 100, 10); // 30 s gap counts as at most 5
    EXPECT_EQ(engine.heatSec(), 7);
}

TEST(PointingEngine, UnorderedLimitsAreNeverTakenOn)
{
    PointingEngine engine = defaultEngine(limits(0, 450));
    // setLimits ignores reversed limits and keeps 0..450. The constructor instead falls back to
    // the conservative default.
    engine.setLimits(limits(450, 0));
    EXPECT_EQ(engine.limits().maxAz, 450);
    EXPECT_EQ(PointingEngine(limits(10, 5), 0, 0, false, false).limits(), RotorLimits::conservativeDefault);
}

} // namespace pointing_engine_test
} // namespace
