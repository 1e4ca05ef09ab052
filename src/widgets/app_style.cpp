#include "widgets/app_style.h"

#include "utils/theme_colors.h"
#include "widgets/focus_ring.h"
#include "widgets/material_icons.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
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

// The month arrows and the month and year buttons on the date picker's title
// bar: their words and arrows are in the highlighted-text colour, which the
// platform's pale hover panel would swallow.
bool onCalendarTitleBar(const QWidget *widget)
{
    if (!qobject_cast<const QToolButton *>(widget) || !widget->parentWidget())
        return false;
    return qobject_cast<const QCalendarWidget *>(widget->parentWidget()->parentWidget()) != nullptr;
}

// The title bar's buttons show under the mouse, or pressed, as a darker patch
// of the bar itself, so their white arrows and words stay legible.
void drawTitleBarButtonPanel(const QStyleOption *option, QPainter *painter)
{
    const bool pressed = option->state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hovered = option->state & QStyle::State_MouseOver;
    if (!(option->state & QStyle::State_Enabled) || (!pressed && !hovered))
        return;
    const QColor bar = option->palette.color(QPalette::Highlight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(bar.darker(pressed ? 160 : 135));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

// A button with words reached with the keyboard gets a 2-pixel ring just
// inside its edge, in the colour of its words: they stand out from its face
// already, so the ring does too, on a blue button as on a plain one. A button
// whose own look marks its focus keeps that alone; an icon-only one, or one
// too tight for it, has its ring outside (focus_ring).
bool ringsFocus(const QStyleOption *option, const QWidget *widget)
{
    const auto *button = qobject_cast<const QPushButton *>(widget);
    return button && (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange)
           && !button->styleSheet().contains(QLatin1String(":focus")) && !focus_ring::ringsOutside(button);
}

void drawFocusRing(const QStyleOption *option, QPainter *painter, const QWidget *button)
{
    constexpr qreal inset = focus_ring::innerRingInset;
    constexpr qreal width = focus_ring::innerRingWidth;
    // Radius 5 at this inset stays inside a face rounded by up to 15 pixels.
    constexpr qreal radius = 5;
    const qreal edge = inset + width / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(button->rect()).adjusted(edge, edge, -edge, -edge), radius, radius);
    painter->restore();
}

bool isFramed(const QStyleOption *option)
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    return frame && frame->lineWidth > 0;
}

bool hasKeyboardFocus(const QStyleOption *option)
{
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// A 2-pixel edge just inside rect in the given colour: the focus of controls
// whose platform mark (a faint tinted outline) hardly shows.
void drawFocusEdge(QPainter *painter, const QRectF &rect, const QColor &colour, qreal radius)
{
    constexpr qreal width = focus_ring::innerRingWidth;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(colour, width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    painter->restore();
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
    using namespace app_style_detail;
    // Buttons with a look of their own ask for the platform's focus mark, a
    // faint thin box that is lost on a filled face; the ring replaces it.
    if (element == PE_FrameFocusRect && qobject_cast<const QPushButton *>(widget)) {
        if (ringsFocus(option, widget))
            drawFocusRing(option, painter, widget);
        return;
    }
    // Check boxes and radio buttons: an edge in the colour of their words around them.
    if (element == PE_FrameFocusRect && (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget))) {
        if (hasKeyboardFocus(option))
            drawFocusEdge(painter, option->rect, option->palette.color(QPalette::WindowText), 3);
        return;
    }
    if (element == PE_PanelButtonTool && onCalendarTitleBar(widget)) {
        drawTitleBarButtonPanel(option, painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // A field with the focus gets a 2-pixel edge in its text's colour, as the
    // settings page's fields have: the platform marks it with a 1-pixel tint
    // that hardly shows, least of all on the dark page, and a picked field has
    // no caret either. Fields without a frame (those inside a spin box or an
    // editable list) leave the focus to their box.
    if (element == PE_PanelLineEdit && (option->state & State_HasFocus) && isFramed(option)) {
        drawFocusEdge(painter, option->rect, option->palette.color(QPalette::Text), 3);
        return;
    }
    // Plain buttons mark their focus only with an outline like the default button's.
    if (element == PE_PanelButtonCommand && ringsFocus(option, widget))
        drawFocusRing(option, painter, widget);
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

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    using namespace app_style_detail;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const bool keyboardFocus = hasKeyboardFocus(option);
    // A slider's handle gets an edge in the text colour around it.
    if (control == CC_Slider && keyboardFocus) {
        const QRect handle = proxy()->subControlRect(CC_Slider, option, SC_SliderHandle, widget);
        drawFocusEdge(painter, handle, option->palette.color(QPalette::WindowText), 3);
        return;
    }
    const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control != CC_ComboBox || !box || box->editable || !keyboardFocus)
        return;
    constexpr qreal width = focus_ring::innerRingWidth;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(width / 2, width / 2, -width / 2, -width / 2), 3, 3);
    painter->restore();
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    // The platform's entry aligns its text by the painter's direction, which is
    // the application's: a menu shown right to left would keep its texts at the
    // left while their marks move to the right.
    if (element == CE_MenuItem && option->direction != painter->layoutDirection()) {
        painter->save();
        painter->setLayoutDirection(option->direction);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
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
