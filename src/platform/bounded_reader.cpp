/*
 * Reads a socket in capped slices and splits the bytes into capped lines. bound shrinks what the
 * socket keeps unread, takeSlice reads one slice and queues next through the event loop while
 * bytes remain, and BoundedLines carries a partial line, a trailing CR and a dropping flag from
 * one take call to the next, so a line split across slices still comes out whole.
 */
#include "platform/bounded_reader.h"

#include <QAbstractSocket>
#include <QPointer>

namespace bounded_reader {

void bound(QAbstractSocket *socket)
{
    socket->setReadBufferSize(kSliceBytes);
}

QByteArray takeSlice(QAbstractSocket *socket, QObject *context, std::function<void()> next)
{
    if (!socket)
        return {};
    QByteArray slice = socket->read(kSliceBytes);
    // Queued rather than looping here, so other events run between slices; no call is queued once
    // the socket has nothing left.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(context, std::move(next), Qt::QueuedConnection);
    return slice;
}

} // namespace bounded_reader

void BoundedLines::take(QByteArrayView bytes, const std::function<bool(QByteArray)> &onLine)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // A LF right after the CR that ended the previous line, even one seen in an earlier call,
        // is the second half of a CR LF and not an empty line. Example: "ab\r" then "\ncd" yields
        // "ab" once.
        const bool crLfTail = c == '\n' && m_afterCr && i == start && m_pending.isEmpty();
        m_afterCr = c == '\r';
        const qsizetype length = i - start;
        const qsizetype from = start;
        start = i + 1;
        if (crLfTail)
            continue;
        // A line marked overlong at the end of an earlier call is dropped here when its end mark
        // arrives, and the flag is reset for the next line.
        if (m_discardingOverlong || m_pending.size() + length > m_maxLineBytes) {
            m_discardingOverlong = false;
            m_pending.clear();
            continue;
        }
        m_pending.append(bytes.data() + from, length);
        if (!onLine(std::exchange(m_pending, {})))
            return;
    }
    if (start >= bytes.size())
        return;
    m_afterCr = false;
    const qsizetype length = bytes.size() - start;
    if (m_discardingOverlong)
        return;
    if (m_pending.size() + length > m_maxLineBytes) {
        m_discardingOverlong = true;
        m_pending.clear();
        return;
    }
    m_pending.append(bytes.data() + start, length);
}

QByteArray BoundedLines::takeUnfinished()
{
    QByteArray rest = m_discardingOverlong ? QByteArray() : std::exchange(m_pending, {});
    clear();
    return rest;
}

void BoundedLines::clear()
{
    m_pending.clear();
    m_afterCr = false;
    m_discardingOverlong = false;
}
