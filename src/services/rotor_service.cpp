#include "services/rotor_service.h"

#include "platform/async_util.h"
#include "services/diagnostics_service.h"
#include "services/local_network_permission.h"

#include <QPointer>

RotorService &RotorService::instance()
{
    if (s_testInstance)
        return *s_testInstance;
    static RotorService *service = new RotorService(); // lives as long as the process
    return *service;
}

void RotorService::setInstanceForTests(RotorService *service)
{
    s_testInstance = service;
}

void RotorService::restoreDefaultProviders()
{
    enabledProvider = [] { return false; };
    profileProvider = [] { return RotorConnectionProfile(); };
}

QCoro::Task<> RotorService::startPass()
{
    if (!enabledProvider())
        co_return;
    RotorConnectionProfile profile = profileProvider();
    if (!profile.isConfigured())
        co_return;

    ++m_passGeneration;
    m_passActive = true;
    m_profile = profile;
    m_degraded = false;
    m_stallReported = false;
    m_commandFailures = 0;
    m_noFreshCount = 0;
    setIdleReason(RotorIdleReason::none);
    // The pointing engine of the pass is built here from the profile.
    co_await connectLink(std::move(profile));
}

QCoro::Task<> RotorService::endPass()
{
    if (!m_passActive)
        co_return;
    const quint64 pass = m_passGeneration;
    m_passActive = false;
    setAutoPointing(false);
    setResting(false);
    setIdleReason(RotorIdleReason::none);
    m_noFreshCount = 0;
    co_await stopIfMoving();
    if (pass != m_passGeneration)
        co_return; // a new pass started meanwhile and owns the link now
    co_await tearDown();
    if (pass != m_passGeneration)
        co_return;
    m_profile.reset();
}

void RotorService::onTick(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg)
{
    if (!m_passActive || m_degraded || m_tickBusy)
        return;
    async_util::detach([this, secondsToAos, azimuthDeg, elevationDeg] { return tickOnce(secondsToAos, azimuthDeg, elevationDeg); },
                       [](const QString &error) { DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("zone")); });
}

void RotorService::noteNoFreshPosition(RotorIdleReason reason)
{
    if (!m_passActive || reason == RotorIdleReason::none)
        return;
    if (reason == RotorIdleReason::awaitingData) {
        // A missed second or two is normal jitter of the position feed.
        ++m_noFreshCount;
        if (m_noFreshCount < 3)
            return;
    }
    setAutoPointing(false);
    setIdleReason(reason);
}

QCoro::Task<> RotorService::connectLink(RotorConnectionProfile profile)
{
    if (!m_permissionAsked) {
        m_permissionAsked = true; // asked once per process, whatever the answer
        QPointer<RotorService> self(this);
        const bool allowed = co_await LocalNetworkPermission::invoke();
        if (!self)
            co_return;
        if (!allowed) {
            postError(QStringLiteral("Rotator control needs local network access. Allow local network access for Pelorin in the phone's Settings > Apps > Pelorin > Permissions, then test again."));
            co_return;
        }
    }
    if (!m_passActive)
        co_return;
    // Building and starting the rotator controller for this profile goes here;
    // until it exists no link is made and the status stays off.
}

QCoro::Task<> RotorService::tickOnce(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg)
{
    // A pointing step needs the controller and the pointing engine of the pass;
    // without them there is nothing to point.
    co_return;
}

QCoro::Task<> RotorService::stopIfMoving()
{
    // Stopping needs a connected controller.
    co_return;
}

QCoro::Task<> RotorService::tearDown()
{
    const quint64 link = ++m_connectGeneration;
    // The controller of the pass, when there is one, is detached and disposed here.
    if (link == m_connectGeneration) {
        setStatus(RotorConnectionStatus::off);
        setAutoPointing(false);
        setResting(false);
        setIdleReason(RotorIdleReason::none);
        m_noFreshCount = 0;
    }
    co_return;
}

void RotorService::postError(const QString &message)
{
    // Listeners run after the step that raised the message has finished.
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errors(message); }, Qt::QueuedConnection);
}

void RotorService::setStatus(RotorConnectionStatus s)
{
    if (s == m_status)
        return;
    m_status = s;
    Q_EMIT statusChanged(s);
}

void RotorService::setAutoPointing(bool on)
{
    if (on == m_autoPointing)
        return;
    m_autoPointing = on;
    Q_EMIT autoPointingChanged(on);
}

void RotorService::setResting(bool on)
{
    if (on == m_resting)
        return;
    m_resting = on;
    Q_EMIT restingChanged(on);
}

void RotorService::setIdleReason(RotorIdleReason r)
{
    if (r == m_idleReason)
        return;
    m_idleReason = r;
    Q_EMIT idleReasonChanged(r);
}

#include "moc_rotor_service.cpp"
