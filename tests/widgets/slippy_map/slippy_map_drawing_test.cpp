/*
 * Checks that a filled footprint straddling the date line is drawn on both sides of it, in every
 * copy of the world the view shows, and nowhere past its edge. Each case sets one red polygon,
 * moves the camera, renders the view to an image and samples the pixels at the screen positions of
 * chosen longitudes on the equator.
 */
#include "support/slippy_map_view_fixture.h"

#include <QImage>

#include <cmath>

namespace {

struct DateLineCase {
    const char *name;
    double footprintLon; // centre of a footprint 30 degrees wide, longitudes unwrapped
    double viewLon;
    double zoom;
};

TEST_F(SlippyMapViewTest, AFootprintOverTheDateLineShowsOnBothSidesOfItAtEveryZoom)
{
    const DateLineCase cases[] = {
        {"east of the line seen from the west side", 175, -175, 3},
        {"east of the line, closer in", 175, -175, 4},
        {"seen from right on the line", 175, 180, 6},
        {"west of the line, unwrapped below -180, seen from the east side", -175, 175, 3},
        {"the whole world repeated side by side", 175, 0, 0.5},
        {"repeated, seen from the far side", -175, -120, 0.5},
    };
    const QColor red(255, 0, 0);
    for (const DateLineCase &c : cases) {
        SCOPED_TRACE(c.name);
        MapPolygon footprint;
        // 72 points, 5 degrees apart, trace an ellipse 30 degrees wide and 20 degrees tall. Around
        // 175 its longitudes run from 160 to 190 without wrapping.
        for (int i = 0; i < 72; ++i) {
            const double t = i * 5.0 * M_PI / 180.0;
            footprint.points << LatLng{10 * std::sin(t), c.footprintLon + 15 * std::cos(t)};
        }
        footprint.fill = red;
        view->setPolygons({footprint});
        controller.move({0, c.viewLon}, c.zoom);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        const MapCamera &cam = controller.camera();
        const double world = web_mercator::worldSize(cam.zoom);
        // Every copy of a longitude that lies in the view.
        auto copies = [&](double lon) {
            QList<QPoint> out;
            const QPointF at = cam.toScreen({0, lon});
            // Shifts the projected point by whole world widths, with k from -4 to 4, and keeps
            // each copy that lands inside the image; at zoom 0.5 several copies fit.
            for (int k = -4; k <= 4; ++k) {
                const QPoint p = (at + QPointF(k * world, 0)).toPoint();
                if (image.rect().contains(p))
                    out << p;
            }
            return out;
        };
        int inside = 0;
        // Once wrapped, 178 and -178 both lie within 15 degrees of a centre at 175 or at -175, so
        // every copy of each must be red.
        for (double lon : {178.0, -178.0}) {
            for (const QPoint &p : copies(lon)) {
                EXPECT_EQ(image.pixelColor(p), red) << lon << " at " << p.x();
                ++inside;
            }
        }
        EXPECT_GE(inside, 2) << "both sides of the line are in the view";
        // Points 25 degrees from the centre lie outside the footprint. For 175 these are 200,
        // wrapped to -160, and 150.
        for (double lon : {c.footprintLon + 25, c.footprintLon - 25})
            for (const QPoint &p : copies(web_mercator::wrapLongitude(lon)))
                EXPECT_NE(image.pixelColor(p), red) << lon << " at " << p.x();
    }
}

} // namespace
