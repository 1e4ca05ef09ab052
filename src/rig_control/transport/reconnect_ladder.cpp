/*
 * Implements the reconnect back-off. delayMs turns an attempt number and a uniform draw into a
 * jittered wait. run drives the caller's Steps in a loop, checking current() before and after each
 * attempt and sleeping on the process Clock between failures. The random source is fixed at
 * construction and copied into each run's frame.
 */
#include "rig_control/transport/reconnect_ladder.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <random>

// An empty source falls back to systemRandom, so m_random is always callable.
ReconnectLadder::ReconnectLadder(RandomSource random) : m_random(random ? std::move(random) : systemRandom()) {}

qint64 ReconnectLadder::delayMs(int attempt, double u)
{
    // Attempts below 1 use the first step and those past the table reuse the last: attempt 0 waits
    // from 1000 ms, attempt 9 from 30000 ms. Example: attempt 3 with u = 0.5 gives 5000 × 1.125 =
    // 5625 ms; u clamped to 1 caps the 30 s step at 37500 ms.
    const int index = std::clamp(attempt, 1, static_cast<int>(kStepsMs.size())) - 1;
    // A source that strays outside [0, 1) must not shorten or explode the wait.
    if (!std::isfinite(u))
        u = 0;
    u = std::clamp(u, 0.0, 1.0);
    return std::llround(static_cast<double>(kStepsMs[static_cast<std::size_t>(index)]) * (1.0 + kJitter * u));
}

qint64 ReconnectLadder::nextDelayMs(int attempt) const
{
    return delayMs(attempt, m_random());
}

QCoro::Task<ReconnectLadder::Outcome> ReconnectLadder::run(Steps steps) const
{
    // Copied into the frame: the ladder may belong to an owner that goes away
    // while this loop waits.
    const RandomSource random = m_random;
    bool announced = false;
    for (int attempt = 1;; ++attempt) {
        if (!steps.current())
            co_return Outcome::overtaken;
        const Attempt result = co_await steps.attempt();
        // A handshake that finished after the owner moved on still ends the loop as overtaken, and
        // a connection it opened is dropped so nothing is left open for a stale owner.
        if (!steps.current()) {
            if (result == Attempt::connected && steps.dropConnection)
                steps.dropConnection();
            co_return Outcome::overtaken;
        }
        if (result == Attempt::connected)
            co_return Outcome::connected;
        if (result == Attempt::rejected)
            co_return Outcome::rejected;
        if (!announced) {
            announced = true;
            if (steps.firstFailure)
                steps.firstFailure();
        }
        if (steps.failedAttempt)
            steps.failedAttempt(attempt);
        co_await Clock::instance().sleep(delayMs(attempt, random()));
    }
}

ReconnectLadder::RandomSource ReconnectLadder::systemRandom()
{
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}
