/*
 * Drives a radio's dials through a satellite pass. startPass connects a RigController for the
 * configured profile, onFreshDoppler runs one tuning cycle per position update, and endPass or
 * applySettings tear the link down. Two counters guard every await: m_passGeneration changes when
 * a pass starts, and m_linkGeneration when a link is adopted, torn down or recovers from a drop.
 * Any coroutine that finds either changed after resuming leaves the state alone. A cycle arms the
 * radio once, reads the dial, asks the tuner which writes to send and sends them; five failed
 * receive writes in a row, or a read-only link, degrade the pass to manual tuning.
 */
#include "services/rig_service.h"
#include "settings/secret_mirrors.h"

#include "platform/async_util.h"
#include "platform/completer.h"
#include "rig_control/model/rig_profiles.h"
#include "rig_control/protocol/codec_rig_client.h"
#include "rig_control/rig_controller.h"
#include "rig_control/transport/ble_transport.h"
#include "rig_control/transport/rigctld_transport.h"
#include "services/diagnostics_service.h"
#include "services/doppler_dial.h"
#include "services/local_network_permission.h"
#include "services/rig_bluetooth_permission.h"

#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace {
const QString kNeedsNetwork = QStringLiteral(
    "Rig control needs local network access. Allow local network access for Pelorin in the phone's Settings > Apps > "
    "Pelorin > Permissions, then test again.");
const QString kRefusedDegrade = QStringLiteral(
    "Your radio refused the tuning command, so automatic tuning has stopped for this pass. The corrected frequencies "
    "below are still live for manual tuning.");
const QString kFailedDegrade = QStringLiteral(
    "Pelorin could not tune your radio — automatic tuning has stopped for this pass. The corrected frequencies below "
    "are still live for manual tuning.");
// Any successful receive write resets the count, so only consecutive failures reach this.
constexpr int kFailedWritesToDegrade = 5;

// The kinds that go through the Bluetooth permission check before a controller is built.
bool isBluetoothKind(const QString &kind)
{
    return kind == QLatin1String("spp") || kind == QLatin1String("ble") || kind == QLatin1String("ble_uart");
}
} // namespace

RigService::RigService()
{
    // A static hook on CodecRigClient, set on each construction; the last one set applies to every
    // client.
    CodecRigClient::diagnosticsSink = [](const QString &text, const QString &source) {
        DiagnosticsService::instance().recordError(text, QString(), source);
    };
}

RigService &RigService::instance()
{
    // Once set, a test instance replaces the process-wide one for every caller; the real one is
    // made only on first use without it.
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
    // The defaults keep rig control off and store nothing, so the service stays idle until real
    // providers are set.
    enabledProvider = [] { return false; };
    autoTuneProvider = [] { return false; };
    profileProvider = [] { return RigConnectionProfile(); };
    bleIdentityStored = [] { return false; };
    bleIdentityStore = [](QString, QString) -> QCoro::Task<> { co_return; };
}

bool RigService::isProfileConfigured(const RigConnectionProfile &profile)
{
    // Only the network and mac roles need a host: a network-role profile whose host is only blanks
    // is unconfigured, and other roles pass here.
    const RigHostRole role = rig_profiles::rigTransportFields(profile.transportKind).hostRole;
    if (role == RigHostRole::network || role == RigHostRole::mac)
        return !profile.host.trimmed().isEmpty();
    return true;
}

QCoro::Task<> RigService::startPass(SatelliteRigPlan plan)
{
    // Nothing happens unless rig control and auto-tune are both on and the plan has a downlink
    // mode.
    if (!enabledProvider() || !autoTuneProvider())
        co_return;
    if (!plan.downlinkMode)
        co_return;
    QPointer<RigService> self(this);
    // Awaited before the profile is read; the service may be gone on resumption, hence the self
    // check.
    co_await secret_mirrors::filled();
    if (!self)
        co_return;
    RigConnectionProfile profile = profileProvider();
    if (!isProfileConfigured(profile))
        co_return;

    // Bumping the pass generation makes coroutines from an earlier pass see they are stale. Every
    // per-pass field is then reset before connecting.
    ++m_passGeneration;
    m_passActive = true;
    m_downlinkBaseMHz = plan.downlinkMHz;
    m_uplinkBaseMHz = plan.uplinkMHz;
    m_tuner.emplace(plan.stepHz);
    m_plan = std::move(plan);
    m_degraded = false;
    m_failedWrites = 0;
    m_missingTicks = 0;
    setIdleReason(RigIdleReason::none);
    m_armed = false;
    m_gaveUp = false;
    // If a controller is still up from before, connectLink returns at once and the new pass keeps
    // that link. m_armed false makes its first cycle set the radio up again.
    co_await connectLink(std::move(profile));
}

QCoro::Task<> RigService::endPass()
{
    if (!m_passActive)
        co_return;
    QPointer<RigService> self(this);
    const quint64 pass = m_passGeneration;
    // The pass is marked over before any await, so cycles and connects racing this stop at their
    // next check.
    m_passActive = false;
    setAutoTuning(false);
    setIdleReason(RigIdleReason::none);
    m_missingTicks = 0;
    // The tone goes off while the link is still there, before the teardown.
    co_await switchToneOffIfOurs();
    // A startPass during the await bumped the generation; that pass owns the link and its plan, so
    // nothing further is cleared.
    if (!self || pass != m_passGeneration)
        co_return; // a new pass started meanwhile and owns the link now
    co_await tearDownLink();
    if (!self || pass != m_passGeneration)
        co_return;
    m_tuner.reset();
    m_plan.reset();
    m_downlinkBaseMHz.reset();
    m_uplinkBaseMHz.reset();
    m_armed = false;
}

void RigService::onFreshDoppler(double downlinkShiftKHz, double uplinkShiftKHz)
{
    // m_busy allows one cycle at a time: a Doppler update that arrives while a cycle awaits is
    // dropped, not queued. A degraded pass ignores updates until the next startPass.
    if (!m_passActive || m_degraded || m_busy)
        return;
    // The cycle runs detached, and any error it reports is recorded with the "zone" source.
    async_util::detach([this, downlinkShiftKHz, uplinkShiftKHz] { return runTuningCycle(downlinkShiftKHz, uplinkShiftKHz); },
                       [](const QString &error) { DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("zone")); });
}

void RigService::noteNoFreshDoppler(RigIdleReason reason)
{
    if (!m_passActive || reason == RigIdleReason::none)
        return;
    // awaitingData needs three misses in a row before tuning shows idle, while other reasons apply
    // at once. Two misses leave the count at 2 and change nothing; the third sets idle. A
    // completed cycle, a teardown or a new pass puts the count back to 0.
    if (reason == RigIdleReason::awaitingData) {
        // A missed tick or two is normal jitter of the position feed.
        ++m_missingTicks;
        if (m_missingTicks < 3)
            return;
    }
    setAutoTuning(false);
    setIdleReason(reason);
}

QCoro::Task<> RigService::applySettings()
{
    // Turning either switch off ends the pass.
    if (!enabledProvider() || !autoTuneProvider()) {
        co_await endPass();
        co_return;
    }
    if (!m_passActive)
        co_return;
    QPointer<RigService> self(this);
    co_await secret_mirrors::filled();
    if (!self || !m_passActive)
        co_return;
    // An active pass gets a fresh link for the current profile: the old one goes, arming and the
    // tuner are reset, and m_gaveUp is cleared so connectLink tries again. The m_passActive checks
    // after each await keep a pass that ended meanwhile from reconnecting.
    co_await tearDownLink();
    if (!self || !m_passActive)
        co_return;
    m_armed = false;
    if (m_tuner)
        m_tuner->reset();
    m_gaveUp = false;
    co_await connectLink(profileProvider());
}

QCoro::Task<> RigService::connectLink(RigConnectionProfile profile)
{
    // Returns at once while a controller exists, or once the pass has given up.
    if (m_controller || m_gaveUp)
        co_return;
    QPointer<RigService> self(this);
    const RigHostRole role = rig_profiles::rigTransportFields(profile.transportKind).hostRole;
    if (role == RigHostRole::network && !m_networkPermissionAsked) {
        // A refused permission posts an error without setting m_gaveUp. As the question is not
        // asked again, a later call for this process goes straight on to building the controller.
        m_networkPermissionAsked = true; // asked once per process, whatever the answer
        const bool allowed = co_await LocalNetworkPermission::invoke();
        if (!self)
            co_return;
        if (!allowed) {
            postError(kNeedsNetwork);
            co_return;
        }
    }
    // Checked again after the await: another connect may have adopted a controller, or the pass
    // may have ended.
    if (m_controller || !m_passActive)
        co_return;
    if (isBluetoothKind(profile.transportKind)) {
        const std::optional<QString> refusal = co_await RigBluetoothPermission::ensureFor(profile);
        if (!self)
            co_return;
        if (refusal) {
            m_gaveUp = true;
            postError(*refusal);
            co_return;
        }
        if (m_controller || !m_passActive)
            co_return;
    }

    // build fails in two ways. With an error text, the pass gives up and posts that text. With
    // unknownProfile, the link cannot tell the CAT protocol on its own and the user is told to
    // pick a radio.
    RigController::Built built = RigController::build(profile);
    if (!built.controller && !built.unknownProfile) {
        m_gaveUp = true;
        postError(built.error);
        co_return;
    }
    if (!built.controller) {
        m_gaveUp = true;
        postError(QStringLiteral("Pelorin cannot reach this radio over \"%1\" until you pick your radio in Settings > "
                                 "Rig Control (CAT) — a serial, USB or Bluetooth link cannot tell which CAT protocol "
                                 "the rig speaks on its own.")
                      .arg(profile.transportKind));
        co_return;
    }
    // adoptController parents the controller to the service, so Qt deletes it with the service if
    // it is not torn down first.
    RigController *controller = built.controller.release();
    adoptController(controller);
    QPointer<RigController> guard(controller);
    co_await controller->start();
    // The status is copied only if this controller is still the current one after start; a
    // teardown during start leaves the status to the teardown.
    if (self && guard && m_controller == guard)
        setStatus(guard->status());
}

// Bumps m_linkGeneration so cycles of the previous link stop. Each signal lambda first checks that
// the controller is still current, so signals from a replaced controller change nothing.
void RigService::adoptController(RigController *controller)
{
    controller->setParent(this);
    m_controller = controller;
    ++m_linkGeneration;
    m_linkUp = false;
    m_linkDropped = false;
    connect(controller, &RigController::statusChanged, this, [this, controller](RigConnectionStatus s) {
        if (m_controller != controller)
            return;
        noteLinkStatus(s);
        if (s == RigConnectionStatus::connected)
            rememberBleIdentity(controller->profile());
        // off ends retries for this pass: m_gaveUp holds until startPass or applySettings clears
        // it.
        if (s == RigConnectionStatus::off)
            m_gaveUp = true;
        setStatus(s);
        // Anything but connected drops auto-tuning; a later cycle turns it back on.
        if (s != RigConnectionStatus::connected)
            setAutoTuning(false);
    });
    connect(controller, &RigController::errors, this, [this, controller](const QString &message) {
        // A read-only link has said what it needed to; its later complaints would only repeat it.
        if (m_controller == controller && controller->status() != RigConnectionStatus::readOnly)
            Q_EMIT errors(message);
    });
    connect(controller, &RigController::infos, this, [this, controller](const QString &message) {
        if (m_controller == controller)
            Q_EMIT infos(message);
    });
}

// Example: connected, then connecting sets m_linkDropped. The next connected clears it and,
// mid-pass, bumps m_linkGeneration, clears m_armed and resets the tuner, so the next cycle arms
// again.
void RigService::noteLinkStatus(RigConnectionStatus s)
{
    // A stale or read-only link is still the same session with the radio; one
    // that went back to connecting was lost, and the radio or daemon behind it
    // may have restarted on its own defaults.
    const bool up = s == RigConnectionStatus::connected || s == RigConnectionStatus::stale
        || s == RigConnectionStatus::readOnly;
    if (!up && m_linkUp)
        m_linkDropped = true;
    if (up && m_linkDropped) {
        m_linkDropped = false;
        if (m_passActive) {
            // As after a settings change: set the radio up again on the next
            // tick and send both dials whatever it reads now, which is not the
            // operator's hand. A cycle still running from before the loss stops.
            ++m_linkGeneration;
            m_armed = false;
            if (m_tuner)
                m_tuner->reset();
        }
    }
    m_linkUp = up;
}

void RigService::rememberBleIdentity(const RigConnectionProfile &profile)
{
    // Only ble links, and only while no identity is stored. The store runs detached and its errors
    // are dropped.
    if (profile.transportKind != QLatin1String("ble") || bleIdentityStored())
        return;
    // The identity the native link presented, so the radio sees the same client next time.
    const QString uuid = BleTransport::clientUuidFor(profile);
    const QString name = BleTransport::clientNameFor(profile);
    async_util::detach([uuid, name] { return bleIdentityStore(uuid, name); }, [](const QString &) {});
}

QCoro::Task<> RigService::runTuningCycle(double downlinkShiftKHz, double uplinkShiftKHz)
{
    // Returns without acting unless a controller, tuner, plan and downlink base all exist. A
    // read-only link degrades the pass; any status but connected or stale only drops auto-tuning.
    if (!m_controller || !m_tuner || !m_plan || !m_downlinkBaseMHz)
        co_return;
    QPointer<RigController> controller(m_controller);
    if (controller->status() == RigConnectionStatus::readOnly) {
        degrade(kRefusedDegrade);
        co_return;
    }
    // A stale link is still up: this cycle's traffic is what either clears it
    // (an answer) or turns it into a reconnect (a second miss). Skipping it
    // would leave the link stale for good, as nothing else talks to the radio.
    if (controller->status() != RigConnectionStatus::connected && controller->status() != RigConnectionStatus::stale) {
        setAutoTuning(false);
        co_return;
    }

    QPointer<RigService> self(this);
    m_busy = true;
    // Clears m_busy on every return, but only if the service still exists by then.
    auto clearBusy = qScopeGuard([self] {
        if (self)
            self->m_busy = false;
    });
    // Snapshots of both generations; current() compares against them after each await.
    const quint64 link = m_linkGeneration;
    const quint64 pass = m_passGeneration;
    // Every wait may see the pass end or the link change under it; then the cycle leaves everything alone.
    auto current = [&] {
        return self && controller && m_linkGeneration == link && m_passGeneration == pass && m_passActive
            && m_controller == controller;
    };
    // A copy, so an endPass that resets m_plan mid-cycle leaves the references below valid.
    const SatelliteRigPlan plan = *m_plan;

    // Arming runs once per link or settings change. If it fails, for instance on a refused split,
    // this cycle stops and the next update tries again, as m_armed stays false.
    if (!m_armed) {
        const bool armed = co_await arm(plan, link);
        if (!current() || !armed)
            co_return;
    }

    const std::optional<RigState> state = co_await controller->readState();
    if (!current())
        co_return;
    // A failed read gives the tuner no reading rather than ending the cycle.
    const std::optional<qint64> reading = state ? std::optional<qint64>(state->freqHz) : std::nullopt;

    const bool hasUplink = plan.uplinkMHz && plan.uplinkMode;
    // Each target is the Doppler-shifted dial frequency in whole hertz, less that leg's
    // plan.*LoHz. Without an uplink, the transmit target equals the receive one.
    const qint64 rxTarget = DopplerDial::rxDialHz(*m_downlinkBaseMHz, downlinkShiftKHz) - plan.downlinkLoHz;
    const qint64 txTarget = hasUplink
        ? DopplerDial::txDialHz(m_uplinkBaseMHz.value_or(*plan.uplinkMHz), uplinkShiftKHz) - plan.uplinkLoHz
        : rxTarget;
    // Worked example: a reading of 145,800,000 Hz with downlinkLoHz 0 and a +2.5 kHz shift gives a
    // base of 145.8 − 0.0025 = 145.7975 MHz. The uplink base then follows it through
    // txBaseFollowing.
    auto adopt = [this, &plan, downlinkShiftKHz](qint64 readingHz) {
        // The base that, with this tick's shift and the LO, puts the dial exactly where the operator left it.
        const double downlinkBase = (static_cast<double>(readingHz + plan.downlinkLoHz)) / 1e6 - downlinkShiftKHz / 1000.0;
        m_downlinkBaseMHz = downlinkBase;
        m_uplinkBaseMHz = plan.txBaseFollowing(downlinkBase);
    };
    // tick receives adopt, the reading and both targets, and returns the writes to send; adopt
    // lets it re-base the pass on the dial's own reading.
    const QList<DopplerCommand> commands = m_tuner->tick(adopt, reading, rxTarget, txTarget);

    for (const DopplerCommand &command : commands) {
        if (command.vfo == Vfo::tx) {
            if (!hasUplink)
                continue;
            // Only the receive leg counts towards giving up: a link without a
            // split frequency, or an uplink out of the radio's range, still
            // leaves a pass whose downlink tunes fine.
            co_await controller->client()->setSplitFreq(command.hz);
            if (!current())
                co_return;
            continue;
        }
        // A failed receive write counts towards degrading; a successful one resets the count to 0.
        const bool written = co_await controller->client()->setFreq(command.hz);
        if (!current())
            co_return;
        if (written) {
            m_failedWrites = 0;
            continue;
        }
        // A radio still on its old dial after a write that never went out has
        // not been tuned by hand.
        m_tuner->forgetReceive();
        if (++m_failedWrites >= kFailedWritesToDegrade)
            degrade(kFailedDegrade);
        if (m_degraded)
            co_return;
    }

    // Reached only when every command was sent without degrading. Auto-tuning then shows on unless
    // the tuner reports hand tuning or the link is merely stale.
    m_missingTicks = 0;
    setIdleReason(RigIdleReason::none);
    setAutoTuning(!m_tuner->handTuning() && controller->status() == RigConnectionStatus::connected);
}

// Sets the radio up in order: downlink mode, then split and uplink mode, then the tone. current()
// checks only the link here; the cycle that awaits arm checks the pass itself. A refused split or
// any change of link returns false, leaving m_armed unset.
QCoro::Task<bool> RigService::arm(SatelliteRigPlan plan, quint64 link)
{
    QPointer<RigService> self(this);
    QPointer<RigController> controller(m_controller);
    auto current = [&] { return self && controller && m_linkGeneration == link && m_controller == controller; };
    if (!controller)
        co_return false;
    if (plan.downlinkMode) {
        co_await controller->setMode(*plan.downlinkMode);
        if (!current())
            co_return false;
    }
    if (plan.uplinkMHz && plan.uplinkMode) {
        // A link that refuses split cannot hold two VFOs apart: the pass stays untuned, silently.
        const bool split = co_await controller->setSplit();
        if (!current() || !split)
            co_return false;
        co_await controller->setSplitMode(*plan.uplinkMode);
        if (!current())
            co_return false;
    }
    if (!plan.ctcssHz) {
        co_await switchToneOffIfOurs();
        if (!current())
            co_return false;
    } else {
        const bool tone = co_await controller->setCtcssTone(*plan.ctcssHz);
        if (!current())
            co_return false;
        // m_toneOurs is set only when both the tone and the encoder were accepted, so only a tone
        // this service switched on is switched off later.
        if (tone) {
            const bool encoder = co_await controller->setToneEncoder(true);
            if (!current())
                co_return false;
            if (encoder)
                m_toneOurs = true;
        }
    }
    m_armed = true;
    co_return true;
}

QCoro::Task<> RigService::switchToneOffIfOurs()
{
    // The encoder is switched off only on a connected link. m_toneOurs is cleared either way, so a
    // tone left on over a lost link is not tried again.
    if (m_toneOurs && m_controller && m_controller->status() == RigConnectionStatus::connected) {
        QPointer<RigService> self(this);
        QPointer<RigController> controller(m_controller);
        co_await controller->setToneEncoder(false);
        if (!self)
            co_return;
    }
    m_toneOurs = false;
}

QCoro::Task<> RigService::tearDownLink()
{
    QPointer<RigService> self(this);
    // The generation is bumped before the dispose await, so cycles of the old link stop at their
    // next check. Disconnecting first keeps the controller's last signals from reaching the
    // service.
    const quint64 link = ++m_linkGeneration;
    if (RigController *controller = std::exchange(m_controller, nullptr)) {
        disconnect(controller, nullptr, this, nullptr);
        QPointer<RigController> guard(controller);
        co_await controller->dispose();
        if (guard)
            guard->deleteLater();
        if (!self)
            co_return;
    }
    // The status is reset only if no new link was adopted during the dispose.
    if (link == m_linkGeneration) {
        setStatus(RigConnectionStatus::off);
        setAutoTuning(false);
        setIdleReason(RigIdleReason::none);
        m_missingTicks = 0;
    }
}

void RigService::degrade(const QString &message)
{
    // Once per pass: later calls keep the first message until startPass clears m_degraded.
    if (m_degraded)
        return;
    m_degraded = true;
    setAutoTuning(false);
    postError(message);
}

QCoro::Task<RigTestResult> RigService::testCat(QString host, QString password, int port)
{
    // Checks a rigctld host with its own controller, never the pass's. An empty host or refused
    // network access answers at once. Otherwise a generic_hamlib profile is started and its
    // frequency read, and the controller is disposed on every path before the answer returns.
    RigTestResult result;
    host = host.trimmed();
    if (host.isEmpty()) {
        result.message = QStringLiteral("Enter the host or IP address of the computer running rigctld.");
        co_return result;
    }
    if (!co_await LocalNetworkPermission::invoke()) {
        result.message = QStringLiteral(
            "Pelorin is not allowed to reach devices on your local network. Allow local network access for Pelorin in "
            "the phone's Settings > Apps > Pelorin > Permissions, then test again.");
        co_return result;
    }

    RigConnectionProfile profile;
    profile.transportKind = QStringLiteral("rigctld");
    profile.host = host;
    profile.port = port;
    profile.password = password;
    profile.profileId = QStringLiteral("generic_hamlib");
    RigController::Built built = RigController::build(profile);
    if (!built.controller) {
        result.message = built.error;
        co_return result;
    }
    // Owned by this test alone; deleted from the event loop once disposed.
    QPointer<RigController> controller(built.controller.release());
    auto finish = [](QPointer<RigController> c) -> QCoro::Task<> {
        if (!c)
            co_return;
        co_await c->dispose();
        if (c)
            c->deleteLater();
    };
    auto collected = std::make_shared<QStringList>();
    // Errors the controller emits are collected for the failure diagnosis. The connection's
    // context is the controller itself, so the connection goes when the controller is deleted.
    QObject::connect(controller, &RigController::errors, controller, [collected](const QString &m) { *collected << m; });

    const bool started = co_await controller->start();
    if (!started) {
        // Stop first, so a background retry cannot add to or change the answer,
        // then take what the client had already posted.
        if (controller)
            co_await controller->stop();
        co_await yieldToEventLoop();
        const QStringList posted = *collected;
        co_await finish(controller);
        result.message = co_await diagnoseFailedStart(host, port, posted);
        co_return result;
    }
    // Not a co_await inside ?: — g++ 12 destroys the temporaries of that twice.
    std::optional<RigState> state;
    if (controller)
        state = co_await controller->readState();
    co_await finish(controller);
    if (!state) {
        result.message = QStringLiteral("%1:%2 accepted the connection but did not answer the frequency query. Is that a "
                                        "rigctld daemon? (wfview's rigctld emulation listens on %3 — so does rotctld, "
                                        "which controls rotators, not radios.)")
                             .arg(host, QString::number(port), QString::number(4533));
        co_return result;
    }
    result.ok = true;
    result.state = state;
    co_return result;
}

QCoro::Task<QString> RigService::diagnoseFailedStart(QString host, int port, QStringList collected)
{
    // A bare transport connect tells an unreachable host from a failed handshake. A failed connect
    // reports its trimmed reason; otherwise the answer is the first error the controller posted,
    // else a plain handshake message.
    auto probe = std::make_unique<RigctldTransport>(host, port);
    const RigctldTransportResult opened = co_await probe->connect();
    probe->dispose();
    probe.release()->deleteLater();
    if (!opened.ok) {
        QString reason = opened.error.trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("the connection failed");
        co_return QStringLiteral("Could not reach %1:%2 — %3.").arg(host, QString::number(port), reason);
    }
    if (!collected.isEmpty())
        co_return collected.first();
    co_return QStringLiteral("Connected to %1:%2 but the rigctld handshake failed.").arg(host, QString::number(port));
}

void RigService::postError(const QString &message)
{
    // Listeners run after the step that raised the message has finished.
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errors(message); }, Qt::QueuedConnection);
}

void RigService::setStatus(RigConnectionStatus s)
{
    // Each setter emits only on a real change, so the repeated setAutoTuning(false) calls from
    // several paths signal once.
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
