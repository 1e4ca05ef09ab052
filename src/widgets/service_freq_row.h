#pragma once

#include "satellite_service_freqs.h"
#include "utils/font_constants.h"

#include <QColor>
#include <QWidget>

#include <optional>

// One line of a satellite's extra service frequencies (SSTV, SSDV, digital,
// weather, music) in equal cells; a box of size zero when it has none.
class ServiceFreqRow : public QWidget {
public:
    ServiceFreqRow(QString satellite, QColor labelColor, QColor valueColor, double fontSize, bool withUnit,
                   std::optional<TextStyle> baseStyle = std::nullopt, QWidget *parent = nullptr);

    const QString &satellite() const { return m_satellite; }
    const QList<SatelliteServiceFreqs::Entry> &entries() const { return m_entries; }
    // The rectangle of entry i's cell in the current width.
    QRectF cellRect(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    QFont valueFont() const;

    QString m_satellite;
    QColor m_labelColor;
    QColor m_valueColor;
    double m_fontSize;
    bool m_withUnit;
    std::optional<TextStyle> m_baseStyle;
    QList<SatelliteServiceFreqs::Entry> m_entries;
};
