#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <array>
#include <functional>

// The back-off every rig and rotator client waits between reconnect attempts:
// 1, 2, 5, 10, then 30 s, each stretched by up to a quarter at random so that
// several clients that lost the same daemon do not knock again in step.
class ReconnectLadder {
public:
    // Uniform reals in [0, 1).
    using RandomSource = std::function<double()>;

    static constexpr std::array<qint64, 5> kStepsMs = {1000, 2000, 5000, 10000, 30000};
    static constexpr double kJitter = 0.25;

    // What one attempt (close, then handshake) came to.
    enum class Attempt { connected, rejected, failed };
    // How a loop ended.
    enum class Outcome { connected, rejected, overtaken };

    struct Steps {
        // True while the loop's generation is current and its owner not disposed.
        // Must stay safe to call after the owner is gone.
        std::function<bool()> current;
        // Closes the link and runs one handshake.
        std::function<QCoro::Task<Attempt>()> attempt;
        // The owner moved on while a handshake succeeded: drop that connection.
        std::function<void()> dropConnection;
        // Called after the first failed attempt of the loop only.
        std::function<void()> firstFailure;
        // Called after every failed attempt n (1-based), before the wait.
        std::function<void(int)> failedAttempt;
    };

    explicit ReconnectLadder(RandomSource random = systemRandom());

    // The wait after failed attempt n (1-based) for a given uniform draw u.
    static qint64 delayMs(int attempt, double u);
    // The same with a draw from this ladder's random source.
    qint64 nextDelayMs(int attempt) const;

    // Runs attempts until one connects, is rejected, or the owner moves on; the
    // first attempt runs at once. Waits on the process Clock.
    QCoro::Task<Outcome> run(Steps steps) const;

    static RandomSource systemRandom();

private:
    RandomSource m_random;
};
