/*
 * Draws the polar sky plot of one pass onto a QPainter. The constructor drops non-finite inputs,
 * and paint draws in layers: the horizon, the elevation rings, the cardinal ticks and letters, the
 * AOS and LOS markers, the sky path, and finally the centre dot. skyPath works out where the
 * maximum, its label and the two arrows land, so paint and tests share the same geometry. The glow
 * profile under every marker is computed once and reused. EnlargedCompassView owns one painter and
 * paints it over its fixed square.
 */
#include "widgets/enlarged_compass_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace enlarged_compass_painter_detail {

const QColor horizonGrey(0xBD, 0xBD, 0xBD);
const QColor ringGrey(0xE0, 0xE0, 0xE0);
const QColor tickGrey(0x75, 0x75, 0x75);
const QColor centreGrey(0x61, 0x61, 0x61);
const QColor aosGreen(0x4C, 0xAF, 0x50);
const QColor losRed(0xF4, 0x43, 0x36);
const QColor maxBlue(0x21, 0x96, 0xF3);
const QColor deepOrange(0xFF, 0x57, 0x22);

// The glow gradient reaches three sigmas past the disc edge, so glowReach is 12 + 3 × 8 = 36 px,
// where the Gaussian tail is nearly gone.
constexpr double glowRadius = 12.0;
constexpr double glowSigma = 8.0;
constexpr double glowOpacity = 0.3;
constexpr double markerRadius = 8.0;
constexpr int glowStops = 16;
constexpr double glowReach = glowRadius + 3.0 * glowSigma;

// NaN and infinities become missing, exactly like an absent value.
std::optional<double> finite(std::optional<double> v)
{
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// Only JSON numbers convert; strings, null and booleans give none, and so do non-finite values.
std::optional<double> finiteNumber(const nlohmann::ordered_json &v)
{
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// Coverage of a disc of glowRadius blurred by a Gaussian of glowSigma, at
// evenly spaced distances from its centre out to glowReach. Made once.
const std::array<double, glowStops> &glowProfile()
{
    // A function-local static, so the costly integration runs once, on first use, and every later
    // marker reuses the table.
    static const std::array<double, glowStops> profile = [] {
        std::array<double, glowStops> out{};
        const double norm = 1.0 / (2.0 * std::numbers::pi * glowSigma * glowSigma);
        for (int i = 0; i < glowStops; ++i) {
            // The sample distances run from 0 to 36 px in 15 equal steps: i = 1 gives 2.4 px and i
            // = 15 gives 36 px.
            const double d = glowReach * i / (glowStops - 1);
            double sum = 0;
            // Integrates the Gaussian over the disc on 0.5 px cells sampled at their centres
            // (hence the +0.25), each cell weighing its area 0.25. The Gaussian is offset along x
            // only because the profile is radially symmetric.
            for (double x = -glowRadius + 0.25; x < glowRadius; x += 0.5)
                for (double y = -glowRadius + 0.25; y < glowRadius; y += 0.5) {
                    if (x * x + y * y > glowRadius * glowRadius)
                        continue;
                    const double dx = x - d;
                    sum += std::exp(-(dx * dx + y * y) / (2.0 * glowSigma * glowSigma)) * norm * 0.25;
                }
            // Only a cap: the exact coverage stays below 1, about 1 − e^(−144/128) ≈ 0.68 at the
            // centre.
            out[i] = std::min(1.0, sum);
        }
        return out;
    }();
    return profile;
}

} // namespace enlarged_compass_painter_detail

EnlargedCompassPainter::EnlargedCompassPainter(std::optional<double> aosAzimuth, std::optional<double> losAzimuth,
                                               std::optional<double> maxElevation,
                                               std::optional<nlohmann::ordered_json> samples, bool darkMode)
    // A value that is not a finite number is as good as missing: it would put the marks nowhere.
    : m_aos(enlarged_compass_painter_detail::finite(aosAzimuth)),
      m_los(enlarged_compass_painter_detail::finite(losAzimuth)),
      m_maxEl(enlarged_compass_painter_detail::finite(maxElevation)), m_samples(std::move(samples)), m_dark(darkMode)
{
}

QPointF EnlargedCompassPainter::pointAt(QPointF centre, double az, double r)
{
    // Screen angle 0 points right and y grows downwards, so subtracting 90 puts azimuth 0 at (0,
    // −r), which is up, and azimuth 90 at (r, 0), which is right.
    const double theta = qDegreesToRadians(az - 90.0);
    return centre + QPointF(r * std::cos(theta), r * std::sin(theta));
}

double EnlargedCompassPainter::midpointAzimuth(double aos, double los)
{
    // Folds the difference into [−180, 180] so the midpoint falls on the shorter arc. For example,
    // AOS 350 and LOS 10 give d = −340, then 20, so az = 360, which wraps to 0.
    double d = los - aos;
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    double az = aos + d / 2.0;
    if (az < 0.0)
        az += 360.0;
    else if (az >= 360.0)
        az -= 360.0;
    return az;
}

double EnlargedCompassPainter::maxAzimuth(double aos, double los, const std::optional<nlohmann::ordered_json> &samples)
{
    using enlarged_compass_painter_detail::finiteNumber;
    // Falls back to the midpoint when there is nothing to search.
    if (!samples || !samples->is_array() || samples->empty())
        return midpointAzimuth(aos, los);
    double az = aos;
    // Starting at 0 means samples at or below the horizon never win, and the strict > keeps the
    // first of equal maxima.
    double best = 0.0;
    for (const auto &sample : *samples) {
        // Each sample reads as [azimuth, elevation, …]; any further entries are ignored.
        if (!sample.is_array() || sample.size() < 2)
            continue;
        const std::optional<double> sampleAz = finiteNumber(sample[0]);
        const std::optional<double> sampleEl = finiteNumber(sample[1]);
        if (!sampleAz || !sampleEl)
            continue;
        if (*sampleEl > best) {
            best = *sampleEl;
            az = *sampleAz;
        }
    }
    return az;
}

QString EnlargedCompassPainter::elevationLabel(double elevation)
{
    // QString::number always formats with the C locale, so the decimal separator is a point.
    return QString::number(elevation, 'f', 1) + QStringLiteral("°");
}

QColor EnlargedCompassPainter::elevationLabelColor(double elevation)
{
    using namespace enlarged_compass_painter_detail;
    // Each threshold is inclusive: exactly 50.0 is green and 9.99 is red.
    if (elevation >= 50.0)
        return aosGreen;
    if (elevation >= 25.0)
        return maxBlue;
    if (elevation >= 10.0)
        return deepOrange;
    return losRed;
}

QPolygonF EnlargedCompassPainter::arrowTriangle(QPointF from, QPointF target)
{
    const QPointF d = target - from;
    // atan2(0, 0) is 0: an arrow to its own point goes right.
    const double angle = std::atan2(d.y(), d.x());
    const QPointF u(std::cos(angle), std::sin(angle));
    const QPointF n(-u.y(), u.x());
    // The arrow has a fixed length, whatever the distance to the target. For a target straight to
    // the right, the tip lies 36 px along the line and the base corners lie at 18 px, 6 px to
    // either side.
    const QPointF tip = from + arrowLength * u;
    const QPointF base = from + arrowBase * u;
    return QPolygonF({tip, base + arrowHalfWidth * n, base - arrowHalfWidth * n});
}

QColor EnlargedCompassPainter::letterColor(bool darkMode)
{
    return darkMode ? QColor(0x64, 0xB4, 0xFF) : QColor(0x33, 0x19, 0xB5);
}

std::optional<EnlargedCompassPainter::SkyPath> EnlargedCompassPainter::skyPath(QSizeF size) const
{
    if (!m_aos || !m_los || !m_maxEl)
        return std::nullopt;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    // R comes from the width alone; the view is kept square.
    const double R = horizonRadius(size);
    SkyPath path;
    path.maxAzimuth = maxAzimuth(*m_aos, *m_los, m_samples);
    // Clamping keeps the maximum inside the horizon, while the label below shows the unclamped
    // value. For example, 45° with R = 140 lands 70 px from the centre.
    path.maxPoint = pointAt(c, path.maxAzimuth, elevationDistance(std::clamp(*m_maxEl, 0.0, 90.0), R));
    path.aosPoint = pointAt(c, *m_aos, R);
    path.losPoint = pointAt(c, *m_los, R);
    path.label = elevationLabel(*m_maxEl);
    path.labelColor = elevationLabelColor(*m_maxEl);
    path.aosArrow = arrowTriangle(path.maxPoint, path.aosPoint);
    path.losArrow = arrowTriangle(path.maxPoint, path.losPoint);
    return path;
}

void EnlargedCompassPainter::paint(QPainter &p, QSizeF size) const
{
    using namespace enlarged_compass_painter_detail;
    const double R = horizonRadius(size);
    // Written as !(R > 0) so NaN is rejected too. A width of 20 px or less gives R ≤ 0, and
    // nothing is drawn.
    if (!(R > 0))
        return;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    // Saving and restoring keeps the pen, brush, font and render hints from leaking to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(horizonGrey, 2));
    p.drawEllipse(c, R, R);
    _drawElevationCircles(p, c, R);
    _drawCardinalMarkers(p, c, R);
    // Markers are drawn before the sky path so the arrows and the max ring lie over them; the
    // centre dot comes last, on top of everything.
    _drawAOS(p, c, R);
    _drawLOS(p, c, R);
    _drawSmoothSkyPath(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(centreGrey);
    p.drawEllipse(c, 3.0, 3.0);
    p.restore();
}

void EnlargedCompassPainter::_drawElevationCircles(QPainter &p, QPointF c, double R) const
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(enlarged_compass_painter_detail::ringGrey, 1));
    // These elevations sit at 2/3 R and 1/3 R from the centre.
    for (const double el : {30.0, 60.0}) {
        const double r = elevationDistance(el, R);
        p.drawEllipse(c, r, r);
    }
}

void EnlargedCompassPainter::_drawCardinalMarkers(QPainter &p, QPointF c, double R) const
{
    // The default face at a fixed size: the operator's text scale does not reach into the plot.
    QFont font;
    font.setPixelSize(32);
    font.setWeight(QFont::Bold);
    const QFontMetricsF fm(font);
    p.setFont(font);
    static const std::pair<const char *, double> letters[] = {{"N", 0}, {"E", 90}, {"S", 180}, {"W", 270}};
    for (const auto &[letter, az] : letters) {
        p.setPen(QPen(enlarged_compass_painter_detail::tickGrey, 2));
        // Each tick runs the last 15 px inward from the horizon.
        p.drawLine(pointAt(c, az, R - tickLength), pointAt(c, az, R));
        const QString text = QString::fromLatin1(letter);
        const QSizeF box(fm.horizontalAdvance(text), fm.height());
        // Centring the metric box on this point centres the letter 35 px inside the horizon;
        // TextDontClip lets glyphs overhang the box.
        const QPointF centre = pointAt(c, az, R - letterInset);
        p.setPen(letterColor(m_dark));
        p.drawText(QRectF(centre - QPointF(box.width() / 2, box.height() / 2), box),
                   Qt::AlignCenter | Qt::TextDontClip, text);
    }
}

void EnlargedCompassPainter::_drawMarker(QPainter &p, QPointF at, const QColor &color)
{
    using namespace enlarged_compass_painter_detail;
    // The glow: a disc blurred by a Gaussian, drawn as its radial profile.
    QRadialGradient glow(at, glowReach);
    const auto &profile = glowProfile();
    for (int i = 0; i < glowStops; ++i) {
        QColor c = color;
        c.setAlphaF(glowOpacity * profile[i]);
        // Stop i sits at fraction i/15 of the 36 px radius, the same 2.4 px spacing the profile
        // was sampled at. The alpha is 0.3 × coverage, about 0.2 at the centre.
        glow.setColorAt(static_cast<double>(i) / (glowStops - 1), c);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(at, glowReach, glowReach);
    // The solid marker and its white outline are drawn over the glow.
    p.setBrush(color);
    p.drawEllipse(at, markerRadius, markerRadius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(at, markerRadius, markerRadius);
}

void EnlargedCompassPainter::_drawAOS(QPainter &p, QPointF c, double R) const
{
    // Each marker needs only its own azimuth, unlike the sky path, which needs all three values.
    if (m_aos)
        _drawMarker(p, pointAt(c, *m_aos, R - markerInset), enlarged_compass_painter_detail::aosGreen);
}

void EnlargedCompassPainter::_drawLOS(QPainter &p, QPointF c, double R) const
{
    if (m_los)
        _drawMarker(p, pointAt(c, *m_los, R - markerInset), enlarged_compass_painter_detail::losRed);
}

void EnlargedCompassPainter::_drawSmoothSkyPath(QPainter &p, QSizeF size) const
{
    using namespace enlarged_compass_painter_detail;
    const std::optional<SkyPath> path = skyPath(size);
    if (!path)
        return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(maxBlue, 3));
    // The label is centred on the maximum, inside this 13 px ring.
    p.drawEllipse(path->maxPoint, maxRingRadius, maxRingRadius);

    QFont font;
    font.setPixelSize(8);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(path->labelColor);
    const QFontMetricsF fm(font);
    const QSizeF box(fm.horizontalAdvance(path->label), fm.height());
    p.drawText(QRectF(path->maxPoint - QPointF(box.width() / 2, box.height() / 2), box),
               Qt::AlignCenter | Qt::TextDontClip, path->label);

    // Both arrows start at the maximum and point towards the horizon points.
    _drawTriangularArrow(p, path->maxPoint, path->aosPoint, aosGreen);
    _drawTriangularArrow(p, path->maxPoint, path->losPoint, losRed);
}

void EnlargedCompassPainter::_drawTriangularArrow(QPainter &p, QPointF from, QPointF target, const QColor &color)
{
    const QPolygonF triangle = arrowTriangle(from, target);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The polygon is filled first, then outlined in white with the same shape.
    p.drawPolygon(triangle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawPolygon(triangle);
}

// ---------------------------------------------------------------------------

EnlargedCompassView::EnlargedCompassView(EnlargedCompassPainter painter, int side, QWidget *parent)
    : QWidget(parent), m_painter(std::move(painter))
{
    // A fixed square keeps the width-based horizonRadius inside the height as well.
    setFixedSize(side, side);
    // Only the plot is drawn, with no background fill behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    // North stays up and east right in every language.
    setLayoutDirection(Qt::LeftToRight);
}

void EnlargedCompassView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The painter receives the widget's full size on every repaint.
    m_painter.paint(p, QSizeF(size()));
}
