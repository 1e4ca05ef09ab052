/*
 * Tests AzimuthCompass and its CompassPainter. The tests cover the maths that places an azimuth on
 * screen, the size at which the drawing style switches, and the widget's fixed size. They also
 * check the colours of the AOS and LOS dots drawn on the rim. The helpers paint with
 * CompassPainter alone into a black image at four times scale and sample pixels there in logical
 * coordinates.
 */
#include "widgets/azimuth_compass.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

namespace azimuth_compass_test_detail {

const QColor green(0x4C, 0xAF, 0x50);
const QColor red(0xF4, 0x43, 0x36);

// The compass drawn at 4 physical pixels per logical pixel, so small dots are
// several pixels wide.
QImage render(std::optional<double> aos, std::optional<double> los, double size)
{
    // The widget is built only to read back the values it stores, so the painter draws exactly
    // what the widget would without being shown.
    AzimuthCompass compass(aos, los, size);
    const double scale = 4.0;
    QImage image(QSize(qCeil(size * scale), qCeil(size * scale)), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(scale, scale);
    CompassPainter(compass.aosAz(), compass.losAz(), compass.compassSize()).paint(p);
    p.end();
    // With ratio 1, pixelColor indexes physical pixels, so pixelAt has to multiply logical
    // coordinates by the scale itself.
    image.setDevicePixelRatio(1);
    return image;
}

QColor pixelAt(const QImage &image, QPointF logical, double scale = 4.0)
{
    // Truncates to whole pixels; at scale 4 a logical 28.0 lands on pixel 112.
    return image.pixelColor(int(logical.x() * scale), int(logical.y() * scale));
}

// Per-channel tolerance allows for anti-aliased edges blending the dot colour with the background.
bool near(const QColor &a, const QColor &b, int tol = 24)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
        && std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace azimuth_compass_test_detail

using namespace azimuth_compass_test_detail;

// Size 56 puts the centre at (28, 28). The screen angle is the azimuth minus 90 degrees, with y
// growing downward. For az 90 the angle is 0, giving x = 28 + 10 = 38 and y = 28. Angles are not
// wrapped, so 450 and -90 work like 90 and 270.
TEST(AzimuthCompassGeometry, AzimuthLandsAtScreenAngleMinusNinety)
{
    const double size = 56;
    const double r = 10;
    struct Case { double az; QPointF expected; };
    const Case cases[] = {
        {0, {28, 18}},     // north up
        {90, {38, 28}},    // east right
        {180, {28, 38}},   // south down
        {270, {18, 28}},   // west left
        {450, {38, 28}},   // not normalised: same as 90
        {-90, {18, 28}},   // same as 270
    };
    for (const Case &c : cases) {
        const QPointF p = CompassPainter::pointAt(size, c.az, r);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-9) << c.az;
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-9) << c.az;
    }
}

// The small style runs up to just below 150, and from 150 the larger dot, letter and inset values
// apply.
TEST(AzimuthCompassGeometry, StyleSwitchesAtOneHundredFifty)
{
    EXPECT_EQ(CompassPainter::dotRadius(149.9), 2.0);
    EXPECT_EQ(CompassPainter::letterSize(149.9), 6.0);
    EXPECT_EQ(CompassPainter::letterInset(149.9), 7.0);
    EXPECT_EQ(CompassPainter::dotRadius(150), 6.0);
    EXPECT_EQ(CompassPainter::letterSize(150), 18.0);
    EXPECT_EQ(CompassPainter::letterInset(150), 20.0);
    EXPECT_EQ(CompassPainter::ringRadius(40), 18.0);
}

TEST(AzimuthCompassWidget, OccupiesExactlyItsSize)
{
    // The double size is truncated to whole pixels for both size() and sizeHint().
    for (double size : {30.0, 40.0, 56.0}) {
        AzimuthCompass c(10, 200, size);
        EXPECT_EQ(c.size(), QSize(int(size), int(size)));
        EXPECT_EQ(c.sizeHint(), QSize(int(size), int(size)));
    }
}

// The AOS dot is green and the LOS dot red where the azimuths put them, on the rim.
class CompassDots : public testing::TestWithParam<std::pair<double, double>> {};

TEST_P(CompassDots, GreenAosAndRedLosAtTheirAzimuths)
{
    const auto [aos, los] = GetParam();
    // The sizes cover both sides of the 150 style switch. Sampling at R - 2 hits the dot just
    // inside the rim.
    for (double size : {30.0, 40.0, 56.0, 200.0}) {
        const QImage image = render(aos, los, size);
        const double R = CompassPainter::ringRadius(size);
        EXPECT_TRUE(near(pixelAt(image, CompassPainter::pointAt(size, aos, R - 2)), green))
            << "aos " << aos << " size " << size;
        EXPECT_TRUE(near(pixelAt(image, CompassPainter::pointAt(size, los, R - 2)), red))
            << "los " << los << " size " << size;
    }
}

// The last pair is unnormalised and must draw the same as 90 and 270.
INSTANTIATE_TEST_SUITE_P(Azimuths, CompassDots,
                         testing::Values(std::pair(0.0, 180.0), std::pair(90.0, 270.0), std::pair(45.0, 225.0),
                                         std::pair(300.0, 120.0), std::pair(450.0, -90.0)));

// A missing azimuth draws no dot, while the other dot still appears. The centre dot is drawn in
// every case.
TEST(AzimuthCompassDots, MissingAzimuthsDrawNoDot)
{
    const double size = 56;
    const double R = CompassPainter::ringRadius(size);
    const QPointF at45 = CompassPainter::pointAt(size, 45, R - 2);
    const QImage onlyLos = render(std::nullopt, 45, size);
    EXPECT_TRUE(near(pixelAt(onlyLos, at45), red));
    const QImage onlyAos = render(45, std::nullopt, size);
    EXPECT_TRUE(near(pixelAt(onlyAos, at45), green));
    const QImage none = render(std::nullopt, std::nullopt, size);
    const QColor c = pixelAt(none, at45);
    EXPECT_FALSE(near(c, green));
    EXPECT_FALSE(near(c, red));
    // The centre dot is always there.
    EXPECT_TRUE(near(pixelAt(none, {28, 28}), QColor(0x72, 0x0F, 0x0F)));
}

// With both dots at one azimuth, only red shows, so LOS is drawn after AOS.
TEST(AzimuthCompassDots, EqualAzimuthsShowTheRedDotOnTop)
{
    const QImage image = render(123, 123, 56);
    const double R = CompassPainter::ringRadius(56);
    EXPECT_TRUE(near(pixelAt(image, CompassPainter::pointAt(56, 123, R - 2)), red));
}

// A north dot sits at x 28, above the centre. Its distance R - 2 falls within the tick's span of R
// - 5 to R, so the green dot must still show over the tick.
TEST(AzimuthCompassDots, NorthAosSitsOnTheNorthTick)
{
    const double size = 56;
    const double R = CompassPainter::ringRadius(size);
    const QPointF dot = CompassPainter::pointAt(size, 0, R - 2);
    EXPECT_NEAR(dot.x(), 28.0, 1e-9);
    EXPECT_LT(dot.y(), 28.0);
    // Between the tick's ends (R - 5 .. R from the centre).
    EXPECT_GT(28.0 - dot.y(), R - 5);
    EXPECT_TRUE(near(pixelAt(render(0, std::nullopt, size), dot), green));
}

} // namespace
