/*
 * Makes the per-tick pointing decision. tick advances the tick clock, then takes the first
 * matching exit in a fixed order: tripped watchdog, one park after loss of signal, idle below the
 * horizon, watchdog stall, duty-cycle rest, dead band, already commanded, and finally a move.
 * candidates lists every reachable representation of the target, including over-the-top poses when
 * elevation reaches 180, and choosePose picks the shortest slew among them. recordCommand and
 * armWatchdog keep what was sent, so later ticks can estimate motion without feedback and detect a
 * rotator that does not follow.
 */
#include "rotor_control/pointing_engine.h"

#include <algorithm>
#include <cmath>

namespace pointing_engine {

QString valueName(PointingReason reason)
{
    // The order must match PointingReason's declaration, because the enumerator's value indexes
    // this table.
    static const char *const names[] = {"tracking",         "prePositioning",  "parkOnLos",      "idleBelowHorizon",
                                        "restingDutyCycle", "watchdogTripped", "withinDeadBand", "alreadyCommanded"};
    return QString::fromLatin1(names[static_cast<int>(reason)]);
}

namespace {
// Heat is summed from many small steps; this keeps 180 − 450 × 0.2 equal to 90.
constexpr double heatTolerance = 1e-6;

PointingDecision fixedDecision(PointingReason reason)
{
    // A "none" decision at 0/0 with no flip or clamp; only the reason carries information.
    return {RotorCommandKind::none, 0.0, 0.0, reason, false, false};
}

double reduce360(double a)
{
    // Folds negative angles too: -90 becomes 270.
    return a - 360.0 * std::floor(a / 360.0);
}
} // namespace

} // namespace pointing_engine

double RotorSlewEnvelope::travelSeconds(double dAz, double dEl)
{
    // Example: 90° of azimuth and 23° of elevation take max(36, 20) = 36 s.
    return std::max(std::abs(dAz) / azDegPerSec, std::abs(dEl) / elDegPerSec);
}

QString PointingDecision::diagnosticText() const
{
    QString text = QStringLiteral("PointingDecision(") + rotor_connection::valueName(kind) + QStringLiteral(" az=")
                   + QString::number(az, 'f', 1) + QStringLiteral(" el=") + QString::number(el, 'f', 1)
                   + QLatin1Char(' ') + pointing_engine::valueName(reason);
    if (flipped)
        text += QStringLiteral(" flipped");
    if (clamped)
        text += QStringLiteral(" clamped");
    return text + QLatin1Char(')');
}

// Unordered limits fall back to the conservative default here, whereas setLimits keeps the
// previous set instead.
PointingEngine::PointingEngine(RotorLimits limits, double parkAz, double parkEl, bool noEndStop, bool southZero)
    : m_limits(limits.isOrdered() ? std::move(limits) : RotorLimits::conservativeDefault),
      m_parkAz(parkAz),
      m_parkEl(parkEl),
      m_noEndStop(noEndStop),
      m_southZero(southZero)
{
}

void PointingEngine::setLimits(const RotorLimits &limits)
{
    if (limits.isOrdered())
        m_limits = limits;
}

void PointingEngine::forgetLastCommand()
{
    // Heat, strikes, the tripped flag and the horizon state survive; only the command memory and
    // the watchdog window are cleared.
    m_lastCommandedAz.reset();
    m_lastCommandedEl.reset();
    m_lastCommandedAt.reset();
    m_expectedTravelSec = 0.0;
    disarmWatchdog();
}

double PointingEngine::toRotorFrame(double bearing) const
{
    if (!m_southZero)
        return bearing;
    const double x = pointing_engine::reduce360(bearing);
    // A south-zero frame puts north at 180: bearing 0 becomes 180, 90 becomes 270 and 200 becomes
    // 20. Results lie in [0, 360).
    return x < 180.0 ? x + 180.0 : x - 180.0;
}

PointingDecision PointingEngine::tick(std::optional<RotorPosition> position, qint64 nowMs,
                                      std::optional<double> secondsToAos, double az, double el)
{
    using pointing_engine::fixedDecision;

    // dt is 0 on the first tick and when the clock steps backwards. It is capped at maxTickSec, so
    // a long gap adds at most 5 s of heat or cooling.
    double dt = 0.0;
    if (m_lastTickAt && nowMs >= *m_lastTickAt)
        dt = std::min(static_cast<double>(nowMs - *m_lastTickAt) / 1000.0, maxTickSec);
    m_lastTickAt = nowMs;

    // No method of this class clears m_tripped, so from here on every tick only cools down.
    if (m_tripped) {
        coolDown(dt);
        return fixedDecision(PointingReason::watchdogTripped);
    }

    // An elevation of exactly 0 counts as below the horizon.
    const bool above = el > 0.0;
    if (above) {
        m_sawAboveHorizon = true;
        m_parkedAfterLos = false;
    }

    // Parks once per pass. m_parkedAfterLos stays set until elevation rises again, and nothing
    // parks before the first tick above the horizon. The park skips the dead band and resend
    // checks, and is converted to the rotor frame and clamped.
    if (!above && m_sawAboveHorizon && !m_parkedAfterLos) {
        m_parkedAfterLos = true;
        disarmWatchdog();
        coolDown(dt);
        const double parkAz = m_limits.clampAz(toRotorFrame(m_parkAz));
        const double parkEl = m_limits.clampEl(m_parkEl);
        recordCommand(parkAz, parkEl, position, nowMs);
        return {RotorCommandKind::park, parkAz, parkEl, PointingReason::parkOnLos, false, false};
    }

    PointingReason reason;
    double targetEl;
    if (above) {
        reason = PointingReason::tracking;
        targetEl = el;
    } else if (secondsToAos && *secondsToAos >= 0.0 && *secondsToAos <= prePositionLeadSec) {
        reason = PointingReason::prePositioning;
        targetEl = 0.0;
    } else {
        disarmWatchdog();
        coolDown(dt);
        return fixedDecision(PointingReason::idleBelowHorizon);
    }

    const double targetAz = toRotorFrame(az);
    const Pose pose = choosePose(candidates(targetAz, targetEl), position, targetAz, targetEl);
    // True when the chosen pose misses the target by more than 0.05°, for example a target
    // elevation of 95 on a rotator with maxEl 90.
    const bool clamped = !reaches(pose, targetAz, targetEl);

    // The watchdog is checked before heat accrues, so a trip reports watchdogTripped even while
    // resting.
    if (updateWatchdog(pose, position, nowMs)) {
        coolDown(dt);
        return fixedDecision(PointingReason::watchdogTripped);
    }

    accrueHeat(dt, movingNow(position, nowMs));
    // While resting nothing is sent. A rotator that movingNow still sees as moving keeps heat
    // pinned at the limit, so the rest lasts until it stops.
    if (m_resting)
        return fixedDecision(PointingReason::restingDutyCycle);

    // Without a measured position the last command stands in for it.
    const std::optional<double> currentAz = position ? std::optional<double>(position->az) : m_lastCommandedAz;
    const std::optional<double> currentEl = position && position->el ? position->el : m_lastCommandedEl;
    // Within 5° on both axes nothing is sent. Elevation is ignored for azimuth-only rotators or
    // when no elevation is known, and the check is skipped when there is neither a position nor a
    // prior command.
    if (currentAz) {
        const double dAz = std::abs(pose.az - *currentAz);
        const double dEl = m_limits.hasElevation() && currentEl ? std::abs(pose.el - *currentEl) : 0.0;
        if (dAz < deadBandDeg && dEl < deadBandDeg)
            return {RotorCommandKind::none, pose.az, pose.el, PointingReason::withinDeadBand, pose.flipped, false};
    }

    // A pose within 0.5° of the last one sent is not resent. A rotator standing more than 5° off
    // therefore does not receive the same command again on every tick.
    if (m_lastCommandedAz && std::abs(pose.az - *m_lastCommandedAz) < resendThresholdDeg
        && (!m_limits.hasElevation() || !m_lastCommandedEl
            || std::abs(pose.el - *m_lastCommandedEl) < resendThresholdDeg))
        return {RotorCommandKind::none, pose.az, pose.el, PointingReason::alreadyCommanded, pose.flipped, false};

    // recordCommand takes its travel estimate from the position before this move; armWatchdog then
    // arms only if a measured position is more than 5° from the pose.
    recordCommand(pose.az, pose.el, position, nowMs);
    armWatchdog(pose, position, nowMs);
    return {RotorCommandKind::move, pose.az, pose.el, reason, pose.flipped, clamped};
}

QList<Pose> PointingEngine::candidates(double targetAz, double targetEl) const
{
    const RotorLimits &l = m_limits;
    QList<Pose> poses;
    // Normal poses come first, then flipped ones, each in ascending azimuth. A flipped pose uses
    // az + 180 and 180 - el, so a target of 30/40 becomes 210/140.
    const double normalEl = l.clampEl(targetEl);
    for (double a : l.azRepresentations(targetAz))
        poses.append({a, normalEl, false});
    if (l.maxEl >= 180.0 && l.hasElevation()) {
        const double overEl = l.clampEl(180.0 - targetEl);
        for (double a : l.azRepresentations(targetAz + 180.0))
            poses.append({a, overEl, true});
    }
    // Drops any pose still outside the limits; when none remain the clamped normal pose stands in,
    // so the list is never empty.
    poses.erase(std::remove_if(poses.begin(), poses.end(),
                               [&l](const Pose &p) {
                                   return p.az < l.minAz || p.az > l.maxAz || p.el < l.minEl || p.el > l.maxEl;
                               }),
                poses.end());
    if (poses.isEmpty())
        poses.append({l.clampAz(targetAz), normalEl, false});
    return poses;
}

Pose PointingEngine::choosePose(const QList<Pose> &poses, const std::optional<RotorPosition> &position,
                                double targetAz, double targetEl) const
{
    if (poses.size() == 1)
        return poses.front();
    // The slew starts from the measured position, else from the last command, else from the target
    // folded to [0, 360).
    const double fromAz = position ? position->az : m_lastCommandedAz.value_or(pointing_engine::reduce360(targetAz));
    const double fromEl = position && position->el ? *position->el
                                                   : m_lastCommandedEl.value_or(m_limits.clampEl(targetEl));
    const bool withEl = m_limits.hasElevation();
    auto travel = [&](const Pose &p) {
        return RotorSlewEnvelope::travelSeconds(p.az - fromAz, withEl ? p.el - fromEl : 0.0);
    };
    const double middle = (m_limits.minAz + m_limits.maxAz) / 2.0;

    Pose choice = poses.front();
    double choiceTime = travel(choice);
    for (qsizetype i = 1; i < poses.size(); ++i) {
        const Pose &p = poses[i];
        const double t = travel(p);
        bool replace;
        // Travel times more than 1 s apart are compared by time alone. Within that window a
        // noEndStop rotator prefers the azimuth nearest the middle of its range; otherwise the
        // shorter time wins, and an exact tie keeps the earlier pose. Example: range 0–720 (middle
        // 360), rotator at 190, candidates 10 and 370 both take 72 s, and noEndStop picks 370.
        if (std::abs(t - choiceTime) > tieWindowSec)
            replace = t < choiceTime;
        else if (m_noEndStop)
            replace = std::abs(p.az - middle) < std::abs(choice.az - middle);
        else
            replace = t < choiceTime;
        if (replace) {
            choice = p;
            choiceTime = t;
        }
    }
    return choice;
}

bool PointingEngine::reaches(const Pose &pose, double targetAz, double targetEl) const
{
    // A flipped pose is undone (az - 180, 180 - el) before the comparison. The azimuth gap is
    // taken the short way round, so 359.99 against 0.02 differs by 0.03.
    const double az = pose.flipped ? pose.az - 180.0 : pose.az;
    const double el = pose.flipped ? 180.0 - pose.el : pose.el;
    double d = pointing_engine::reduce360(az - targetAz);
    if (d > 180.0)
        d = 360.0 - d;
    if (d > reachToleranceDeg)
        return false;
    return !m_limits.hasElevation() || std::abs(el - targetEl) <= reachToleranceDeg;
}

void PointingEngine::recordCommand(double az, double el, const std::optional<RotorPosition> &position, qint64 nowMs)
{
    // Without a measured position the estimate starts from the previous command. On the very first
    // command it starts from the target itself, which gives 0 s.
    const double fromAz = position ? position->az : m_lastCommandedAz.value_or(az);
    const double fromEl = position && position->el ? *position->el : m_lastCommandedEl.value_or(el);
    m_expectedTravelSec = RotorSlewEnvelope::travelSeconds(az - fromAz, m_limits.hasElevation() ? el - fromEl : 0.0);
    m_lastCommandedAz = az;
    m_lastCommandedEl = el;
    m_lastCommandedAt = nowMs;
}

double PointingEngine::poseError(double az, double el, const RotorPosition &position) const
{
    // The largest single-axis error; elevation counts only when the rotator has that axis and
    // reported it.
    double error = std::abs(az - position.az);
    if (m_limits.hasElevation() && position.el)
        error = std::max(error, std::abs(el - *position.el));
    return error;
}

void PointingEngine::armWatchdog(const Pose &pose, const std::optional<RotorPosition> &position, qint64 nowMs)
{
    if (!position) {
        disarmWatchdog();
        return;
    }
    // The position and error stored here are the baseline that the next 10 s window is judged
    // against.
    const double error = poseError(pose.az, pose.el, *position);
    if (error <= watchdogArmDeg) {
        disarmWatchdog();
        return;
    }
    m_watchdogSince = nowMs;
    m_watchdogAz = position->az;
    m_watchdogEl = position->el;
    m_watchdogError = error;
}

bool PointingEngine::updateWatchdog(const Pose &pose, const std::optional<RotorPosition> &position, qint64 nowMs)
{
    if (!m_watchdogSince || !position)
        return false;
    const double error = poseError(pose.az, pose.el, *position);
    // Coming within 5° clears the strikes and disarms the watchdog. Otherwise each 10 s window
    // earns a strike if the rotator moved less than 2° or its error grew more than 5°. A window
    // without either problem clears the count, so two bad windows in a row trip the watchdog.
    if (error <= watchdogArmDeg) {
        m_strikes = 0;
        disarmWatchdog();
        return false;
    }
    if (static_cast<double>(nowMs - *m_watchdogSince) < watchdogWindowSec * 1000.0)
        return false;
    double moved = std::abs(position->az - *m_watchdogAz);
    if (m_watchdogEl && position->el)
        moved = std::max(moved, std::abs(*position->el - *m_watchdogEl));
    const double growth = error - *m_watchdogError;
    if (moved < watchdogMinMoveDeg || growth > watchdogErrorGrowthDeg) {
        if (++m_strikes >= watchdogStrikeLimit) {
            m_tripped = true;
            disarmWatchdog();
            return true;
        }
    } else {
        m_strikes = 0;
    }
    // Each completed window starts a fresh baseline from the current position and error.
    m_watchdogSince = nowMs;
    m_watchdogAz = position->az;
    m_watchdogEl = position->el;
    m_watchdogError = error;
    return false;
}

void PointingEngine::disarmWatchdog()
{
    m_watchdogSince.reset();
    m_watchdogAz.reset();
    m_watchdogEl.reset();
    m_watchdogError.reset();
}

bool PointingEngine::movingNow(const std::optional<RotorPosition> &position, qint64 nowMs) const
{
    if (!m_lastCommandedAt)
        return false;
    // Without a measured position the rotator counts as moving for the estimated travel time after
    // the last command, capped at 120 s: a 90° azimuth move counts for 36 s.
    if (!position) {
        const double travelMs = std::clamp(m_expectedTravelSec, 0.0, maxTravelSec) * 1000.0;
        return static_cast<double>(nowMs - *m_lastCommandedAt) < travelMs;
    }
    double off = std::abs(*m_lastCommandedAz - position->az);
    if (m_limits.hasElevation() && m_lastCommandedEl && position->el)
        off = std::max(off, std::abs(*m_lastCommandedEl - *position->el));
    // With a measured position, it counts as moving while it is more than 5° from the last
    // command.
    return off > movingThresholdDeg;
}

void PointingEngine::accrueHeat(double dt, bool moving)
{
    if (!moving) {
        coolDown(dt);
        return;
    }
    m_heatSec += dt;
    // Reaching 180 s of movement, less the tolerance, pins heat at the limit and starts the rest.
    if (m_heatSec >= dutyLimitSec - pointing_engine::heatTolerance) {
        m_heatSec = dutyLimitSec;
        m_resting = true;
    }
}

void PointingEngine::coolDown(double dt)
{
    if (dt == 0.0)
        return;
    // Cooling runs five times slower than heating: from the 180 s limit, 450 s without movement
    // drops heat to 90 and ends the rest.
    m_heatSec = std::max(0.0, m_heatSec - dt / coolingDivisor);
    if (m_resting && m_heatSec <= restEndsAtSec + pointing_engine::heatTolerance)
        m_resting = false;
}
