#pragma once

#include "widgets/material_icons.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QString>

// Drawing helpers the pass page's view and its card builders share.
namespace homepage_detail {

inline QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

inline QIcon glyphIcon(char16_t glyph, const QColor &color, int size)
{
    return material_icons::icon(glyph, color, size);
}

} // namespace homepage_detail
