#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// A window opened at its own size on a small screen (a 1366 × 768 laptop)
// would reach under the panels and past the screen's edge. It takes at most
// the screen's work area, frame included, and keeps its size otherwise.
namespace window_fit {

// The content size for a window that wants `wanted`, framed by `frame`, in the
// work area `area`: the wanted size where the framed window fits, else what the
// area leaves inside the frame, never below `least`.
QSize fitted(QSize wanted, QSize least, const QRect &area, const QMargins &frame);

// Where the framed window `framed` goes so that it lies in `area`: where it is
// when it does, else moved in along each axis it sticks out of.
QPoint placed(const QRect &framed, const QRect &area);

// Fits the top-level `window` that wants `wanted` to its screen's work area;
// once shown (and its frame known), it is also moved into that area.
void fitToScreen(QWidget *window, QSize wanted);

} // namespace window_fit
