/*
 * Drives a rotator over a raw byte transport, letting a pluggable codec encode the frames and
 * parse the replies. The base class calls handshake on each connection; it opens the transport,
 * resets all per-link state, sends the codec's opening frames and usually confirms that a position
 * query is answered. Every write goes through writeFrame, which spaces writes by m_writeGapMs
 * using m_lastWriteMs. Questions go through exchange, which keeps a single m_pending; it is
 * settled by onBytes→handleFrame when a parsed frame arrives, by onReplyTimeout, or by tearDown.
 * One timeout marks the link stale; two in a row hand it to the reconnect loop through
 * failureStep.
 */
#include "rotor_control/protocol/codec_rotor_client.h"

#include "rotor_control/transport/rotor_byte_transport.h"

#include <cmath>

namespace codec_rotor_client_detail {
const QString source = QStringLiteral("rotor codec");

// Used only when the profile declares no usable limits. It copies the codec's travel box, treats
// an unset southZero as false, and picks the type from whether the codec has elevation.
RotorLimits fallbackLimits(const RotorCodecCaps &caps, const RotorConnectionProfile &profile)
{
    RotorLimits limits;
    limits.minAz = caps.minAz;
    limits.maxAz = caps.maxAz;
    limits.minEl = caps.minEl;
    limits.maxEl = caps.maxEl;
    limits.southZero = profile.southZero.value_or(false);
    limits.type = caps.hasElevation ? QStringLiteral("AzEl") : QStringLiteral("Azimuth");
    limits.source = RotorLimitsSource::conservativeDefault;
    return limits;
}
} // namespace codec_rotor_client_detail

// The initialisers read m_codec and m_profile, which works only because those members are declared
// before m_writeGapMs and m_fallbackLimits in the header. Codecs flagged slowCommands get 250 ms
// between writes instead of 50.
CodecRotorClient::CodecRotorClient(std::unique_ptr<RotorCodec> codec, RotorConnectionProfile profile,
                                   RotorByteTransport *transport, ReconnectLadder ladder, QObject *parent)
    : ReconnectingRotorClient(std::move(ladder), parent), m_codec(std::move(codec)), m_profile(std::move(profile)),
      m_transport(transport), m_writeGapMs(m_codec->caps().slowCommands ? slowWriteGapMs : writeGapMs),
      m_fallbackLimits(codec_rotor_client_detail::fallbackLimits(m_codec->caps(), m_profile))
{
    // Reparenting hands the transport's lifetime to this client's Qt object tree.
    m_transport->setParent(this);
    connect(m_transport, &RotorByteTransport::bytes, this, &CodecRotorClient::onBytes);
    connect(m_transport, &RotorByteTransport::errors, this, &CodecRotorClient::onTransportError);
}

CodecRotorClient::~CodecRotorClient()
{
    // Runs here, in the derived destructor, so that dispose's virtual tearDown, closeLink and
    // releaseLink still reach this class's overrides.
    dispose();
}

RotorLimits CodecRotorClient::limits() const
{
    // Profile limits, when usable, always win over the codec's box.
    if (auto declared = m_profile.usableDeclaredLimits())
        return *declared;
    return m_fallbackLimits;
}

bool CodecRotorClient::transportConnected() const
{
    return m_transport && m_transport->isConnected();
}

QCoro::Task<bool> CodecRotorClient::handshake()
{
    // The client may be deleted while suspended; after each co_await, a null self means nothing
    // may be touched.
    QPointer<CodecRotorClient> self(this);
    if (!m_transport || m_disposed)
        co_return false;
    const RotorTransportResult connected = co_await m_transport->connect();
    if (!self)
        co_return false;
    if (!connected) {
        // A transport used after its end is our own mistake, not the network's.
        if (m_transport && m_transport->isDisposed())
            diagnosticsSink(connected.error, codec_rotor_client_detail::source);
        co_return false;
    }
    // A new link starts clean: no stale bytes, no counted misses, no pacing delay before the first
    // write, and a reset codec parser.
    m_buffer.clear();
    m_misses = 0;
    m_lastWriteMs.reset();
    m_codec->reset();
    for (const QByteArray &frame : m_codec->encodeOpen()) {
        const bool sent = co_await writeFrame(frame);
        if (!self || !sent)
            co_return false;
    }
    // A codec without a position query cannot be checked, so an open transport is enough.
    if (m_codec->encodeGetPosition().isEmpty())
        co_return true; // nothing to ask: the open socket is all there is
    const std::optional<RotorPosition> position = co_await readPosition();
    if (!self)
        co_return false;
    // Some controllers stay silent on the first query; their caps let the handshake succeed
    // anyway.
    co_return position.has_value() || m_codec->caps().toleratesSilentPositionQuery;
}

QCoro::Task<std::optional<RotorPosition>> CodecRotorClient::getPosition()
{
    if (!linkUsable())
        co_return std::nullopt;
    co_return co_await readPosition();
}

// Sends each question in turn and merges the answers: a later answer's az or el overwrites the
// earlier one, so a codec that asks for azimuth and elevation separately still yields one
// position. Any missing or error answer aborts. Elevation may stay absent; azimuth may not.
QCoro::Task<std::optional<RotorPosition>> CodecRotorClient::readPosition()
{
    QPointer<CodecRotorClient> self(this);
    const RotorCodec::FrameList questions = m_codec->encodeGetPosition();
    if (questions.isEmpty())
        co_return std::nullopt;
    std::optional<double> az;
    std::optional<double> el;
    for (const QByteArray &question : questions) {
        const std::optional<RotorFrame> answer = co_await exchange(question);
        if (!self || !answer || answer->kind == RotorFrameKind::error)
            co_return std::nullopt;
        if (answer->az)
            az = answer->az;
        if (answer->el)
            el = answer->el;
    }
    if (!az)
        co_return std::nullopt;
    co_return RotorPosition{*az, el};
}

// The checks run in this order: link, finite bearing, codec readiness, then clamping to the limits
// in force. A codec that returns multi-frame sets takes the first branch; otherwise a single frame
// is sent.
QCoro::Task<RotorError> CodecRotorClient::setPosition(double az, double el)
{
    if (!linkUsable())
        co_return RotorError::other();
    // A bearing that is no number must never reach the wire.
    if (!std::isfinite(az) || !std::isfinite(el))
        co_return RotorError::other();
    if (!m_codec->ready())
        co_return RotorError::notAvailable();
    const RotorLimits limits = this->limits();
    az = limits.clampAz(az);
    el = limits.clampEl(el);

    QPointer<CodecRotorClient> self(this);
    if (const std::optional<RotorCodec::FrameList> frames = m_codec->encodeSetFrames(az, el)) {
        // Between frames the coroutine sleeps for the codec's gap, on top of writeFrame's own
        // pacing, then rechecks that the client and link survived the pause.
        const qint64 gap = m_codec->setInterFrameGapMs();
        for (qsizetype i = 0; i < frames->size(); ++i) {
            if (i > 0 && gap > 0) {
                co_await Clock::instance().sleep(gap);
                if (!self || !linkUsable())
                    co_return RotorError::other();
            }
            const bool sent = co_await writeFrame(frames->at(i));
            if (!self || !sent)
                co_return RotorError::other();
        }
        co_return RotorError::ok();
    }
    const std::optional<QByteArray> frame = m_codec->encodeSetPosition(az, el);
    if (!frame)
        co_return RotorError::notAvailable();

    if (m_codec->protocol() != RotorProtocol::prosistelD) {
        // These controllers do not acknowledge a set: ok means the bytes were
        // written, not that the rotator moved. The pointing engine's watchdog
        // judges the movement from the positions that follow.
        const bool sent = co_await writeFrame(*frame);
        co_return self && sent ? RotorError::ok() : RotorError::other();
    }
    // Only this protocol answers a set, so only here can a refusal be seen. An error answer
    // becomes a limit error.
    const std::optional<RotorFrame> answer = co_await exchange(*frame);
    if (!self || !answer)
        co_return RotorError::other();
    if (answer->kind == RotorFrameKind::error) {
        noteRefusal(answer->message);
        co_return RotorError::limit();
    }
    // An accepted set lifts an earlier refusal.
    if (m_status == RotorConnectionStatus::refused)
        setStatus(RotorConnectionStatus::connected);
    co_return RotorError::ok();
}

QCoro::Task<RotorError> CodecRotorClient::stopRotor()
{
    if (!linkUsable())
        co_return RotorError::other();
    // Fire-and-forget: no reply is awaited.
    const bool sent = co_await writeFrame(m_codec->encodeStop());
    co_return sent ? RotorError::ok() : RotorError::other();
}

// Posts the refusal text. Only connected or stale links drop to refused, so connecting or off are
// never overwritten.
void CodecRotorClient::noteRefusal(const std::optional<QString> &message)
{
    if (message)
        postError(QStringLiteral("Your rotator refused the command — ") + *message + QStringLiteral("."));
    else
        postError(QStringLiteral("Your rotator refused the command."));
    if (m_status == RotorConnectionStatus::connected || m_status == RotorConnectionStatus::stale)
        setStatus(RotorConnectionStatus::refused);
}

// Pacing example: gap 50, last write at 1000, now 1020 → since 20, so it sleeps 30. It then loops
// and recomputes, because another writer may have written during the sleep. A negative since, from
// a clock that went backwards, writes at once. A failed send leaves m_lastWriteMs untouched.
QCoro::Task<bool> CodecRotorClient::writeFrame(QByteArray frame)
{
    if (m_disposed || !transportConnected())
        co_return false;
    QPointer<CodecRotorClient> self(this);
    // Several writers may wait out the gap together: each looks again after it.
    while (m_lastWriteMs) {
        const qint64 since = Clock::instance().nowMs() - *m_lastWriteMs;
        if (since < 0 || since >= m_writeGapMs)
            break;
        co_await Clock::instance().sleep(m_writeGapMs - since);
        if (!self || m_disposed || !transportConnected())
            co_return false;
    }
    const RotorTransportResult sent = m_transport->send(frame);
    if (!sent) {
        diagnosticsSink(sent.error, codec_rotor_client_detail::source);
        co_return false;
    }
    m_lastWriteMs = Clock::instance().nowMs();
    co_return true;
}

// A second caller gets an immediate failure while a question is pending. The reply timer starts
// only after the write, so time spent waiting out the pacing gap is not counted against
// replyTimeoutMs.
QCoro::Task<std::optional<RotorFrame>> CodecRotorClient::exchange(QByteArray frame)
{
    if (m_pending)
        co_return std::nullopt; // one question at a time; nothing is queued
    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    QPointer<CodecRotorClient> self(this);
    const bool sent = co_await writeFrame(std::move(frame));
    if (!self)
        co_return std::nullopt;
    if (!sent) {
        completePending(pending, std::nullopt);
        co_return std::nullopt;
    }
    // tearDown may have settled this pending during the write; in that case no timer is started.
    if (m_pending == pending) {
        // handleFrame routes frames to the pending question only once armed, so bytes that arrive
        // before the question is written are not taken as its answer.
        pending->armed = true;
        pending->timer = Clock::instance().callLater(replyTimeoutMs, this, [this, pending] { onReplyTimeout(pending); });
    }
    co_return co_await pending->done.future();
}

// Ignores a pending that is no longer current. It clears m_pending before completing, so the slot
// is already free when the result is delivered.
void CodecRotorClient::completePending(PendingPtr pending, std::optional<RotorFrame> frame)
{
    if (!pending || m_pending != pending)
        return;
    m_pending.reset();
    pending->timer.cancel();
    pending->done.complete(std::move(frame));
}

// m_misses counts consecutive timeouts, because every parsed frame resets it. The first timeout
// marks the link stale; the second starts the reconnect loop.
void CodecRotorClient::onReplyTimeout(const PendingPtr &pending)
{
    if (m_pending != pending)
        return;
    completePending(pending, std::nullopt);
    ++m_misses;
    if (m_misses >= 2) {
        failureStep();
        return;
    }
    if (linkUsable())
        setStatus(RotorConnectionStatus::stale);
}

// Overflow example: buffer 4090 + chunk 10 > 4096 → fromBuffer = 64 − 10 = 54, so the buffer keeps
// its last 54 bytes plus all 10 new ones. With a 100-byte chunk, fromBuffer is 0 and only the
// chunk's last 64 bytes remain.
void CodecRotorClient::onBytes(const QByteArray &chunk)
{
    if (m_disposed)
        return;
    if (m_buffer.size() + chunk.size() > maxBufferBytes) {
        // Only the tail survives the cut, so only the tail is copied.
        const qsizetype fromBuffer = std::max<qsizetype>(0, keptBytesOnOverflow - chunk.size());
        m_buffer = m_buffer.right(fromBuffer) + chunk.right(keptBytesOnOverflow - fromBuffer);
    } else {
        m_buffer.append(chunk);
    }
    while (!m_buffer.isEmpty()) {
        // A nullopt means an incomplete frame, so parsing waits for more bytes. Discard frames are
        // consumed without being handled.
        const std::optional<RotorFrame> frame = m_codec->tryParse(m_buffer);
        if (!frame)
            break;
        if (frame->consumed <= 0) {
            m_buffer.remove(0, 1); // a faulty codec must not stall the loop
            continue;
        }
        m_buffer.remove(0, std::min(frame->consumed, m_buffer.size()));
        if (frame->kind != RotorFrameKind::discard)
            handleFrame(*frame);
    }
}

// Any frame proves the controller is alive. Unsolicited error frames reach the user; other
// unsolicited frames are dropped.
void CodecRotorClient::handleFrame(const RotorFrame &frame)
{
    m_misses = 0;
    if (m_status == RotorConnectionStatus::stale)
        setStatus(RotorConnectionStatus::connected);
    if (m_pending && m_pending->armed) {
        completePending(m_pending, frame);
        return;
    }
    if (frame.kind == RotorFrameKind::error)
        postError(QStringLiteral("Your rotator reported: ") + frame.message.value_or(QString()) + QStringLiteral("."));
}

// Errors while the transport still reports itself connected are ignored.
void CodecRotorClient::onTransportError()
{
    // The transport's own words are not passed on; the loop says it once.
    if (!transportConnected())
        failureStep();
}

// Fails a waiting question and resets the buffer, miss count and pacing, so the next link starts
// fresh.
void CodecRotorClient::tearDown()
{
    if (m_pending)
        completePending(m_pending, std::nullopt);
    m_buffer.clear();
    m_misses = 0;
    m_lastWriteMs.reset();
}

void CodecRotorClient::closeLink()
{
    if (m_transport)
        m_transport->closeConnection();
}

// Slots are disconnected first so that disposing the transport cannot call back into onBytes or
// onTransportError.
void CodecRotorClient::releaseLink()
{
    if (m_transport) {
        disconnect(m_transport, nullptr, this, nullptr);
        m_transport->dispose();
    }
}

#include "moc_codec_rotor_client.cpp"
