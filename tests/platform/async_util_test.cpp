/*
 * Checks the coroutine helpers against a fake clock: Clock sleeps, withTimeout races and detach's
 * failure handler. textAfter sleeps on the process clock and then returns its text or throws. Each
 * test picks that outcome and its timing, advances the fake clock by exact milliseconds and
 * inspects a TaskProbe.
 */
#include "platform/async_util.h"
#include "platform/clock.h"

#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// A text that is ready after ms of the process clock, or a failure then.
QCoro::Task<QString> textAfter(qint64 ms, QString text, bool fail = false)
{
    co_await Clock::instance().sleep(ms);
    if (fail)
        throw std::runtime_error("the source failed");
    co_return text;
}

} // namespace

// A 50 ms sleep is still pending at 49 ms and resumes exactly when the clock reaches 50.
TEST(ClockSleep, ResumesOnlyWhenTheTimeHasPassed)
{
    ScopedFakeClock clock;
    TaskProbe<QString> probe(textAfter(50, QStringLiteral("woke")));
    clock->advance(49);
    EXPECT_FALSE(probe.done());
    clock->advance(1);
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(probe.value(), QStringLiteral("woke"));
}

// A zero sleep finishes at once and registers no timer.
TEST(ClockSleep, NoTimeDoesNotSuspend)
{
    ScopedFakeClock clock;
    TaskProbe<QString> probe(textAfter(0, QStringLiteral("at once")));
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(probe.value(), QStringLiteral("at once"));
    EXPECT_EQ(clock->pending(), 0u);
}

// The task wins at 100 ms, its value passes through, and the 1000 ms limit's timer is cancelled.
TEST(WithTimeout, ResultBeforeTheLimitIsHandedOn)
{
    ScopedFakeClock clock;
    TaskProbe<QString> probe(async_util::withTimeout(textAfter(100, QStringLiteral("in time")), 1000, "too slow"));
    clock->advance(100);
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    EXPECT_EQ(probe.value(), QStringLiteral("in time"));
    // The limit's timer went with the result.
    EXPECT_EQ(clock->pending(), 0u);
}

// At 200 ms the limit fails the race with its message. When the task finishes at 500 ms its result
// is discarded and the error stays.
TEST(WithTimeout, LimitFirstFailsWithTheMessageAndDropsTheLateResult)
{
    ScopedFakeClock clock;
    TaskProbe<QString> probe(async_util::withTimeout(textAfter(500, QStringLiteral("late")), 200, "too slow"));
    clock->advance(200);
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(probe.error(), QStringLiteral("too slow"));
    // The abandoned task finishes later without touching the finished race.
    clock->advance(300);
    EXPECT_EQ(probe.error(), QStringLiteral("too slow"));
}

// The task's exception reaches the probe as its error text before the limit expires.
TEST(WithTimeout, FailureOfTheTaskIsHandedOn)
{
    ScopedFakeClock clock;
    TaskProbe<QString> probe(async_util::withTimeout(textAfter(10, {}, true), 1000, "too slow"));
    clock->advance(10);
    ASSERT_TRUE(probe.done());
    EXPECT_EQ(probe.error(), QStringLiteral("the source failed"));
}

// The factory's task fails after 5 ms, and only then does its message reach the handler.
TEST(Detach, EscapingFailureGoesToTheHandler)
{
    ScopedFakeClock clock;
    QString reported;
    async_util::detach([] { return textAfter(5, {}, true); }, [&reported](const QString &e) { reported = e; });
    EXPECT_TRUE(reported.isEmpty());
    clock->advance(5);
    EXPECT_EQ(reported, QStringLiteral("the source failed"));
}
