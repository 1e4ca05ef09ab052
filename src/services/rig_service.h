#pragma once

#include "rig_control/model/doppler_tuner.h"
#include "rig_control/model/rig_connection.h"
#include "rig_control/model/rig_state.h"
#include "services/satellite_rig_plan.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class RigController;

// The one object through which the rest of the program uses the operator's
// radio: for the length of one desk-tracking pass it owns the link, and on each
// tracking tick turns the Doppler shifts into dial frequencies. One instance for
// the whole process, created on first use.
class RigService : public QObject {
    Q_OBJECT
public:
    // The double a test installed, else the process-wide service.
    static RigService &instance();
    // Makes instance() answer the given double; nullptr restores the real service.
    static void setInstanceForTests(RigService *service);

    // Replaced once by start-up with functions that read the settings mirrors;
    // until then rig control counts as switched off.
    static inline std::function<bool()> enabledProvider = [] { return false; };
    static inline std::function<bool()> autoTuneProvider = [] { return false; };
    // Called each time the service connects, so saved settings reach the next link.
    static inline std::function<RigConnectionProfile()> profileProvider = [] { return RigConnectionProfile(); };
    static inline std::function<bool()> bleIdentityStored = [] { return false; };
    // Persists a Bluetooth LE client identity the service generated.
    static inline std::function<QCoro::Task<>(QString clientUuid, QString clientName)> bleIdentityStore =
        [](QString, QString) -> QCoro::Task<> { co_return; };
    // Puts the five providers back to their defaults (tests).
    static void restoreDefaultProviders();

    // Whether the profile names a link the service can try: a network host or a
    // Bluetooth address must not be blank.
    static bool isProfileConfigured(const RigConnectionProfile &profile);

    // Arms a pass when rig control and automatic tuning are on, the plan has a
    // downlink mode and the profile is configured; otherwise does nothing.
    virtual QCoro::Task<> startPass(SatelliteRigPlan plan);
    // Ends the active pass; returns at once without one.
    virtual QCoro::Task<> endPass();
    // One tuning cycle in the background; dropped without an active pass, after
    // the pass degraded, or while a cycle is still running.
    virtual void onFreshDoppler(double downlinkShiftKHz, double uplinkShiftKHz);
    // A tick without fresh positions. awaitingData shows from its third call in a
    // row; the other reasons at once.
    virtual void noteNoFreshDoppler(RigIdleReason reason);
    // After a saved change of the rig settings: ends the pass when rig control
    // or automatic tuning is now off; otherwise reconnects an active pass with
    // the fresh profile (a degraded pass stays degraded).
    virtual QCoro::Task<> applySettings();
    // The settings page's connection test against a rigctld daemon. Leaves the
    // pass, its link and the published state alone.
    virtual QCoro::Task<RigTestResult> testCat(QString host, QString password, int port);

    virtual bool passActive() const { return m_passActive; }
    RigConnectionStatus status() const { return m_status; }
    bool autoTuning() const { return m_autoTuning; }
    RigIdleReason idleReason() const { return m_idleReason; }

Q_SIGNALS:
    // User-facing rig messages, delivered after the current step has finished.
    void errors(const QString &message);
    // The link's informational texts ("Rig connection restored."), relayed unchanged.
    void infos(const QString &message);
    void statusChanged(RigConnectionStatus status);
    void autoTuningChanged(bool autoTuning);
    void idleReasonChanged(RigIdleReason reason);

protected:
    // Only the process-wide instance and test doubles construct one.
    RigService();

private:
    static inline RigService *s_testInstance = nullptr;

    QCoro::Task<> connectLink(RigConnectionProfile profile);
    void adoptController(RigController *controller);
    void rememberBleIdentity(const RigConnectionProfile &profile);
    // Follows the link's status; a link that comes back after it was lost has
    // the pass set up and tuned again on the next tick.
    void noteLinkStatus(RigConnectionStatus s);
    QCoro::Task<> runTuningCycle(double downlinkShiftKHz, double uplinkShiftKHz);
    QCoro::Task<bool> arm(SatelliteRigPlan plan, quint64 link);
    QCoro::Task<> switchToneOffIfOurs();
    QCoro::Task<> tearDownLink();
    void degrade(const QString &message);
    static QCoro::Task<QString> diagnoseFailedStart(QString host, int port, QStringList collected);

    void postError(const QString &message);
    void setStatus(RigConnectionStatus s);
    void setAutoTuning(bool on);
    void setIdleReason(RigIdleReason r);

    RigConnectionStatus m_status = RigConnectionStatus::off;
    bool m_autoTuning = false;
    RigIdleReason m_idleReason = RigIdleReason::none;

    RigController *m_controller = nullptr;
    std::optional<DopplerTuner> m_tuner;
    std::optional<SatelliteRigPlan> m_plan;
    std::optional<double> m_downlinkBaseMHz;
    std::optional<double> m_uplinkBaseMHz;
    bool m_passActive = false;
    bool m_armed = false;
    bool m_toneOurs = false;
    bool m_busy = false;
    bool m_networkPermissionAsked = false;
    bool m_gaveUp = false;
    bool m_degraded = false;
    bool m_linkUp = false;      // the current controller's link was last reported up
    bool m_linkDropped = false; // ... and then lost, not yet back
    int m_failedWrites = 0;
    int m_missingTicks = 0;
    quint64 m_linkGeneration = 0;
    quint64 m_passGeneration = 0;
};
