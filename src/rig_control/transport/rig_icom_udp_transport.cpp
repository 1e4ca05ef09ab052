/*
 * Runs the radio's UDP link first as a chain of awaited handshake steps, then as an event-driven
 * session. connect resolves the host, binds two sockets, opens the control channel, logs in, sends
 * connection info and opens the serial channel; only then does it start the ping, watchdog and
 * re-login timers. Incoming datagrams go onReadable to handle, which feeds a pending Wait, answers
 * pings, or posts serial payloads as bytes. Every failure goes through failConnect or lost; both
 * check or bump m_generation, tear the sockets down and post one error from the event loop.
 */
#include "rig_control/transport/rig_icom_udp_transport.h"

#include "platform/async_util.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

using namespace icom_udp_transport;

namespace rig_icom_udp_transport_detail {
const QString kClosed = QStringLiteral("Icom link closed");
const QString kStepTimedOut = QStringLiteral("Icom Wi-Fi handshake step timed out");

bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}
} // namespace rig_icom_udp_transport_detail

using namespace rig_icom_udp_transport_detail;

RigIcomUdpTransport::RigIcomUdpTransport(QString host, QString password, QString userName, Timing timing,
                                         QObject *parent)
    : RigByteTransport(parent), m_host(std::move(host)), m_password(std::move(password)),
      m_userName(std::move(userName)), m_timing(std::move(timing))
{
    // Without an injected generator the global QRandomGenerator is used; bounded(65536) yields 0
    // to 65535, the whole quint16 range.
    if (!m_timing.random16)
        m_timing.random16 = [] { return static_cast<quint16>(QRandomGenerator::global()->bounded(65536)); };
}

RigIcomUdpTransport::~RigIcomUdpTransport()
{
    // With the flag set and the generation moved before teardown, the handshake steps that
    // teardown wakes by completing their waits return overtaken instead of posting a failure.
    m_disposed = true;
    ++m_generation;
    teardown();
}

QString RigIcomUdpTransport::genericFailure() const
{
    return QStringLiteral("Could not establish the Icom Wi-Fi link to ") + m_host + QLatin1Char('.');
}

quint32 RigIcomUdpTransport::randomId()
{
    // Two independent 16-bit draws form one id: draws 0x1234 then 0xABCD give 0x1234ABCD.
    const quint32 high = m_timing.random16();
    const quint32 low = m_timing.random16();
    return (high << 16) | low;
}

QCoro::Task<RigByteTransportResult> RigIcomUdpTransport::connect()
{
    if (m_disposed)
        co_return RigByteTransportResult::failed(QStringLiteral("RigIcomUdpTransport used after dispose()"));
    // Closing first and taking a new generation makes every earlier step, timer callback and
    // socket lambda stale.
    closeConnection();
    const quint64 generation = ++m_generation;
    QPointer<RigIcomUdpTransport> self(this);
    // Checked after each co_await; false once the object is deleted or disposed, or once another
    // connect or close has run.
    auto current = [&] { return self && !self->m_disposed && self->m_generation == generation; };
    m_lastHeardMs = Clock::instance().nowMs();


    // 1. The radio's address: a literal, else the first IPv4 address of the name
    // (the sockets are IPv4, so an IPv6 answer could never be reached).
    QHostAddress radio;
    // setAddress accepts only a literal address; a name goes to an asynchronous lookup whose
    // callback completes the Completer.
    if (!radio.setAddress(m_host)) {
        Completer<QHostInfo> looked;
        QHostInfo::lookupHost(m_host, this, [looked](const QHostInfo &info) mutable { looked.complete(info); });
        const QHostInfo info = co_await looked.future();
        if (!current())
            co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
        for (const QHostAddress &address : info.addresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                radio = address;
                break;
            }
        // A lookup with no IPv4 answer, an empty one included, fails the connect.
        if (radio.isNull())
            co_return co_await failConnect(generation, RigByteTransportResult::failed(QStringLiteral("Host name lookup failed")));
    }
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    m_radio = radio;

    // 2. Both sockets on ports the system picks.
    for (Channel channel : {control, serial}) {
        auto *socket = new QUdpSocket(this);
        m_sockets[channel] = socket;
        // Port 0 lets the system choose. A bind failure goes through failConnect, which closes any
        // socket already created.
        if (!socket->bind(QHostAddress::AnyIPv4, 0))
            co_return co_await failConnect(generation, RigByteTransportResult::failed(QStringLiteral("Could not bind a UDP socket")));
        // Both lambdas capture this connect's generation, so a socket from an earlier connect
        // cannot feed or fail this one.
        QObject::connect(socket, &QUdpSocket::readyRead, this,
                         [this, channel, socket, generation] { onReadable(channel, socket, generation); });
        QObject::connect(socket, &QObject::destroyed, this, [this, channel, generation] { socketGone(channel, generation); });
    }

    // 3. Fresh ids and counters.
    m_localId[control] = randomId();
    m_localId[serial] = randomId();
    m_radioId[control] = m_radioId[serial] = 0;
    m_sequence[control] = m_sequence[serial] = 0;
    m_pingSequence[control] = m_pingSequence[serial] = 0;
    m_received.reset();
    m_token.clear();
    // Reset again after the lookup and binding, which may have taken a while, so silence is
    // measured from the start of the handshake.
    m_lastHeardMs = Clock::instance().nowMs();

    // 4. Control channel.
    RigByteTransportResult step = co_await openChannel(control, generation);
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!step.ok)
        co_return co_await failConnect(generation, step);

    // 5. Login.
    const std::optional<QByteArray> login = loginPacket(++m_sequence[control], m_localId[control], m_radioId[control],
                                                        m_timing.random16(), m_userName, m_password);
    // loginPacket gives nothing when the user name or password cannot be encoded as ASCII, and
    // that is reported without sending anything.
    if (!login)
        co_return co_await failConnect(generation, RigByteTransportResult::failed(QStringLiteral("The credentials are not ASCII")));
    // The control socket may have been deleted during the previous await; checking here fails at
    // once instead of waiting out waitMs.
    if (!m_sockets[control])
        co_return co_await failConnect(generation, RigByteTransportResult::failed(stepFailure(control)));
    sendTo(control, *login);
    const std::optional<QByteArray> reply = co_await await(control, isLoginReply, m_timing.waitMs);
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!reply)
        co_return co_await failConnect(generation, RigByteTransportResult::failed(stepFailure(control)));
    const QByteArray token = loginToken(*reply);
    // A token equal to six zero bytes ends the connect with kRejected, marked permanent, since
    // retrying cannot help until the credentials change.
    if (token == QByteArray(6, '\0'))
        co_return co_await failConnect(generation, RigByteTransportResult::failed(RigTransportFailure{kRejected, true}));
    m_token = token;

    // 6. Connection information, once per connect.
    if (!m_sockets[control])
        co_return co_await failConnect(generation, RigByteTransportResult::failed(stepFailure(control)));
    // Sent once per connect; relogin refreshes only the token and does not repeat this step.
    sendTo(control, connInfoPacket(++m_sequence[control], m_localId[control], m_radioId[control], m_token));
    const std::optional<QByteArray> announced = co_await await(control, isConnInfoReply, m_timing.waitMs);
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!announced)
        co_return co_await failConnect(generation, RigByteTransportResult::failed(stepFailure(control)));

    // 7. Serial channel.
    step = co_await openChannel(serial, generation);
    if (!current())
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!step.ok)
        co_return co_await failConnect(generation, step);

    // 8. Keep-alives, the silence watchdog and the periodic re-login.
    m_pingTimer.start(m_timing.pingMs, true, [this, generation] {
        // Each timer callback re-checks generation, disposed and connected, so a timer left over
        // from an earlier session does nothing.
        if (generation != m_generation || m_disposed || !m_connected)
            return;
        // Pings go out on both channels, each with its own ping counter and ids.
        sendTo(control, pingRequest(++m_pingSequence[control], m_localId[control], m_radioId[control]));
        sendTo(serial, pingRequest(++m_pingSequence[serial], m_localId[serial], m_radioId[serial]));
    });
    m_watchdogTimer.start(m_timing.watchdogMs, true, [this, generation] {
        if (generation != m_generation || m_disposed || !m_connected)
            return;
        // Example: with silenceMs 5000, a tick 5200 ms after the last datagram from the radio
        // reports kTimedOut as a loss.
        if (Clock::instance().nowMs() - m_lastHeardMs > m_timing.silenceMs)
            lost(generation, kTimedOut);
    });
    m_reloginTimer.start(m_timing.reloginMs, true, [this, generation] {
        // Skipped while an earlier re-login is still waiting for its reply.
        if (generation != m_generation || m_disposed || !m_connected || m_reloginRunning)
            return;
        QPointer<RigIcomUdpTransport> self(this);
        // Detached, so the timer callback returns at once. self guards against deletion before the
        // coroutine runs, and the second callback, given an error text, reports kReauthFailed as a
        // loss.
        async_util::detach([self, generation]() -> QCoro::Task<> {
            if (self)
                co_await self->relogin(generation);
        }, [self, generation](const QString &) {
            if (self)
                self->lost(generation, kReauthFailed);
        });
    });
    // Set only after every step succeeded, so send refuses bytes during the handshake.
    m_connected = true;
    post(false, kEstablished);
    co_return RigByteTransportResult::success();
}

QCoro::Task<RigByteTransportResult> RigIcomUdpTransport::failConnect(quint64 generation, RigByteTransportResult result)
{
    // A stale generation or a disposed object means a close or a newer connect already took over,
    // so nothing is posted.
    if (m_generation != generation || m_disposed)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    // Reported once; what was opened is closed.
    post(true, result.failure ? result.failure->message : genericFailure());
    closeConnection();
    // Yielding lets the queued error be delivered before connect answers, as RigByteTransport
    // promises for a failed connect.
    co_await yieldToEventLoop();
    co_return result;
}

// Two round trips per channel: a probe, whose answer carries the radio's id, then a ready message
// addressed to that id. Only self and the generation are checked here; connect's current() also
// checks disposed.
QCoro::Task<RigByteTransportResult> RigIcomUdpTransport::openChannel(Channel channel, quint64 generation)
{
    QPointer<RigIcomUdpTransport> self(this);
    if (!m_sockets[channel])
        co_return RigByteTransportResult::failed(stepFailure(channel));
    sendTo(channel, controlPacket(PacketType::probe, 0, m_localId[channel], 0));
    const std::optional<QByteArray> answer = co_await await(channel, isProbeAnswer, m_timing.waitMs);
    if (!self || self->m_generation != generation)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!answer)
        co_return RigByteTransportResult::failed(stepFailure(channel));
    // The sender of the accepted probe answer becomes this channel's radio id, the recipient in
    // every later packet on it.
    m_radioId[channel] = readHeader(*answer)->sender;
    sendTo(channel, controlPacket(PacketType::ready, 0, m_localId[channel], m_radioId[channel]));
    const std::optional<QByteArray> ready = co_await await(channel, isReadyAnswer, m_timing.waitMs);
    if (!self || self->m_generation != generation)
        co_return RigByteTransportResult::failed(RigByteTransport::kOvertaken);
    if (!ready)
        co_return RigByteTransportResult::failed(stepFailure(channel));
    co_return RigByteTransportResult::success();
}

QCoro::Task<std::optional<QByteArray>> RigIcomUdpTransport::await(Channel channel,
                                                                  std::function<bool(const QByteArray &)> accepts,
                                                                  qint64 timeoutMs)
{
    // One Wait per channel. It completes on whichever comes first: a datagram it accepts (through
    // handle), the timeout, a newer wait, the socket's deletion or teardown.
    auto wait = std::make_shared<Wait>();
    wait->accepts = std::move(accepts);
    // A new wait replaces the channel's older one.
    if (m_waits[channel])
        m_waits[channel]->done.complete(std::nullopt);
    m_waits[channel] = wait;
    QPointer<RigIcomUdpTransport> self(this);
    TimerHandle limit = Clock::instance().callLater(timeoutMs, this, [self, wait, channel] {
        // The slot is cleared only if it still holds this wait, so a timeout cannot remove a newer
        // wait that replaced it.
        if (self && self->m_waits[channel] == wait)
            self->m_waits[channel].reset();
        wait->done.complete(std::nullopt);
    });
    const std::optional<QByteArray> datagram = co_await wait->done.future();
    // Stops the timer once a datagram or another path has completed the wait.
    limit.cancel();
    co_return datagram;
}

QCoro::Task<> RigIcomUdpTransport::relogin(quint64 generation)
{
    QPointer<RigIcomUdpTransport> self(this);
    // Held for the whole exchange so the re-login timer does not start a second one; teardown
    // clears it as well.
    m_reloginRunning = true;
    bool ok = false;
    const std::optional<QByteArray> login = loginPacket(++m_sequence[control], m_localId[control], m_radioId[control],
                                                        m_timing.random16(), m_userName, m_password);
    if (login && m_sockets[control]) {
        sendTo(control, *login);
        const std::optional<QByteArray> reply = co_await await(control, isLoginReply, m_timing.reloginWaitMs);
        // Returns at once, touching no member, if the object was deleted during the wait.
        if (!self)
            co_return;
        // A new token is taken only if the session is still the same one and not disposed.
        if (reply && loginToken(*reply) != QByteArray(6, '\0') && generation == m_generation && !m_disposed) {
            m_token = loginToken(*reply);
            ok = true;
        }
    }
    m_reloginRunning = false;
    // A close or loss during the wait has already been handled, so nothing more is posted.
    if (generation != m_generation || m_disposed)
        co_return;
    if (ok)
        post(false, kReauthenticated);
    else
        lost(generation, kReauthFailed);
}

void RigIcomUdpTransport::onReadable(Channel channel, QUdpSocket *socket, quint64 generation)
{
    // Decided once, before the loop. Datagrams on a stale socket are still read and discarded, so
    // its queue is emptied either way.
    const bool live = socket == m_sockets[channel] && generation == m_generation && !m_disposed;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!live)
            continue;
        // Only the radio may answer the handshake or feed CI-V: anyone else on
        // the network could otherwise log us in or inject commands' replies.
        if (!sameHost(datagram.senderAddress(), m_radio) || datagram.senderPort() != port(channel))
            continue;
        // Only datagrams from the radio reset the silence clock.
        m_lastHeardMs = Clock::instance().nowMs();
        handle(channel, datagram.data());
        // If handling a datagram closed or restarted the link, the rest are left unread.
        if (generation != m_generation || m_disposed)
            return;
    }
}

void RigIcomUdpTransport::handle(Channel channel, const QByteArray &datagram)
{
    // A pending wait has first claim; a datagram it accepts goes nowhere else.
    if (const std::shared_ptr<Wait> wait = m_waits[channel]; wait && wait->accepts(datagram)) {
        m_waits[channel].reset();
        wait->done.complete(datagram);
        return;
    }
    // The radio's pings are answered on the channel they came on.
    if (isPingRequest(datagram)) {
        sendTo(channel, pingReply(datagram, m_localId[channel], m_radioId[channel]));
        return;
    }
    // Control-channel datagrams go no further than waits and pings.
    if (channel != serial)
        return;
    const std::optional<QByteArray> payload = dataPayload(datagram);
    if (!payload)
        return;
    // Every data packet's sequence goes to the tracker; when it names a sequence to ask for, a
    // retransmit request for it goes out on the serial channel.
    const SequenceTracker::Heard heard = m_received.track(readHeader(datagram)->sequence);
    if (heard.askFor)
        sendTo(serial, controlPacket(PacketType::retransmit, *heard.askFor, m_localId[serial], m_radioId[serial]));
    // Every payload is posted, a repeat or an older packet included: the radio
    // sent it, and the client's exchange matching decides what it answers.
    if (payload->isEmpty())
        return;
    const QByteArray bytes = *payload;
    // Emitted from the event loop with the generation captured, so bytes of a link closed before
    // delivery are dropped.
    QMetaObject::invokeMethod(this, [this, bytes, generation = m_generation] {
        if (!m_disposed && generation == m_generation)
            Q_EMIT this->bytes(bytes);
    }, Qt::QueuedConnection);
}

// A socket deleted under the handshake fails its step at once instead of
// leaving it to time out.
void RigIcomUdpTransport::socketGone(Channel channel, quint64 generation)
{
    // teardown disconnects its sockets before deleting them, so this runs only for a socket
    // deleted some other way during the current session.
    if (generation != m_generation || m_disposed)
        return;
    if (std::shared_ptr<Wait> wait = std::exchange(m_waits[channel], nullptr))
        wait->done.complete(std::nullopt);
}

QString RigIcomUdpTransport::stepFailure(Channel channel) const
{
    // Tells a deleted socket from a radio that did not answer, so the error text says which one
    // ended the step.
    if (!m_sockets[channel])
        return channel == control ? QStringLiteral("control socket gone") : QStringLiteral("socket gone");
    return kStepTimedOut;
}

void RigIcomUdpTransport::sendTo(Channel channel, const QByteArray &packet)
{
    // Without a socket the packet is dropped; the next wait then fails as a gone socket rather
    // than a timeout.
    if (QUdpSocket *socket = m_sockets[channel])
        socket->writeDatagram(packet, m_radio, port(channel));
}

RigByteTransportResult RigIcomUdpTransport::send(const QByteArray &civ)
{
    if (!m_connected || !m_sockets[serial])
        return RigByteTransportResult::failed(RigByteTransport::kNotConnected);
    // Each frame takes the next serial sequence number, 1 for the first after a connect.
    const QByteArray packet = dataPacket(++m_sequence[serial], m_localId[serial], m_radioId[serial], civ);
    // A short or failed write ends the link as a loss, yet send still answers success: a failed
    // write surfaces on errors, as the interface describes.
    if (m_sockets[serial]->writeDatagram(packet, m_radio, port(serial)) != packet.size())
        lost(m_generation, kWriteFailed);
    return RigByteTransportResult::success();
}

void RigIcomUdpTransport::closeConnection()
{
    // Bumping the generation cancels everything in flight; teardown then wakes the waits, whose
    // steps find themselves overtaken and post nothing.
    ++m_generation;
    teardown();
}

void RigIcomUdpTransport::dispose()
{
    // Repeated calls do nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void RigIcomUdpTransport::teardown()
{
    // Waits are completed before the sockets go. Each socket is first disconnected from this
    // transport, so neither readyRead nor destroyed reaches it, then closed and deleted from the
    // event loop.
    m_connected = false;
    m_pingTimer.stop();
    m_watchdogTimer.stop();
    m_reloginTimer.stop();
    m_reloginRunning = false;
    for (Channel channel : {control, serial}) {
        if (std::shared_ptr<Wait> wait = std::exchange(m_waits[channel], nullptr))
            wait->done.complete(std::nullopt);
        if (QUdpSocket *socket = m_sockets[channel]) {
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->close();
            socket->deleteLater();
        }
        m_sockets[channel].clear();
    }
}

void RigIcomUdpTransport::lost(quint64 generation, const QString &text)
{
    // The first report bumps the generation, so a watchdog tick and a failed write in the same
    // session produce one error.
    if (generation != m_generation || m_disposed)
        return;
    ++m_generation;
    teardown();
    post(true, text);
}

void RigIcomUdpTransport::post(bool error, const QString &message)
{
    // Queued, so messages arrive after the step that posted them; a dispose in between suppresses
    // them.
    QMetaObject::invokeMethod(this, [this, error, message] {
        if (m_disposed)
            return;
        if (error)
            Q_EMIT errors(message);
        else
            Q_EMIT infos(message);
    }, Qt::QueuedConnection);
}

#include "moc_rig_icom_udp_transport.cpp"
