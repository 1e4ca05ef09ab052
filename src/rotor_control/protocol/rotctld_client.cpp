/*
 * Talks to a rotctld-style daemon over a line transport. Commands wait in m_queue with one in
 * flight at a time, and each reply ends according to the command's Framing: an RPRT line, a "done"
 * line, or enough value lines. submit queues a command and waits; pump sends the next once
 * commandSpacingMs has passed since the last reply; onLine gathers reply lines; complete finishes
 * the command and pumps again. Reply timeouts count misses as in the codec client. The handshake
 * optionally logs in, reads limits from \dump_state and requires a position reply.
 */
#include "rotor_control/protocol/rotctld_client.h"

#include "rig_control/transport/rigctld_transport.h"
#include "rotor_control/codec/rotctld_lines.h"

namespace rotctld_client_detail {
const QString passwordRejected = QStringLiteral("Rotator control rejected the password — check it in Settings.");
const QString bearingRefused = QStringLiteral(
    "Your rotator refused that bearing as outside its limits. Check the azimuth and elevation range in Settings.");

// Marks a command that could not be sent or was torn down; callers map it, like a timeout, to an
// "other" error.
RotctldClient::Reply failedReply()
{
    RotctldClient::Reply r;
    r.failed = true;
    return r;
}

RotctldClient::Reply timeoutReply()
{
    RotctldClient::Reply r;
    r.timedOut = true;
    return r;
}
} // namespace rotctld_client_detail

RotctldClient::RotctldClient(RotorConnectionProfile profile, RigctldTransport *transport, ReconnectLadder ladder,
                             QObject *parent)
    : ReconnectingRotorClient(std::move(ladder), parent), m_profile(std::move(profile)), m_transport(transport)
{
    m_transport->setParent(this);
    connect(m_transport, &RigctldTransport::lines, this, &RotctldClient::onLine);
    connect(m_transport, &RigctldTransport::errors, this, &RotctldClient::onTransportError);
}

RotctldClient::~RotctldClient()
{
    dispose();
}

// If the daemon closed the link mid-handshake, one more attempt follows a pause. The generation
// check keeps a stop during that pause from reopening the link.
QCoro::Task<bool> RotctldClient::handshake()
{
    QPointer<RotctldClient> self(this);
    const quint64 generation = m_generation;
    bool shook = co_await openAndShakeHands();
    // As with rigctld: a link the daemon ended before the handshake was done
    // gets one more try; a silent or refusing peer, or a refused password, does not.
    if (self && !shook && !m_authRejected && m_transport && m_transport->lostByPeer()) {
        co_await Clock::instance().sleep(RigctldTransport::kReopenPauseMs);
        if (self && !m_disposed && m_generation == generation)
            shook = co_await openAndShakeHands();
    }
    co_return shook;
}

QCoro::Task<bool> RotctldClient::openAndShakeHands()
{
    QPointer<RotctldClient> self(this);
    if (!m_transport || m_disposed)
        co_return false;
    const RigctldTransportResult connected = co_await m_transport->connect();
    if (!self)
        co_return false;
    if (!connected) {
        // A transport used after its end is our own mistake, not the network's.
        if (m_transport && m_transport->isDisposed())
            diagnosticsSink(connected.error, QStringLiteral("rotctld"));
        co_return false;
    }
    // Cleared at each attempt so a password refused earlier does not stick after a settings
    // change.
    m_misses = 0;
    m_authRejected = false;

    if (!m_profile.password.isEmpty()) {
        const std::optional<QString> login = rotctld_lines::passwordLine(m_profile.password);
        // A password that cannot form a single line counts as rejected, which turns the client off
        // instead of retrying.
        if (!login) {
            // A line end inside would start a second command: never sent.
            m_authRejected = true;
            co_return false;
        }
        // Sent as a set so it jumps ahead of queued reads and is never shared. The handshake flag
        // keeps its timeout out of the miss count.
        const Reply reply = co_await submit(*login, Framing::rprtOnly, 0, true, true);
        if (!self || reply.timedOut || reply.failed)
            co_return false;
        // A missing or negative RPRT code means the daemon refused the password.
        if (!reply.code || *reply.code < 0) {
            m_authRejected = true;
            co_return false;
        }
    }

    const Reply dump = co_await submit(QStringLiteral("\\dump_state"), Framing::untilDone, 0, true);
    if (!self || dump.timedOut || dump.failed)
        co_return false;
    // A failed or unparsable dump leaves earlier discovered limits in place.
    if (dump.ok() && !dump.lines.isEmpty()) {
        if (auto limits = rotctld_lines::parseDumpState(dump.lines, m_profile.southZero)) {
            m_discoveredLimits = *limits;
            m_limitsDiscovered = true;
        }
    }

    const Reply position = co_await submit(QStringLiteral("p"), Framing::valueLines, 2, true);
    if (!self)
        co_return false;
    // Success needs at least two value lines, the first of them numeric.
    co_return position.ok() && position.lines.size() >= 2 && rotctld_lines::parseReal(position.lines[0]).has_value();
}

QCoro::Task<std::optional<RotorPosition>> RotctldClient::getPosition()
{
    if (!linkUsable())
        co_return std::nullopt;
    // A non-handshake read, so timeouts count as misses; an identical read already waiting shares
    // its answer.
    const Reply reply = co_await submit(QStringLiteral("p"), Framing::valueLines, 2);
    if (!reply.ok())
        co_return std::nullopt;
    co_return rotctld_lines::parsePosition(reply.lines);
}

// Precedence: declared profile limits, then limits from \dump_state, then the conservative
// default.
RotorLimits RotctldClient::limitsInForce() const
{
    if (auto declared = m_profile.usableDeclaredLimits())
        return *declared;
    if (m_discoveredLimits)
        return *m_discoveredLimits;
    return RotorLimits::conservativeDefault;
}

QCoro::Task<RotorError> RotctldClient::setPosition(double az, double el)
{
    if (!linkUsable())
        co_return RotorError::other();
    const RotorLimits limits = limitsInForce();
    // Clamped before formatting; a line that cannot be built never reaches the queue.
    const std::optional<QString> line = rotctld_lines::setPositionLine(limits.clampAz(az), limits.clampEl(el));
    if (!line)
        co_return RotorError::other();
    QPointer<RotctldClient> self(this);
    const Reply reply = co_await submit(*line, Framing::rprtOnly, 0, false, true);
    if (!self || reply.timedOut || reply.failed)
        co_return RotorError::other();
    const RotorError error = reply.error();
    noteWriteOutcome(error);
    co_return error;
}

QCoro::Task<RotorError> RotctldClient::park()
{
    return simpleWrite(QStringLiteral("K"));
}

QCoro::Task<RotorError> RotctldClient::stopRotor()
{
    return simpleWrite(QStringLiteral("S"));
}

// Sent as a set, so it runs ahead of any queued reads.
QCoro::Task<RotorError> RotctldClient::simpleWrite(QString text)
{
    if (!linkUsable())
        co_return RotorError::other();
    const Reply reply = co_await submit(std::move(text), Framing::rprtOnly, 0, false, true);
    if (reply.timedOut || reply.failed)
        co_return RotorError::other();
    co_return reply.error();
}

// A limit refusal also explains itself to the user. Any failure drops connected or stale to
// refused, and a success lifts refused.
void RotctldClient::noteWriteOutcome(const RotorError &error)
{
    if (!error.isOk()) {
        if (error.kind == RotorErrorKind::limit)
            postError(rotctld_client_detail::bearingRefused);
        if (m_status == RotorConnectionStatus::connected || m_status == RotorConnectionStatus::stale)
            setStatus(RotorConnectionStatus::refused);
    } else if (m_status == RotorConnectionStatus::refused) {
        setStatus(RotorConnectionStatus::connected);
    }
}

void RotctldClient::closeLink()
{
    if (m_transport)
        m_transport->closeConnection();
}

void RotctldClient::releaseLink()
{
    if (m_transport) {
        disconnect(m_transport, nullptr, this, nullptr);
        m_transport->dispose();
    }
}

// Only a refused password is permanent; every other failure is retried.
std::optional<QString> RotctldClient::rejection() const
{
    if (m_authRejected)
        return rotctld_client_detail::passwordRejected;
    return std::nullopt;
}

// Sets go after the sets already queued but before any reads: with a queue of [set A, read p], a
// new set B gives [A, B, p]. Reads are appended, or joined to an identical waiting read, which
// keeps the miss counting of whoever queued it first. Each caller adds its own Completer, so every
// waiter gets the same Reply.
QCoro::Task<RotctldClient::Reply> RotctldClient::submit(QString text, Framing framing, int expectValueLines,
                                                        bool handshake, bool isSet)
{
    if (m_disposed || !m_transport || !m_transport->isConnected())
        co_return rotctld_client_detail::failedReply();

    CmdPtr cmd;
    if (!isSet) {
        // The same read already waiting shares its answer.
        auto sameRead = [&text](const CmdPtr &c) { return c && !c->isSet && c->text == text; };
        if (sameRead(m_inFlight))
            cmd = m_inFlight;
        for (auto it = m_queue.begin(); !cmd && it != m_queue.end(); ++it)
            if (sameRead(*it))
                cmd = *it;
    }
    if (!cmd) {
        cmd = std::make_shared<Cmd>();
        cmd->text = std::move(text);
        cmd->framing = framing;
        cmd->expectValueLines = expectValueLines;
        cmd->isSet = isSet;
        cmd->countsMisses = !handshake;
        if (isSet) {
            auto it = m_queue.begin();
            while (it != m_queue.end() && (*it)->isSet)
                ++it;
            m_queue.insert(it, cmd);
        } else {
            m_queue.push_back(cmd);
        }
    }
    const Completer<Reply> done;
    cmd->waiters.push_back(done);
    pump();
    co_return co_await done.future();
}

// Spacing: if the last reply came since ms ago and since < commandSpacingMs, a timer re-runs pump
// after the remainder. The reply timer is armed before sending and cancelled again if the send
// fails.
void RotctldClient::pump()
{
    if (m_disposed || m_inFlight || m_queue.empty() || !m_transport || !m_transport->isConnected())
        return;
    if (m_lastReplyAt) {
        const qint64 since = Clock::instance().nowMs() - *m_lastReplyAt;
        if (since >= 0 && since < commandSpacingMs) {
            m_spacingTimer.cancel();
            m_spacingTimer = Clock::instance().callLater(commandSpacingMs - since, this, [this] { pump(); });
            return;
        }
    }
    CmdPtr cmd = m_queue.front();
    m_queue.pop_front();
    m_inFlight = cmd;
    m_replyTimer.cancel();
    m_replyTimer = Clock::instance().callLater(replyTimeoutMs, this, [this, cmd] { onReplyTimeout(cmd); });
    const RigctldTransportResult sent = m_transport->sendLine(cmd->text);
    if (!sent) {
        diagnosticsSink(sent.error, QStringLiteral("rotctld"));
        m_inFlight.reset();
        m_replyTimer.cancel();
        cmd->finish(rotctld_client_detail::failedReply());
    }
}

void RotctldClient::onLine(const QString &raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || !m_inFlight)
        return;
    const CmdPtr cmd = m_inFlight;
    // An RPRT line ends a command under any framing and carries the lines gathered so far.
    if (const std::optional<int> code = rotctld_lines::rprtCode(line)) {
        complete(cmd, Reply{code, cmd->lines, false, false});
        return;
    }
    switch (cmd->framing) {
    case Framing::rprtOnly:
        RigctldTransport::addReplyLine(cmd->lines, cmd->linesChars, line);
        break;
    // \dump_state output runs until a bare "done" line; a value-lines command ends once
    // expectValueLines lines have arrived.
    case Framing::untilDone:
        if (line == QLatin1String("done"))
            complete(cmd, Reply{std::nullopt, cmd->lines, false, false});
        else
            RigctldTransport::addReplyLine(cmd->lines, cmd->linesChars, line);
        break;
    case Framing::valueLines:
        RigctldTransport::addReplyLine(cmd->lines, cmd->linesChars, line);
        if (cmd->lines.size() >= cmd->expectValueLines)
            complete(cmd, Reply{std::nullopt, cmd->lines, false, false});
        break;
    }
}

// Ignores a reply for a command that is no longer in flight. The reply time feeds pump's spacing,
// and any reply resets misses and lifts stale.
void RotctldClient::complete(const CmdPtr &cmd, Reply reply)
{
    if (m_inFlight != cmd)
        return;
    m_inFlight.reset();
    m_replyTimer.cancel();
    m_lastReplyAt = Clock::instance().nowMs();
    m_misses = 0;
    if (m_status == RotorConnectionStatus::stale)
        setStatus(RotorConnectionStatus::connected);
    cmd->finish(reply);
    pump();
}

// Only commands outside the handshake count toward the two misses that start the reconnect loop.
// The next queued command is pumped either way.
void RotctldClient::onReplyTimeout(const CmdPtr &cmd)
{
    if (m_inFlight != cmd)
        return;
    m_inFlight.reset();
    cmd->finish(rotctld_client_detail::timeoutReply());
    if (cmd->countsMisses) {
        ++m_misses;
        if (m_misses >= 2) {
            failureStep();
            return;
        }
        if (linkUsable())
            setStatus(RotorConnectionStatus::stale);
    }
    pump();
}

// On a connected link errors are ignored. An established link goes to the reconnect loop;
// otherwise pending commands fail at once, so the handshake under way sees the failure.
void RotctldClient::onTransportError()
{
    // The transport's own words are not passed on; the loop says it once.
    if (!m_transport || m_transport->isConnected())
        return;
    if (linkUsable())
        failureStep();
    else
        tearDown(); // a handshake under way fails its step now and decides what follows
}

void RotctldClient::tearDown()
{
    m_replyTimer.cancel();
    m_spacingTimer.cancel();
    // The queue and in-flight command are swapped out first, so finishing them works on a snapshot
    // even if a resumed waiter submits again.
    std::deque<CmdPtr> queue = std::exchange(m_queue, {});
    if (CmdPtr inFlight = std::exchange(m_inFlight, {}))
        inFlight->finish(rotctld_client_detail::failedReply());
    for (const CmdPtr &cmd : queue)
        cmd->finish(rotctld_client_detail::failedReply());
    m_misses = 0;
}

#include "moc_rotctld_client.cpp"
