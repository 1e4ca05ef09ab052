/*
 * Draws one row of a satellite's service frequency entries side by side in equal cells. The
 * entries are fetched once in the constructor and never reloaded, so a row with none stays at zero
 * height and paints nothing. labelFont and valueFont differ only in weight (bold and normal).
 * sizeHint, cellRect and paintEvent all divide the width by the entry count, so every cell has the
 * same width.
 */
#include "widgets/service_freq_row.h"

#include "globaldata.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

ServiceFreqRow::ServiceFreqRow(QString satellite, QColor labelColor, QColor valueColor, double fontSize, bool withUnit,
                               std::optional<TextStyle> baseStyle, QWidget *parent)
    : QWidget(parent), m_satellite(std::move(satellite)), m_labelColor(labelColor), m_valueColor(valueColor),
      m_fontSize(fontSize), m_withUnit(withUnit), m_baseStyle(std::move(baseStyle)),
      m_entries(SatelliteServiceFreqs::getEntries(m_satellite, m_withUnit))
{
    // Fixed height comes from sizeHint, which is zero for an empty row.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_entries.isEmpty())
        setFixedHeight(0);
}

QFont ServiceFreqRow::labelFont() const
{
    // Without a base style the text inherits the surrounding font, as plain text would.
    QFont f = m_baseStyle ? m_baseStyle->withSize(m_fontSize).font() : font();
    // With no base style, the pixel size is the requested size times the global font scale,
    // floored at 1. For example, 12 with a scale of 1.5 gives 18 px.
    if (!m_baseStyle)
        f.setPixelSize(qMax(1, qRound(m_fontSize * GlobalData::fontScale)));
    f.setWeight(QFont::Bold);
    return f;
}

QFont ServiceFreqRow::valueFont() const
{
    QFont f = labelFont();
    f.setWeight(QFont::Normal);
    return f;
}

QSize ServiceFreqRow::sizeHint() const
{
    if (m_entries.isEmpty())
        return QSize(0, 0);
    const QFontMetricsF lm(labelFont());
    const QFontMetricsF vm(valueFont());
    double widest = 0;
    for (const auto &e : m_entries)
        widest = qMax(widest, lm.horizontalAdvance(e.label + QLatin1Char(' ')) + vm.horizontalAdvance(e.freqText));
    // Every cell is as wide as the widest entry. For example, a widest entry of 90 px with 3
    // entries asks for 270 px.
    return QSize(qCeil(widest * m_entries.size()), qCeil(qMax(lm.height(), vm.height())));
}

QSize ServiceFreqRow::minimumSizeHint() const
{
    // A minimum width of 0 lets layouts squeeze the row, and paintEvent's clip then cuts the text.
    return QSize(0, sizeHint().height());
}

QRectF ServiceFreqRow::cellRect(int i) const
{
    if (m_entries.isEmpty() || i < 0 || i >= m_entries.size())
        return {};
    // For example, a width of 300 with 3 entries gives cells starting at 0, 100 and 200, each 100
    // wide.
    const double w = double(width()) / m_entries.size();
    return QRectF(i * w, 0, w, height());
}

void ServiceFreqRow::paintEvent(QPaintEvent *)
{
    if (m_entries.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont lf = labelFont();
    const QFont vf = valueFont();
    const QFontMetricsF lm(lf);
    const QFontMetricsF vm(vf);
    for (int i = 0; i < m_entries.size(); ++i) {
        const auto &e = m_entries.at(i);
        const QRectF cell = cellRect(i);
        const QString label = e.label + QLatin1Char(' ');
        const double lw = lm.horizontalAdvance(label);
        const double total = lw + vm.horizontalAdvance(e.freqText);
        // Centred, and cut at the cell's edge rather than wrapped or elided.
        p.save();
        p.setClipRect(cell);
        // x moves left of the cell when the text is wider than the cell, and the clip keeps it
        // inside.
        const double x = cell.left() + (cell.width() - total) / 2.0;
        // Both parts share one baseline taken from the label metrics, so the value lines up with
        // the label.
        const double baseline = cell.top() + (cell.height() - lm.height()) / 2.0 + lm.ascent();
        p.setFont(lf);
        p.setPen(m_labelColor);
        p.drawText(QPointF(x, baseline), label);
        p.setFont(vf);
        p.setPen(m_valueColor);
        p.drawText(QPointF(x + lw, baseline), e.freqText);
        p.restore();
    }
}
