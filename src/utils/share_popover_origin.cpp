/*
 * Computes the small rectangle a share panel opens from, using a widget's global top-left corner.
 * anchorFor clamps it in screen-relative coordinates, and sharePopoverOrigin shifts the result
 * back by the screen's origin.
 */
#include "utils/share_popover_origin.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace share_popover_origin {

QRect anchorFor(QPoint pos, std::optional<QSize> screenSize)
{
    const QSize size = screenSize.value_or(assumedScreenSize);
    // On a 360-wide screen, x 400 becomes 342 and x 3 becomes 8. max is applied last, so the near
    // margin wins when the screen is narrower than both margins.
    const int x = std::max(edgeMargin, std::min(pos.x(), size.width() - farMargin));
    const int y = std::max(edgeMargin, std::min(pos.y(), size.height() - farMargin));
    return QRect(x, y, anchorSize, anchorSize);
}

std::optional<QRect> sharePopoverOrigin(const QWidget *context)
{
    if (!context || !context->isVisible())
        return std::nullopt;
    const QPoint global = context->mapToGlobal(QPoint(0, 0));
    const QScreen *screen = context->screen();
    if (!screen)
        return anchorFor(global, std::nullopt);
    const QRect geometry = screen->geometry();
    return anchorFor(global - geometry.topLeft(), geometry.size()).translated(geometry.topLeft());
}

} // namespace share_popover_origin
