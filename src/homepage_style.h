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
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(material_icons::font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(glyph)));
    return QIcon(pm);
}

} // namespace homepage_detail
