/*
 * Sizes, paints and takes taps for the status chip. sizeHint and paintEvent use the same measure
 * (padding, dot, gap, label advance), so the drawn content sits centred in the hinted width. Press
 * and release share m_pressed to give a button-like tap that fires only on a release inside the
 * pill.
 */
#include "rig_control/widgets/rig_status_chip.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rig_status_chip_detail {
constexpr int horizontalPadding = 10;
constexpr int chipHeight = 28; // twice the corner radius: a pill
} // namespace rig_status_chip_detail

RigStatusChip::RigStatusChip(QColor dotColor, QString label, QFont labelFont, QColor labelColor, QColor borderColor,
                             std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      m_dotColor(dotColor),
      m_label(std::move(label)),
      m_labelFont(std::move(labelFont)),
      m_labelColor(labelColor),
      m_borderColor(borderColor)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Goes through setTapAction, so the cursor matches whether a tap action is set from the start.
    setTapAction(std::move(onTap));
}

QFont RigStatusChip::standardLabelFont()
{
    QFont f;
    f.setPointSizeF(9);
    f.setWeight(QFont::DemiBold); // 600
    return f;
}

void RigStatusChip::setDotColor(const QColor &color)
{
    // Repaints only when the colour actually changes.
    if (color == m_dotColor)
        return;
    m_dotColor = color;
    update();
}

void RigStatusChip::setTapAction(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void RigStatusChip::tap()
{
    if (m_onTap)
        m_onTap();
}

QSize RigStatusChip::sizeHint() const
{
    using namespace rig_status_chip_detail;
    const QFontMetrics fm(m_labelFont);
    // For example, a label 24 px wide gives 10*2 + 8 + 6 + 24 = 58 wide and 28 high.
    const int w = horizontalPadding * 2 + int(dotDiameter) + dotLabelGap + fm.horizontalAdvance(m_label);
    return {w, chipHeight};
}

void RigStatusChip::paintEvent(QPaintEvent *)
{
    using namespace rig_status_chip_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the box height, so the corners stay within a chip shorter than
    // chipHeight.
    const double radius = std::min(cornerRadius, box.height() / 2);
    p.setPen(QPen(m_borderColor, 1));
    // A fill marks the chip while it is pressed; otherwise only the border is drawn.
    p.setBrush(m_pressed ? QColor::fromRgba(0x1FFFFFFF) : QColor(Qt::transparent));
    p.drawRoundedRect(box, radius, radius);

    // Dot and label read left to right whatever the page's direction: the chip is a sign, not a sentence.
    const QFontMetrics fm(m_labelFont);
    const double contentWidth = dotDiameter + dotLabelGap + fm.horizontalAdvance(m_label);
    // Content is centred horizontally, so a chip stretched wider than its hint keeps the dot and
    // label in the middle.
    const double left = (width() - contentWidth) / 2;
    const double cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(m_dotColor);
    p.drawEllipse(QRectF(left, cy - dotDiameter / 2, dotDiameter, dotDiameter));
    p.setPen(m_labelColor);
    p.setFont(m_labelFont);
    // AlignAbsolute keeps AlignLeft meaning left even in a right-to-left layout.
    p.drawText(QRectF(left + dotDiameter + dotLabelGap, 0, fm.horizontalAdvance(m_label) + 1, height()),
               Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void RigStatusChip::mousePressEvent(QMouseEvent *event)
{
    // With no tap action, or for any other button, the press goes to QWidget and can reach the
    // parent. The chip then never enters the pressed state.
    if (!m_onTap || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void RigStatusChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a press taken here is passed on untouched.
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    // Like a button: the tap counts only when released on the chip.
    QPainterPath shape;
    // The hit test uses the rounded shape, so a release in a corner outside the curve does not
    // tap.
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    if (shape.contains(event->position()))
        tap();
    event->accept();
}

#include "moc_rig_status_chip.cpp"
