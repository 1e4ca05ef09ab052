/*
 * Sizes and places a top-level window within its screen's work area. fitted caps the content size
 * at the area left inside the frame and never goes below the minimum. placed slides the framed
 * rectangle in along each axis. fitToScreen resizes first and moves the window only once it is
 * shown.
 */
#include "widgets/window_fit.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace window_fit {

QSize fitted(QSize wanted, QSize least, const QRect &area, const QMargins &frame)
{
    const QSize room = area.size().shrunkBy(frame);
    // The minimum wins over the cap: wanted 1000, room 700 and least 800 give 800.
    return wanted.boundedTo(room).expandedTo(least);
}

QPoint placed(const QRect &framed, const QRect &area)
{
    const auto along = [](int at, int length, int start, int room) {
        if (at >= start && at + length <= start + room)
            return at;
        // Too long for the area: its start (the title bar) stays reachable.
        return length >= room ? start : std::clamp(at, start, start + room - length);
    };
    return {along(framed.x(), framed.width(), area.x(), area.width()),
            along(framed.y(), framed.height(), area.y(), area.height())};
}

void fitToScreen(QWidget *window, QSize wanted)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QWindow *handle = window->windowHandle();
    // Without a native window the frame counts as zero, so the content may take the whole area.
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QSize size = fitted(wanted, window->minimumSize(), area, frame);
    if (size != window->size())
        window->resize(size);
    if (!window->isVisible())
        return;
    // A top-level's position is that of its frame.
    const QPoint at = placed(QRect(window->pos(), size.grownBy(frame)), area);
    if (at != window->pos())
        window->move(at);
}

} // namespace window_fit
