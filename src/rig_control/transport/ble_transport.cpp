/*
 * Carries CAT bytes over a Bluetooth LE link. The subclass's target and the link factory produce a
 * BleLink; connect subscribes to its notifications and drops, connects it, asks for a larger MTU
 * and runs the registration hook before send is allowed. send cuts data into MTU-sized chunks on
 * one queue, and a single pump coroutine per generation writes them in order. m_generation is the
 * shared guard: every teardown path raises it, so awaiting coroutines, queued lambdas and signals
 * from an older link find themselves stale and stop. The Icom subclass writes three registration
 * frames and waits for an acknowledgement gathered from notifications.
 */
#include "rig_control/transport/ble_transport.h"

#include "platform/async_util.h"
#include "platform/clock.h"

namespace ble_transport_detail {

// Error sink for detached teardown tasks, whose failures have no one to report to.
void ignoreBleError(const QString &) {}

// Disconnects a link nobody uses any more and deletes it later, errors ignored.
QCoro::Task<> releaseBleLink(QPointer<BleLink> link)
{
    // The pointer is checked again after the await because the link can be deleted while it
    // disconnects.
    if (!link)
        co_return;
    co_await link->disconnect();
    if (link)
        link->deleteLater();
}

// A function-local static shared by every transport; it stays empty, and so falls back to the
// platform link, until a test sets it.
BleLinkFactory &defaultBleLinkFactory()
{
    static BleLinkFactory factory;
    return factory;
}

} // namespace ble_transport_detail

using namespace ble_transport_detail;

// ---- common pipe -------------------------------------------------------------

BleLinkTransport::BleLinkTransport(Texts texts, RigConnectionProfile profile, QObject *parent)
    : RigByteTransport(parent), m_texts(std::move(texts)), m_profile(std::move(profile)),
      m_linkFactory(defaultBleLinkFactory() ? defaultBleLinkFactory()
                                         : BleLinkFactory([](const BleLinkTarget &target) -> std::unique_ptr<BleLink> {
                                               // Used when no test factory is set: a GattBleLink on
                                               // its default platform.
                                               return std::make_unique<GattBleLink>(target);
                                           }))
{
}

// Only transports constructed afterwards see this, because the constructor copies the factory.
void BleLinkTransport::setDefaultLinkFactoryForTests(BleLinkFactory factory)
{
    defaultBleLinkFactory() = std::move(factory);
}

// Marking disposed and raising the generation makes pending coroutines and queued lambdas stale
// before this object dies. Cutting both subscriptions keeps the link from calling back into it.
// The release task captures only the link pointer, not this.
BleLinkTransport::~BleLinkTransport()
{
    m_disposed = true;
    ++m_generation;
    QObject::disconnect(m_notifySubscription);
    QObject::disconnect(m_dropSubscription);
    if (m_link)
        async_util::detach([link = m_link] { return releaseBleLink(link); }, ignoreBleError);
}

// MTU 23 gives 20 and MTU 517 gives 514, leaving room for the 3-byte ATT write header. Anything
// below 23, such as 0 before an MTU is known, gives 20.
int BleLinkTransport::chunkSize(int mtu)
{
    return mtu >= BleLink::kMinMtu ? mtu - 3 : 20;
}

// Registration succeeds at once by default, so a plain pipe counts as connected as soon as the MTU
// step is done.
QCoro::Task<RigByteTransportResult> BleLinkTransport::registerLink(BleLink *, quint64)
{
    co_return RigByteTransportResult::success();
}

QCoro::Task<RigByteTransportResult> BleLinkTransport::connect()
{
    if (m_disposed)
        co_return RigByteTransportResult::failed(m_texts.className + QStringLiteral(" used after dispose()"));
    // Tears down any earlier link and makes its work stale before this attempt takes the next
    // generation number.
    closeConnection();
    const quint64 generation = ++m_generation;
    QPointer<BleLinkTransport> self(this);
    auto current = [&] { return self && self->isCurrent(generation); };

    // Ownership leaves the unique_ptr here; from now on the link ends only through releaseBleLink,
    // which schedules deleteLater.
    std::unique_ptr<BleLink> made = m_linkFactory(buildTarget());
    QPointer<BleLink> link = made.release();
    // Done before subscribing and connecting, so a notification that arrives right after the link
    // comes up is already routed to the registration.
    prepareRegistration();
    // Each lambda captures this attempt's generation, so signals from a superseded link fail
    // isCurrent and are ignored.
    m_notifySubscription = QObject::connect(link, &BleLink::notifications, this,
                                            [this, generation](const QByteArray &v) { onNotification(generation, v); });
    m_dropSubscription = QObject::connect(link, &BleLink::onDisconnected, this,
                                          [this, generation] { lost(generation, m_texts.linkLost); });
    // The link is this attempt's until it is held; teardown reaches it through m_link.
    m_link = link;

    const RigByteTransportResult linked = co_await link->connect();
    // If this attempt is still current, it reports, abandons the registration and detaches through
    // m_link. If it has been overtaken, teardown has moved on and only this link is released.
    if (!linked.ok) {
        if (current()) {
            postError(linked.failure ? linked.failure->message : m_texts.connectFailed);
            abandonRegistration(QString());
            co_await detach();
            co_await yieldToEventLoop();
        } else if (link) {
            co_await releaseBleLink(link);
        }
        co_return linked;
    }
    if (!current()) {
        co_await releaseBleLink(link);
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    }
    // The returned MTU is not needed here; the link keeps it, and send reads it through mtu().
    co_await link->requestMtu();
    if (!current()) {
        co_await releaseBleLink(link);
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    }

    // Registration writes straight to the link, not through m_chain, and m_connected is still
    // false, so send cannot interleave with it.
    const RigByteTransportResult registered = co_await registerLink(link.data(), generation);
    if (!registered.ok) {
        if (current()) {
            postError(registered.failure ? registered.failure->message : registered.error);
            co_await detach();
            co_await yieldToEventLoop();
        } else {
            co_await releaseBleLink(link);
        }
        co_return registered;
    }
    // The link can have been deleted while registration awaited, even when the generation is still
    // current.
    if (!current() || !link) {
        co_await releaseBleLink(link);
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    }
    // Only from here does send accept data.
    m_connected = true;
    co_return RigByteTransportResult::success();
}

void BleLinkTransport::onNotification(quint64 generation, const QByteArray &value)
{
    // Stale generations and empty values are dropped before the registration can see them.
    if (!isCurrent(generation) || value.isEmpty())
        return;
    if (takeDuringRegistration(value))
        return;
    // QByteArray's pointer-and-size constructor copies the bytes, so the queued lambda never
    // depends on the signal's buffer. The generation is checked again in case teardown happened
    // before the queued call runs.
    const QByteArray copy(value.constData(), value.size());
    QMetaObject::invokeMethod(this, [this, copy, generation] {
        if (isCurrent(generation))
            Q_EMIT bytes(copy);
    }, Qt::QueuedConnection);
}

RigByteTransportResult BleLinkTransport::send(const QByteArray &data)
{
    // Both checks are needed: m_link can be gone while m_connected is still set, if the link was
    // deleted externally.
    if (!m_connected || !m_link)
        return RigByteTransportResult::failed(RigByteTransport::kNotConnected);
    // At MTU 23, 50 bytes become chunks of 20, 20 and 10. Each is tagged with the current
    // generation. Success means queued only; a failed write shows up later through lost and
    // errors.
    const int size = chunkSize(m_link->mtu());
    for (qsizetype at = 0; at < data.size(); at += size)
        m_chain.emplace_back(m_generation, data.mid(at, size));
    // Starts a pump only when none is running for this generation, so one coroutine drains the
    // queue and chunks leave in order.
    if (m_pumpGeneration != m_generation) {
        m_pumpGeneration = m_generation;
        async_util::detach([this, g = m_generation] { return pump(g); }, ignoreBleError);
    }
    return RigByteTransportResult::success();
}

QCoro::Task<> BleLinkTransport::pump(quint64 generation)
{
    QPointer<BleLinkTransport> self(this);
    // Each write is awaited before the next chunk is taken. A failed write calls lost, which
    // raises the generation and ends the loop.
    while (self && isCurrent(generation) && m_connected && !m_chain.empty()) {
        auto [queuedFor, chunk] = std::move(m_chain.front());
        m_chain.pop_front();
        // Chunks queued under an older generation are skipped rather than sent on the new link.
        if (queuedFor != generation)
            continue;
        QPointer<BleLink> link = m_link;
        if (!link)
            break;
        const RigByteTransportResult written = co_await link->write(chunk);
        if (!self)
            co_return;
        if (!written.ok)
            lost(generation, m_texts.writeFailed);
    }
    // Cleared only if no newer pump has claimed the slot, so the next send starts a fresh pump.
    if (self && m_pumpGeneration == generation)
        m_pumpGeneration = 0;
}

QCoro::Task<> BleLinkTransport::detach()
{
    QObject::disconnect(m_notifySubscription);
    QObject::disconnect(m_dropSubscription);
    // The exchange makes a second detach find null, so the link is released only once through this
    // path.
    QPointer<BleLink> link = std::exchange(m_link, nullptr);
    co_await releaseBleLink(link);
}

void BleLinkTransport::closeConnection()
{
    // The raised generation makes any connect, pump or registration in flight treat itself as
    // overtaken.
    ++m_generation;
    m_connected = false;
    m_chain.clear();
    // registerLink recognises this exact text as teardown and returns it instead of
    // kRegistrationFailed.
    abandonRegistration(QStringLiteral("closed during registration"));
    async_util::detach([this] { return detach(); }, ignoreBleError);
}

void BleLinkTransport::dispose()
{
    // Idempotent: a second call does nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void BleLinkTransport::lost(quint64 generation, const QString &text)
{
    // Losses reported for an older generation are ignored, so a drop is handled at most once per
    // link.
    if (!isCurrent(generation))
        return;
    ++m_generation;
    m_connected = false;
    m_chain.clear();
    abandonRegistration(QStringLiteral("link lost during registration"));
    async_util::detach([this] { return detach(); }, ignoreBleError);
    // Posted after teardown, so handlers of errors see the transport already disconnected.
    postError(text);
}

void BleLinkTransport::postError(const QString &message)
{
    // Queued with this as the context, so it runs after the current call returns and is dropped
    // once the transport is disposed.
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

// ---- Icom registration -------------------------------------------------------

const QByteArray BleTransport::kCheckFrame = QByteArray::fromHex("FEF10063EE390910FD");
// Matched anywhere in the bytes gathered from notifications during registration.
const QByteArray BleTransport::kAcknowledgement = QByteArray::fromHex("FEF10064FD");

BleTransport::BleTransport(RigConnectionProfile profile, QObject *parent)
    : BleLinkTransport({.className = QStringLiteral("BleTransport"),
                        .connectFailed = QStringLiteral("Could not connect to the rig over Bluetooth."),
                        .linkLost = QStringLiteral("Rig BLE link lost."),
                        .writeFailed = QStringLiteral("Rig BLE write failed.")},
                       std::move(profile), parent)
{
}

// One characteristic serves both as the write and the notify characteristic.
BleLinkTarget BleTransport::buildTarget() const
{
    return BleLinkTarget::forHost(profile().host, {kServiceUuid}, kCharUuid, kCharUuid);
}

QString BleTransport::clientUuidFor(const RigConnectionProfile &profile)
{
    // A stored UUID is used only when it has the 36-character dashed length; anything else gets
    // the derived one.
    if (profile.bleClientUuid && profile.bleClientUuid->size() == 36)
        return *profile.bleClientUuid;
    return fallbackUuid(profile);
}

QString BleTransport::clientNameFor(const RigConnectionProfile &profile)
{
    if (profile.bleClientName && !profile.bleClientName->isEmpty())
        return *profile.bleClientName;
    return kFallbackName;
}

// Deterministic, so one profile always presents the same client UUID. Each UTF-16 unit of
// "id|host|service" is xor-ed in and multiplied; then 32 rounds of xor-shifts by 13, 17 and 5 each
// yield one hex digit. Hex characters 12 and 16 are dropped, and fixed '4' and '8' take their
// places in the version and variant positions.
QString BleTransport::fallbackUuid(const RigConnectionProfile &profile)
{
    const QString seed = profile.profileId + QLatin1Char('|') + profile.host + QLatin1Char('|')
                         + profile.bleServiceUuid.value_or(QString());
    quint32 x = 0x811C9DC5u;
    for (QChar unit : seed) {
        x ^= unit.unicode();
        x *= 16777619u;
    }
    QString h;
    for (int i = 0; i < 32; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        h += QLatin1Char("0123456789abcdef"[x & 0xF]);
    }
    return h.left(8) + QLatin1Char('-') + h.mid(8, 4) + QStringLiteral("-4") + h.mid(13, 3) + QStringLiteral("-8")
           + h.mid(17, 3) + QLatin1Char('-') + h.mid(20, 12);
}

QByteArray BleTransport::exactAscii(const QString &text, int n)
{
    QByteArray out;
    // Counts by code point, so a character outside the BMP becomes one '?'. For example, "Rig"
    // with n 5 gives "Rig  ", and "é" gives "?".
    for (char32_t c : text.toUcs4()) {
        if (out.size() == n)
            break;
        out += (c >= 32 && c <= 126) ? static_cast<char>(c) : '?';
    }
    while (out.size() < n)
        out += ' ';
    return out;
}

QByteArray BleTransport::clientUuidFrame(const QString &uuid)
{
    // A 4-byte prefix, exactly 36 characters and an end byte: always 41 bytes.
    return QByteArray::fromHex("FEF10061") + exactAscii(uuid, 36) + '\xFD';
}

QByteArray BleTransport::clientNameFrame(const QString &name)
{
    // The same shape with a 16-character name: always 21 bytes.
    return QByteArray::fromHex("FEF10062") + exactAscii(name, 16) + '\xFD';
}

void BleTransport::prepareRegistration()
{
    // A fresh completer per connect attempt; handshake bytes left from an earlier attempt are
    // discarded.
    m_registration.emplace();
    m_handshake.clear();
}

bool BleTransport::takeDuringRegistration(const QByteArray &value)
{
    if (!m_registration)
        return false;
    // Bytes are gathered because the acknowledgement can arrive split across notifications. Beyond
    // 64 bytes only the last 8 are kept, enough for an acknowledgement cut at the boundary to
    // still match. Every notification is taken while a registration exists, matched or not.
    m_handshake += value;
    if (m_handshake.contains(kAcknowledgement))
        m_registration->complete(QString());
    else if (m_handshake.size() > 64)
        m_handshake = m_handshake.right(8);
    return true;
}

void BleTransport::abandonRegistration(const QString &why)
{
    // An empty reason is replaced because an empty text means granted to the waiter.
    if (m_registration)
        m_registration->complete(why.isEmpty() ? QStringLiteral("registration abandoned") : why);
    m_registration.reset();
    m_handshake.clear();
}

QCoro::Task<RigByteTransportResult> BleTransport::registerLink(BleLink *link, quint64 generation)
{
    QPointer<BleTransport> self(this);
    QPointer<BleLink> guard(link);
    // Covers a call without prepareRegistration; the grant or abandonment is then awaited through
    // wait.
    if (!m_registration)
        m_registration.emplace();
    const Completer<QString> wait = *m_registration;
    auto current = [&] { return self && self->isCurrent(generation); };
    // Abandons any pending registration and picks the text: a teardown reason while no longer
    // current, else kRegistrationFailed.
    auto failed = [&](const QString &stateError) -> RigByteTransportResult {
        if (self && m_registration)
            abandonRegistration(QString());
        // Teardown's own text when teardown stopped it; a retryable failure otherwise.
        if (!current() && !stateError.isEmpty())
            return RigByteTransportResult::failed(stateError);
        return RigByteTransportResult::failed(RigTransportFailure{kRegistrationFailed, false});
    };

    // Frames go in the order UUID, name, check value, with kFrameGapMs after each of the first two
    // only.
    const QByteArray frames[] = {clientUuidFrame(effectiveClientUuid()), clientNameFrame(effectiveClientName()), kCheckFrame};
    for (int i = 0; i < 3; ++i) {
        if (!current() || !guard)
            co_return failed(QStringLiteral("handshake write overtaken by teardown"));
        const RigByteTransportResult written = co_await guard->write(frames[i]);
        if (!written.ok)
            co_return failed(QString());
        if (i < 2) {
            co_await Clock::instance().sleep(kFrameGapMs);
            if (!current())
                co_return failed(QStringLiteral("handshake overtaken by teardown"));
        }
    }
    Completer<QString> outcome = wait;
    // If no acknowledgement comes within kAckTimeoutMs, the wait ends with a non-empty text, which
    // becomes kRegistrationFailed below.
    TimerHandle limit = Clock::instance().callLater(kAckTimeoutMs, nullptr, [outcome]() mutable {
        outcome.complete(QStringLiteral("no acknowledgement"));
    });
    const QString result = co_await wait.future();
    limit.cancel();
    if (!result.isEmpty()) {
        // Only the two teardown texts from closeConnection and lost are passed on; every other
        // reason, the timeout included, becomes kRegistrationFailed.
        const bool teardown = result == QLatin1String("closed during registration")
                              || result == QLatin1String("link lost during registration");
        co_return failed(teardown ? result : QString());
    }
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    // Bytes that came with the grant belong to the registration.
    m_registration.reset();
    m_handshake.clear();
    co_return RigByteTransportResult::success();
}

// ---- serial bridge -----------------------------------------------------------

BleUartTransport::BleUartTransport(RigConnectionProfile profile, QObject *parent)
    : BleLinkTransport({.className = QStringLiteral("BleUartTransport"),
                        .connectFailed = QStringLiteral("Could not connect to the BLE-UART adapter."),
                        .linkLost = QStringLiteral("Rig BLE-UART link lost."),
                        .writeFailed = QStringLiteral("Rig BLE-UART write failed.")},
                       std::move(profile), parent)
{
}

BleLinkTarget BleUartTransport::buildTarget() const
{
    return buildTarget(profile());
}

BleLinkTarget BleUartTransport::buildTarget(const RigConnectionProfile &p)
{
    // With no service in the profile, the scan tries the Nordic UART service, then the short form
    // ffe0, and leaves the characteristics to the link. Otherwise the profile's TX characteristic
    // is written and its RX characteristic is listened on.
    if (!p.bleServiceUuid || p.bleServiceUuid->isEmpty())
        return BleLinkTarget::forHost(p.host, {kNordicUartService, QStringLiteral("ffe0")});
    return BleLinkTarget::forHost(p.host, {*p.bleServiceUuid}, p.bleTxCharUuid, p.bleRxCharUuid);
}

#include "moc_ble_transport.cpp"
