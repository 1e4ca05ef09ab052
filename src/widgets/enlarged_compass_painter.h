#pragma once

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <optional>

class QPainter;

// The polar sky plot of one pass: horizon, 30° and 60° rings, N/E/S/W, the AOS
// and LOS markers on the horizon, and the maximum with its value and two arrows
// pointing towards AOS and LOS. Azimuth az lies at the screen angle (az - 90)°,
// so north is up and east is right; elevation 90° is the centre.
class EnlargedCompassPainter {
public:
    // Where the pass shape lands on a canvas, for the painter and its tests.
    struct SkyPath {
        double maxAzimuth = 0;
        QPointF maxPoint;
        QPointF aosPoint;
        QPointF losPoint;
        QString label;
        QColor labelColor;
        QPolygonF aosArrow;
        QPolygonF losArrow;
    };

    static constexpr double horizonInset = 10.0;
    static constexpr double markerInset = 5.0;
    static constexpr double letterInset = 35.0;
    static constexpr double tickLength = 15.0;
    static constexpr double maxRingRadius = 13.0;
    static constexpr double arrowLength = 36.0;
    static constexpr double arrowBase = 18.0;
    static constexpr double arrowHalfWidth = 6.0;

    EnlargedCompassPainter(std::optional<double> aosAzimuth, std::optional<double> losAzimuth,
                           std::optional<double> maxElevation, std::optional<nlohmann::ordered_json> samples,
                           bool darkMode);

    void paint(QPainter &painter, QSizeF size) const;

    // The pass shape on a canvas of this size; none unless AOS, LOS and the
    // maximum elevation are all known.
    std::optional<SkyPath> skyPath(QSizeF size) const;

    const std::optional<double> &aosAzimuth() const { return m_aos; }
    const std::optional<double> &losAzimuth() const { return m_los; }
    const std::optional<double> &maxElevation() const { return m_maxEl; }
    const std::optional<nlohmann::ordered_json> &samples() const { return m_samples; }

    static double horizonRadius(QSizeF size) { return size.width() / 2.0 - horizonInset; }
    // The point at azimuth az and distance r from the centre.
    static QPointF pointAt(QPointF centre, double az, double r);
    // 90° at the centre, 0° on the horizon of radius R (not clamped).
    static double elevationDistance(double elevation, double R) { return (90.0 - elevation) / 90.0 * R; }
    // The middle of the shorter arc from AOS to LOS, in [0, 360).
    static double midpointAzimuth(double aos, double los);
    // The azimuth of the highest sample above 0° (the first of equal ones);
    // the AOS azimuth when none rises above it. Without samples (none, empty
    // or not a list) the midpoint of the shorter arc. Elements that are not a
    // list beginning with two finite numbers are skipped.
    static double maxAzimuth(double aos, double los, const std::optional<nlohmann::ordered_json> &samples);
    // "45.3°": one decimal, C locale.
    static QString elevationLabel(double elevation);
    // Green from 50°, blue from 25°, deep orange from 10°, red below.
    static QColor elevationLabelColor(double elevation);
    // The arrow triangle from `from` towards target: tip, base corner, base corner.
    // Pointing right when the two coincide.
    static QPolygonF arrowTriangle(QPointF from, QPointF target);
    static QColor letterColor(bool darkMode);

private:
    void _drawElevationCircles(QPainter &p, QPointF c, double R) const;
    void _drawCardinalMarkers(QPainter &p, QPointF c, double R) const;
    void _drawAOS(QPainter &p, QPointF c, double R) const;
    void _drawLOS(QPainter &p, QPointF c, double R) const;
    void _drawSmoothSkyPath(QPainter &p, QSizeF size) const;
    static void _drawMarker(QPainter &p, QPointF at, const QColor &color);
    static void _drawTriangularArrow(QPainter &p, QPointF from, QPointF target, const QColor &color);

    std::optional<double> m_aos;
    std::optional<double> m_los;
    std::optional<double> m_maxEl;
    std::optional<nlohmann::ordered_json> m_samples;
    bool m_dark;
};

// A square canvas that draws an EnlargedCompassPainter over its whole size.
class EnlargedCompassView : public QWidget {
public:
    EnlargedCompassView(EnlargedCompassPainter painter, int side, QWidget *parent = nullptr);

    const EnlargedCompassPainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EnlargedCompassPainter m_painter;
};
