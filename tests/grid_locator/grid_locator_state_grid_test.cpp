// The map's grid, grid entry, button moves and worked squares, driven
// through the page state without a window.
#include "grid_locator/grid_locator_state.h"

#include "grid_locator/grid_locator_page_layers.h"
#include "grid_locator/maidenhead_grid.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "services/qso_storage_manager.h"
#include "support/canned_location.h"
#include "support/fake_clock.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/slippy_map/slippy_map_view.h"
#include "zaro_zeroduz_notifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace grid_state_test_detail {

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Each channel is
// linearised, with a straight line below the small threshold and a 2.4 power curve above it, then
// weighted so green counts most and blue least. Alpha plays no part.
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Contrast ratio of two colours: the lighter luminance plus 0.05 over the darker plus 0.05. It
// runs from 1 for equal colours to 21 for black on white, since (1 + 0.05) / (0 + 0.05) = 21. The
// checks below ask for at least 3.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// At twice the pixels, as on a high-density screen, so a stroke of 1.5 covers
// whole pixels and its own colour shows, not only its soft edges.
QImage renderSharp(QWidget &w)
{
    // The image is twice the widget size but has a device pixel ratio of 2, so render still draws
    // in widget coordinates while each logical pixel gets four image pixels.
    QImage image(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds no defined pixels, so it is cleared first; whatever the widget leaves
    // unpainted then reads as transparent.
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

// The most common colour of the pixels inside box, and the one among them
// that stands out most against it.
std::pair<QRgb, QRgb> groundAndInk(const QImage &image, const QRect &box)
{
    // Every pixel of box is counted, its last row and column included, because QRect's right() and
    // bottom() name the last pixel. Alpha is forced to 0xFF so colours are keyed on RGB alone.
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    // The ground is the colour with the highest count. On a tie the first one the hash visits
    // stays, as only a strictly larger count replaces it.
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    // The ink starts as the ground, at contrast 1, and only a strictly higher contrast replaces
    // it, so a box of a single colour returns that colour twice.
    QRgb ink = ground;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrast(it.key(), ground) > contrast(ink, ground))
            ink = it.key();
    return {ground, ink};
}

} // namespace grid_state_test_detail

// Each test gets a fresh temporary folder as the app root, freshly reset managers, no canned
// device position and a new page state whose snack messages are collected in snacks.
class GridStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything else, so the resets and the new state below already see the
        // temporary root.
        folders::setRootForTests(root.path());
        ZaroZeroduzManager::instance().resetForTests();
        QsoStorageManager::instance().resetForTests();
        // No canned position, so the state has no device location; grid entry then frames the pin
        // alone, as the entry test expects.
        installCannedLocation(std::nullopt);
        state = std::make_unique<GridLocatorPageState>();
        QObject::connect(state.get(), &GridLocatorPageState::snackRequested, [this](const QString &s) { snacks << s; });
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the state goes first, so it is gone before the singletons it
        // used are reset and the root is cleared.
        state.reset();
        GridLocatorPageState::setDefaultLocationSourceFactory({});
        QsoStorageManager::instance().resetForTests();
        ZaroZeroduzManager::instance().resetForTests();
        folders::setRootForTests(QString());
    }
    // Mounted, started, and the map ready with an 800 x 600 view.
    void mount()
    {
        // Loading is asynchronous, so this waits up to 30 s for it to finish. Being an ASSERT in a
        // void helper, a timeout only leaves mount, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        state->initState();
        ASSERT_TRUE(ui_input::spinUntil([&] { return !state->isLoading; }, 30000));
        // No widget ever reports the map ready, so the viewport and the ready flag are set by
        // hand. The camera is moved to (50, 10) at zoom 5 and read back, so currentCenter and
        // currentZoom match it; later tests expect exactly these as the view saved before a pin.
        state->mapController->setViewportSize(QSizeF(800, 600));
        state->isMapReady = true;
        state->mapController->move(LatLng{50, 10}, 5);
        state->forceUpdateBoundsFromController();
    }
    // Switches on the four hunting preferences and writes log as the QSO log file. Called before
    // mount, the log is read at start-up; called after, it needs a settings notification to be
    // read.
    void huntingOn(const QByteArray &log)
    {
        for (const char *key : {"grid_hunting_enabled", "place_worked_grids", "place_worked_grid_rectangles", "place_grid_lines"})
            runTask(stores.prefs->setBool(QString::fromLatin1(key), true));
        // Truncate replaces any earlier log. The file is closed, and so flushed, when f leaves
        // scope at the end of this helper, before the state reads it.
        QFile f(folders::documentsDir() + QStringLiteral("/qso_log.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(log);
    }

    QTemporaryDir root;
    ScopedStores stores;
    std::unique_ptr<GridLocatorPageState> state;
    QStringList snacks;
};

TEST(GridEntryCamera, ThePinAloneOrThePinWithTheDevice)
{
    // Each row gives a pin, an optional device position and the current zoom, together with the
    // expected centre and zoom. Longitudes are compared by absolute value because 180 and -180 are
    // the same meridian.
    struct Case {
        const char *name;
        LatLng pin;
        std::optional<LatLng> device;
        double zoom;
        LatLng centre;
        double targetZoom;
    };
    // The pin alone keeps a zoom of 8 or more, and a lower zoom is raised to 8. A device at (0, 0)
    // counts as no device. Pin (20, -170) and device (10, 170) are 20° of longitude apart across
    // the date line, so their midpoint is at 180, not 0. The two near places are 1° of longitude
    // apart at 52.5°N, about 68 km, which comes out as zoom 9.
    const Case cases[] = {
        {"no device keeps a close zoom", {52.5, 5.0}, std::nullopt, 12, {52.5, 5.0}, 12},
        {"no device moves in to 8", {52.5, 5.0}, std::nullopt, 4, {52.5, 5.0}, 8},
        {"a failed first fix is no device", {52.5, 5.0}, LatLng{0, 0}, 4, {52.5, 5.0}, 8},
        {"the midpoint the short way across the date line", {20, -170}, LatLng{10, 170}, 4, {15, 180}, 4},
        {"the midpoint of two near places", {52.5, 5.0}, LatLng{52.5, 4.0}, 4, {52.5, 4.5}, 9},
    };
    for (const Case &c : cases) {
        const auto [centre, zoom] = GridLocatorPageState::gridInputCamera(c.pin, c.device, c.zoom);
        EXPECT_NEAR(centre.latitude, c.centre.latitude, 1e-9) << c.name;
        EXPECT_NEAR(std::abs(centre.longitude), std::abs(c.centre.longitude), 1e-9) << c.name;
        EXPECT_EQ(zoom, c.targetZoom) << c.name;
    }
    // 1.4 times the distance picks the zoom.
    struct Span {
        double km;
        double zoom;
    };
    // The zoom falls in half or whole steps as the distance grows. The boundary between zoom 8 and
    // 9 lies between 71 and 72 km, and 17 km and everything closer, 0 included, get 11.
    for (const Span &s : {Span{11000, 1.5}, Span{10000, 2}, Span{6000, 2.5}, Span{2200, 4}, Span{700, 6}, Span{150, 7.5},
                          Span{72, 8}, Span{71, 9}, Span{36, 9}, Span{20, 10}, Span{17, 11}, Span{0, 11}})
        EXPECT_EQ(GridLocatorPageState::zoomForSpan(s.km), s.zoom) << s.km;
}

TEST_F(GridStateTest, AGridEntryDropsThePinAndSettlesTheViewAfter200Ms)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    // The fake clock starts only after mounting, so the 200 ms below count from the grid entry
    // alone.
    ScopedFakeClock clock;
    // Text of only spaces is refused with a snack and changes nothing, whereas an empty string is
    // ignored without one.
    state->handleGridInput(QStringLiteral("   "));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Invalid input.")});
    EXPECT_FALSE(state->pinLocation);
    EXPECT_FALSE(state->zoomBeforePin) << "a refused text keeps the saved view";
    state->handleGridInput(QString());
    EXPECT_EQ(snacks.size(), 1) << "an empty text does nothing";

    state->showGrid = true;
    // A four-character square is 2° of longitude by 1° of latitude; JO22 spans 4° to 6°E and 52°
    // to 53°N, so the pin lands on its centre (52.5, 5.0). The mounted view, (50, 10) at zoom 5,
    // is saved first.
    state->handleGridInput(QStringLiteral("JO22"));
    ASSERT_TRUE(state->pinLocation);
    EXPECT_EQ(*state->pinLocation, (LatLng{52.5, 5.0}));
    EXPECT_EQ(state->zoomBeforePin, 5.0);
    EXPECT_EQ(state->centerBeforePin, (LatLng{50, 10}));
    EXPECT_EQ(state->mapController->camera().zoom, 8.0) << "no device position: the pin at zoom 8";
    // The camera moved at once, but the state's own view only follows 200 ms later: at 199 ms it
    // still reads zoom 5.
    clock->advance(199);
    EXPECT_EQ(state->currentZoom, 5.0);
    clock->advance(1);
    EXPECT_EQ(state->currentZoom, 8.0);
    EXPECT_EQ(state->currentCenter, (LatLng{52.5, 5.0}));
    // showGrid is on, but the fixture never sets the grid-lines preference, so no lines are built.
    EXPECT_TRUE(state->gridLinePolylines.isEmpty()) << "the grid-lines setting is off";
}

TEST_F(GridStateTest, TheZoomButtonsKeepToTheirLimits)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    struct Case {
        double from;
        int direction;
        bool moves;
        double to;
    };
    // Whole steps within the limits 0.5 and 15. From 14.5, a step up to 15.5 is refused. From 14
    // it reaches exactly 15. From 1.4, a step down to 0.4 is refused, and from 1.5 it reaches
    // exactly 0.5. A refused step leaves the camera where it was.
    const Case cases[] = {{14.5, +1, false, 14.5}, {14, +1, true, 15}, {1.4, -1, false, 1.4}, {1.5, -1, true, 0.5}, {5, -1, true, 4}};
    for (const Case &c : cases) {
        state->mapController->move(state->currentCenter, c.from);
        state->currentZoom = c.from;
        EXPECT_EQ(state->zoomStep(c.direction), c.moves) << c.from;
        EXPECT_EQ(state->mapController->camera().zoom, c.to) << c.from;
        // The condition never holds, so this simply runs the event loop for 20 ms, enough for the
        // state to read the camera back.
        ui_input::spinUntil([] { return false; }, 20);
        EXPECT_EQ(state->currentZoom, c.to) << "the view is read back after the frame";
    }
    state->isMapReady = false;
    EXPECT_FALSE(state->zoomStep(+1)) << "nothing before the map is ready";
}

TEST_F(GridStateTest, ThePinButtonRemovesThePinOrReturnsToTheViewBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    // A long press pins a place without saving a view, so the pin button then only removes the pin
    // and leaves the zoom-9 camera alone.
    state->onMapTap(LatLng{48, 11});
    ASSERT_TRUE(state->pinLocation);
    EXPECT_FALSE(state->hasPrePinView()) << "a long press saves no view";
    state->mapController->move(LatLng{48, 11}, 9);
    state->forceUpdateBoundsFromController();
    state->centerToNorth();
    EXPECT_FALSE(state->pinLocation);
    EXPECT_EQ(state->mapController->camera().zoom, 9) << "only the pin goes";

    // A grid entry saves the current view, (48, 11) at zoom 9. The pin button then returns to it
    // and also clears the saved view and the distance line.
    state->handleGridInput(QStringLiteral("FN31pr"));
    ASSERT_TRUE(state->hasPrePinView());
    state->centerToNorth();
    EXPECT_FALSE(state->pinLocation);
    EXPECT_FALSE(state->hasPrePinView());
    EXPECT_EQ(state->mapController->camera().zoom, 9);
    EXPECT_EQ(state->mapController->camera().center, (LatLng{48, 11}));
    EXPECT_TRUE(state->distanceLinePolylines.isEmpty());
}

TEST_F(GridStateTest, ACameraEventThatIsNotANumberIsUndone)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    const LatLng goodCentre = state->currentCenter;
    const double goodZoom = state->currentZoom;
    // The camera is moved away first, so putting the view back can be seen.
    state->mapController->move(LatLng{10, 10}, 7);
    // A move end whose centre has a NaN latitude; the state keeps its last good centre and moves
    // the camera back to it.
    MapEvent bad{MapEventKind::moveEnd, MapEventSource::dragEnd, LatLng{std::numeric_limits<double>::quiet_NaN(), 10}, 7};
    state->onMapEvent(bad);
    EXPECT_EQ(state->currentCenter, goodCentre);
    // The camera is restored asynchronously, so this waits up to 1 s for the zoom to return.
    ui_input::spinUntil([&] { return state->mapController->camera().zoom == goodZoom; }, 1000);
    EXPECT_EQ(state->mapController->camera().center, goodCentre);
    EXPECT_EQ(state->mapController->camera().zoom, goodZoom);
}

TEST_F(GridStateTest, TheGridFitsTheWorkedSquaresAndGoesBackWhenSwitchedOff)
{
    huntingOn(R"([{"callsign":"DL1ABC","gridsquare":"JO22ab"},{"callsign":"W1AW","gridsquare":"FN31pr"}])");
    ASSERT_NO_FATAL_FAILURE(mount());
    ZaroZeroduzManager &m = *state->zaroZeroduzManager;
    // Squares are cut to four characters, JO22ab becoming JO22, and kept in log order.
    ASSERT_EQ(m.workedSquares, (QStringList{"JO22", "FN31"})) << "read at start-up";
    // The view is moved to (0, 100), far from both worked squares, so the fit has to move the
    // camera to take them in.
    state->mapController->move(LatLng{0, 100}, 6);
    state->forceUpdateBoundsFromController();

    state->toggleGrid();
    EXPECT_TRUE(state->showGrid);
    // Switching the grid on saves zoom 6 and then fits the camera; every worked square's centre
    // must lie strictly inside the new bounds.
    EXPECT_EQ(state->zoomBeforeGridFit, 6.0);
    const LatLngBounds shown = state->mapController->visibleBounds();
    for (const QString &sq : m.workedSquares) {
        const LatLng c = *ZaroZeroduzManager::getGridCenter(sq);
        EXPECT_TRUE(c.latitude > shown.south && c.latitude < shown.north && c.longitude > shown.west && c.longitude < shown.east)
            << sq.toStdString();
    }
    EXPECT_FALSE(state->gridLinePolylines.isEmpty());
    EXPECT_FALSE(state->gridLabels.isEmpty());

    // A tap inside a worked rectangle picks the square.
    state->onTapInWorkedRectangle(LatLng{52.2, 4.3});
    EXPECT_EQ(state->selectedWorkedGrid, QStringLiteral("JO22"));
    EXPECT_EQ(state->selectedWorkedGridCallsigns, QStringList{"DL1ABC"});

    // Switching off returns to the saved (0, 100) at zoom 6, drops the lines and clears the
    // selection. Taps are ignored from then on.
    state->toggleGrid();
    EXPECT_FALSE(state->showGrid);
    EXPECT_EQ(state->mapController->camera().zoom, 6.0);
    EXPECT_EQ(state->mapController->camera().center, (LatLng{0, 100}));
    EXPECT_TRUE(state->gridLinePolylines.isEmpty());
    EXPECT_FALSE(state->selectedWorkedGrid);
    EXPECT_TRUE(state->selectedWorkedGridCallsigns.isEmpty());
    state->onTapInWorkedRectangle(LatLng{52.2, 4.3});
    EXPECT_FALSE(state->selectedWorkedGrid) << "no selection without the grid";
}

TEST_F(GridStateTest, WithTheGridLinesSettingOffTheWorkedOverlaysStillShow)
{
    huntingOn(R"([{"callsign":"DL1ABC","gridsquare":"JO22ab"}])");
    // Overrides the grid-lines preference that huntingOn has just set, before mount reads it.
    runTask(stores.prefs->setBool(QStringLiteral("place_grid_lines"), false));
    ASSERT_NO_FATAL_FAILURE(mount());
    state->deviceLocation = LatLng{40.7, -74.0};
    state->toggleGrid();
    EXPECT_TRUE(state->gridLinePolylines.isEmpty());
    EXPECT_TRUE(state->gridLabels.isEmpty());
    using grid_locator_layers::MapLayerId;
    const auto layers = grid_locator_layers::buildMapLayers(*state);
    // Looks a layer up by its id in stackIds, which runs parallel to stack.
    auto layer = [&](MapLayerId id) { return layers.stack.at(layers.stackIds.indexOf(id)); };
    // Without grid lines, the worked rectangle and the great-circle lines from the device to it
    // are still built.
    EXPECT_EQ(layer(MapLayerId::workedGridRectangles).polygons.size(), 1);
    EXPECT_FALSE(layer(MapLayerId::workedGridLines).polylines.isEmpty());
    // A device at (0, 0) draws no great circles.
    state->deviceLocation = LatLng{0, 0};
    const auto again = grid_locator_layers::buildMapLayers(*state);
    EXPECT_TRUE(again.stack.at(again.stackIds.indexOf(MapLayerId::workedGridLines)).polylines.isEmpty());
}

TEST_F(GridStateTest, TheNotifierReloadsAndFitsTheCameraEvenWithTheGridOff)
{
    ASSERT_NO_FATAL_FAILURE(mount());
    // The log is written after mounting, so nothing was read at start-up; the settings
    // notification makes the state reload it.
    huntingOn(R"([{"gridsquare":"JO22"},{"gridsquare":"PM95"},{"gridsquare":"FN31"}])");
    state->mapController->move(LatLng{-40, -60}, 9);
    ZaroZeroduzNotifier::instance().notifySettingsChanged();
    // The camera is fitted asynchronously. Squares in Europe, Asia and North America need a wider
    // view than zoom 9 at (-40, -60), so the zoom drops.
    ASSERT_TRUE(ui_input::spinUntil([&] { return state->mapController->camera().zoom < 9; }));
    EXPECT_FALSE(state->showGrid);
    EXPECT_EQ(state->zaroZeroduzManager->workedSquares.size(), 3);
    const LatLngBounds shown = state->mapController->visibleBounds();
    for (const QString &sq : state->zaroZeroduzManager->workedSquares) {
        const LatLng c = *ZaroZeroduzManager::getGridCenter(sq);
        EXPECT_TRUE(c.latitude > shown.south && c.latitude < shown.north && c.longitude > shown.west && c.longitude < shown.east)
            << sq.toStdString();
    }
}

TEST_F(GridStateTest, ASavedQsoReloadsTheWorkedSquaresThroughTheStoresListener)
{
    // An empty log, so the state starts with no worked squares and the saved QSO below is the only
    // source.
    huntingOn("[]");
    ASSERT_NO_FATAL_FAILURE(mount());
    EXPECT_TRUE(state->zaroZeroduzManager->workedSquares.isEmpty());
    int updates = 0;
    QObject::connect(state.get(), &GridLocatorPageState::changed, [&] { ++updates; });
    QsoRecord qso;
    qso.callsign = QStringLiteral("DL1ABC");
    qso.grid = QStringLiteral("JO22ab");
    qso.satellite = QStringLiteral("SO-50");
    // Saving through the storage manager reaches the worked squares through its listener,
    // asynchronously, and the page then emits changed.
    ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(qso)));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !state->zaroZeroduzManager->workedSquares.isEmpty(); }));
    EXPECT_EQ(state->zaroZeroduzManager->workedSquares, QStringList{"JO22"});
    ASSERT_TRUE(ui_input::spinUntil([&] { return updates > 0; }));

    // The page gone, the listener still refreshes the manager and touches nothing else.
    state.reset();
    qso.grid = QStringLiteral("IO91");
    ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(qso)));
    ASSERT_TRUE(ui_input::spinUntil([&] { return ZaroZeroduzManager::instance().workedSquares.size() == 2; }));
}

// Without tiles the map shows its plain background; the grid over it, drawn
// in its fixed colours, is measured on the rendered pixels at zoom 7.
TEST_F(GridStateTest, TheGridStandsOutOnThePlainBackgroundShownWithoutTiles)
{
    using namespace grid_state_test_detail;
    // The state is never mounted here; only its map options are used, on a separate controller and
    // view, for both themes.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QTemporaryDir cache;
        MapController controller;
        SlippyMapView view(&controller, nullptr, cache.path());
        view.setOptions(state->buildMapOptions(dark));
        view.resize(400, 300);
        // Rendered off screen. inLoop then lets one pass of the event loop apply the move and the
        // layout before the view is drawn.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        controller.move(LatLng{50.5, 11.0}, 7);
        ui_input::inLoop([] {});
        const maidenhead_grid::GridLevel level = maidenhead_grid::gridLevel(7);
        const maidenhead_grid::GridOverlay grid = maidenhead_grid::generate(controller.visibleBounds(), 7);
        ASSERT_FALSE(grid.lines.isEmpty());
        ASSERT_FALSE(grid.labels.isEmpty());

        // One line alone, so no crossing of two lines darkens its stroke.
        const LatLng centre = controller.camera().center;
        // A meridian has the same longitude at both ends. The one nearest the centre crosses the
        // middle of the view.
        MapPolyline meridian = grid.lines.first();
        for (const MapPolyline &l : grid.lines)
            if (l.points.first().longitude == l.points.last().longitude
                && std::abs(l.points.first().longitude - centre.longitude) < std::abs(meridian.points.first().longitude - centre.longitude))
                meridian = l;
        view.setPolylines({meridian});
        const QImage lines = renderSharp(view);
        const auto [sea, line] = groundAndInk(lines, lines.rect());
        // Most of the image is open background, so its most common colour must be the option's
        // background, and the line must reach a contrast of at least 3 against it.
        EXPECT_EQ(sea, state->buildMapOptions(dark)->background);
        EXPECT_GE(contrast(line, sea), 3.0);

        // One label alone, measured against the box drawn behind its text.
        view.setPolylines({});
        maidenhead_grid::GridLabel label = grid.labels.first();
        // The label is moved to the camera centre so it sits in the middle of the rendered image.
        label.centre = controller.camera().center;
        view.setMarkers({maidenhead_grid::labelMarker(label, level)});
        const QImage marked = renderSharp(view);
        const QPoint middle = marked.rect().center();
        // A 57 by 25 pixel box centred on the image middle, taken to lie within the label's box,
        // so the box fill is the most common colour there and the text the strongest against it.
        const auto [box, text] = groundAndInk(marked, QRect(middle - QPoint(28, 12), QSize(57, 25)));
        EXPECT_GE(contrast(text, box), 3.0);
    }
}

} // namespace
