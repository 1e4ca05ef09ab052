#include "aprs/aprs_is_source.h"
#include "grid_locator/grid_locator_page.h"

#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_state.h"
#include "masterpage.h"
#include "myapp.h"
#include "platform/preference_store.h"
#include "platform/slippy_map/tile_loader.h"
#include "support/loopback_http_server.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void trackingOn(GridLocatorPageState *s)
{
    s->enabledSatellites = {QStringLiteral("ISS")};
    s->isTracking = true;
    s->startSatelliteTracking();
    s->aprsOn = true;
    s->aprsSource = new AprsIsSource(s);
}

class GridLocatorPageTest : public ::testing::Test {
protected:
    void SetUp() override { PreferenceStore::setInstanceForTests(std::make_shared<MemoryPreferenceStore>()); }
    void TearDown() override
    {
        GlobalData::resetToDefaults();
        Endpoints::reset();
        PreferenceStore::setInstanceForTests(nullptr);
    }
};

TEST_F(GridLocatorPageTest, DialogsMenusPagesAndTabsOverTheRootViewPauseTheMap)
{
    MyApp app;
    auto *page = dynamic_cast<GridLocatorPage *>(app.shell()->page(0));
    ASSERT_NE(page, nullptr);
    GridLocatorPageState *s = page->state();
    trackingOn(s);

    {
        QDialog dialog(&app);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(s->isTracking);
        EXPECT_FALSE(s->positionTimer.isActive());
        EXPECT_TRUE(s->pausedByRoute);
        EXPECT_FALSE(s->aprsPausedByRoute) << "a dialog leaves APRS running";
        dialog.accept();
        QCoreApplication::processEvents();
        EXPECT_TRUE(s->isTracking);
        EXPECT_TRUE(s->positionTimer.isActive());
    }

    QMenu menu(&app);
    menu.addAction(QStringLiteral("Share"));
    menu.popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_FALSE(s->isTracking);
    menu.hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->isTracking);

    QToolTip::showText(QPoint(20, 20), QStringLiteral("Zoom in"), &app);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->isTracking) << "a tooltip is no route";
    QToolTip::hideText();

    app.push(new QLabel(QStringLiteral("Desk")), QStringLiteral("Desk"));
    EXPECT_FALSE(s->isTracking);
    EXPECT_TRUE(s->aprsPausedByRoute);
    app.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(s->isTracking);
    EXPECT_FALSE(s->aprsPausedByRoute);
    // That resume found "Show My APRS Beacons on Map" off and ended the session; on again for the tab.
    s->aprsOn = true;
    s->aprsSource = new AprsIsSource(s);

    app.shell()->selectTab(1);
    EXPECT_FALSE(s->isTracking);
    EXPECT_TRUE(s->pausedByTab);
    EXPECT_TRUE(s->aprsPausedByTab);
    app.shell()->selectTab(0);
    EXPECT_TRUE(s->isTracking);
    EXPECT_TRUE(s->positionTimer.isActive());
}

QByteArray pngTile(QRgb colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(GridLocatorPageTest, ShowsLoadingThenTheThemesTilesAndKeepsTheViewOverAThemeSwitch)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply light;
    light.body = pngTile(0xFF336699);
    light.contentType = "image/png";
    light.headers = {{"Cache-Control", "max-age=86400"}};
    LoopbackHttpServer::Reply dark = light;
    dark.body = pngTile(0xFF202020);
    server.route("/light/", light);
    server.route("/dark/", dark);
    Endpoints e = Endpoints::current();
    e.lightTiles = server.baseUrl() + QStringLiteral("/light/{z}/{x}/{y}.png");
    e.darkTiles = server.baseUrl() + QStringLiteral("/dark/MapServer/tile/{z}/{y}/{x}");
    Endpoints::set(e);

    QTemporaryDir cache;
    GridLocatorPage page(true, nullptr, cache.path());
    page.resize(800, 600);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    auto *loading = page.findChild<QLabel *>(QStringLiteral("mapLoadingText"));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text(), QStringLiteral("Loading map…"));
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(page.mapView()->isVisible());

    ASSERT_TRUE(spinUntil([&] { return !page.state()->isLoading && page.mapView()->isVisible(); }));
    ASSERT_TRUE(spinUntil([&] { return page.state()->isMapReady; }));
    ASSERT_TRUE(spinUntil([&] { return page.mapView()->tileLoader()->requestsInFlight() == 0 && !server.requests().isEmpty(); }));
    for (const auto &r : server.requests()) {
        EXPECT_TRUE(r.target.startsWith("/light/3/")) << r.target.toStdString();
        EXPECT_EQ(r.header("User-Agent"), QByteArray("Pelorin/" PELORIN_VERSION " (com.brackwen.kestrine)"));
    }
    ASSERT_TRUE(spinUntil([&] { return !page.mapView()->tilesFading(); }));
    QImage shot = page.grab().toImage();
    EXPECT_EQ(shot.pixelColor(400, 300), QColor(0x33, 0x66, 0x99));

    // Wheel in and let it rest: the page takes the new view.
    QWheelEvent wheel(QPointF(400, 300), page.mapView()->mapToGlobal(QPointF(400, 300)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.mapView(), &wheel);
    ASSERT_TRUE(spinUntil([&] { return page.state()->currentZoom == 4; }));
    // The new zoom's light tiles settle first, so none of them reaches the server after the switch.
    ASSERT_TRUE(spinUntil([&] {
        if (page.mapView()->tileLoader()->requestsInFlight() != 0)
            return false;
        for (const auto &r : server.requests())
            if (r.target.startsWith("/light/4/"))
                return true;
        return false;
    }));
    const auto lightOptions = page.mapView()->options();
    page.rebuild();
    EXPECT_EQ(page.mapView()->options(), lightOptions) << "a rebuild without a theme change keeps the options";

    server.clearRequests();
    GlobalData::darkModeEnabled = true;
    page.rebuild();
    EXPECT_NE(page.mapView()->options(), lightOptions);
    EXPECT_EQ(page.mapView()->options()->background, 0xFF0A192F);
    EXPECT_EQ(page.state()->mapController->camera().zoom, 4) << "the theme switch keeps the view";
    ASSERT_TRUE(spinUntil([&] { return page.mapView()->tileLoader()->requestsInFlight() == 0 && !server.requests().isEmpty(); }));
    for (const auto &r : server.requests())
        EXPECT_TRUE(r.target.startsWith("/dark/MapServer/tile/4/")) << r.target.toStdString();
    auto *credit = page.findChild<QLabel *>(QStringLiteral("mapAttribution"));
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->text(), QStringLiteral("Esri, HERE, Garmin · © OpenStreetMap contributors"));
    ASSERT_TRUE(spinUntil([&] { return !page.mapView()->tilesFading(); }));
    shot = page.grab().toImage();
    EXPECT_EQ(shot.pixelColor(400, 300), QColor(0x20, 0x20, 0x20));
}

} // namespace
