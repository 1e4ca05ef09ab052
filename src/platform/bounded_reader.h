#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class QAbstractSocket;
class QObject;

// How every byte link reads its socket, so that a peer that floods it can
// neither hold the UI thread nor fill memory: the socket keeps at most one
// slice unread (the rest waits in the kernel, and the peer with it), each read
// takes at most one slice, and the event loop runs between slices.
namespace bounded_reader {

inline constexpr qsizetype kSliceBytes = 16 * 1024;

// Caps what the socket keeps unread; call it before the socket connects.
void bound(QAbstractSocket *socket);

// Reads at most one slice. When more is still unread, next runs once more from
// the event loop (within context's life) to take it.
QByteArray takeSlice(QAbstractSocket *socket, QObject *context, std::function<void()> next);

} // namespace bounded_reader

// Splits received bytes into lines at CR, LF or CR LF (a CR LF ends one line).
// A line longer than its bound is dropped, up to its end mark, without being
// kept: the splitter never holds more than the bound.
class BoundedLines {
public:
    explicit BoundedLines(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes) {}

    // Hands each whole line (without its end mark) to onLine; onLine answers
    // false to stop, which drops the rest of bytes.
    void take(QByteArrayView bytes, const std::function<bool(QByteArray)> &onLine);
    // The unfinished last line, unless it is being dropped; the splitter is empty after.
    QByteArray takeUnfinished();
    void clear();
    qsizetype heldBytes() const { return m_pending.size(); }

private:
    const qsizetype m_maxLineBytes;
    QByteArray m_pending;
    bool m_afterCr = false;
    bool m_discardingOverlong = false;
};
