#pragma once

#include "utils/theme_colors.h"
#include "widgets/window_translucency.h"

#include <QDialog>
#include <QPainter>

// A dialog on the theme's dialog gradient with its border and rounded corners.
class GradientDialog : public QDialog {
public:
    explicit GradientDialog(QWidget *parent, qreal radius = 16) : QDialog(parent), m_radius(radius) { setModal(true); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto g = ThemeColors::dialogGradient();
        QLinearGradient grad(rect().topLeft(), rect().bottomRight());
        grad.setColorAt(0, g[0]);
        grad.setColorAt(1, g[1]);
        p.setBrush(grad);
        p.setPen(QPen(ThemeColors::dialogBorderColor(), 1.5));
        // Rounded only where the corners can show what lies behind the window.
        const qreal radius = window_translucency::faceRadius(this, m_radius);
        if (radius <= 0)
            p.fillRect(rect(), grad);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }

private:
    qreal m_radius;
};
