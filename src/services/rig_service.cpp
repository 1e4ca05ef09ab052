#include "services/rig_service.h"

#include "platform/async_util.h"
#include "services/diagnostics_service.h"
#include "rig_control/model/rig_profiles.h"
#include "services/local_network_permission.h"

#include <QPointer>

RigService &RigService::instance()
{
    if (s_testInstance)
        return *s_testInstance;
    static RigService *service = new RigService(); // lives as long as the process
    return *service;
}

void RigService::setInstanceForTests(RigService *service)
{
    s_testInstance = service;
}

void RigService::restoreDefaultProviders()
{
    enabledProvider = [] { return false; };
    autoTuneProvider = [] { return false; };
    profileProvider = [] { return RigConnectionProfile(); };
    bleIdentityStored = [] { return false; };
    bleIdentityStore = [](QString, QString) -> QCoro::Task<> { co_return; };
}

bool RigService::isProfileConfigured(const RigConnectionProfile &profile)
{
    const RigHostRole role = rig_profiles::rigTransportFields(profile.transportKind).hostRole;
    if (role == RigHostRole::network || role == RigHostRole::mac)
        return !profile.host.trimmed().isEmpty();
    return true;
}

QCoro::Task<> RigService::startPass(SatelliteRigPlan plan)
{
    if (!enabledProvider() || !autoTuneProvider())
        co_return;
    if (!plan.downlinkMode)
        co_return;
    RigConnectionProfile profile = profileProvider();
    if (!isProfileConfigured(profile))
        co_return;

    ++m_passGeneration;
    m_passActive = true;
    m_downlinkBaseMHz = plan.downlinkMHz;
    m_uplinkBaseMHz = plan.uplinkMHz;
    m_plan = std::move(plan);
    m_degraded = false;
    m_failedWrites = 0;
    m_missingTicks = 0;
    setIdleReason(RigIdleReason::none);
    m_armed = false;
    // The Doppler tuner of the pass is made here, with the plan's step.
    m_gaveUp = false;
    co_await connectLink(std::move(profile));
}

QCoro::Task<> RigService::endPass()
{
    if (!m_passActive)
        co_return;
    const quint64 pass = m_passGeneration;
    m_passActive = false;
    setAutoTuning(false);
    setIdleReason(RigIdleReason::none);
    m_missingTicks = 0;
    co_await switchToneOffIfOurs();
    if (pass != m_passGeneration)
        co_return; // a new pass started meanwhile and owns the link now
    co_await tearDownLink();
    if (pass != m_passGeneration)
        co_return;
    m_plan.reset();
    m_downlinkBaseMHz.reset();
    m_uplinkBaseMHz.reset();
    m_armed = false;
}

void RigService::onFreshDoppler(double downlinkShiftKHz, double uplinkShiftKHz)
{
    if (!m_passActive || m_degraded || m_busy)
        return;
    async_util::detach([this, downlinkShiftKHz, uplinkShiftKHz] { return runTuningCycle(downlinkShiftKHz, uplinkShiftKHz); },
                       [](const QString &error) { DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("zone")); });
}

void RigService::noteNoFreshDoppler(RigIdleReason reason)
{
    if (!m_passActive || reason == RigIdleReason::none)
        return;
    if (reason == RigIdleReason::awaitingData) {
        // A missed tick or two is normal jitter of the position feed.
        ++m_missingTicks;
        if (m_missingTicks < 3)
            return;
    }
    setAutoTuning(false);
    setIdleReason(reason);
}

QCoro::Task<> RigService::connectLink(RigConnectionProfile profile)
{
    if (m_gaveUp)
        co_return;
    const RigHostRole role = rig_profiles::rigTransportFields(profile.transportKind).hostRole;
    if (role == RigHostRole::network && !m_networkPermissionAsked) {
        m_networkPermissionAsked = true; // asked once per process, whatever the answer
        QPointer<RigService> self(this);
        const bool allowed = co_await LocalNetworkPermission::invoke();
        if (!self)
            co_return;
        if (!allowed) {
            postError(QStringLiteral("Rig control needs local network access. Allow local network access for Pelorin in the phone's Settings > Apps > Pelorin > Permissions, then test again."));
            co_return;
        }
    }
    if (!m_passActive)
        co_return;
    // Building and starting the link controller for this profile goes here; until
    // it exists no link is made and the status stays off.
}

QCoro::Task<> RigService::runTuningCycle(double downlinkShiftKHz, double uplinkShiftKHz)
{
    // A cycle needs the link controller and the Doppler tuner of the pass; without
    // them there is nothing to tune and nothing to report.
    co_return;
}

QCoro::Task<> RigService::switchToneOffIfOurs()
{
    // Switching the tone encoder off needs a connected controller.
    m_toneOurs = false;
    co_return;
}

QCoro::Task<> RigService::tearDownLink()
{
    const quint64 link = ++m_linkGeneration;
    // The controller of the pass, when there is one, is detached and disposed here.
    if (link == m_linkGeneration) {
        setStatus(RigConnectionStatus::off);
        setAutoTuning(false);
        setIdleReason(RigIdleReason::none);
        m_missingTicks = 0;
    }
    co_return;
}

void RigService::postError(const QString &message)
{
    // Listeners run after the step that raised the message has finished.
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errors(message); }, Qt::QueuedConnection);
}

void RigService::setStatus(RigConnectionStatus s)
{
    if (s == m_status)
        return;
    m_status = s;
    Q_EMIT statusChanged(s);
}

void RigService::setAutoTuning(bool on)
{
    if (on == m_autoTuning)
        return;
    m_autoTuning = on;
    Q_EMIT autoTuningChanged(on);
}

void RigService::setIdleReason(RigIdleReason r)
{
    if (r == m_idleReason)
        return;
    m_idleReason = r;
    Q_EMIT idleReasonChanged(r);
}

#include "moc_rig_service.cpp"
