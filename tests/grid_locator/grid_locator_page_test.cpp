#include "aprs/aprs_is_source.h"
#include "grid_locator/grid_locator_page.h"

#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/maidenhead_grid.h"
#include "masterpage.h"
#include "myapp.h"
#include "platform/preference_store.h"
#include "platform/slippy_map/tile_loader.h"
#include "support/loopback_http_server.h"
#include "grid_locator/grid_input_dialog.h"
#include "grid_locator/orbit_math.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "support/canned_location.h"
#include "support/app_look.h"
#include "support/fake_clock.h"
#include "support/ink.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/focus_ring.h"
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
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

#include <algorithm>
#include <cmath>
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

// A page built before the shell's first frame holds its first ask for the
// device position: released, it asks and takes the fix; closed first, it never
// asks and the held start ends quietly.
TEST_F(GridLocatorPageTest, AHeldFirstLocationWaitsForItsRelease)
{
    struct Case {
        const char *name;
        bool release;
    };
    const Case cases[] = {{"released", true}, {"closed while held", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto asks = std::make_shared<int>(0);
        GridLocatorPageState::setDefaultLocationSourceFactory(
            [asks] { return std::make_shared<CountedLocation>(asks, DeviceFix{48.15, 11.6, 500.0}); });
        QTemporaryDir cache;
        QPointer<GridLocatorPage> page =
            new GridLocatorPage(true, nullptr, cache.path(), GridLocatorPage::FirstLocation::whenReleased);
        ui_input::inLoop([] {});
        EXPECT_EQ(*asks, 0);
        EXPECT_TRUE(page->state()->locationHeld());
        EXPECT_TRUE(page->state()->isLoading);
        if (c.release) {
            ui_input::inLoop([page] { page->releaseDeviceLocation(); });
            ASSERT_TRUE(ui_input::spinUntil([&] { return page->state()->deviceLocation.has_value(); }));
            EXPECT_GE(*asks, 1);
            EXPECT_EQ(*page->state()->deviceLocation, (LatLng{48.15, 11.6}));
            EXPECT_FALSE(page->state()->locationHeld());
        } else {
            ui_input::inLoop([page] { page->deleteLater(); });
            ui_input::inLoop([] {});
            EXPECT_TRUE(page.isNull());
            EXPECT_EQ(*asks, 0);
        }
        delete page.data();
        GridLocatorPageState::setDefaultLocationSourceFactory({});
    }
}

// The map page in a window with a snack-bar host, its tiles from a loopback
// server, the device at a fixed place and the map ready.
class MapPageWithButtons : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders::setRootForTests(root.path());
        ZaroZeroduzManager::instance().resetForTests();
        QsoStorageManager::instance().resetForTests();
        LoopbackHttpServer::Reply tile;
        tile.body = pngTile(0xFF808080);
        tile.contentType = "image/png";
        server.route("/", tile);
        Endpoints e = Endpoints::current();
        e.lightTiles = server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png");
        e.darkTiles = e.lightTiles;
        Endpoints::set(e);
    }
    void TearDown() override
    {
        host.reset();
        GridLocatorPageState::setDefaultLocationSourceFactory({});
        Endpoints::reset();
        GlobalData::resetToDefaults();
        ZaroZeroduzManager::instance().resetForTests();
        QsoStorageManager::instance().resetForTests();
        folders::setRootForTests(QString());
    }
    // onScreen: shown for real, so repaints arrive as paint events.
    void open(std::optional<DeviceFix> fix = DeviceFix{48.15, 11.6, 500.0}, bool onScreen = false)
    {
        installCannedLocation(fix);
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new GridLocatorPage(true, host.get(), cache.path());
        layout->addWidget(page);
        snacks = AppSnackBarHost::install(host.get());
        host->resize(900, 700);
        host->show();
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->isLoading && page->state()->isMapReady; }, 30000));
        s = page->state();
        // The map-ready move to the device, on the virtual clock, comes before anything the test does.
        clock->advance(GridLocatorPageState::mapReadyMoveDelayMs);
        QCoreApplication::processEvents();
    }
    QToolButton *button(const char *tag) { return page->findChild<QToolButton *>(QString::fromLatin1(tag)); }
    QString snack() const { return snacks && snacks->currentBar() ? snacks->currentBar()->message() : QString(); }
    void writeLog(const QByteArray &bytes)
    {
        for (const char *key : {"grid_hunting_enabled", "place_worked_grids", "place_worked_grid_rectangles", "place_grid_lines"})
            runTask(stores.prefs->setBool(QString::fromLatin1(key), true));
        QFile f(folders::documentsDir() + QStringLiteral("/qso_log.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QImage mapShot()
    {
        QCoreApplication::processEvents();
        auto tilesIn = [&] {
            for (const auto &tile : s->mapController->camera().tilesInView())
                if (!page->mapView()->tileLoader()->tile(tile))
                    return false;
            return true;
        };
        ui_input::spinUntil([&] { return tilesIn() && !page->mapView()->layerPicturesPending() && !page->mapView()->tilesFading(); },
                            20000);
        return page->mapView()->grab().toImage();
    }

    QTemporaryDir root;
    QTemporaryDir cache;
    ScopedStores stores;
    ScopedFakeClock clock;
    LoopbackHttpServer server;
    std::unique_ptr<QWidget> host;
    GridLocatorPage *page = nullptr;
    GridLocatorPageState *s = nullptr;
    AppSnackBarHost *snacks = nullptr;
};

// Counts a widget's paints.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST_F(MapPageWithButtons, APositionTickRepaintsTheMapOnlyWhenSomethingShownMovedAndThenOnce)
{
    open(DeviceFix{48.15, 11.6, 500.0}, true);
    const auto iss = [&](double lon) {
        const double altitude = 420.0;
        return QList<std::pair<QString, SatellitePosition>>{
            {QStringLiteral("ISS"), SatellitePosition(QStringLiteral("ISS"), LatLng{47.0, lon}, altitude, true,
                                                      QDateTime::fromMSecsSinceEpoch(clock->nowMs()), 7.6, LatLng{47.0, lon},
                                                      orbit_math::footprintRadiusDeg(altitude))}};
    };
    // One refresh as the position timer makes it: busy, then the positions, then the features.
    const auto tick = [&](double lon) {
        s->safeSetState([&] { s->isFetchingPositions = true; });
        s->safeSetState([&] {
            s->satellitePositions = iss(lon);
            s->isFetchingPositions = false;
        });
        s->updateAllSatelliteFeatures();
    };
    PaintCount count;
    page->mapView()->installEventFilter(&count);
    // The state at rest and then the map too: no paint for a quiet spell, as a
    // loaded machine can deliver the paints asked for well after the state settled.
    const auto settled = [&] {
        const auto tilesIn = [&] {
            for (const auto &tile : s->mapController->camera().tilesInView())
                if (!page->mapView()->tileLoader()->tile(tile))
                    return false;
            return !page->mapView()->tilesFading();
        };
        EXPECT_TRUE(ui_input::spinUntil(
            [&] { return tilesIn() && !s->footprintsPending() && !page->mapView()->layerPicturesPending(); }, 20000));
        QElapsedTimer quiet, bound;
        quiet.start();
        bound.start();
        for (int seen = count.paints; quiet.elapsed() < 300 && bound.elapsed() < 20000;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (count.paints != seen) {
                seen = count.paints;
                quiet.restart();
            }
        }
    };
    s->safeSetState([&] {
        s->isTracking = true;
        s->selectedSatelliteName = QStringLiteral("ISS");
    });
    tick(11.0);
    settled();
    count.paints = 0;

    tick(11.0);
    settled();
    EXPECT_EQ(count.paints, 0) << "nothing shown moved";
    tick(14.0);
    settled();
    // On a loaded machine the repaint can come after the quiet spell: wait for
    // it, then make sure no second one follows.
    ui_input::spinUntil([&] { return count.paints > 0; }, 5000);
    settled();
    EXPECT_EQ(count.paints, 1) << "the satellite, its footprint and its texts moved together";
}

TEST_F(MapPageWithButtons, TheZoomGoToAndPinButtonsMoveTheMap)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (const char *tag : {"toggle_iss", "toggle_grid", "enter_grid", "zoom_in", "zoom_out", "go_to_qth", "go_to_current", "share_map"})
        ASSERT_NE(button(tag), nullptr) << tag;
    EXPECT_FALSE(button("center_north")->isVisible()) << "no pin yet";
    EXPECT_FALSE(button("go_to_qth")->isVisible()) << "no home set";
    EXPECT_TRUE(button("go_to_current")->isVisible());
    EXPECT_EQ(button("share_map")->toolTip(), QStringLiteral("Share map"));

    const double start = s->mapController->camera().zoom;
    ui_input::click(button("zoom_in"));
    EXPECT_EQ(s->mapController->camera().zoom, start + 1);
    EXPECT_EQ(s->currentZoom, start + 1);
    ui_input::click(button("zoom_out"));
    ui_input::click(button("zoom_out"));
    EXPECT_EQ(s->currentZoom, start - 1);

    s->mapController->move(LatLng{0, 0}, 3);
    ui_input::click(button("go_to_current"));
    EXPECT_EQ(s->mapController->camera().zoom, 10);
    EXPECT_NEAR(s->mapController->camera().center.latitude, 48.15, 1e-9);

    // A right click is a long press: the pin and its line from the device.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(600, 400), page->mapView()->mapToGlobal(QPointF(600, 400)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    ui_input::inLoop([&] { QCoreApplication::sendEvent(page->mapView(), &press); });
    ASSERT_TRUE(s->pinLocation);
    EXPECT_FALSE(s->distanceLinePolylines.isEmpty());
    EXPECT_GT(s->distanceToPinKm, 0.0);
    ASSERT_TRUE(button("center_north")->isVisible());
    EXPECT_EQ(button("center_north")->toolTip(), QStringLiteral("Remove pin"));

    // The grid entry saves the view; the pin button then returns to it.
    const MapCamera before = s->mapController->camera();
    ui_input::click(button("enter_grid"));
    auto *dialog = qobject_cast<GridInputDialog *>(ui_input::waitForDialog(QStringLiteral("gridInputDialog")));
    ASSERT_NE(dialog, nullptr);
    ui_input::type(dialog->field(), QStringLiteral("io91wm"));
    ui_input::key(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(s->pinLocation);
    EXPECT_EQ(CoordinateUtils::latLngToMaidenhead(*s->pinLocation, 6), QStringLiteral("IO91wm"));
    EXPECT_EQ(button("center_north")->toolTip(), QStringLiteral("Return to previous view"));
    EXPECT_NE(s->mapController->camera().center, before.center);
    ui_input::click(button("center_north"));
    EXPECT_FALSE(s->pinLocation);
    EXPECT_EQ(s->mapController->camera().center, before.center);
    EXPECT_EQ(s->mapController->camera().zoom, before.zoom);
    EXPECT_FALSE(button("center_north")->isVisible());

    // A text that is no place only says so.
    ui_input::click(button("enter_grid"));
    dialog = qobject_cast<GridInputDialog *>(ui_input::waitForDialog(QStringLiteral("gridInputDialog")));
    ASSERT_NE(dialog, nullptr);
    ui_input::type(dialog->field(), QStringLiteral("   "));
    ui_input::click(dialog->findChild<QPushButton *>(QStringLiteral("gridInputGo")));
    EXPECT_EQ(snack(), QStringLiteral("Invalid input."));
    EXPECT_FALSE(s->pinLocation);
}

// Hovering a round button with a tooltip shows it; being icons only, they get
// the keyboard focus ring.
TEST_F(MapPageWithButtons, TheRoundButtonsShowTheirTooltipsWhenHovered)
{
    GlobalData::aprsEnabled = true;
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
        const char *tag;
        const char *tooltip;
    } buttons[] = {
        {"share_map", "Share map"},
        {"aprs_tower", "Show APRS layer"},
    };
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.tag);
        QToolButton *round = button(b.tag);
        ASSERT_NE(round, nullptr);
        ASSERT_TRUE(round->isVisible());
        EXPECT_TRUE(focus_ring::isIconOnlyButton(round));
        const QPoint at = round->rect().center();
        QHelpEvent hover(QEvent::ToolTip, at, round->mapToGlobal(at));
        ui_input::inLoop([&] { QCoreApplication::sendEvent(round, &hover); });
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(b.tooltip));
        ui_input::inLoop([] { QToolTip::hideText(); });
    }
}

// Tab through the map's round buttons: each shows the ring whole, on its
// left and right as above and below it, 3:1 or more against the same place
// unfocused, in the light and the dark theme.
TEST_F(MapPageWithButtons, EachRoundButtonReachedWithTabShowsItsRingWhole)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        focus_ring::install(); // as the program has it
        ASSERT_NO_FATAL_FAILURE(open());
        QApplication::setActiveWindow(host.get());
        QToolButton *first = button("toggle_iss");
        ASSERT_NE(first, nullptr);
        ui_input::inLoop([first] { first->setFocus(Qt::OtherFocusReason); });
        ui_input::windowKey(host.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        ui_input::windowKey(host.get(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), first);
        int rounds = 0;
        for (auto *round = first; round && round->parentWidget() == first->parentWidget() && rounds < 20;
             round = qobject_cast<QToolButton *>(QApplication::focusWidget())) {
            SCOPED_TRACE(round->objectName().toStdString());
            ASSERT_EQ(focus_ring::ringedWidget(), round);
            const int room = focus_ring::outsideRoom;
            const QRect around = ink::rectIn(host.get(), round).adjusted(-room, -room, room, room);
            const QImage with = ink::render(host.get());
            ui_input::inLoop([round] { round->clearFocus(); });
            const QImage without = ink::render(host.get());
            ui_input::inLoop([round] { round->setFocus(Qt::TabFocusReason); });
            EXPECT_GE(ink::focusMarkContrast(without, with, around, room), 3.0);
            ++rounds;
            ui_input::windowKey(host.get(), Qt::Key_Tab);
        }
        EXPECT_GE(rounds, 6);
        host.reset();
    }
}

TEST_F(MapPageWithButtons, WorkedSquaresFromTheLogAppearAndATapShowsTheirDetails)
{
    writeLog(R"([{"callsign":"DL1ABC","gridsquare":"JN58td"},{"callsign":"OE1XYZ","gridsquare":"JN58ab"},
                 {"callsign":"DL1ABC","gridsquare":"JN58"}])");
    // Without the Maidenhead lines, so no cell label covers the dot.
    runTask(stores.prefs->setBool(QStringLiteral("place_grid_lines"), false));
    // The device far away, so its badge covers nothing here.
    ASSERT_NO_FATAL_FAILURE(open(DeviceFix{40.7, -74.0, 10.0}));
    ASSERT_EQ(s->zaroZeroduzManager->workedSquares, QStringList{"JN58"});
    ui_input::click(button("toggle_grid"));
    ASSERT_TRUE(s->showGrid);
    // The panel shows the change once the map's new pictures are drawn: on a
    // loaded machine some turns of the loop later.
    auto *worked = page->findChild<QLabel *>(QStringLiteral("panelWorkedGrids"));
    ASSERT_TRUE(worked);
    EXPECT_TRUE(ui_input::spinUntil([&] { return worked->isVisible() && worked->text() == QStringLiteral("Worked Grids: 1"); }))
        << worked->text().toStdString();
    EXPECT_EQ(s->mapController->camera().zoom, 8) << "one worked square: the camera goes to it at zoom 8";
    EXPECT_TRUE(s->gridLabels.isEmpty());

    // The square is tinted green over the grey tile.
    QImage shot = mapShot();
    const QColor tinted = shot.pixelColor(s->mapController->camera().toScreen(LatLng{48.2, 10.2}).toPoint());
    EXPECT_GT(tinted.green(), tinted.red() + 15) << "the grey tile under a green veil";

    // Zoomed out to 4 the square has no name, and its dot shows red at the "mm" centre.
    for (int i = 0; i < 4; ++i)
        ui_input::click(button("zoom_out"));
    ASSERT_EQ(s->mapController->camera().zoom, 4);
    const LatLng centre = *ZaroZeroduzManager::getGridCenter(QStringLiteral("JN58"));
    const QPointF dot = s->mapController->camera().toScreen(centre);
    shot = mapShot();
    const QColor atDot = shot.pixelColor(dot.toPoint());
    EXPECT_GT(atDot.red(), 200);
    EXPECT_LT(atDot.green(), 120);

    // A tap on the dot selects the square: call signs, bearing, furthest distance and count.
    // What the user reads comes after the selection, once the page has shown it.
    ui_input::click(page->mapView(), dot.toPoint());
    auto text = [&](const char *name) { return page->findChild<QLabel *>(QString::fromLatin1(name))->text(); };
    auto *box = page->findChild<QFrame *>(QStringLiteral("clickedGridBox"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(ui_input::spinUntil([&] { return box->isVisible() && !text("clickedGridQsos").isEmpty(); }))
        << "the details show";
    EXPECT_EQ(s->selectedWorkedGrid, QStringLiteral("JN58"));
    EXPECT_EQ(text("clickedGridTitle"), QStringLiteral("Clicked Grid: JN58"));
    EXPECT_EQ(text("clickedGridCallsigns"), QStringLiteral("DL1ABC, OE1XYZ"));
    EXPECT_TRUE(text("clickedGridBearing").startsWith(QStringLiteral("Bearing: ")));
    EXPECT_TRUE(text("clickedGridFurthest").endsWith(QStringLiteral(" km")));
    EXPECT_EQ(text("clickedGridQsos"), QStringLiteral("QSO's: 3"));
    ui_input::click(page->findChild<QToolButton *>(QStringLiteral("clickedGridClose")));
    EXPECT_FALSE(s->selectedWorkedGrid);
    EXPECT_TRUE(ui_input::spinUntil([&] { return !box->isVisible(); })) << "the details go";

    // Switched off, the overlays go.
    ui_input::click(button("toggle_grid"));
    s->mapController->move(LatLng{48.5, 11.0}, 8);
    shot = mapShot();
    const QColor plain = shot.pixelColor(s->mapController->camera().toScreen(LatLng{48.2, 10.2}).toPoint());
    EXPECT_EQ(plain, QColor(0x80, 0x80, 0x80));
}

// The red of the grid's lines and labels over the grey fixture tile, and a
// red tint of it under the info panel's veil.
bool gridRed(QRgb c)
{
    return qRed(c) - qGreen(c) > 80;
}

bool redTint(QRgb c)
{
    return qRed(c) - qGreen(c) > 8 && qRed(c) > qBlue(c);
}

// With the grid on, a 1366-wide window shows the grid all across the view
// at every zoom the wheel settles on: away from the date line, across it on
// either side, and wider than the world.
TEST_F(MapPageWithButtons, TheGridReachesAcrossTheDateLineAndTheWholeView)
{
    ASSERT_NO_FATAL_FAILURE(writeLog("[]"));
    ASSERT_NO_FATAL_FAILURE(open());
    host->resize(1366, 768);
    ui_input::inLoop([] {});
    ui_input::click(button("toggle_grid"));
    ASSERT_TRUE(s->showGrid);
    const struct {
        const char *name;
        double longitude;
        double zoom;
        bool crosses;
    } cases[] = {
        {"10 E at zoom 2.7", 10, 2.7, false},
        {"70 E at zoom 2.7", 70, 2.7, true},
        {"100 W at zoom 2.7", -100, 2.7, true},
        {"20 E at zoom 1.5, wider than the world", 20, 1.5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Half a notch in, then the wheel's notch out over the middle: the
        // grid is built for the view the wheel settles on.
        s->mapController->move(LatLng{0, c.longitude}, c.zoom + SlippyMapView::wheelZoomPerNotch);
        ui_input::wheel(page->mapView(), -1);
        ASSERT_TRUE(ui_input::spinUntil([&] {
            return std::abs(s->currentZoom - c.zoom) < 1e-6 && std::abs(s->currentCenter.longitude - c.longitude) < 0.5;
        }));
        const MapCamera cam = s->mapController->camera();
        ASSERT_EQ(cam.viewport, QSizeF(1366, 768));
        ASSERT_EQ(s->visibleBounds->west > s->visibleBounds->east, c.crosses);
        const QImage shot = mapShot().convertToFormat(QImage::Format_RGB32);
        const double world = web_mercator::worldSize(cam.zoom);
        const double stepPx = maidenhead_grid::gridLevel(cam.zoom).lonStep / 360.0 * world;

        // Meridians one step apart from edge to edge, along a row between two parallels.
        const int row = int(cam.toScreen(LatLng{-5, c.longitude}).y());
        QList<int> reds{0};
        for (int x = 0; x < shot.width(); ++x)
            if (gridRed(shot.pixel(x, row)) && (reds.size() == 1 || x - reds.back() > 4))
                reds << x;
        reds << shot.width() - 1;
        for (int i = 1; i < reds.size(); ++i)
            EXPECT_LE(reds[i] - reds[i - 1], stepPx + 4) << "no grid line between x " << reds[i - 1] << " and " << reds[i];
        if (c.crosses) {
            // The parallels go on across the date line: down a column on each side of it.
            const int dateLine = int(std::lround(cam.toScreen(LatLng{0, 180}).x()));
            ASSERT_GT(dateLine, 40);
            ASSERT_LT(dateLine, shot.width() - 40);
            for (const int x : {dateLine - 40, dateLine + 40}) {
                int parallels = 0;
                for (int y = 1; y < shot.height(); ++y)
                    parallels += gridRed(shot.pixel(x, y)) && !gridRed(shot.pixel(x, y - 1)) ? 1 : 0;
                EXPECT_GE(parallels, 3) << "at x " << x << ", the date line at " << dateLine;
            }
        }

        // Every label shows its ink in each copy of the world the view holds,
        // but under the info panel; some stand near each edge.
        ASSERT_FALSE(s->gridLabels.isEmpty());
        bool east = false, west = false;
        double left = shot.width(), right = 0;
        for (const maidenhead_grid::GridLabel &label : s->gridLabels) {
            east = east || label.centre.longitude > 90;
            west = west || label.centre.longitude < -90;
            const QPointF at = cam.toScreen(label.centre);
            for (const double dx : {-world, 0.0, world}) {
                const QRect box = QRectF(at.x() + dx - 20, at.y() - 8, 40, 16).toAlignedRect();
                if (!shot.rect().contains(box) || page->mapView()->layerFreeArea().intersects(box))
                    continue;
                left = std::min(left, at.x() + dx);
                right = std::max(right, at.x() + dx);
                int ink = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        ink += gridRed(shot.pixel(x, y)) ? 1 : 0;
                EXPECT_GT(ink, 10) << label.text.toStdString() << " at x " << at.x() + dx;
            }
        }
        EXPECT_LT(left, 2 * stepPx);
        EXPECT_GT(right, shot.width() - 2 * stepPx);
        if (c.crosses)
            EXPECT_TRUE(east && west) << "labels on both sides of the date line";
    }
}

// The info panel is read over the map: no grid line nor label shows through
// it, in either direction and theme, while they cross the map beside it.
TEST_F(MapPageWithButtons, NoGridLineNorLabelShowsUnderTheInfoPanel)
{
    ASSERT_NO_FATAL_FAILURE(writeLog("[]"));
    ASSERT_NO_FATAL_FAILURE(open());
    ui_input::click(button("toggle_grid"));
    ASSERT_TRUE(s->showGrid);
    // Zoomed out from 4.2 to 3.7: lines 10 and 20 degrees apart cross the panel's place.
    s->mapController->move(LatLng{35.0, 12.0}, 4.2);
    ui_input::wheel(page->mapView(), -1);
    ASSERT_TRUE(ui_input::spinUntil([&] { return std::abs(s->currentZoom - 3.7) < 1e-6 && !s->gridLabels.isEmpty(); }));
    QWidget *panel = page->findChild<QWidget *>(QStringLiteral("mapInfoPanel"));
    ASSERT_TRUE(panel);
    // The page once it stands still: a new language lays the panel out anew over a few turns of the loop.
    const auto pageShot = [&] {
        QImage last;
        QElapsedTimer t;
        t.start();
        for (;;) {
            mapShot();
            QImage now = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
            if (now == last || t.elapsed() > 5000)
                return now;
            last = std::move(now);
            ui_input::spinUntil([] { return false; }, 50);
        }
    };
    for (const char *language : {"en", "ar"})
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(language) + (dark ? " dark" : " light"));
            GlobalData::languageCode = QString::fromLatin1(language);
            GlobalData::darkModeEnabled = dark;
            page->rebuild();
            const QImage withGrid = pageShot();
            const QRect box(panel->mapTo(page, QPoint(0, 0)), panel->size());
            ASSERT_GT(box.width(), 600);
            // No red of a line or a label's ink inside the panel, less the soft pixels of its rounded edge.
            const QRect inside = box.adjusted(8, 1, -8, -1);
            int tinted = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    tinted += redTint(withGrid.pixel(x, y)) ? 1 : 0;
            EXPECT_EQ(tinted, 0);
            // Beside the panel the lines are there, at full strength.
            int beside = 0;
            for (int y = box.bottom() + 10; y < box.bottom() + 150; ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    beside += gridRed(withGrid.pixel(x, y)) ? 1 : 0;
            EXPECT_GT(beside, 200);
            // The panel looks just as it does with the grid switched off, but
            // for its rounded corners, past which the map shows.
            ui_input::click(button("toggle_grid"));
            ASSERT_FALSE(s->showGrid);
            const QImage withoutGrid = pageShot();
            const int radius = 8;
            const auto inCorner = [&](int x, int y) {
                return (x < box.left() + radius || x > box.right() - radius) && (y < box.top() + radius || y > box.bottom() - radius);
            };
            int changed = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    changed += !inCorner(x, y) && withGrid.pixel(x, y) != withoutGrid.pixel(x, y) ? 1 : 0;
            EXPECT_EQ(changed, 0);
            ui_input::click(button("toggle_grid"));
            ASSERT_TRUE(s->showGrid);
            ASSERT_FALSE(s->gridLabels.isEmpty());
        }
}

} // namespace
