#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace share_popover_origin {

inline constexpr int anchorSize = 10;
inline constexpr int edgeMargin = 8;
inline constexpr int farMargin = 18;
inline const QSize assumedScreenSize{360, 640};

// The 10 x 10 rectangle the share panel opens from: the view's top-left corner
// in global coordinates, kept inside its screen. None when the view is gone or
// not shown.
std::optional<QRect> sharePopoverOrigin(const QWidget *context);

// The anchor for a corner at pos (relative to the screen's top-left) on a
// screen of that size (360 x 640 when unknown). On a screen too small for the
// margins the near edge wins.
QRect anchorFor(QPoint pos, std::optional<QSize> screenSize);

} // namespace share_popover_origin
