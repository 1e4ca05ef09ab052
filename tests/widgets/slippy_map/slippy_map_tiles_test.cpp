/*
 * Checks how newly loaded map tiles fade in. Solid-colour PNG tiles for zooms 2 and 3 are written
 * to a temporary folder and served through a file URL template, while the view's fade clock is
 * replaced by a counter the test moves by hand. Renders of the view then show a finer tile
 * blending over the coarser one that stood in for it, and tiles still in memory showing at once.
 */
#include "support/slippy_map_view_fixture.h"

#include "platform/slippy_map/tile_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

// Saves a 256x256 image of one colour at path, creating its folders first so the URL template
// finds it, and returns the image.
QImage solidPng(const QString &path, QColor colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
    return image;
}

TEST_F(SlippyMapViewTest, ATileThatArrivesFadesInOverWhatStoodInForItWithinATenthOfASecond)
{
    // Read by the view through setFadeClock; stepping it by hand fixes the fade's progress exactly
    // instead of tying it to real time.
    qint64 now = 1000;
    view->setFadeClock([&now] { return now; });
    // Zoom 2 is green, zoom 3 red; the view asks for whole rows, so write them all.
    QTemporaryDir tiles;
    // Zoom z has 2^z columns and rows: 4x4 tiles at zoom 2, 8x8 at zoom 3.
    for (int z : {2, 3})
        for (int x = 0; x < (1 << z); ++x)
            for (int y = 0; y < (1 << z); ++y)
                solidPng(QStringLiteral("%1/%2/%3/%4.png").arg(tiles.path()).arg(z).arg(x).arg(y),
                         z == 2 ? QColor(0, 255, 0) : QColor(255, 0, 0));
    TileLayerOptions layer;
    layer.urlTemplate = QStringLiteral("file://%1/{z}/{x}/{y}.png").arg(tiles.path());
    layer.userAgent = "test";
    // True once every tile the camera wants, pan buffer included, is held by the loader.
    auto loaded = [&] {
        for (const auto &t : controller.camera().tilesInView(layer.panBuffer))
            if (!view->tileLoader()->tile(t))
                return false;
        return true;
    };
    auto centre = [&] {
        QCoreApplication::processEvents();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&image);
        return image.pixelColor(410, 310);
    };
    controller.move({0, 0}, 2);
    view->setTileLayer(layer);
    ASSERT_TRUE(spinUntil(loaded));
    // The tiles are in, but no clock time has passed, so their fade has only begun.
    EXPECT_TRUE(view->tilesFading());
    now += layer.fadeInMs;
    EXPECT_FALSE(view->tilesFading());
    EXPECT_EQ(centre(), QColor(0, 255, 0));

    controller.move({0, 0}, 3);
    ASSERT_TRUE(spinUntil(loaded));
    EXPECT_EQ(centre(), QColor(0, 255, 0)) << "the coarser tile stands in at first";
    // Halfway through the fade red covers green at half strength: about 255 / 2 = 128 in each
    // channel, within 3.
    now += layer.fadeInMs / 2;
    const QColor half = centre();
    EXPECT_NEAR(half.red(), 128, 3);
    EXPECT_NEAR(half.green(), 128, 3);
    EXPECT_TRUE(view->tilesFading());
    now += layer.fadeInMs / 2;
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    EXPECT_FALSE(view->tilesFading());

    // Tiles still in memory show at once when the view comes back to them.
    controller.move({0, 0}, 2);
    controller.move({0, 0}, 3);
    // Both moves return to zooms whose tiles are still loaded, so no fade starts and the first
    // frame already shows red.
    EXPECT_EQ(centre(), QColor(255, 0, 0));
    EXPECT_FALSE(view->tilesFading());
}

} // namespace
