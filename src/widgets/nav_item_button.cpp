#include "widgets/nav_item_button.h"

#include "globaldata.h"
#include "utils/font_constants.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

NavItemButton::NavItemButton(QChar iconGlyph, QWidget *parent) : QAbstractButton(parent), m_glyph(iconGlyph)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void NavItemButton::setColours(QColor badge, QColor selectedText, QColor unselectedText)
{
    m_badge = badge;
    m_selectedText = selectedText;
    m_unselectedText = unselectedText;
    update();
}

QSize NavItemButton::sizeHint() const
{
    return {72, 60};
}

QFont NavItemButton::labelFont() const
{
    // In the application's faces, at the bar's own sizes.
    QFont f = FontConstants::tarn_GlobalFontStyle().font();
    const bool selected = isChecked();
    // Points as the shell's bottom bar gives them, scaled by the text scale.
    f.setPointSizeF((selected ? 10.0 : 7.0) * GlobalData::fontScale * 1.2);
    f.setBold(selected);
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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int badge = 30;
    const QRectF badgeRect((width() - badge) / 2.0, 4, badge, badge);
    p.setPen(Qt::NoPen);
    p.setBrush(m_badge);
    p.drawEllipse(badgeRect);
    p.setPen(Qt::white);
    p.setFont(material_icons::font(18));
    p.drawText(badgeRect, Qt::AlignCenter, QString(m_glyph));

    const bool selected = isChecked();
    p.setFont(labelFont());
    p.setPen(selected ? m_selectedText : m_unselectedText);
    const QRectF textRect(0, badgeRect.bottom() + 2, width(), height() - badgeRect.bottom() - 2);
    // Elided in the font it is drawn in, not the button's own.
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

#include "moc_nav_item_button.cpp"
