#pragma once

#include "globaldata.h"
#include "globallables.h"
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

// A request button's text followed by " (≥x.x°)" when a minimum elevation is set.
inline QString withMinAngleSuffix(QString text, double minPassAngle)
{
    if (minPassAngle > 0) {
        const QString angle = QStringLiteral("(≥") + QString::number(minPassAngle, 'f', 1) + QStringLiteral("°)");
        // Isolated left to right in Arabic, or the mirrored sign would read "≤".
        text += QLatin1Char(' ')
            + (globallables::isRtlLang(GlobalData::languageCode) ? QChar(0x2066) + angle + QChar(0x2069) : angle);
    }
    return text;
}

} // namespace homepage_detail
