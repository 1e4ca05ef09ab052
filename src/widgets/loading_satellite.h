/*
 * Draws a filled globe, a dashed orbit of radius 60, and a satellite glyph on that orbit. A 40 ms
 * timer moves the angle 4° per tick, so a lap takes 90 ticks, or 3.6 s. The timer runs only
 * between a show event and a hide event.
 */
#pragma once

#include "widgets/material_icons.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

// A satellite circling a small globe while passes load (the pass pages).
class LoadingSatellite : public QWidget {
public:
    explicit LoadingSatellite(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(150);
        setMinimumWidth(150);
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // fmod keeps the angle in 0 to 360, so it cannot grow without limit.
            m_angle = std::fmod(m_angle + 4.0, 360.0);
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = rect().center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2196F3));
        p.drawEllipse(c, 28, 28);
        p.setPen(QPen(QColor::fromRgba(0x8890A4AE), 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 60, 60);
        const double rad = m_angle * M_PI / 180.0;
        // Screen y points down, so a growing angle moves the satellite clockwise.
        const QPointF sat(c.x() + 60 * std::cos(rad), c.y() + 60 * std::sin(rad));
        p.setFont(material_icons::font(26));
        p.setPen(QColor::fromRgba(0xFFF57C00));
        // The glyph is centred in a 30 by 30 box on the orbit point.
        p.drawText(QRectF(sat.x() - 15, sat.y() - 15, 30, 30), Qt::AlignCenter, QString(QChar(material_icons::satellite)));
    }

private:
    QTimer m_timer;
    double m_angle = 0.0;
};
