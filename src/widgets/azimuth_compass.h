#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

class QPainter;

// Draws the small compass rose: ring, N/E/S/W ticks and letters, a green AOS
// dot and a red LOS dot on the rim, and nothing between them.
class CompassPainter {
public:
    CompassPainter(std::optional<double> aosAz, std::optional<double> losAz, double size)
        : m_aosAz(aosAz), m_losAz(losAz), m_size(size) {}

    void paint(QPainter &painter) const;

    // Where azimuth az at distance r from the centre lands on a canvas of this
    // size: north up, east right (az is not normalised).
    static QPointF pointAt(double size, double az, double r);
    static bool isLarge(double size) { return size >= 150.0; }
    static double dotRadius(double size) { return isLarge(size) ? 6.0 : 2.0; }
    static double letterSize(double size) { return isLarge(size) ? 18.0 : 6.0; }
    static double letterInset(double size) { return isLarge(size) ? 20.0 : 7.0; }
    static double ringRadius(double size) { return size / 2.0 - 2.0; }

private:
    std::optional<double> m_aosAz;
    std::optional<double> m_losAz;
    double m_size;
};

class AzimuthCompass : public QWidget {
public:
    AzimuthCompass(std::optional<double> aosAz, std::optional<double> losAz, double size, QWidget *parent = nullptr);

    std::optional<double> aosAz() const { return m_aosAz; }
    std::optional<double> losAz() const { return m_losAz; }
    double compassSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_aosAz;
    std::optional<double> m_losAz;
    double m_size;
};
