/*
 * Checks the reconnect ladder: the wait before each retry comes from a rung picked by the attempt
 * number, stretched by up to a quarter according to a random draw. The retry loop runs in virtual
 * time through the Steps callbacks. It asks current before acting and calls attempt for each try.
 * It calls firstFailure once, and calls dropConnection when a connection arrives for an owner that
 * is no longer current.
 */
#include "rig_control/transport/reconnect_ladder.h"

#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ReconnectLadder, WaitsFollowTheLadderStretchedByTheDraw)
{
    struct Case {
        const char *why;
        int attempt;
        double u;
        qint64 expectedMs;
    };
    // Worked rungs: 2000 × (1 + 0.25 × 0.999) = 2499.5, which rounds to 2500; 5000 × 1.125 = 5625;
    // attempt 17 stays on the 30000 rung, and 30000 × 1.1 = 33000; 1000 × (1 + 0.25 × 0.0021) =
    // 1000.525, which rounds to 1001. Draws are held to 0..1 before use.
    const Case cases[] = {
        {"first wait, no jitter", 1, 0.0, 1000},
        {"second wait, full draw", 2, 0.999, 2500},
        {"third wait, half draw", 3, 0.5, 5625},
        {"fourth wait", 4, 0.2, 10500},
        {"fifth wait", 5, 0.0, 30000},
        {"every later wait stays at the top rung", 17, 0.4, 33000},
        {"rounded to whole milliseconds", 1, 0.0021, 1001},
        {"a stray draw above one is held to a quarter", 1, 7.0, 1250},
        {"a stray negative draw adds nothing", 2, -1.0, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ReconnectLadder::delayMs(c.attempt, c.u), c.expectedMs);
    }
}

TEST(ReconnectLadder, RetriesOnTheLadderInVirtualTimeAndAnnouncesOnce)
{
    ScopedFakeClock clock;
    const qint64 t0 = clock->nowMs();
    QList<qint64> attemptsAt;
    int announced = 0;
    // A fixed draw of 0.5 stretches each wait by an eighth, so the waits are 1125, 2250 and 5625
    // ms, landing the attempts at 0, 1125, 3375 and 9000.
    const ReconnectLadder ladder([] { return 0.5; });
    ReconnectLadder::Steps steps;
    steps.current = [] { return true; };
    steps.attempt = [&]() -> QCoro::Task<ReconnectLadder::Attempt> {
        attemptsAt << clock->nowMs() - t0;
        // The fourth attempt is the first to connect, so firstFailure must fire only once across
        // three failures.
        co_return attemptsAt.size() < 4 ? ReconnectLadder::Attempt::failed : ReconnectLadder::Attempt::connected;
    };
    steps.firstFailure = [&] { ++announced; };
    TaskProbe<ReconnectLadder::Outcome> loop(ladder.run(steps));
    // One 60 s advance is enough because the three waits add up to 9 s.
    clock->advance(60000);
    ASSERT_TRUE(loop.done());
    EXPECT_EQ(loop.value(), ReconnectLadder::Outcome::connected);
    // At once, then 1, 2 and 5 s each stretched by an eighth.
    EXPECT_EQ(attemptsAt, (QList<qint64>{0, 1125, 3375, 9000}));
    EXPECT_EQ(announced, 1);
}

TEST(ReconnectLadder, AnOwnerThatMovesOnDuringAWaitGetsNoFurtherAttempt)
{
    ScopedFakeClock clock;
    bool current = true;
    int attempts = 0;
    bool dropped = false;
    // With a zero draw the first wait is exactly 1000 ms, so turning current false at 500 ms lands
    // inside that wait.
    const ReconnectLadder ladder([] { return 0.0; });
    ReconnectLadder::Steps steps;
    steps.current = [&] { return current; };
    steps.attempt = [&]() -> QCoro::Task<ReconnectLadder::Attempt> {
        ++attempts;
        co_return ReconnectLadder::Attempt::failed;
    };
    steps.dropConnection = [&] { dropped = true; };
    TaskProbe<ReconnectLadder::Outcome> loop(ladder.run(steps));
    clock->advance(500);
    current = false;
    clock->advance(60000);
    ASSERT_TRUE(loop.done());
    EXPECT_EQ(loop.value(), ReconnectLadder::Outcome::overtaken);
    // The loop checks current after the wait and returns without a second attempt; no connection
    // was made, so dropConnection stays untouched.
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(dropped);
}

TEST(ReconnectLadder, AHandshakeThatSucceedsAfterTheOwnerMovedOnIsDropped)
{
    ScopedFakeClock clock;
    bool current = true;
    bool dropped = false;
    const ReconnectLadder ladder([] { return 0.0; });
    ReconnectLadder::Steps steps;
    steps.current = [&] { return current; };
    steps.attempt = [&]() -> QCoro::Task<ReconnectLadder::Attempt> {
        current = false; // a stop arrives while the handshake runs
        co_return ReconnectLadder::Attempt::connected;
    };
    steps.dropConnection = [&] { dropped = true; };
    TaskProbe<ReconnectLadder::Outcome> loop(ladder.run(steps));
    clock->advance(10);
    ASSERT_TRUE(loop.done());
    // A connected result is not enough: current is checked after the handshake, and the stale
    // connection is dropped before overtaken is returned.
    EXPECT_EQ(loop.value(), ReconnectLadder::Outcome::overtaken);
    EXPECT_TRUE(dropped);
}

} // namespace
