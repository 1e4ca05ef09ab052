#include "widgets/app_style.h"

#include "utils/theme_colors.h"
#include "widgets/focus_ring.h"
#include "widgets/material_icons.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPainter>
#include <QStyleOption>
#include <QPixmap>
#include <QStyleFactory>

namespace app_style_detail {

constexpr char16_t chevronLeft = 0xE5CB;
constexpr char16_t chevronRight = 0xE5CC;

QIcon glyph(char16_t code, const QColor &color)
{
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        QPixmap pm(size * 2, size * 2);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setFont(material_icons::font(size));
        p.setPen(color);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(code)));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace app_style_detail

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    using namespace app_style_detail;
    char16_t code = 0;
    switch (standardIcon) {
    case SP_ArrowLeft:
    case SP_ArrowBack:
        code = chevronLeft;
        break;
    case SP_ArrowRight:
    case SP_ArrowForward:
        code = chevronRight;
        break;
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    // The date picker puts its month arrows on its highlighted title bar.
    const bool onHighlight = qobject_cast<const QCalendarWidget *>(widget) != nullptr;
    return glyph(code, palette.color(onHighlight ? QPalette::HighlightedText : QPalette::ButtonText));
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool checkBox = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    if (!checkBox || (option->state & State_On))
        return;
    QColor side = ThemeColors::checkboxSideColor();
    if (!(option->state & State_Enabled))
        side.setAlphaF(0.38f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(side, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 2, 2);
    painter->restore();
}

void AppStyle::install()
{
    // Icon-only buttons draw no focus of their own under their flat looks.
    focus_ring::install();
    if (qobject_cast<AppStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new AppStyle(QStyleFactory::create(QApplication::style()->name())));
}

#include "moc_app_style.cpp"
