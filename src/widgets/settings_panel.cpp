/*
 * Paints a rounded panel behind one child widget, inset by one pixel so the edge and the dark-mode
 * border show around the child.
 */
#include "widgets/settings_panel.h"

#include "globaldata.h"
#include "utils/theme_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsPanel::SettingsPanel(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // With autofill off the child does not paint square corners over the rounded fill.
    child->setAutoFillBackground(false);
    layout->addWidget(child);
}

void SettingsPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased 1-pixel stroke inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, ThemeColors::panelBackgroundColor());
    if (GlobalData::darkModeEnabled) {
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.drawPath(path);
    }
}

#include "moc_settings_panel.cpp"
