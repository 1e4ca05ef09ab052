/*
 * Runs a direct CAT link by pairing a codec with a byte transport on top of the reconnecting base
 * class. Commands become byte frames, and writeFrame spaces them by the codec's write gap. A query
 * goes through exchange, which fills the single Pending slot; the next parsed frame or a 2000 ms
 * timer completes it. Incoming chunks are cut into buffer-sized pieces, parsed frame by frame and
 * merged into m_lastState, then handed to the waiting request or posted as rig errors. handshake
 * opens the transport, resets the buffer and codec, sends the open frames, and counts as connected
 * only once one reading comes back.
 */
#include "rig_control/protocol/codec_rig_client.h"

#include "rig_control/transport/rig_byte_transport.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

CodecRigClient::CodecRigClient(std::unique_ptr<RigCodec> codec, RigByteTransport *transport, ReconnectLadder ladder,
                               QObject *parent)
    : ReconnectingRigClient(std::move(ladder), parent), m_codec(std::move(codec)), m_transport(transport)
{
    // As a Qt child the transport is deleted with the client; releaseLink disposes it earlier, on
    // dispose.
    m_transport->setParent(this);
    connect(m_transport, &RigByteTransport::bytes, this, &CodecRigClient::onBytes);
    connect(m_transport, &RigByteTransport::errors, this, &CodecRigClient::onTransportError);
    connect(m_transport, &RigByteTransport::infos, this, &CodecRigClient::onTransportInfo);
}

CodecRigClient::~CodecRigClient()
{
    m_disposed = true;
    // Bumping the generation makes any start or reconnect loop still suspended treat its result as
    // outdated when it resumes.
    ++m_generation;
    // Waiters hear "nothing" instead of hanging forever.
    teardownPending();
}

qint64 CodecRigClient::writeGapMs() const
{
    // The gap is 250 ms when the codec marks its commands slow, else 50 ms.
    return m_codec->caps().slowCommands ? kSlowWriteGapMs : kWriteGapMs;
}

QCoro::Task<std::optional<RigState>> CodecRigClient::readState()
{
    // readStateNow is called directly inside the handshake, because status is still connecting
    // there and linkUp would refuse.
    if (!linkUp())
        co_return std::nullopt;
    co_return co_await readStateNow();
}

QCoro::Task<bool> CodecRigClient::setMode(QString mode)
{
    if (!linkUp())
        co_return false;
    // writeOptional answers false without sending when the codec has no frame for this mode.
    co_return co_await writeOptional(m_codec->encodeSetMode(mode));
}

QCoro::Task<bool> CodecRigClient::setSplit(bool on, QString txVfo)
{
    // The codec's split command carries only on or off, so the transmit VFO name plays no part.
    Q_UNUSED(txVfo);
    if (!linkUp() || !m_codec->caps().supportsSplit)
        co_return false;
    co_return co_await writeOptional(m_codec->encodeSetSplit(on));
}

QCoro::Task<bool> CodecRigClient::setSplitMode(QString)
{
    co_return false;
}

QCoro::Task<bool> CodecRigClient::setCtcssTone(QString, double)
{
    co_return false;
}

QCoro::Task<bool> CodecRigClient::setToneEncoder(bool, QString)
{
    co_return false;
}

QCoro::Task<bool> CodecRigClient::setFreq(qint64 hz)
{
    if (!linkUp())
        co_return false;
    co_return co_await writeOptional(m_codec->encodeSetFreqHz(hz));
}

QCoro::Task<bool> CodecRigClient::setSplitFreq(qint64 hz)
{
    // Without split-frequency support in the codec's caps nothing is sent and the caller hears
    // false.
    if (!linkUp() || !m_codec->caps().supportsSplitFreq)
        co_return false;
    co_return co_await writeOptional(m_codec->encodeSetSplitFreqHz(hz));
}

void CodecRigClient::closeLink()
{
    m_transport->closeConnection();
}

void CodecRigClient::releaseLink()
{
    // Cutting every signal first keeps late bytes, errors or infos from reaching this client while
    // the transport is disposed.
    disconnect(m_transport, nullptr, this, nullptr);
    m_transport->dispose();
}

QString CodecRigClient::rejectionText() const
{
    // Empty unless the last handshake met a permanent transport failure; the base class posts this
    // text when an attempt is rejected.
    return m_permanentFailure.value_or(QString());
}

void CodecRigClient::linkEstablished()
{
    // Forgetting the last retry text lets the next outage report its error even when the text
    // matches the previous outage.
    m_lastRetryText.reset();
}

QCoro::Task<ReconnectLadder::Attempt> CodecRigClient::handshake()
{
    using Attempt = ReconnectLadder::Attempt;
    // Every await can outlive the client, so self is checked after each one and the attempt ends
    // as failed if the client went.
    QPointer<CodecRigClient> self(this);
    // While set, reply timeouts and transport errors do not call linkLost; the attempt's own
    // result decides what follows.
    m_inHandshake = true;
    // Cleared however the handshake ends, unless the client went with it.
    const auto leaveHandshake = qScopeGuard([self] {
        if (self)
            self->m_inHandshake = false;
    });
    // Both reasons are cleared so one attempt never reports the text of an earlier one.
    m_lastTransportError.reset();
    m_permanentFailure.reset();

    const RigByteTransportResult opened = co_await m_transport->connect();
    if (!self)
        co_return Attempt::failed;
    if (!opened.ok) {
        if (opened.failure) {
            m_lastTransportError = opened.failure->message;
            // A permanent failure makes the attempt rejected: the base class posts this message
            // and turns the client off without further retries.
            if (opened.failure->permanent) {
                m_permanentFailure = opened.failure->message;
                co_return Attempt::rejected;
            }
        }
        co_return Attempt::failed;
    }
    // The old link's bytes, miss count and write spacing are dropped, and the codec is reset,
    // before the first open frame goes out.
    m_buffer.clear();
    m_misses = 0;
    m_lastWriteMs.reset();
    m_codec->reset();
    for (const QByteArray &frame : m_codec->encodeOpen()) {
        const bool sent = co_await writeFrame(frame);
        if (!self || !sent)
            co_return Attempt::failed;
    }
    // A radio that takes the open frames but never answers with a frequency fails the attempt.
    const std::optional<RigState> state = co_await readStateNow();
    if (!self)
        co_return Attempt::failed;
    co_return state ? Attempt::connected : Attempt::failed;
}

QCoro::Task<std::optional<RigState>> CodecRigClient::readStateNow()
{
    const RigFrameList frames = m_codec->encodeReadState();
    // A codec without read frames gives no reading.
    if (frames.isEmpty())
        co_return std::nullopt;
    QPointer<CodecRigClient> self(this);
    std::optional<qint64> freq;
    std::optional<QString> mode;
    std::optional<bool> split;
    for (const QByteArray &frame : frames) {
        const std::optional<RigFrame> reply = co_await exchange(frame);
        if (!self || !reply || reply->kind == RigFrameKind::error)
            co_return std::nullopt;
        // Fields come from what each reply says it is, never from which
        // question it answered, so a late acknowledgement cannot give a wrong value.
        if (reply->freq)
            freq = reply->freq;
        if (reply->mode)
            mode = reply->mode;
        if (reply->split)
            split = reply->split;
    }
    // Example: for two read frames, where the first reply carries the frequency and the second the
    // mode, both are kept; with no frequency at all there is no reading, a missing mode becomes
    // empty and a missing split false.
    if (!freq)
        co_return std::nullopt;
    RigState state;
    state.freqHz = *freq;
    state.mode = mode.value_or(QString());
    state.split = split.value_or(false);
    state.asOf = Clock::instance().nowLocal();
    // This reading becomes the base into which handleFrame merges later unsolicited state frames.
    m_lastState = state;
    co_return state;
}

QCoro::Task<std::optional<RigFrame>> CodecRigClient::exchange(QByteArray frame)
{
    // Only one request waits at a time: a second caller gets no answer at once instead of
    // queueing.
    if (m_pending)
        co_return std::nullopt;
    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    // The timer is armed before the write, so the 2000 ms window includes any write-gap wait; the
    // lambda's copy keeps the Pending alive.
    pending->timer = Clock::instance().callLater(kReplyTimeoutMs, this, [this, pending] { onReplyTimeout(pending); });
    // Holding the completer locally keeps the answer reachable after completePending clears
    // m_pending.
    const Completer<std::optional<RigFrame>> answer = pending->answer;
    QPointer<CodecRigClient> self(this);
    const bool sent = co_await writeFrame(std::move(frame));
    if (!self)
        co_return std::nullopt;
    if (!sent) {
        // A failed write frees the slot and cancels the timer at once, so no miss is counted for a
        // frame that never went out.
        completePending(pending, std::nullopt);
        co_return std::nullopt;
    }
    co_return co_await answer.future();
}

QCoro::Task<bool> CodecRigClient::writeOptional(std::optional<RigByteFrame> frame)
{
    if (!frame)
        co_return false;
    co_return co_await writeFrame(std::move(*frame));
}

QCoro::Task<bool> CodecRigClient::writeFrame(QByteArray bytes)
{
    // Nothing is written after disposal or while the transport reports no connection.
    if (m_disposed || !m_transport->isConnected())
        co_return false;
    QPointer<CodecRigClient> self(this);
    // Measured again after each wait: a write that went out meanwhile moves the gap.
    while (m_lastWriteMs) {
        // Example: with a 50 ms gap and the last write 20 ms ago, wait is 30 ms; 70 ms ago gives
        // -20 and the send goes out at once.
        const qint64 wait = *m_lastWriteMs + writeGapMs() - Clock::instance().nowMs();
        if (wait <= 0)
            break;
        co_await Clock::instance().sleep(wait);
        if (!self || m_disposed || !m_transport->isConnected())
            co_return false;
    }
    if (!m_transport->send(bytes).ok)
        co_return false;
    // Only a successful send moves the start of the next gap.
    m_lastWriteMs = Clock::instance().nowMs();
    co_return true;
}

void CodecRigClient::completePending(const std::shared_ptr<Pending> &pending, std::optional<RigFrame> frame)
{
    // A Pending that was already completed or replaced is ignored, so each completer is completed
    // at most once.
    if (!pending || m_pending != pending)
        return;
    // The slot is freed before completing so the next exchange finds it empty.
    m_pending.reset();
    pending->timer.cancel();
    pending->answer.complete(std::move(frame));
}

void CodecRigClient::onReplyTimeout(const std::shared_ptr<Pending> &pending)
{
    if (m_pending != pending)
        return;
    completePending(pending, std::nullopt);
    // Misses count consecutive timeouts only: handleFrame resets the count on any parsed frame, so
    // one reply between two timeouts starts the count again.
    ++m_misses;
    if (m_misses == 1 && linkUp())
        setStatus(RigConnectionStatus::stale);
    // A handshake that hears nothing fails by itself; its caller decides what follows.
    if (m_misses >= 2 && !m_inHandshake)
        linkLost();
}

void CodecRigClient::onBytes(const QByteArray &chunk)
{
    // Bytes arriving once the destructor has begun are dropped.
    if (m_disposed)
        return;
    // A codec that breaks its promise never to throw must not take the event loop down.
    try {
        parseBuffer(chunk);
    } catch (const std::exception &error) {
        // Clearing the buffer keeps the bytes that made the codec throw from being parsed again
        // with the next chunk.
        m_buffer.clear();
        diagnosticsSink(QString::fromUtf8(error.what()), QStringLiteral("zone"));
    }
}

void CodecRigClient::parseBuffer(const QByteArray &chunk)
{
    // Taken a buffer's worth at a time, so a large chunk never lands whole
    // before the cut; a reply within the cap parses just as it would whole.
    for (qsizetype at = 0; at < chunk.size() && !m_disposed; at += kMaxBufferedBytes)
        parsePiece(QByteArrayView(chunk).sliced(at, std::min(kMaxBufferedBytes, chunk.size() - at)));
}

void CodecRigClient::parsePiece(QByteArrayView piece)
{
    m_buffer.append(piece);
    while (!m_buffer.isEmpty()) {
        const std::optional<RigFrame> frame = m_codec->tryParse(m_buffer);
        // No frame means the buffer holds no complete frame yet; the rest waits for more bytes.
        if (!frame)
            break;
        if (frame->consumed <= 0) {
            // A frame that claims no bytes would loop forever, so one byte is skipped to move past
            // it.
            m_buffer.remove(0, 1);
            continue;
        }
        // Capped at the buffer size so a larger consumed count cannot remove past the end.
        m_buffer.remove(0, std::min(frame->consumed, m_buffer.size()));
        // Discard frames only consume their bytes: they neither reset the miss count nor answer a
        // waiting request.
        if (frame->kind != RigFrameKind::discard)
            handleFrame(*frame);
        // Completing a request can resume code that disposes the client; parsing stops there.
        if (m_disposed)
            return;
    }
    // Example: 4100 unparsed bytes are cut to the last 64, so noise cannot grow the buffer without
    // bound.
    if (m_buffer.size() > kMaxBufferedBytes)
        m_buffer = m_buffer.right(kKeptNoiseBytes);
}

void CodecRigClient::handleFrame(const RigFrame &frame)
{
    // Any non-discard frame, an error included, counts as a sign of life and brings a stale link
    // back to connected.
    m_misses = 0;
    if (m_status == RigConnectionStatus::stale)
        setStatus(RigConnectionStatus::connected);
    if (frame.kind == RigFrameKind::state) {
        const QDateTime now = Clock::instance().nowLocal();
        // Before any reading, a state frame without a frequency is not stored; afterwards each
        // field a frame carries overwrites the last reading and the rest are kept.
        if (!m_lastState) {
            if (frame.freq) {
                RigState state;
                state.freqHz = *frame.freq;
                state.mode = frame.mode.value_or(QString());
                state.ptt = frame.ptt.value_or(false);
                state.split = frame.split.value_or(false);
                state.asOf = now;
                m_lastState = state;
            }
        } else {
            RigState state = *m_lastState;
            state.asOf = now;
            if (frame.freq)
                state.freqHz = *frame.freq;
            if (frame.mode)
                state.mode = *frame.mode;
            if (frame.ptt)
                state.ptt = *frame.ptt;
            if (frame.split)
                state.split = *frame.split;
            m_lastState = state;
        }
    }
    // A waiting request receives every non-discard frame; readStateNow turns an error reply into
    // no reading.
    if (const std::shared_ptr<Pending> pending = m_pending) {
        completePending(pending, frame);
        return;
    }
    // Only error frames that no request waited for are posted to the user.
    if (frame.kind == RigFrameKind::error)
        postError(QStringLiteral("Your rig reported: ") + frame.message.value_or(QString()) + QLatin1Char('.'));
}

void CodecRigClient::onTransportError(const QString &message)
{
    // Errors count only once the transport reports itself disconnected; the message becomes the
    // text of the next retry report.
    if (m_disposed || m_transport->isConnected())
        return;
    m_lastTransportError = message;
    if (!m_inHandshake)
        linkLost();
}

void CodecRigClient::onTransportInfo(const QString &message)
{
    if (m_disposed)
        return;
    postInfo(message);
    if (!m_transport->isConnected() && linkUp()) {
        // The waiting request answers nothing, and clearing m_running keeps linkLost from starting
        // a reconnect loop.
        teardownPending();
        // The link was handed to someone else: nothing to retry until started again.
        m_running = false;
        setStatus(RigConnectionStatus::off);
    }
}

void CodecRigClient::teardownPending()
{
    // The slot is emptied before completing, so a timer that fires later finds no match and counts
    // no miss.
    if (auto pending = std::exchange(m_pending, {})) {
        pending->timer.cancel();
        pending->answer.complete(std::nullopt);
    }
    m_buffer.clear();
    m_misses = 0;
    m_lastWriteMs.reset();
}

void CodecRigClient::reportFailedAttempt(int attempt)
{
    // Example: attempts 1, 2 and 3 failing with the same message post once, at attempt 1; after
    // the first attempt, a later one without an error text posts nothing.
    if (attempt > 1 && (!m_lastTransportError || m_lastTransportError == m_lastRetryText))
        return;
    postError(retryMessage(m_lastTransportError, m_everConnected));
    m_lastRetryText = m_lastTransportError;
}

QString CodecRigClient::retryMessage(const std::optional<QString> &error, bool everConnected)
{
    if (!error)
        return everConnected ? QStringLiteral("Rig connection lost — retrying in background.")
                             : QStringLiteral("Could not reach rig control — retrying in background.");
    if (everConnected)
        return QStringLiteral("Rig connection lost. ") + *error + QStringLiteral(" Retrying in background.");
    // Before any connection the transport's own text is trimmed and given a full stop, so "port
    // busy" becomes "port busy. Retrying in background."
    QString text = error->trimmed();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral(" Retrying in background.");
}

#include "moc_codec_rig_client.cpp"
