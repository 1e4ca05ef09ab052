/*
 * Draws a small compass rose for a pass: a translucent white disc with a thin outline, a tick and
 * a letter at each of N, E, S and W, a green dot at the AOS azimuth and a red one at the LOS
 * azimuth on the rim, and a dark centre point. AzimuthCompass is a fixed-size widget that holds
 * the two azimuths and the size, and it builds a fresh CompassPainter on each paint. The painter's
 * static helpers turn the size into the ring radius, dot radius, letter size and letter inset, and
 * switch to larger values at 150 pixels and above.
 */
#include "widgets/azimuth_compass.h"

#include "utils/font_constants.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <cmath>

QPointF CompassPainter::pointAt(double size, double az, double r)
{
    // Subtracting 90 degrees puts azimuth 0 at the top, and since y grows downward, azimuth 90
    // lands on the right. For size 30 and r 13, azimuth 90 gives (28, 15).
    const double theta = qDegreesToRadians(az - 90.0);
    return QPointF(size / 2.0 + r * std::cos(theta), size / 2.0 + r * std::sin(theta));
}

void CompassPainter::paint(QPainter &p) const
{
    const double R = ringRadius(m_size);
    // The ring radius is size/2 - 2, so a size of 4 or less draws nothing at all.
    if (R <= 0)
        return;
    const QPointF c(m_size / 2.0, m_size / 2.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.8));
    p.drawEllipse(c, R, R);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x7B, 0x51, 0x51), 0.5));
    p.drawEllipse(c, R, R);

    // The letters ignore the operator's font scale: the rose must stay legible at 30 px.
    QFont letterFont(FontConstants::familyName());
    letterFont.setPixelSize(qMax(1, qRound(letterSize(m_size))));
    letterFont.setWeight(QFont::Bold);
    const QFontMetricsF fm(letterFont);
    p.setFont(letterFont);
    static const struct { const char *letter; double az; } letters[] = {{"N", 0}, {"E", 90}, {"S", 180}, {"W", 270}};
    for (const auto &l : letters) {
        p.setPen(QPen(QColor(0x75, 0x75, 0x75), 1.0));
        p.drawLine(pointAt(m_size, l.az, R - 5), pointAt(m_size, l.az, R));
        const QString text = QString::fromLatin1(l.letter);
        // The letter's advance-and-height box is centred on a point letterInset pixels in from the
        // rim. TextDontClip lets a glyph wider than its advance still show whole.
        const QSizeF box(fm.horizontalAdvance(text), fm.height());
        const QPointF centre = pointAt(m_size, l.az, R - letterInset(m_size));
        p.setPen(QColor(0x33, 0x19, 0xB5));
        p.drawText(QRectF(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height()),
                   Qt::AlignCenter | Qt::TextDontClip, text);
    }

    const double dot = dotRadius(m_size);
    p.setPen(Qt::NoPen);
    // Each dot sits 2 pixels inside the rim. An azimuth that is not set draws no dot.
    if (m_aosAz) {
        p.setBrush(QColor(0x4C, 0xAF, 0x50));
        p.drawEllipse(pointAt(m_size, *m_aosAz, R - 2), dot, dot);
    }
    if (m_losAz) {
        p.setBrush(QColor(0xF4, 0x43, 0x36));
        p.drawEllipse(pointAt(m_size, *m_losAz, R - 2), dot, dot);
    }
    p.setBrush(QColor(0x72, 0x0F, 0x0F));
    p.drawEllipse(c, 1.5, 1.5);
    p.restore();
}

AzimuthCompass::AzimuthCompass(std::optional<double> aosAz, std::optional<double> losAz, double size, QWidget *parent)
    : QWidget(parent), m_aosAz(aosAz), m_losAz(losAz), m_size(size)
{
    // The side is the size rounded up and never negative: 30.4 gives 31.
    const int side = qMax(0, qCeil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    // Left to right whatever the page: the rose is not mirrored for Arabic.
    setLayoutDirection(Qt::LeftToRight);
}

QSize AzimuthCompass::sizeHint() const
{
    const int side = qMax(0, qCeil(m_size));
    return QSize(side, side);
}

void AzimuthCompass::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    CompassPainter(m_aosAz, m_losAz, m_size).paint(p);
}
