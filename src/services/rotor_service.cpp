/*
 * Drives an antenna rotator through one tracking pass and answers the settings page's rotator
 * test. startPass reads the settings, builds a PointingEngine and connects one RotorController;
 * each onTick then runs tickOnce in the background, which reads the rotator's position, asks the
 * engine for a decision and sends stop, park or move. Refusals, stalls, limit errors and repeated
 * failures degrade the pass: automatic pointing stops and one error is posted through the event
 * loop. Coroutines compare m_passGeneration and m_connectGeneration after each await, so work that
 * outlives a torn-down or replaced link stops quietly. testRotor builds its own throwaway
 * controller and leaves the pass untouched.
 */
#include "services/rotor_service.h"
#include "settings/secret_mirrors.h"

#include "platform/async_util.h"
#include "rotor_control/pointing_engine.h"
#include "rotor_control/protocol/codec_rotor_client.h"
#include "rotor_control/protocol/rotctld_client.h"
#include "rotor_control/rotor_controller.h"
#include "services/diagnostics_service.h"
#include "services/local_network_permission.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <qcoroabstractsocket.h>

#include <chrono>
#include <coroutine>

namespace rotor_service_detail {

// User-facing texts. The pass messages go through postError and the test messages go into a
// RotorTestResult. Only degrade posts the four "stopped controlling" texts, so a pass shows at
// most one of them.
const QString permissionForPass = QStringLiteral(
    "Rotator control needs local network access. Allow local network access for Pelorin in the phone's Settings > "
    "Apps > Pelorin > Permissions, then test again.");
const QString refusedMessage = QStringLiteral(
    "Your rotator refused the pointing command, so Pelorin has stopped controlling it for this pass. Point it by hand "
    "— the bearing and elevation on screen are still live.");
const QString stalledMessage = QStringLiteral(
    "Your rotator is accepting commands but not moving, so Pelorin has stopped controlling it for this pass. Point it "
    "by hand — the bearing and elevation on screen are still live.");
const QString limitMessage = QStringLiteral(
    "Your rotator rejected that bearing as outside its limits, so Pelorin has stopped controlling it for this pass. "
    "Check the azimuth and elevation range in Settings — the bearing on screen is still live for pointing by hand.");
const QString commandFailureMessage = QStringLiteral(
    "Pelorin could not command your rotator, so automatic pointing has stopped for this pass. The bearing and "
    "elevation on screen are still live for pointing by hand.");
const QString emptyHostMessage =
    QStringLiteral("Enter the host or IP address of your rotator or the computer running rotctld.");
const QString permissionForTest = QStringLiteral(
    "Pelorin is not allowed to reach devices on your local network. Allow local network access for Pelorin in the "
    "phone's Settings > Apps > Pelorin > Permissions, then test again.");

// Consecutive failed move replies before the pass degrades. Only an ok move reply resets the
// count, so four failures and an ok leave it at 0, while five failures in a row degrade.
constexpr int commandFailureLimit = 5;
// Time limit for the plain TCP probe in connectFailureReason.
constexpr int probeTimeoutMs = 3000;

// Milliseconds on the steady clock, which changes to the wall clock cannot move. It is used
// whenever the monotonicNowMs hook is unset.
qint64 steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Resumes the caller from the event loop, after the events already posted, so
// messages queued by the code before it are delivered first.
struct AfterPostedEvents {
    // Always suspends, even when no events are pending, so the resume is always one queued call
    // away.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace rotor_service_detail

// Sends diagnostics from both client classes to DiagnosticsService through one shared lambda. The
// sinks are set when the service is built, so the first instance() call installs them.
RotorService::RotorService()
{
    RotctldClient::diagnosticsSink = [](const QString &text, const QString &source) {
        DiagnosticsService::instance().recordError(text, QString(), source);
    };
    CodecRotorClient::diagnosticsSink = RotctldClient::diagnosticsSink;
}
RotorService::~RotorService() = default;

// A test double wins while one is set. The real service is created with new and never deleted, so
// it outlives static destruction.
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

// With the factory and clock cleared, the code falls back to RotorController::create and
// steadyNowMs.
void RotorService::restoreDefaultProviders()
{
    enabledProvider = [] { return false; };
    profileProvider = [] { return RotorConnectionProfile(); };
    controllerFactory = nullptr;
    monotonicNowMs = nullptr;
}

// rotctld gets a hint about its default port being shared with a radio daemon. Any other protocol
// gets a question built from its label, such as "Is it set to <label>?".
QString RotorService::wrongProtocolHint(RotorProtocol protocol)
{
    if (protocol == RotorProtocol::rotctld)
        return QStringLiteral("Is that a rotctld daemon? Port 4533 is rotctld's default, but wfview's rigctld "
                              "emulation uses it too — and rigctld controls radios, not rotators.");
    return QStringLiteral("Is it set to ") + protocol.label() + QStringLiteral("?");
}

// Declared limits are used when the profile has usable ones, else the conservative default.
// South-zero applies only to non-rotctld protocols and counts as false when unset: a rotctld
// profile with southZero true still builds with false.
std::unique_ptr<PointingEngine> RotorService::buildEngine(const RotorConnectionProfile &profile) const
{
    const RotorLimits limits = profile.usableDeclaredLimits().value_or(RotorLimits::conservativeDefault);
    const bool southZero = profile.protocol != RotorProtocol::rotctld && profile.southZero.value_or(false);
    return std::make_unique<PointingEngine>(limits, profile.parkAz, profile.parkEl, profile.noEndStop, southZero);
}

// The enabled check runs before the await on the secret mirrors, and the QPointer catches a
// service deleted while waiting. The generation bump makes an endPass still suspended from an
// earlier pass return before it tears down this pass's link. The counters and degrade flags reset
// here.
QCoro::Task<> RotorService::startPass()
{
    if (!enabledProvider())
        co_return;
    QPointer<RotorService> self(this);
    co_await secret_mirrors::filled();
    if (!self)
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
    m_engine = buildEngine(profile);
    co_await connectLink(std::move(profile));
}

// The generation is captured before any await. m_passActive is cleared first, so onTick and
// noteNoFreshPosition ignore input at once while the stop and teardown are still pending.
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
    QPointer<RotorService> self(this);
    co_await stopIfMoving();
    if (!self || pass != m_passGeneration)
        co_return; // a new pass started meanwhile and owns the link now
    // The check is repeated because a new pass may begin while tearDown runs. The engine and
    // profile are only dropped when no new pass has claimed them.
    co_await tearDown();
    if (!self || pass != m_passGeneration)
        co_return;
    m_engine.reset();
    m_profile.reset();
}

// Ticks are dropped, not queued, while a previous tickOnce still holds m_tickBusy. Errors escaping
// the task are recorded under the "zone" source.
void RotorService::onTick(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg)
{
    if (!m_passActive || m_degraded || m_tickBusy)
        return;
    async_util::detach([this, secondsToAos, azimuthDeg, elevationDeg] { return tickOnce(secondsToAos, azimuthDeg, elevationDeg); },
                       [](const QString &error) { DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("zone")); });
}

// Example: two awaitingData calls in a row only count. The third turns auto pointing off and
// publishes awaitingData. Any other reason takes effect on its first call. A tick that reaches the
// engine without tripping resets the count.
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

// The permission is asked at most once per process. If it is refused, the error is posted and this
// pass gets no link. Later passes skip the question and go straight to creating a controller.
QCoro::Task<> RotorService::connectLink(RotorConnectionProfile profile)
{
    QPointer<RotorService> self(this);
    if (m_controller)
        co_return; // the pass keeps the link it has
    if (!m_permissionAsked) {
        m_permissionAsked = true; // asked once per process, whatever the answer
        const bool allowed = co_await LocalNetworkPermission::invoke();
        if (!self)
            co_return;
        if (!allowed) {
            postError(rotor_service_detail::permissionForPass);
            co_return;
        }
    }
    // Rechecked because the permission await can let the pass end or another connectLink install a
    // controller.
    if (m_controller || !m_passActive)
        co_return;

    // The test factory wins when set. A null controller leaves the pass active with no link, and
    // every tick then returns early.
    RotorController *controller =
        controllerFactory ? controllerFactory(profile) : RotorController::create(profile);
    if (!controller)
        co_return;
    controller->setParent(this);
    m_controller = controller;
    // The bump makes stillCurrent fail in any tick suspended on an earlier controller. Both link
    // flags start fresh for the new controller.
    ++m_connectGeneration;
    m_linkUp = false;
    m_linkDropped = false;

    // Signals from a controller that is no longer current are ignored. Any status other than
    // connected, stale included, switches auto pointing off.
    m_statusListener = connect(controller, &RotorController::statusChanged, this,
                               [this, controller](RotorConnectionStatus s) {
                                   if (m_controller != controller)
                                       return;
                                   noteLinkStatus(s);
                                   setStatus(s);
                                   if (s != RotorConnectionStatus::connected)
                                       setAutoPointing(false);
                               });
    m_errorsSubscription = connect(controller, &RotorController::errors, this,
                                   [this, controller](const QString &message) {
                                       // While refused, the service's own degrade message speaks.
                                       if (m_controller == controller
                                           && controller->status() != RotorConnectionStatus::refused)
                                           Q_EMIT errors(message);
                                   });
    m_infosSubscription = connect(controller, &RotorController::infos, this, &RotorService::infos);

    // The status is copied after start in case no statusChanged arrived for the final state.
    co_await controller->start();
    if (!self)
        co_return;
    if (m_controller == controller)
        setStatus(controller->status());
}

// A refused link degrades the pass. Any other non-connected status only turns auto pointing off
// and sends nothing.
QCoro::Task<> RotorService::tickOnce(std::optional<double> secondsToAos, double azimuthDeg, double elevationDeg)
{
    using namespace rotor_service_detail;
    if (!m_controller || !m_engine)
        co_return;
    QPointer<RotorController> controller = m_controller;
    const RotorConnectionStatus status = controller->status();
    if (status == RotorConnectionStatus::refused) {
        degrade(refusedMessage);
        co_return;
    }
    if (status != RotorConnectionStatus::connected) {
        setAutoPointing(false);
        co_return;
    }

    // BusyGuard clears the flag on every co_return path, but only while the service still exists.
    m_tickBusy = true;
    QPointer<RotorService> self(this);
    // Whatever happens below, the next tick may run.
    struct BusyGuard {
        QPointer<RotorService> service;
        ~BusyGuard()
        {
            if (service)
                service->m_tickBusy = false;
        }
    } busy{self};
    // stillCurrent needs the same link generation and the same live controller. A teardown or
    // reconnect during any await therefore ends the tick before it touches state.
    const quint64 generation = m_connectGeneration;
    auto stillCurrent = [&] { return self && m_connectGeneration == generation && controller && m_controller == controller; };

    // Without usable declared limits, the engine takes the limits the controller reports on every
    // tick.
    if (!m_profile || !m_profile->usableDeclaredLimits())
        m_engine->setLimits(controller->limits());

    std::optional<RotorPosition> position;
    // The position is only queried when the controller can verify movement; otherwise the engine
    // gets an empty position.
    if (controller->canVerifyMovement())
        position = co_await controller->getPosition();
    if (!stillCurrent() || !m_engine)
        co_return;

    // The monotonicNowMs hook lets tests drive time.
    const qint64 now = monotonicNowMs ? monotonicNowMs() : steadyNowMs();
    const PointingDecision decision = m_engine->tick(position, now, secondsToAos, azimuthDeg, elevationDeg);
    setResting(m_engine->resting());

    // A trip is reported once: the rotor is stopped and the pass degraded, after which onTick
    // drops every tick. No command from the decision is sent on a tripped tick.
    if (m_engine->tripped()) {
        if (!m_stallReported) {
            m_stallReported = true;
            co_await controller->stopRotor();
            if (!self)
                co_return;
            degrade(stalledMessage);
        }
        co_return;
    }

    // A tick that reached the engine clears the no-fresh-position count and idle reason.
    m_noFreshCount = 0;
    setIdleReason(RotorIdleReason::none);
    // These four reasons count as automatic pointing even when no command is sent. Every other
    // reason turns it off.
    switch (decision.reason) {
    case PointingReason::tracking:
    case PointingReason::prePositioning:
    case PointingReason::withinDeadBand:
    case PointingReason::alreadyCommanded:
        setAutoPointing(true);
        break;
    default:
        setAutoPointing(false);
        break;
    }

    switch (decision.kind) {
    case RotorCommandKind::none:
        break;
    case RotorCommandKind::stop:
        co_await controller->stopRotor();
        break;
    case RotorCommandKind::park:
        co_await controller->park(decision.az, decision.el);
        break;
    // A limit reply degrades at once. Any other non-ok reply goes through the consecutive failure
    // counter.
    case RotorCommandKind::move: {
        const RotorError result = co_await controller->setPosition(decision.az, decision.el);
        if (!stillCurrent())
            co_return; // the link was torn down or replaced meanwhile
        if (result.kind == RotorErrorKind::ok)
            m_commandFailures = 0;
        else if (result.kind == RotorErrorKind::limit)
            degrade(limitMessage);
        else
            noteCommandFailure();
        break;
    }
    }
}

// Example: connected to connecting marks the link dropped. Connecting to connected then clears the
// mark and, during a pass, tells the engine to forget its last command. Stale and refused count as
// up, so they neither drop the link nor restore it.
void RotorService::noteLinkStatus(RotorConnectionStatus s)
{
    // A stale link only missed a reply; a link that went back to connecting was
    // lost, and the rotator behind it may have restarted anywhere.
    const bool up = s == RotorConnectionStatus::connected || s == RotorConnectionStatus::stale
        || s == RotorConnectionStatus::refused;
    if (!up && m_linkUp)
        m_linkDropped = true;
    if (up && m_linkDropped) {
        m_linkDropped = false;
        if (m_passActive && m_engine)
            m_engine->forgetLastCommand();
    }
    m_linkUp = up;
}

// Only setPosition results reach here; stop and park results are not counted.
void RotorService::noteCommandFailure()
{
    ++m_commandFailures;
    if (m_commandFailures >= rotor_service_detail::commandFailureLimit)
        degrade(rotor_service_detail::commandFailureMessage);
}

// Only the first degrade in a pass posts a message. startPass and applySettings clear the flag.
void RotorService::degrade(const QString &message)
{
    if (m_degraded)
        return;
    m_degraded = true;
    setAutoPointing(false);
    postError(message);
}

// A stop goes out only on a connected link; stale, refused and other states send nothing.
QCoro::Task<> RotorService::stopIfMoving()
{
    QPointer<RotorController> controller = m_controller;
    if (controller && controller->status() == RotorConnectionStatus::connected)
        co_await controller->stopRotor();
}

// The generation bump comes first, so suspended ticks fail stillCurrent. The signal connections
// are cut before dispose, so nothing the disposing controller emits reaches the service.
QCoro::Task<> RotorService::tearDown()
{
    const quint64 link = ++m_connectGeneration;
    if (RotorController *controller = m_controller.data()) {
        m_controller.clear();
        QObject::disconnect(m_statusListener);
        QObject::disconnect(m_errorsSubscription);
        QObject::disconnect(m_infosSubscription);
        controller->dispose();
        // Work still suspended inside it resumes first and finds it disposed.
        controller->deleteLater();
    }
    // The published state returns to off, with auto pointing, resting, idle reason and the
    // no-fresh count cleared.
    if (link == m_connectGeneration) {
        setStatus(RotorConnectionStatus::off);
        setAutoPointing(false);
        setResting(false);
        setIdleReason(RotorIdleReason::none);
        m_noFreshCount = 0;
    }
    co_return;
}

// If rotor control is now off or the profile is no longer configured, the pass ends. Otherwise the
// rotor is stopped, the link torn down and the engine rebuilt from the new profile. The degraded
// state, stall report and failure count clear, so a degraded pass resumes automatic pointing.
QCoro::Task<> RotorService::applySettings()
{
    if (!enabledProvider()) {
        co_await endPass();
        co_return;
    }
    if (!m_passActive)
        co_return;
    QPointer<RotorService> self(this);
    co_await secret_mirrors::filled();
    if (!self || !m_passActive)
        co_return;
    RotorConnectionProfile profile = profileProvider();
    if (!profile.isConfigured()) {
        co_await endPass();
        co_return;
    }
    co_await stopIfMoving();
    if (!self)
        co_return;
    co_await tearDown();
    if (!self || !m_passActive)
        co_return;
    m_profile = profile;
    m_engine = buildEngine(profile); // the rest, the watchdog and the park flag start afresh
    m_degraded = false;
    m_stallReported = false;
    m_commandFailures = 0;
    co_await connectLink(std::move(profile));
}

// Uses its own controller, which is neither parented nor stored, so the pass, its link and the
// published status stay as they are. Permission is asked on every test, unlike the
// once-per-process question at pass start.
QCoro::Task<RotorTestResult> RotorService::testRotor(RotorConnectionProfile profile)
{
    using namespace rotor_service_detail;
    RotorTestResult result;
    if (profile.host.trimmed().isEmpty()) {
        result.message = emptyHostMessage;
        co_return result;
    }
    QPointer<RotorService> self(this);
    const bool allowed = co_await LocalNetworkPermission::invoke();
    if (!allowed) {
        result.message = permissionForTest;
        co_return result;
    }

    QPointer<RotorController> controller =
        controllerFactory ? controllerFactory(profile) : RotorController::create(profile);
    if (!controller) {
        result.message = QStringLiteral("Connected to ") + profile.host + QStringLiteral(":")
                         + QString::number(profile.port) + QStringLiteral(" but the rotator did not answer. ")
                         + wrongProtocolHint(profile.protocol);
        co_return result;
    }
    // The shared list outlives the lambda's copies. The local receiver disconnects the lambda when
    // the coroutine ends.
    auto seen = std::make_shared<QStringList>();
    QObject receiver;
    QObject::connect(controller, &RotorController::errors, &receiver,
                     [seen](const QString &message) { seen->append(message); });

    const bool started = co_await controller->start();
    // A failed start takes its message from diagnose, which prefers a TCP-level reason over the
    // controller's own errors.
    if (!started) {
        // No background retry may change the answer: stop it, then take the
        // messages it already posted.
        if (controller)
            controller->stopClient();
        // Named: g++ 12 destroys an aggregate temporary of a co_await twice.
        const AfterPostedEvents posted;
        co_await posted;
        co_await posted;
        result.message = co_await diagnose(profile, *seen);
    } else if (controller && !controller->canVerifyMovement()) {
        result.ok = true;
        result.limits = controller->limits();
        result.limitsDiscovered = controller->limitsDiscovered();
        result.message = QStringLiteral("Connected. ") + profile.protocol.label()
                         + QStringLiteral(" cannot report where the rotator is pointing, so Pelorin will follow the "
                                          "pass without being able to confirm the rotator moved.");
    } else {
        // The QPointer covers a controller destroyed during start or the position query; a missing
        // controller or position fails the test with the protocol hint.
        const std::optional<RotorPosition> position =
            controller ? co_await controller->getPosition() : std::optional<RotorPosition>();
        if (!position || !controller) {
            result.message = profile.host + QStringLiteral(":") + QString::number(profile.port)
                             + QStringLiteral(" accepted the connection but did not answer the position query. ")
                             + wrongProtocolHint(profile.protocol);
        } else {
            result.ok = true;
            result.position = position;
            result.limits = controller->limits();
            result.limitsDiscovered = controller->limitsDiscovered();
            if (result.limitsDiscovered)
                result.message = QStringLiteral("Connected. Limits read from the rotator: ") + result.limits->describe()
                                 + QStringLiteral(".");
            else
                result.message = QStringLiteral("Connected. This setup cannot report its own limits, so Pelorin is "
                                                "using ")
                                 + result.limits->describe() + QStringLiteral(" — check that this matches your rotator.");
        }
    }
    // Cuts the collector before dispose so disposal messages are not gathered, then deletes the
    // controller later.
    if (controller) {
        QObject::disconnect(controller, nullptr, &receiver, nullptr);
        controller->dispose();
        controller->deleteLater();
    }
    co_return result;
}

// Order of preference: a reason from the plain TCP probe, then the first error the controller
// posted, then the protocol hint. Example: if the probe fails, the result is "Could not reach
// host:port — " followed by the socket's error text.
QCoro::Task<QString> RotorService::diagnose(const RotorConnectionProfile &profile, const QStringList &controllerErrors)
{
    const QString endpoint = profile.host + QStringLiteral(":") + QString::number(profile.port);
    const QString reason = co_await connectFailureReason(profile.host.trimmed(), profile.port);
    if (!reason.isEmpty())
        co_return QStringLiteral("Could not reach ") + endpoint + QStringLiteral(" — ") + reason + QStringLiteral(".");
    if (!controllerErrors.isEmpty())
        co_return controllerErrors.front();
    co_return QStringLiteral("Connected to ") + endpoint + QStringLiteral(" but the rotator did not answer. ")
        + wrongProtocolHint(profile.protocol);
}

// An empty string means the TCP connect succeeded. An unknown socket error is reported as a
// timeout, and a blank error text becomes a generic failure.
QCoro::Task<QString> RotorService::connectFailureReason(QString host, int port)
{
    QTcpSocket socket;
    const bool connected = co_await qCoro(socket).connectToHost(
        host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol,
        std::chrono::milliseconds(rotor_service_detail::probeTimeoutMs));
    if (connected) {
        socket.abort();
        co_return QString();
    }
    QString reason = socket.error() == QAbstractSocket::UnknownSocketError
                         ? QStringLiteral("the connection timed out")
                         : socket.errorString().trimmed();
    socket.abort();
    if (reason.isEmpty())
        reason = QStringLiteral("the connection failed");
    co_return reason;
}

// The service is the context of the queued call, so a message queued for a deleted service is
// never delivered.
void RotorService::postError(const QString &message)
{
    // Listeners run after the step that raised the message has finished.
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errors(message); }, Qt::QueuedConnection);
}

// Each setter emits only when the value actually changes, so repeated calls in a tick send one
// signal at most.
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
