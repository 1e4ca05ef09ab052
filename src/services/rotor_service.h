#pragma once

#include "rotor_control/model/rotor_connection.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The process-wide owner of rotator control: for one tracking pass it holds the
// link to the rotator, turns each tick of the desk-tracking page into a pointing
// decision and reports problems once. It never points the rotator outside a pass.
class RotorService : public QObject {
    Q_OBJECT
public:
    // The double a test installed, else the process-wide service.
    static RotorService &instance();
    // Makes instance() answer the given double; nullptr restores the real service.
    static void setInstanceForTests(RotorService *service);

    // Replaced once by start-up; until then rotator control counts as switched off.
    static inline std::function<bool()> enabledProvider = [] { return false; };
    // Called each time the service connects, so saved settings reach the next link.
    static inline std::function<RotorConnectionProfile()> profileProvider = [] { return RotorConnectionProfile(); };
    // Puts both providers back to their defaults (tests).
    static void restoreDefaultProviders();

    // Arms a pass when rotator control is on and the profile has a host;
    // otherwise does nothing.
    virtual QCoro::Task<> startPass();
    // Ends the active pass; returns at once without one.
    virtual QCoro::Task<> endPass();
    // One pointing step in the background; dropped without an active pass, after
    // the pass degraded, or while a step is still running. secondsToAos is AOS
    // minus now (negative after AOS), absent when the page knows no AOS.
    virtual void onTick(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg);
    // A second without a fresh satellite position. awaitingData shows from its
    // third call since the last decision; the other reasons at once.
    virtual void noteNoFreshPosition(RotorIdleReason reason);

    virtual bool passActive() const { return m_passActive; }
    RotorConnectionStatus status() const { return m_status; }
    bool autoPointing() const { return m_autoPointing; }
    bool resting() const { return m_resting; }
    RotorIdleReason idleReason() const { return m_idleReason; }

Q_SIGNALS:
    // User-facing rotator messages, delivered after the current step has finished.
    void errors(const QString &message);
    void statusChanged(RotorConnectionStatus status);
    void autoPointingChanged(bool autoPointing);
    void restingChanged(bool resting);
    void idleReasonChanged(RotorIdleReason reason);

protected:
    // Only the process-wide instance and test doubles construct one.
    RotorService() = default;

private:
    static inline RotorService *s_testInstance = nullptr;

    QCoro::Task<> connectLink(RotorConnectionProfile profile);
    QCoro::Task<> tickOnce(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg);
    QCoro::Task<> stopIfMoving();
    QCoro::Task<> tearDown();

    void postError(const QString &message);
    void setStatus(RotorConnectionStatus s);
    void setAutoPointing(bool on);
    void setResting(bool on);
    void setIdleReason(RotorIdleReason r);

    RotorConnectionStatus m_status = RotorConnectionStatus::off;
    bool m_autoPointing = false;
    bool m_resting = false;
    RotorIdleReason m_idleReason = RotorIdleReason::none;
    int m_noFreshCount = 0;

    std::optional<RotorConnectionProfile> m_profile;
    bool m_passActive = false;
    bool m_tickBusy = false;
    bool m_permissionAsked = false;
    bool m_degraded = false;
    bool m_stallReported = false;
    int m_commandFailures = 0;
    quint64 m_connectGeneration = 0;
    quint64 m_passGeneration = 0;
};
