#pragma once

#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <QList>
#include <QString>

#include <optional>

// The assumed slew speed of a rotator, for travel-time estimates.
struct RotorSlewEnvelope {
    static constexpr double azDegPerSec = 2.5;
    static constexpr double elDegPerSec = 1.15;
    // Both axes turn at once, so the slower one sets the time.
    static double travelSeconds(double dAz, double dEl);
};

enum class PointingReason {
    tracking,
    prePositioning,
    parkOnLos,
    idleBelowHorizon,
    restingDutyCycle,
    watchdogTripped,
    withinDeadBand,
    alreadyCommanded,
};

// One way of pointing at a target; flipped is an over-the-top pose.
struct Pose {
    double az = 0.0;
    double el = 0.0;
    bool flipped = false;
    bool operator==(const Pose &) const = default;
};

// What one tick asks the rotor service to do. Angles are in the rotator's frame.
struct PointingDecision {
    RotorCommandKind kind = RotorCommandKind::none;
    double az = 0.0;
    double el = 0.0;
    PointingReason reason = PointingReason::idleBelowHorizon;
    bool flipped = false;
    bool clamped = false;

    // "PointingDecision(move az=123.4 el=10.0 tracking flipped clamped)"
    QString diagnosticText() const;
    bool operator==(const PointingDecision &) const = default;
};

namespace pointing_engine {
QString valueName(PointingReason reason);
} // namespace pointing_engine

// Decides once per tracking tick whether and where the rotator moves: tracking,
// pre-positioning before AOS, one park after LOS, a duty-cycle rest for the
// motors and a watchdog for a rotator that does not follow. Pure state, no I/O.
// Times are milliseconds of a monotonic clock, so a step of the wall clock
// cannot end a watchdog window.
class PointingEngine {
public:
    static constexpr double deadBandDeg = 5.0;
    static constexpr double prePositionLeadSec = 120.0;
    static constexpr double watchdogWindowSec = 10.0;
    static constexpr double watchdogMinMoveDeg = 2.0;
    static constexpr double watchdogErrorGrowthDeg = 5.0;
    static constexpr int watchdogStrikeLimit = 2;
    static constexpr double dutyLimitSec = 180.0;
    static constexpr double restEndsAtSec = 90.0;
    static constexpr double coolingDivisor = 5.0;
    static constexpr double resendThresholdDeg = 0.5;
    static constexpr double tieWindowSec = 1.0;
    static constexpr double reachToleranceDeg = 0.05;
    static constexpr double movingThresholdDeg = 5.0;
    static constexpr double watchdogArmDeg = 5.0;
    static constexpr double maxTickSec = 5.0;
    static constexpr double maxTravelSec = 120.0;

    PointingEngine(RotorLimits limits, double parkAz, double parkEl, bool noEndStop, bool southZero);

    // position: measured, absent when the protocol cannot report one.
    // secondsToAos: absent when the caller knows no AOS. az is a compass bearing.
    PointingDecision tick(std::optional<RotorPosition> position, qint64 nowMs, std::optional<double> secondsToAos,
                          double az, double el);

    const RotorLimits &limits() const { return m_limits; }
    // Replaced between ticks by the rotor service; unordered limits are refused.
    void setLimits(const RotorLimits &limits);
    // The rotator's link was lost and is back: the rotator that answers now may
    // never have had the last command (a restarted daemon or a power-cycled
    // controller stands wherever it woke up), so the next tick commands the
    // target afresh, and the stall watchdog judges only moves sent from now on.
    void forgetLastCommand();
    bool resting() const { return m_resting; }
    bool tripped() const { return m_tripped; }
    double heatSec() const { return m_heatSec; }
    int strikes() const { return m_strikes; }

    // The candidate poses for a target in the rotator frame, in selection order.
    QList<Pose> candidates(double targetAz, double targetEl) const;
    // A compass bearing in the rotator's azimuth frame.
    double toRotorFrame(double bearing) const;

private:
    Pose choosePose(const QList<Pose> &poses, const std::optional<RotorPosition> &position, double targetAz,
                    double targetEl) const;
    bool reaches(const Pose &pose, double targetAz, double targetEl) const;
    void recordCommand(double az, double el, const std::optional<RotorPosition> &position, qint64 nowMs);
    void armWatchdog(const Pose &pose, const std::optional<RotorPosition> &position, qint64 nowMs);
    // True when the watchdog tripped on this update.
    bool updateWatchdog(const Pose &pose, const std::optional<RotorPosition> &position, qint64 nowMs);
    void disarmWatchdog();
    bool movingNow(const std::optional<RotorPosition> &position, qint64 nowMs) const;
    void accrueHeat(double dt, bool moving);
    void coolDown(double dt);
    double poseError(double az, double el, const RotorPosition &position) const;

    RotorLimits m_limits;
    double m_parkAz;
    double m_parkEl;
    bool m_noEndStop;
    bool m_southZero;

    std::optional<qint64> m_lastTickAt;
    std::optional<double> m_lastCommandedAz;
    std::optional<double> m_lastCommandedEl;
    std::optional<qint64> m_lastCommandedAt;
    double m_expectedTravelSec = 0.0;
    bool m_sawAboveHorizon = false;
    bool m_parkedAfterLos = false;
    double m_heatSec = 0.0;
    bool m_resting = false;
    std::optional<qint64> m_watchdogSince;
    std::optional<double> m_watchdogAz;
    std::optional<double> m_watchdogEl;
    std::optional<double> m_watchdogError;
    int m_strikes = 0;
    bool m_tripped = false;
};
