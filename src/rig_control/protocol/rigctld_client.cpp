/*
 * Speaks the rigctld line protocol over a RigctldTransport. Every command goes through submit,
 * which queues it with writes ahead of reads and lets identical reads share one answer; pump then
 * puts exactly one command on the wire and arms a reply timer. onLine gathers body lines until an
 * RPRT line, and complete resolves the waiter and pumps the next command. Timeouts mark the link
 * stale and drain the late answer, and two counted misses in a row report the link lost to the
 * base class. The handshake runs through the same queue without counting misses, and learns the
 * VFO mode and whether get_vfo_info parses.
 */
#include "rig_control/protocol/rigctld_client.h"

#include "rig_control/transport/rigctld_transport.h"

#include <QRegularExpression>

#include <cmath>

namespace {
// Posted once, when a write is first refused and the client turns read-only; later refusals stay
// quiet while the flag is set.
const QString kRejectedPassword = QStringLiteral("Rig control rejected the password — check it in Settings.");
const QString kReadOnly = QStringLiteral("Rig rejected the command — control is read-only until you retry.");
// kLost and kUnreachable are posted only for the first failed attempt of a reconnect loop, chosen
// by whether any handshake ever connected.
const QString kLost = QStringLiteral("Rig connection lost — retrying in background.");
const QString kUnreachable = QStringLiteral("Could not reach rig control — retrying in background.");
// The VFO item sent when a command names none; parseVfoInfo also reports it as the state's vfo.
const QString kCurrVfo = QStringLiteral("currVFO");
// The one verb that carries a VFO item even when the daemon is not in VFO mode (see commandLine).
const QString kGetVfoInfo = QStringLiteral("+\\get_vfo_info");

const QRegularExpression &rprtPattern()
{
    // Matches a closing status line: "RPRT -11" captures -11 and "RPRT 0" captures 0. Trailing
    // spaces are allowed, but anything else after the number is not.
    static const QRegularExpression re(QStringLiteral("^RPRT\\s+(-?\\d+)\\s*$"));
    return re;
}
const QRegularExpression &freqPattern()
{
    // Accepts both the "Freq:" and "Frequency:" labels and captures only the leading digits, so
    // "Freq: 14074000 Hz" gives 14074000.
    static const QRegularExpression re(QStringLiteral("^Freq(?:uency)?:\\s*(-?\\d+)"));
    return re;
}
const QRegularExpression &modePattern()
{
    static const QRegularExpression re(QStringLiteral("^Mode:\\s*(\\S+)"));
    return re;
}
const QRegularExpression &splitPattern()
{
    static const QRegularExpression re(QStringLiteral("^Split:\\s*(\\d+)"));
    return re;
}
const QRegularExpression &chkVfoPattern()
{
    // Accepts the labelled form "CHKVFO 1" or a bare "1"; the \b keeps "10" from matching as 1.
    static const QRegularExpression re(QStringLiteral("^(?:CHKVFO\\s+)?([01])\\b"));
    return re;
}

bool isInteger(const QString &text)
{
    // Pins the text to an optional minus and digits, whatever toLongLong itself would tolerate.
    static const QRegularExpression re(QStringLiteral("^-?\\d+$"));
    return re.match(text).hasMatch();
}

// A password holding a line break or another control character would end the
// command line early and start a second command on the daemon.
bool isSendablePassword(const QString &password)
{
    // C0 controls and DEL are caught by code point, and the category test also catches the other
    // control characters, such as the C1 range.
    for (const QChar c : password)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// A reply that never reached the daemon or was torn down; ok() is false for it and for
// timeoutReply, and the handshake treats the two alike.
RigctldClient::Reply failedReply()
{
    RigctldClient::Reply r;
    r.failed = true;
    return r;
}
RigctldClient::Reply timeoutReply()
{
    RigctldClient::Reply r;
    r.timedOut = true;
    return r;
}
} // namespace

RigctldClient::RigctldClient(RigConnectionProfile profile, RigctldTransport *transport, ReconnectLadder ladder,
                             QObject *parent)
    : ReconnectingRigClient(std::move(ladder), parent), m_profile(std::move(profile)), m_transport(transport)
{
    // As a child, the transport is destroyed with the client even if dispose never runs.
    m_transport->setParent(this);
    connect(m_transport, &RigctldTransport::lines, this, &RigctldClient::onLine);
    connect(m_transport, &RigctldTransport::errors, this, [this](const QString &) {
        // The text itself stays with the transport; what matters is whether the link is gone.
        if (m_transport->isConnected())
            return;
        // A client whose link was up hands the loss to the base class for a background retry;
        // otherwise only the pending commands fail.
        if (linkUp())
            linkLost();
        else
            teardownPending(); // a handshake under way fails its step now and decides what follows
    });
}

RigctldClient::~RigctldClient()
{
    // Marked disposed and bumped first, so anything reached while the waiters are failed below
    // sees a disposed client: submit and pump refuse new work, and a pending reopen in handshake
    // is skipped.
    m_disposed = true;
    ++m_generation;
    // Waiters hear "failed" instead of hanging forever.
    teardownPending();
}

QCoro::Task<std::optional<RigState>> RigctldClient::readState()
{
    // Answers nullopt without queueing when the link is down; a read that fails or times out also
    // answers nullopt.
    if (!linkUp())
        co_return std::nullopt;
    // self becomes null if the client is destroyed while a reply is awaited, so each resume checks
    // it before touching members.
    QPointer<RigctldClient> self(this);
    // get_vfo_info is used only once checkRadio has learned that it parses; until then, or when it
    // did not parse, frequency and mode are read with two commands.
    if (m_vfoInfoSupported.value_or(false)) {
        const Reply r = co_await submit(commandLine(kGetVfoInfo, kCurrVfo), {});
        if (!self || !r.ok())
            co_return std::nullopt;
        co_return parseVfoInfo(r.lines, Clock::instance().nowLocal());
    }
    const Reply f = co_await submit(commandLine(QStringLiteral("+f")), {});
    if (!self || !f.ok())
        co_return std::nullopt;
    // A frequency is required but a mode is not: a failed mode read still gives a state with an
    // empty mode, and this path leaves split and vfo at RigState's defaults.
    const std::optional<qint64> hz = parseFreqBody(f.lines);
    if (!hz)
        co_return std::nullopt;
    const Reply m = co_await submit(commandLine(QStringLiteral("+m")), {});
    if (!self)
        co_return std::nullopt;
    RigState state;
    state.freqHz = *hz;
    state.mode = m.ok() ? parseModeBody(m.lines).value_or(QString()) : QString();
    state.asOf = Clock::instance().nowLocal();
    co_return state;
}

QCoro::Task<bool> RigctldClient::setMode(QString mode)
{
    // Built by write and commandLine: mode "USB" sends "+M USB 0" outside VFO mode and "+M currVFO
    // USB 0" in it.
    co_return co_await write(QStringLiteral("+M"), kCurrVfo, mode + QStringLiteral(" 0"));
}

QCoro::Task<bool> RigctldClient::setSplit(bool on, QString txVfo)
{
    // on with txVfo V becomes "+S 1 V", with currVFO before it in VFO mode.
    co_return co_await write(QStringLiteral("+S"), kCurrVfo, (on ? QStringLiteral("1 ") : QStringLiteral("0 ")) + txVfo);
}

QCoro::Task<bool> RigctldClient::setSplitMode(QString mode)
{
    // Split-mode, tone and tone-encoder writes tolerate refusal: a negative code answers false
    // without turning the client read-only.
    co_return co_await write(QStringLiteral("+X"), kCurrVfo, mode + QStringLiteral(" 0"), true);
}

QCoro::Task<bool> RigctldClient::setCtcssTone(QString vfo, double toneHz)
{
    // The tone is sent in tenths of a hertz via toneTenths, and the VFO item is the caller's
    // rather than currVFO.
    co_return co_await write(QStringLiteral("+\\set_ctcss_tone"), vfo, QString::number(toneTenths(toneHz)), true);
}

QCoro::Task<bool> RigctldClient::setToneEncoder(bool on, QString vfo)
{
    co_return co_await write(QStringLiteral("+\\set_func"), vfo, on ? QStringLiteral("TONE 1") : QStringLiteral("TONE 0"), true);
}

QCoro::Task<bool> RigctldClient::setFreq(qint64 hz)
{
    co_return co_await write(QStringLiteral("+F"), kCurrVfo, QString::number(hz));
}

QCoro::Task<bool> RigctldClient::setSplitFreq(qint64 hz)
{
    co_return co_await write(QStringLiteral("+I"), kCurrVfo, QString::number(hz));
}

void RigctldClient::closeLink()
{
    // Keeps the transport object and its signal connections, so a later handshake can reconnect
    // through it.
    m_transport->closeConnection();
}

void RigctldClient::releaseLink()
{
    // Disconnecting before dispose keeps any last lines or errors the transport emits while
    // shutting down from reaching onLine or the loss handler.
    disconnect(m_transport, nullptr, this, nullptr);
    m_transport->dispose();
}

QString RigctldClient::rejectionText() const
{
    return kRejectedPassword;
}

void RigctldClient::reportFailedAttempt(int attempt)
{
    // Only the first failure of each loop posts, so a long retry ladder does not repeat the
    // message.
    if (attempt == 1)
        postError(m_everConnected ? kLost : kUnreachable);
}

QString RigctldClient::commandLine(const QString &verb, const QString &vfo, const QString &argument) const
{
    // The VFO item follows the verb only when the daemon reported VFO mode, except for
    // get_vfo_info, which always takes one; an empty vfo becomes currVFO. For example, "+F" with
    // argument 7074000 gives "+F 7074000" outside VFO mode and "+F currVFO 7074000" in it.
    QString line = verb;
    if (m_vfoMode)
        line += QLatin1Char(' ') + (vfo.isEmpty() ? kCurrVfo : vfo);
    else if (verb == kGetVfoInfo)
        line += QLatin1Char(' ') + (vfo.isEmpty() ? kCurrVfo : vfo);
    if (!argument.isEmpty())
        line += QLatin1Char(' ') + argument;
    return line;
}

QCoro::Task<RigctldClient::Reply> RigctldClient::submit(QString text, SubmitOptions options)
{
    // Nothing is queued on a disposed client or a closed transport, so callers get failed at once
    // rather than a timeout.
    if (m_disposed || !m_transport->isConnected())
        co_return failedReply();
    // Only reads merge, matched on the full command text; each write is queued even when identical
    // to one already waiting.
    if (!options.isSet) {
        // The same question already asked gets the same answer.
        auto sameRead = [&text](const std::shared_ptr<Cmd> &c) { return c && !c->isSet && c->text == text; };
        if (sameRead(m_inFlight))
            co_return co_await m_inFlight->answer.future();
        for (const auto &queued : m_queue)
            if (sameRead(queued))
                co_return co_await queued->answer.future();
    }
    auto cmd = std::make_shared<Cmd>();
    cmd->text = std::move(text);
    cmd->isSet = options.isSet;
    cmd->isChkVfo = options.isChkVfo;
    cmd->bestEffort = options.bestEffort;
    // Handshake commands never count toward the two-miss limit, so a slow handshake fails its own
    // step instead of declaring a lost link.
    cmd->countsMisses = !options.handshake;
    // A write goes before the first queued read but after the writes already waiting, which keeps
    // writes in order: with [W1, R1, R2] queued, W2 gives [W1, W2, R1, R2].
    if (cmd->isSet) {
        auto firstRead = std::find_if(m_queue.begin(), m_queue.end(), [](const auto &c) { return !c->isSet; });
        m_queue.insert(firstRead, cmd);
    } else {
        m_queue.push_back(cmd);
    }
    const Completer<Reply> answer = cmd->answer;
    pump();
    co_return co_await answer.future();
}

void RigctldClient::pump()
{
    // One command on the wire at a time: pump does nothing while a reply is awaited, and it is
    // called again by complete, by onCmdTimeout and by the spacing timer.
    if (m_disposed || m_inFlight || m_queue.empty() || !m_transport->isConnected())
        return;
    // A write waits until kWriteSpacingMs after the latest reply of either kind; with the last
    // reply at 1000 ms and now at 1150 ms, pump runs again 50 ms later. Reads are not spaced.
    if (m_queue.front()->isSet) {
        std::optional<qint64> last = m_lastReadReplyMs;
        if (m_lastWriteReplyMs && (!last || *m_lastWriteReplyMs > *last))
            last = m_lastWriteReplyMs;
        const qint64 now = Clock::instance().nowMs();
        if (last && now - *last < kWriteSpacingMs) {
            m_spacingTimer.cancel();
            m_spacingTimer = Clock::instance().callLater(kWriteSpacingMs - (now - *last), this, [this] { pump(); });
            return;
        }
    }
    std::shared_ptr<Cmd> cmd = m_queue.front();
    m_queue.pop_front();
    m_inFlight = cmd;
    m_replyTimer.cancel();
    // The timer captures this command, so a timeout that fires after the command was answered
    // finds a different m_inFlight and is ignored.
    m_replyTimer = Clock::instance().callLater(kReplyTimeoutMs, this, [this, cmd] { onCmdTimeout(cmd); });
    // A failed send resolves its waiter with failed straight away and clears the reply timer.
    if (!m_transport->sendLine(cmd->text).ok) {
        m_inFlight.reset();
        m_replyTimer.cancel();
        cmd->answer.complete(failedReply());
    }
}

void RigctldClient::onLine(const QString &raw)
{
    // Blank lines are dropped before any state changes, so they neither end draining nor join a
    // body.
    const QString line = raw.trimmed();
    if (line.isEmpty())
        return;
    const std::optional<int> code = parseRprt(line);
    // After a timeout, every line up to and including the next RPRT belongs to the late answer and
    // is dropped, so it cannot be taken as the reply to the command sent next.
    if (m_draining) {
        if (code)
            m_draining = false;
        return;
    }
    if (!m_inFlight)
        return;
    std::shared_ptr<Cmd> cmd = m_inFlight;
    // chk_vfo is sent without the + prefix and answers with a single line, so the first non-blank
    // line is its whole reply, given code 0.
    if (cmd->isChkVfo) {
        Reply r;
        r.code = 0;
        r.lines = {line};
        complete(cmd, std::move(r));
        return;
    }
    // An RPRT line closes an extended answer, and the lines collected so far become its body.
    if (code) {
        Reply r;
        r.code = code;
        r.lines = cmd->body;
        complete(cmd, std::move(r));
        return;
    }
    RigctldTransport::addReplyLine(cmd->body, cmd->bodyChars, line);
}

void RigctldClient::complete(const std::shared_ptr<Cmd> &cmd, Reply reply)
{
    // A reply for a command that is no longer in flight is ignored.
    if (m_inFlight != cmd)
        return;
    m_inFlight.reset();
    m_replyTimer.cancel();
    (cmd->isSet ? m_lastWriteReplyMs : m_lastReadReplyMs) = Clock::instance().nowMs();
    // Any answer resets the miss count and lifts a stale status back to readOnly or connected, as
    // the write state says.
    m_misses = 0;
    if (m_status == RigConnectionStatus::stale)
        setStatus(m_readOnly ? RigConnectionStatus::readOnly : RigConnectionStatus::connected);
    cmd->answer.complete(std::move(reply));
    pump();
}

void RigctldClient::onCmdTimeout(const std::shared_ptr<Cmd> &cmd)
{
    if (m_inFlight != cmd)
        return;
    m_inFlight.reset();
    m_replyTimer = {};
    // Draining is skipped for chk_vfo, whose answer has no RPRT to end it. It is also skipped for
    // best-effort commands, which may get no answer at all and would otherwise swallow the next
    // command's reply up to its RPRT.
    if (!cmd->isChkVfo && !cmd->bestEffort)
        m_draining = true;
    cmd->answer.complete(timeoutReply());
    // Only non-handshake commands count: the first miss marks a live link stale, and the second
    // miss in a row (complete resets the count) reports the link lost and returns without pumping.
    if (cmd->countsMisses) {
        ++m_misses;
        if (m_misses >= 2) {
            linkLost();
            return;
        }
        if (linkUp())
            setStatus(RigConnectionStatus::stale);
    }
    pump();
}

void RigctldClient::teardownPending()
{
    // Both timers stop first, and the in-flight and queued commands are swapped out before their
    // waiters are completed, so anything submitted on resuming lands in a fresh queue.
    m_replyTimer.cancel();
    m_spacingTimer.cancel();
    if (auto cmd = std::exchange(m_inFlight, {}))
        cmd->answer.complete(failedReply());
    for (const auto &cmd : std::exchange(m_queue, {}))
        cmd->answer.complete(failedReply());
    // No draining and no misses are carried into the next connection.
    m_draining = false;
    m_misses = 0;
}

QCoro::Task<ReconnectLadder::Attempt> RigctldClient::handshake()
{
    QPointer<RigctldClient> self(this);
    // Captured so that a bump of m_generation during the reopen pause, as the destructor makes,
    // cancels the second attempt.
    const quint64 generation = m_generation;
    ReconnectLadder::Attempt attempt = co_await openAndShakeHands();
    // A daemon cuts a connection it accepts while closing a leaving client's
    // socket, before a word or after its first answers: a link the peer ended
    // before the handshake was done gets one more try. A silent or refusing
    // peer does not.
    if (self && attempt == ReconnectLadder::Attempt::failed && m_transport->lostByPeer()) {
        co_await Clock::instance().sleep(RigctldTransport::kReopenPauseMs);
        if (self && !m_disposed && m_generation == generation)
            attempt = co_await openAndShakeHands();
    }
    co_return attempt;
}

QCoro::Task<ReconnectLadder::Attempt> RigctldClient::openAndShakeHands()
{
    using Attempt = ReconnectLadder::Attempt;
    QPointer<RigctldClient> self(this);
    const RigctldTransportResult opened = co_await m_transport->connect();
    if (!self || !opened.ok)
        co_return Attempt::failed;
    // Per-connection flags are cleared before the first command of the new connection is sent.
    m_draining = false;
    m_misses = 0;
    m_readOnly = false;
    m_authRejected = false;

    if (!m_profile.password.isEmpty()) {
        // An unsendable password is a final rejection: it is not retried and never goes on the
        // wire.
        if (!isSendablePassword(m_profile.password)) {
            m_authRejected = true;
            co_return Attempt::rejected;
        }
        // Sent as a write so it goes ahead of any queued reads. A timeout or send failure is an
        // ordinary failed attempt; only a negative RPRT counts as a refusal.
        const Reply r = co_await submit(QStringLiteral("\\password ") + m_profile.password, {.isSet = true, .handshake = true});
        if (!self || r.timedOut || r.failed)
            co_return Attempt::failed;
        if (r.code && *r.code < 0) {
            m_authRejected = true;
            co_return Attempt::rejected;
        }
    }

    // The answer decides whether later commands carry a VFO item; an empty reply, or a line that
    // is neither 0 nor 1, fails the attempt.
    const Reply chk = co_await submit(QStringLiteral("\\chk_vfo"), {.isChkVfo = true, .handshake = true});
    if (!self || chk.timedOut || chk.failed || chk.lines.isEmpty())
        co_return Attempt::failed;
    const QRegularExpressionMatch m = chkVfoPattern().match(chk.lines.first().trimmed());
    if (!m.hasMatch())
        co_return Attempt::failed;
    m_vfoMode = m.captured(1) == QLatin1String("1");

    // Only silence or a failed send fails here; the code in the answer is not checked.
    const Reply dump = co_await submit(QStringLiteral("+\\dump_state"), {.handshake = true});
    if (!self || dump.timedOut || dump.failed)
        co_return Attempt::failed;

    // Best effort: its outcome is ignored, and a timeout on it does not drain.
    co_await submit(QStringLiteral("+\\client_version ") + kClientVersion, {.bestEffort = true, .handshake = true});
    if (!self)
        co_return Attempt::failed;

    // The daemon may answer while the radio behind it does not, so the attempt counts as connected
    // only when the radio read succeeds.
    const bool radioAnswers = co_await checkRadio();
    if (!self)
        co_return Attempt::failed;
    co_return radioAnswers ? Attempt::connected : Attempt::failed;
}

QCoro::Task<bool> RigctldClient::checkRadio()
{
    QPointer<RigctldClient> self(this);
    const SubmitOptions handshake{.handshake = true};
    // While support for get_vfo_info is unknown it is tried; once known, it is either used alone
    // or skipped.
    if (m_vfoInfoSupported.value_or(true)) {
        const Reply r = co_await submit(commandLine(kGetVfoInfo, kCurrVfo), handshake);
        // Silence or a failed send fails the check without learning anything, so the next
        // handshake tries again.
        if (!self || r.timedOut || r.failed)
            co_return false;
        const bool parsed = r.ok() && parseVfoInfo(r.lines, Clock::instance().nowLocal()).has_value();
        // When get_vfo_info is known to be supported, its parse result alone decides.
        if (m_vfoInfoSupported)
            co_return parsed;
        // Learned once for the life of the client.
        m_vfoInfoSupported = parsed;
        // A first try that did not parse marks it unsupported and falls through to the +f and +m
        // pair.
        if (parsed)
            co_return true;
    }
    const Reply f = co_await submit(commandLine(QStringLiteral("+f")), handshake);
    // The pair needs a parsed frequency and a clean mode answer; the mode text itself is not
    // checked.
    if (!self || !f.ok() || !parseFreqBody(f.lines))
        co_return false;
    const Reply m = co_await submit(commandLine(QStringLiteral("+m")), handshake);
    co_return self && m.ok();
}

QCoro::Task<bool> RigctldClient::write(QString verb, QString vfo, QString argument, bool tolerateRefusal)
{
    // Collapses the outcome to the bool of the RigClient interface, so refused and noAnswer both
    // give false.
    co_return co_await writeOutcome(std::move(verb), std::move(vfo), std::move(argument), tolerateRefusal) == RigWriteOutcome::done;
}

QCoro::Task<RigWriteOutcome> RigctldClient::writeOutcome(QString verb, QString vfo, QString argument, bool tolerateRefusal)
{
    // A down link or a read-only client answers before anything is queued, so a read-only client
    // sends no writes at all.
    if (!linkUp())
        co_return RigWriteOutcome::noAnswer;
    if (m_readOnly)
        co_return RigWriteOutcome::refused;
    QPointer<RigctldClient> self(this);
    const Reply r = co_await submit(commandLine(verb, vfo, argument), {.isSet = true});
    if (!self || r.timedOut || r.failed)
        co_return RigWriteOutcome::noAnswer;
    // A reply with no code counts as 0, that is done.
    const int code = r.code.value_or(0);
    if (code >= 0) {
        // Another write may have been refused while this one waited; a later success lifts
        // read-only again.
        if (m_readOnly) {
            m_readOnly = false;
            if (m_status == RigConnectionStatus::readOnly)
                setStatus(RigConnectionStatus::connected);
        }
        co_return RigWriteOutcome::done;
    }
    // A tolerated refusal answers refused but leaves the link writable. Otherwise the first
    // refusal posts kReadOnly once, and the status turns readOnly only from connected or stale.
    if (!tolerateRefusal) {
        if (!m_readOnly) {
            m_readOnly = true;
            postError(kReadOnly);
        }
        if (m_status == RigConnectionStatus::connected || m_status == RigConnectionStatus::stale)
            setStatus(RigConnectionStatus::readOnly);
    }
    co_return RigWriteOutcome::refused;
}

std::optional<RigState> RigctldClient::parseVfoInfo(const QStringList &lines, const QDateTime &asOf)
{
    std::optional<qint64> freq;
    QString mode;
    bool split = false;
    // Lines are checked in order, and a later match of the same kind overwrites an earlier one; a
    // Freq line whose number does not convert leaves freq as it was.
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (const auto m = freqPattern().match(line); m.hasMatch()) {
            bool ok = false;
            const qint64 hz = m.captured(1).toLongLong(&ok);
            if (ok)
                freq = hz;
        } else if (const auto m = modePattern().match(line); m.hasMatch()) {
            mode = m.captured(1);
        } else if (const auto m = splitPattern().match(line); m.hasMatch()) {
            // Any Split value other than 0 means split is on.
            split = m.captured(1) != QLatin1String("0");
        }
    }
    // Without a frequency there is no state, whatever else was found.
    if (!freq)
        return std::nullopt;
    RigState state;
    state.freqHz = *freq;
    state.mode = mode;
    state.vfo = kCurrVfo;
    state.split = split;
    state.asOf = asOf;
    return state;
}

std::optional<qint64> RigctldClient::parseFreqBody(const QStringList &lines)
{
    // The first pass takes the first labelled line; only when none matched does the second pass
    // take the first bare integer line, so ["14074000"] gives 14074000.
    for (const QString &raw : lines) {
        if (const auto m = freqPattern().match(raw.trimmed()); m.hasMatch()) {
            bool ok = false;
            const qint64 hz = m.captured(1).toLongLong(&ok);
            if (ok)
                return hz;
        }
    }
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        bool ok = false;
        const qint64 hz = line.toLongLong(&ok);
        if (ok && isInteger(line))
            return hz;
    }
    return std::nullopt;
}

std::optional<QString> RigctldClient::parseModeBody(const QStringList &lines)
{
    // A labelled Mode line wins; otherwise the first line that is an upper-case token is taken, so
    // ["USB", "2400"] gives "USB", because "2400" does not start with a letter.
    for (const QString &raw : lines)
        if (const auto m = modePattern().match(raw.trimmed()); m.hasMatch())
            return m.captured(1);
    static const QRegularExpression token(QStringLiteral("^[A-Z][A-Z0-9-]*$"));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (token.match(line).hasMatch() && !isInteger(line))
            return line;
    }
    return std::nullopt;
}

std::optional<int> RigctldClient::parseRprt(const QString &line)
{
    const QRegularExpressionMatch m = rprtPattern().match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int code = m.captured(1).toInt(&ok);
    // A number too large for int fails toInt and gives nullopt, so onLine then treats the line as
    // body text.
    return ok ? std::optional<int>(code) : std::nullopt;
}

qint64 RigctldClient::toneTenths(double toneHz)
{
    // Rounds rather than truncates, so a product that lands a hair below a whole number in
    // floating point still gives that number.
    return std::llround(toneHz * 10.0);
}

QString RigctldClient::writeOutcomeName(RigWriteOutcome outcome)
{
    // noAnswer, and any value outside the three enumerators, falls to the final return.
    switch (outcome) {
    case RigWriteOutcome::done:
        return QStringLiteral("RigWriteOutcome.done");
    case RigWriteOutcome::refused:
        return QStringLiteral("RigWriteOutcome.refused");
    case RigWriteOutcome::noAnswer:
        break;
    }
    return QStringLiteral("RigWriteOutcome.noAnswer");
}

#include "moc_rigctld_client.cpp"
