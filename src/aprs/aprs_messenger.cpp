/*
 * Keeps the APRS message conversation and sends messages with retries. sendMessage numbers and
 * encodes a message, appends an outgoing entry in the sending state and hands the line to attempt.
 * attempt writes the line through the line sink and arms one retry timer per peer-and-number key.
 * onRetry resends until maxAttempts and then marks the entry failed, while onIncoming settles it
 * on a matching ack or rej. Received messages are acknowledged, de-duplicated and appended as
 * unread. m_epoch, bumped by reset, and m_disposed, set by dispose, stop pending attempts, and
 * changed tells the view to redraw.
 */
#include "aprs/aprs_messenger.h"

#include "platform/async_util.h"
#include "services/diagnostics_service.h"
#include "utils/error_sanitizer.h"

#include <QPointer>

namespace {
// Peer "W1AW" and number "12" give "W1AW|12"; this key names both the entry and its retry timer.
QString entryKey(const QString &peer, const QString &number) { return peer + u'|' + number; }

// Parameters, not lambda captures: they live in the coroutine's own frame.
QCoro::Task<> sendWithoutWaiting(AprsMessenger::LineSink sink, QString line)
{
    co_await sink(std::move(line));
}
} // namespace

AprsMessenger::AprsMessenger(QString call, QObject *parent) : QObject(parent), m_myCall(std::move(call))
{
    // Starts at 1 to 90000 from the clock's seconds. For example, 12,345,678 ms gives 12345 %
    // 90000 + 1 = 12346.
    m_nextMsgNo = static_cast<int>((Clock::instance().nowMs() / 1000) % 90000) + 1;
}

AprsMessenger::~AprsMessenger()
{
    cancelTimers();
}

QCoro::Task<std::optional<QString>> AprsMessenger::sendMessage(QString to, QString text)
{
    // Errors come back as short strings; none means the line was handed on, not that it was
    // delivered.
    if (m_verified != std::optional<bool>(true))
        co_return QStringLiteral("not verified");
    // The number is taken before encoding, so a refused text still uses one. After 99999 it wraps
    // to 1, keeping within isMsgNo's five characters.
    const QString number = QString::number(m_nextMsgNo);
    if (++m_nextMsgNo > 99999)
        m_nextMsgNo = 1;
    const auto line = aprs_message::encodeAprsMessage(m_myCall, number, text, to);
    if (!line)
        co_return QStringLiteral("invalid");
    AprsChatEntry entry;
    entry.outgoing = true;
    // Trimmed and upper-cased like the encoder's addressee, so an ack's sender can match the peer
    // exactly.
    entry.peer = to.trimmed().toUpper();
    entry.text = text.trimmed();
    entry.time = Clock::instance().nowLocal();
    entry.msgNo = number;
    entry.status = AprsOutStatus::sending;
    const QString key = entryKey(entry.peer, number);
    m_entries.append(std::move(entry));
    Q_EMIT changed();
    // The current m_epoch is passed along; after a reset it is stale, and the attempt ends at its
    // next check.
    co_await attempt(key, *line, m_epoch);
    co_return std::nullopt;
}

AprsChatEntry *AprsMessenger::findSending(const QString &key)
{
    // Returns the first entry with the key only while it is still sending. An acked, rejected or
    // failed entry yields null, which ends its retries.
    for (AprsChatEntry &e : m_entries) {
        if (e.outgoing && e.msgNo && entryKey(e.peer, *e.msgNo) == key)
            return e.status == AprsOutStatus::sending ? &e : nullptr;
    }
    return nullptr;
}

QCoro::Task<> AprsMessenger::attempt(QString key, QString line, quint64 epoch)
{
    // Disposed or stale attempts stop before doing anything.
    if (m_disposed || epoch != m_epoch)
        co_return;
    AprsChatEntry *entry = findSending(key);
    if (!entry)
        co_return;
    ++entry->attempts;
    // A line that was not written still counts as a transmission.
    if (m_lineSink) {
        // The object may be destroyed while the write is awaited, so self is checked afterwards.
        // The sink is copied so that a dispose during the write, which clears m_lineSink, leaves
        // the running call alone.
        QPointer<AprsMessenger> self(this);
        const LineSink sink = m_lineSink;
        co_await sink(line);
        if (!self)
            co_return;
    }
    // Rechecked after the write, since an ack, reset or dispose may have come in meanwhile.
    if (m_disposed || epoch != m_epoch || !findSending(key))
        co_return;
    // Any older timer for the key is cancelled before the new one replaces it, so each message has
    // at most one retry pending.
    m_retryTimers.value(key).cancel();
    m_retryTimers.insert(key, Clock::instance().callLater(retryInterval, this, [this, key, line, epoch] {
        onRetry(key, line, epoch);
    }));
}

void AprsMessenger::onRetry(const QString &key, const QString &line, quint64 epoch)
{
    if (m_disposed || epoch != m_epoch)
        return;
    // The fired timer is forgotten before the decision.
    m_retryTimers.remove(key);
    AprsChatEntry *entry = findSending(key);
    if (!entry)
        return;
    // With maxAttempts N, each of the N transmissions gets one retryInterval to be acked; the
    // check after the Nth marks the entry failed.
    if (entry->attempts < maxAttempts) {
        runDetached(attempt(key, line, epoch));
        return;
    }
    entry->status = AprsOutStatus::failed;
    Q_EMIT changed();
}

void AprsMessenger::onIncoming(const AprsMessage &m)
{
    if (m_disposed)
        return;
    // An ack or rej settles only an outgoing entry with that number, whose peer is the answering
    // call and which is still sending. For example, W1AW acking "12" settles "W1AW|12"; any other
    // reply is ignored.
    if (m.ackNo || m.rejNo) {
        const QString number = m.ackNo ? *m.ackNo : *m.rejNo;
        for (AprsChatEntry &e : m_entries) {
            if (!e.outgoing || e.msgNo != number || e.peer != m.from || e.status != AprsOutStatus::sending)
                continue;
            e.status = m.ackNo ? AprsOutStatus::acked : AprsOutStatus::rejected;
            const QString key = entryKey(e.peer, number);
            // take removes the timer from the map, and the returned handle is cancelled.
            m_retryTimers.take(key).cancel();
            Q_EMIT changed();
            return;
        }
        return;
    }
    // Acknowledged before the duplicate test, so a repeat is acknowledged again.
    // A sender that is no plain call sign gets no ack: it would stand in our line.
    if (m.msgNo && m_verified == std::optional<bool>(true) && acksFor(m.addressee) && m_lineSink
        && aprs_message::isSafeAddressee(m.from)) {
        const LineSink sink = m_lineSink;
        // The ack is sent from the addressee exactly as the peer wrote it, full or base call, back
        // to the sender.
        const QString ack = aprs_message::encodeAprsAck(m.addressee, *m.msgNo, m.from);
        runDetached(sendWithoutWaiting(sink, ack));
    }
    // Numbered messages are keyed by sender and number, e.g. "W1AW|#12"; the '#' keeps that key
    // apart from a text key whose text is just "12". Unnumbered messages are keyed by sender and
    // text.
    const QString key = m.msgNo ? m.from + QStringLiteral("|#") + *m.msgNo : m.from + u'|' + m.text;
    const QDateTime now = Clock::instance().nowLocal();
    const auto seen = m_seen.constFind(key);
    // A numbered repeat is dropped whenever it was seen before; an unnumbered one only if it came
    // within duplicateWindowMs.
    if (seen != m_seen.constEnd() && (m.msgNo || seen->msecsTo(now) < duplicateWindowMs))
        return;
    m_seen.insert(key, now);
    AprsChatEntry entry;
    entry.peer = m.from;
    entry.text = m.text;
    entry.time = now;
    entry.msgNo = m.msgNo;
    m_entries.append(std::move(entry));
    ++m_unreadCount;
    Q_EMIT changed();
}

bool AprsMessenger::acksFor(QStringView addressee) const
{
    // With myCall "N0CALL-9", both "N0CALL-9" and "N0CALL" count as addressed to us.
    const QString a = addressee.trimmed().toString().toUpper();
    return a == m_myCall.trimmed().toUpper() || a == aprs_message::aprsBaseCall(m_myCall);
}

void AprsMessenger::reset(QString call)
{
    cancelTimers();
    // Bumping the epoch makes each in-flight attempt and retry for the old call stop at its next
    // check.
    ++m_epoch;
    m_entries.clear();
    m_seen.clear();
    m_unreadCount = 0;
    m_myCall = std::move(call);
    Q_EMIT changed();
}

void AprsMessenger::setVerified(std::optional<bool> verified)
{
    // No signal when nothing changed, which spares the view a rebuild.
    if (m_disposed || m_verified == verified)
        return;
    m_verified = verified;
    Q_EMIT changed();
}

void AprsMessenger::markRead()
{
    if (m_unreadCount == 0)
        return;
    m_unreadCount = 0;
    Q_EMIT changed();
}

void AprsMessenger::dispose()
{
    // From here on, attempts, retries, incoming messages and verification changes are ignored. The
    // sink is dropped and every receiver of changed is disconnected.
    m_disposed = true;
    cancelTimers();
    m_lineSink = {};
    disconnect(this, &AprsMessenger::changed, nullptr, nullptr);
}

void AprsMessenger::cancelTimers()
{
    for (TimerHandle &t : m_retryTimers)
        t.cancel();
    m_retryTimers.clear();
}

void AprsMessenger::runDetached(QCoro::Task<> task)
{
    // The task is held in a shared_ptr captured by the detached lambda, so it lives until it
    // finishes. Failures are sanitised and recorded under "AprsMessenger".
    auto shared = std::make_shared<QCoro::Task<>>(std::move(task));
    async_util::detach([shared]() -> QCoro::Task<> { co_await std::move(*shared); }, [](const QString &error) {
        DiagnosticsService::instance().recordError(error_sanitizer::sanitiseError(error), QString(),
                                                   QStringLiteral("AprsMessenger"));
    });
}

#include "moc_aprs_messenger.cpp"
