#pragma once

#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PointingEngine;
class RotorController;

// The answer of a rotator connection test.
struct RotorTestResult {
    bool ok = false;
    std::optional<RotorPosition> position;
    std::optional<RotorLimits> limits;
    bool limitsDiscovered = false; // the limits were read from the rotator
    QString message;               // for the user
};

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
    // Builds the controller for a pass or a test; tests install a scripted one.
    static inline std::function<RotorController *(const RotorConnectionProfile &)> controllerFactory;
    // Milliseconds of a clock that only moves forward, for the pointing engine:
    // a step of the wall clock must not end a watchdog window.
    static inline std::function<qint64()> monotonicNowMs;
    // Puts the providers, the factory and the clock back to their defaults (tests).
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

    // After a settings save that switched rotator control off or changed the
    // rotator endpoint: ends the pass, or restarts it with a new link and engine.
    virtual QCoro::Task<> applySettings();
    // The settings page's connection test, with a profile of its unsaved fields.
    // Never touches the pass's link.
    virtual QCoro::Task<RotorTestResult> testRotor(RotorConnectionProfile profile);

    virtual bool passActive() const { return m_passActive; }
    RotorConnectionStatus status() const { return m_status; }
    bool autoPointing() const { return m_autoPointing; }
    bool resting() const { return m_resting; }
    RotorIdleReason idleReason() const { return m_idleReason; }
    // The pass's engine (tests and diagnostics); null without a pass.
    const PointingEngine *engine() const { return m_engine.get(); }

    // Texts of the connection test and the diagnosis of a failed start.
    static QString wrongProtocolHint(RotorProtocol protocol);

Q_SIGNALS:
    // User-facing rotator messages, delivered after the current step has finished.
    void errors(const QString &message);
    // Informational messages relayed from the link ("Rotator connection restored.").
    void infos(const QString &message);
    void statusChanged(RotorConnectionStatus status);
    void autoPointingChanged(bool autoPointing);
    void restingChanged(bool resting);
    void idleReasonChanged(RotorIdleReason reason);

protected:
    // Only the process-wide instance and test doubles construct one.
    RotorService();
    ~RotorService() override;

private:
    static inline RotorService *s_testInstance = nullptr;

    QCoro::Task<> connectLink(RotorConnectionProfile profile);
    QCoro::Task<> tickOnce(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg);
    QCoro::Task<> stopIfMoving();
    QCoro::Task<> tearDown();
    QCoro::Task<QString> diagnose(const RotorConnectionProfile &profile, const QStringList &controllerErrors);
    static QCoro::Task<QString> connectFailureReason(QString host, int port);
    void degrade(const QString &message);
    void noteCommandFailure();
    // Follows the link's status; a link that comes back after it was lost has
    // the current target sent again on the next tick.
    void noteLinkStatus(RotorConnectionStatus s);
    std::unique_ptr<PointingEngine> buildEngine(const RotorConnectionProfile &profile) const;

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

    QPointer<RotorController> m_controller;
    QMetaObject::Connection m_statusListener;
    QMetaObject::Connection m_errorsSubscription;
    QMetaObject::Connection m_infosSubscription;
    std::unique_ptr<PointingEngine> m_engine;
    std::optional<RotorConnectionProfile> m_profile;
    bool m_passActive = false;
    bool m_tickBusy = false;
    bool m_permissionAsked = false;
    bool m_degraded = false;
    bool m_stallReported = false;
    bool m_linkUp = false;      // the current controller's link was last reported up
    bool m_linkDropped = false; // ... and then lost, not yet back
    int m_commandFailures = 0;
    quint64 m_connectGeneration = 0;
    quint64 m_passGeneration = 0;
};
