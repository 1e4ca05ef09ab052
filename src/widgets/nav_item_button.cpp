#include "widgets/nav_item_button.h"

#include "globaldata.h"
#include "utils/font_constants.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>

NavItemButton::NavItemButton(QChar iconGlyph, QWidget *parent) : QAbstractButton(parent), m_glyph(iconGlyph)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void NavItemButton::setColours(QColor badge, QColor selectedText, QColor unselectedText, QColor focusMark)
{
    m_badge = badge;
    m_selectedText = selectedText;
    m_unselectedText = unselectedText;
    m_focusMark = focusMark;
    // Called on every change of theme or text scale: the label's line may have grown.
    updateGeometry();
    update();
}

namespace nav_item_button_detail {

constexpr int badgeTop = 4;
constexpr int badgeSide = 30;
constexpr int labelGap = 2;

// In the application's faces, at the bar's own sizes: points as the shell's
// bottom bar gives them, scaled by the text scale.
QFont fullLabelFont(bool selected)
{
    QFont f = FontConstants::tarn_GlobalFontStyle().font();
    f.setPointSizeF((selected ? 10.0 : 7.0) * GlobalData::fontScale * 1.2);
    f.setBold(selected);
    return f;
}

} // namespace nav_item_button_detail

QSize NavItemButton::sizeHint() const
{
    using namespace nav_item_button_detail;
    // Tall enough for the selected label's line at the present text scale,
    // including the glyphs of another script's face that reach lower (Arabic).
    const QFontMetricsF metrics(fullLabelFont(true));
    const double below = std::max(metrics.descent(), metrics.boundingRect(text()).bottom());
    const int line = qCeil(metrics.ascent() + below);
    return {72, std::max(60, badgeTop + badgeSide + labelGap + line + labelGap)};
}

QFont NavItemButton::labelFont() const
{
    using namespace nav_item_button_detail;
    QFont f = fullLabelFont(isChecked());
    // A label wider than its item (a large text scale, a narrow window) is set
    // smaller until it fits, rather than cut.
    const double room = width() - 4.0;
    const double needed = QFontMetricsF(f).horizontalAdvance(text());
    if (needed > room && room > 0)
        f.setPointSizeF(std::max(f.pointSizeF() * room / needed, 6.0));
    return f;
}

void NavItemButton::paintEvent(QPaintEvent *)
{
    using namespace nav_item_button_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF badgeRect((width() - badgeSide) / 2.0, badgeTop, badgeSide, badgeSide);
    p.setPen(Qt::NoPen);
    p.setBrush(m_badge);
    p.drawEllipse(badgeRect);
    p.setPen(Qt::white);
    p.setFont(material_icons::font(18));
    p.drawText(badgeRect, Qt::AlignCenter, QString(m_glyph));

    const bool selected = isChecked();
    p.setFont(labelFont());
    p.setPen(selected ? m_selectedText : m_unselectedText);
    const QRectF textRect(0, badgeRect.bottom() + labelGap, width(), height() - badgeRect.bottom() - labelGap);
    // Elided in the font it is drawn in, not the button's own.
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, width()));

    // Only Tab reaches the item (a click does not take the focus), so the
    // mark shows the keyboard user where Space would go.
    if (hasFocus()) {
        constexpr qreal ringWidth = 2;
        p.setPen(QPen(m_focusMark, ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(ringWidth, ringWidth / 2 + 1, -ringWidth, -ringWidth / 2 - 1), 8, 8);
    }
}

#include "moc_nav_item_button.cpp"
