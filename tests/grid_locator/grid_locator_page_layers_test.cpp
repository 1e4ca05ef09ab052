/*
 * Builds a GridLocatorPage against a loopback server that answers satellite position requests,
 * with a canned device fix. It then checks the map layers and markers the page derives from its
 * state, and the info panel it shows. SetUp stores a key, turns the ISS on, points the position
 * service at the server, installs the fix, and waits until the page has loaded and shows the fix
 * on its panel. TearDown deletes the page before undoing those settings. Some tests write the
 * state directly and call the layer builders; others click buttons, render widgets and read their
 * pixels.
 */
#include "grid_locator/grid_locator_page_layers.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "api_hit_counter.h"
#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_page.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_tracking.h"
#include "grid_locator/orbit_math.h"
#include "settings/settings_keys.h"
#include "platform/slippy_map/map_controller.h"
#include "support/canned_location.h"
#include "support/ink.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

#include <gtest/gtest.h>

namespace {

namespace grid_locator_page_layers_test_detail {

using grid_locator_layers::MapLayerId;

// Uses a fixed timestamp and speed, and derives the footprint radius from the altitude, so only
// the name, place and height vary between calls.
SatellitePosition positionAt(const QString &name, LatLng at, double altitude = 420.0)
{
    return SatellitePosition(name, at, altitude, true, QDateTime::fromSecsSinceEpoch(1767225600), 7.66, at,
                             orbit_math::footprintRadiusDeg(altitude));
}

// Builds sixty rows one second apart starting from now, under satid 25544, the id in the route
// path below.
QByteArray issRows()
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Row i sits at 48 + 0.05i, 2 + 0.05i, so the last row, i = 59, is at 50.95, 4.95.
    for (int i = 0; i < 60; ++i)
        rows.push_back({{"satlatitude", 48.0 + i * 0.05}, {"satlongitude", 2.0 + i * 0.05}, {"sataltitude", 420.0},
                        {"timestamp", now + i}});
    return QByteArray::fromStdString(nlohmann::ordered_json{{"info", {{"satid", 25544}}}, {"positions", rows}}.dump());
}

class GridLocatorPageLayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("KEY"));
        // Marks the ISS as chosen in the preferences the page reads.
        runTask(stores.prefs->setBool(settings_keys::satelliteKey(QStringLiteral("ISS")), true));
        Endpoints e = Endpoints::current();
        e.n2yoBase = server.baseUrl();
        Endpoints::set(e);
        server.route("/rest/v1/satellite/positions/25544/", [](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Reply::json(issRows());
        });
        ApiHitCounter::resetRunStateForTests();
        // A presenter that does nothing, so hit-count warnings open no UI during the tests.
        ApiHitCounter::setWarningPresenter([](QObject *, const QString &, int) {});
        // The point 51.5, -0.125 lies in grid square IO91, which the panel tests read back.
        installCannedLocation(DeviceFix{51.5, -0.125, 20.0});
        page = new GridLocatorPage(true, nullptr, cache.path());
        page->resize(1000, 700);
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->show();
        // Waits for loading to end and the fix to reach the state; the panel shows it on a later
        // turn.
        ui_input::spinUntil([this] { return !page->state()->isLoading && page->state()->deviceLocation.has_value(); });
        // The page shows a change of its state on a later turn of the loop: wait until the fix is on the panel.
        ui_input::spinUntil([this] {
            return label("cellYou") && label("cellYou")->property("fullText").toString().startsWith(QStringLiteral("You are here"));
        });
    }
    void TearDown() override
    {
        // The page is deleted while the canned fix and the endpoints still exist, and then each
        // global it used is reset.
        delete page;
        installCannedLocation();
        ApiHitCounter::setWarningPresenter({});
        Endpoints::reset();
        GlobalData::resetToDefaults();
    }
    QLabel *label(const char *name) { return page->findChild<QLabel *>(QString::fromLatin1(name)); }

    LoopbackHttpServer server;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    ScopedStores stores{std::make_shared<MemoryPreferenceStore>(), secure};
    QTemporaryDir cache;
    GridLocatorPage *page = nullptr;
};

TEST_F(GridLocatorPageLayersTest, TheLayersComeInTheirOrderWithTrackUnderArrowUnderFootprints)
{
    GridLocatorPageState *s = page->state();
    // The two satellites lie far apart: the ISS near the date line at 178 E, and SO-50 at 140 W.
    s->isTracking = true;
    s->satellitePositions = {{QStringLiteral("ISS"), positionAt(QStringLiteral("ISS"), {30, 178})},
                             {QStringLiteral("SO-50"), positionAt(QStringLiteral("SO-50"), {-10, -140}, 640)}};
    s->selectedSatelliteName = QStringLiteral("ISS");
    s->footprints.insert(QStringLiteral("ISS"), {map_tracking::footprintPolygon(
                                                   CoordinateUtils::generateSatelliteFootprint({30, 178}, 420), Qt::red, false, 3)});
    GroundTrack track;
    // The points 170, 175 and 179, then -178 and -172, cross the date line between the third and
    // the fourth.
    for (double lon : {170.0, 175.0, 179.0, -178.0, -172.0})
        track.points.append(GroundTrackPoint{LatLng{10, lon}});
    s->groundTrack = track;
    s->showGroundTrack = true;
    s->calculateISSData();
    // Zoomed out to the world, where a footprint spans a few hundred pixels.
    s->mapController->move(LatLng{0, 0}, 2.0);
    s->currentZoom = 2.0;

    const auto layers = grid_locator_layers::buildMapLayers(*s);
    // Layer ids must rise strictly along the stack, which fixes their drawing order.
    for (qsizetype i = 1; i < layers.stackIds.size(); ++i)
        EXPECT_LT(int(layers.stackIds[i - 1]), int(layers.stackIds[i]));
    // Looks a layer up by id through its index in stackIds.
    const auto at = [&](MapLayerId id) { return layers.stack[layers.stackIds.indexOf(id)]; };
    EXPECT_EQ(at(MapLayerId::groundTrack).polylines.size(), 2) << "split at the date line, no line across the map";
    EXPECT_EQ(at(MapLayerId::directionArrow).polylines.size(), 3);
    ASSERT_EQ(at(MapLayerId::footprints).polygons.size(), 1);
    EXPECT_LT(at(MapLayerId::footprints).polygons.first().points.size(), CoordinateUtils::circlePointCount)
        << "thinned for drawing";
    // The costly layers (the grid's lines, the track, the footprints) are kept
    // as pictures; the arrow between them is not.
    const QList<int> cached = grid_locator_layers::cachedLayers(layers);
    EXPECT_EQ(cached, (QList<int>{int(layers.stackIds.indexOf(MapLayerId::gridLines)),
                                  int(layers.stackIds.indexOf(MapLayerId::groundTrack)),
                                  int(layers.stackIds.indexOf(MapLayerId::footprints))}));
    // Satellites first, then QTH (none here), then "You" on top.
    ASSERT_EQ(layers.markers.size(), 3);
    EXPECT_EQ(layers.markers[0].point, (LatLng{30, 178}));
    // The ISS badge must be at least as large as the box satelliteMarkerBox gives for this zoom.
    const QSizeF badgeBox = map_tracking::satelliteMarkerBox(s->currentZoom);
    EXPECT_GE(layers.markers[0].size.width(), badgeBox.width());
    EXPECT_GE(layers.markers[0].size.height(), badgeBox.height());
    EXPECT_EQ(layers.markers[2].point, *s->deviceLocation);

    s->isTracking = false;
    EXPECT_TRUE(grid_locator_layers::buildSatelliteMarkers(*s).isEmpty());
}

// Badges are kept between refreshes; whatever changed, one kept must match
// one drawn afresh, and a tap on it must still select its satellite.
TEST_F(GridLocatorPageLayersTest, AKeptSatelliteBadgeMatchesOneDrawnAfresh)
{
    GridLocatorPageState *s = page->state();
    s->isTracking = true;
    s->selectedSatelliteName = QStringLiteral("ISS");
    s->currentZoom = 2.0;
    // One cache lives across every step, while each step also builds with an empty cache, so a
    // reused sprite must equal a newly drawn one.
    grid_locator_layers::MapSpriteCache kept;
    const struct {
        const char *change;
        std::function<void()> apply;
    } steps[] = {
        {"first refresh", [] {}},
        {"moved less than a label changes",
         [&] {
             s->satellitePositions = {{QStringLiteral("ISS"), positionAt(QStringLiteral("ISS"), {31, 179})},
                                      {QStringLiteral("SO-50"), positionAt(QStringLiteral("SO-50"), {-10, -139}, 640)}};
         }},
        {"another satellite selected", [&] { s->selectedSatelliteName = QStringLiteral("SO-50"); }},
        {"zoomed in to where heights and speeds show", [&] { s->currentZoom = 5.0; }},
        {"a height that reads otherwise",
         [&] {
             s->satellitePositions = {{QStringLiteral("ISS"), positionAt(QStringLiteral("ISS"), {31, 179}, 425)},
                                      {QStringLiteral("SO-50"), positionAt(QStringLiteral("SO-50"), {-10, -139}, 640)}};
         }},
    };
    s->satellitePositions = {{QStringLiteral("ISS"), positionAt(QStringLiteral("ISS"), {30, 178})},
                             {QStringLiteral("SO-50"), positionAt(QStringLiteral("SO-50"), {-10, -140}, 640)}};
    for (const auto &step : steps) {
        step.apply();
        grid_locator_layers::MapSpriteCache fresh;
        const QList<MapMarker> again = grid_locator_layers::buildSatelliteMarkers(*s, &kept);
        const QList<MapMarker> anew = grid_locator_layers::buildSatelliteMarkers(*s, &fresh);
        ASSERT_EQ(again.size(), anew.size()) << step.change;
        for (qsizetype i = 0; i < again.size(); ++i) {
            EXPECT_EQ(again[i].point, anew[i].point) << step.change;
            EXPECT_EQ(again[i].size, anew[i].size) << step.change;
            EXPECT_EQ(again[i].look, anew[i].look) << step.change;
            EXPECT_EQ(again[i].pixelSnap, anew[i].pixelSnap) << step.change;
        }
    }
    // After the steps SO-50 is selected, so tapping the kept ISS badge must switch the selection
    // back.
    const QList<MapMarker> badges = grid_locator_layers::buildSatelliteMarkers(*s, &kept);
    ASSERT_TRUE(badges[0].onTap);
    badges[0].onTap();
    EXPECT_EQ(s->selectedSatelliteName, QStringLiteral("ISS"));
}

TEST_F(GridLocatorPageLayersTest, TheSatelliteButtonTracksAndTheInfoPanelShowsEveryLine)
{
    GridLocatorPageState *s = page->state();
    // The buttons are found by object name; the ground-track toggle stays hidden until tracking
    // begins.
    auto *iss = page->findChild<QToolButton *>(QStringLiteral("toggle_iss"));
    auto *groundTrack = page->findChild<QToolButton *>(QStringLiteral("toggle_ground_track"));
    ASSERT_TRUE(iss && groundTrack);
    EXPECT_FALSE(groundTrack->isVisible());
    EXPECT_EQ(label("panelTitle")->text(), QStringLiteral("Details Panel"));
    EXPECT_TRUE(label("cellYou")->property("fullText").toString().startsWith(QStringLiteral("You are here: IO91")));
    EXPECT_FALSE(label("panelSatellite")->isVisible());

    ui_input::click(iss);
    // One click starts tracking and selects a satellite, and the footprints arrive after the
    // position fetch.
    ASSERT_TRUE(ui_input::spinUntil([&] { return s->isTracking && s->selectedSatelliteName.has_value(); }));
    ui_input::spinUntil([&] { return !s->footprints.isEmpty(); });
    // Exactly one request reached the loopback server, and the hit counter below agrees.
    EXPECT_EQ(server.requests().size(), 1);
    // The page shows a change once its new pictures are drawn.
    ASSERT_TRUE(ui_input::spinUntil([&] { return groundTrack->isVisible(); }));
    EXPECT_TRUE(label("panelSatellite")->isVisible());
    EXPECT_TRUE(label("panelSatellite")->text().startsWith(QStringLiteral("ISS, Distance: ")));
    EXPECT_TRUE(label("panelElevation")->text().startsWith(QStringLiteral("Elevation: ")));
    EXPECT_TRUE(label("panelBearing")->text().startsWith(QStringLiteral(", Bearing: ")));
    EXPECT_EQ(runTask(ApiHitCounter::getCurrentCount()), 1);

    // The banner shows only with a device position, and blinks.
    s->startPassAlert();
    EXPECT_TRUE(ui_input::spinUntil([&] { return label("panelAlert")->isVisible(); }));
    EXPECT_EQ(label("panelAlert")->text(), QStringLiteral("🛰️ ISS footprint approaching / approached your location! 🛰️"));
    // Dropping the fix and signalling a change hides the banner and shortens the satellite line to
    // its text without a distance.
    s->deviceLocation.reset();
    Q_EMIT s->changed();
    EXPECT_TRUE(ui_input::spinUntil([&] { return !label("panelAlert")->isVisible(); }));
    EXPECT_EQ(label("panelSatellite")->text(), QStringLiteral("ISS Tracking: Real-time position"));

    // A second click stops tracking and clears the footprints.
    ui_input::click(iss);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !s->isTracking; }));
    EXPECT_TRUE(s->footprints.isEmpty());
    EXPECT_TRUE(ui_input::spinUntil([&] { return !label("panelSatellite")->isVisible() && !groundTrack->isVisible(); }));
}

// The labels' three lines fit their box at every zoom that shows them, read
// off the map's own rendered pixels: under the label's bottom edge the map
// shows again inside the box, and the speed line has its ink above that edge.
TEST_F(GridLocatorPageLayersTest, SatelliteLabelsKeepEveryLineInsideTheirBox)
{
    GridLocatorPageState *s = page->state();
    s->isTracking = true;
    s->satellitePositions = {{QStringLiteral("ISS"), positionAt(QStringLiteral("ISS"), {0, 0})}};
    grid_locator_layers::MapSpriteCache sprites;
    for (const double zoom : {4.0, 6.0, 8.0, 10.0, 12.0}) {
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(QStringLiteral("zoom %1%2").arg(zoom).arg(selected ? ", selected" : "").toStdString());
            s->currentZoom = zoom;
            s->selectedSatelliteName = selected ? std::optional<QString>(QStringLiteral("ISS")) : std::nullopt;
            const QList<MapMarker> markers = grid_locator_layers::buildSatelliteMarkers(*s, &sprites);
            ASSERT_EQ(markers.size(), 1);
            // Each case draws on a fresh 400 × 300 view centred on 0, 0. The marker's centre
            // therefore sits at pixel 200, 150, and its box is its size around that point.
            MapController controller;
            SlippyMapView view(&controller, nullptr, cache.path());
            view.setOptions(s->buildMapOptions(false));
            view.resize(400, 300);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.show();
            controller.move(LatLng{0, 0}, zoom);
            view.setMarkers(markers);
            // One turn of the loop lets the view take in the move and the markers before it is
            // rendered.
            ui_input::inLoop([] {});
            QImage shot(view.size(), QImage::Format_RGB32);
            view.render(&shot);
            const QSizeF size = markers[0].size;
            const QRect box(int(std::round(200 - size.width() / 2)), int(std::round(150 - size.height() / 2)),
                            int(std::ceil(size.width())), int(std::ceil(size.height())));
            // A corner pixel, far from the label, gives the map's own colour at this zoom.
            const QRgb ground = shot.pixel(2, 2);
            // The lowest row of the box that is not the map, in the middle columns.
            const auto lowest = [&](int x) {
                // Scans from the box's bottom row upward and returns the first row that is not the
                // map colour, or -1 if there is none.
                for (int y = box.bottom(); y >= box.top(); --y)
                    if (shot.pixel(x, y) != ground)
                        return y;
                return -1;
            };
            const int edge = lowest(box.center().x());
            ASSERT_GT(edge, box.top());
            EXPECT_LT(edge, box.bottom()) << "the label reaches the box's end: cut";
            // The bottom edge must be level: columns 4 and 8 pixels to either side end within one
            // row of the centre column.
            for (const int dx : {-8, -4, 4, 8})
                EXPECT_LE(std::abs(lowest(box.center().x() + dx) - edge), 1) << "a straight bottom edge, at " << dx;
            // White text on a light satellite colour stands out little: any
            // pixel off the label's fill is ink.
            const QRect band(box.center().x() - 12, edge - 9, 25, 7);
            const QColor fill = ink::background(shot, band);
            // A pixel counts as ink when its contrast with the band's background is above 1.1, and
            // at least eight such pixels are needed.
            int inked = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    inked += ink::contrastRatio(shot.pixelColor(x, y), fill) > 1.1;
            EXPECT_GE(inked, 8) << "the speed line is drawn above the edge";
        }
    }
}

// The panel's texts follow the operator's text scale.
TEST_F(GridLocatorPageLayersTest, InfoPanelTextsGrowWithTheTextScale)
{
    const auto sizes = [&] {
        return std::array{QFontInfo(label("panelTitle")->font()).pixelSize(), QFontInfo(label("cellQth")->font()).pixelSize(),
                          QFontInfo(label("panelZoom")->font()).pixelSize()};
    };
    // At scale 1 the title, a cell and the zoom line have pixel sizes 12, 11 and 11. At 1.4 these
    // become 16.8, 15.4 and 15.4, read as 17, 15 and 15.
    EXPECT_EQ(sizes(), (std::array{12, 11, 11}));
    const int heightBefore = page->findChild<QWidget *>(QStringLiteral("mapInfoPanel"))->height();
    GlobalData::fontScale = 1.4;
    // The page is rebuilt after the scale changes, and the sizes are polled until the new fonts
    // show.
    page->rebuild();
    EXPECT_TRUE(ui_input::spinUntil([&] { return sizes() == std::array{17, 15, 15}; }))
        << sizes()[0] << " " << sizes()[1] << " " << sizes()[2];
    EXPECT_GT(page->findChild<QWidget *>(QStringLiteral("mapInfoPanel"))->height(), heightBefore);
}

// Columns of a label's picture that hold ink: first and last, or (-1, -1).
std::pair<int, int> inkColumns(QLabel *l)
{
    // Renders the label and its children onto a transparent image, so any pixel with alpha above
    // zero is drawn content.
    QImage image(l->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    l->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(GridLocatorPageLayersTest, EnglishPanelLinesSitOnTheLeadingSideInBothDirections)
{
    GridLocatorPageState *s = page->state();
    // Tracking is started once so that the satellite line exists in both languages.
    ui_input::click(page->findChild<QToolButton *>(QStringLiteral("toggle_iss")));
    ASSERT_TRUE(ui_input::spinUntil([&] { return s->isTracking && label("panelSatellite")->isVisible(); }));
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        GlobalData::languageCode = QString::fromLatin1(language);
        // The page is rebuilt after the language changes, and the panel is then polled until it
        // matches.
        page->rebuild();
        const bool rtl = QByteArray(language) == "ar";
        QWidget *panel = page->findChild<QWidget *>(QStringLiteral("mapInfoPanel"));
        ASSERT_TRUE(panel);
        QLabel *centre = label("panelCentre");
        // The panel follows the language once the map's new pictures are in,
        // which a loaded machine may take a while over.
        const auto onLeadingSide = [&] {
            // The satellite sentence reads left to right but sits where the lines start.
            const QRect line = label("panelSatellite")->parentWidget()->geometry();
            // The panel's inner area is its contents rect less the layout margins, where its rows
            // start.
            const QRect inside = panel->contentsRect().marginsRemoved(panel->layout()->contentsMargins());
            // "Current: …" fills its row; its text starts on the leading side.
            const auto [first, last] = inkColumns(centre);
            if (first < 0)
                return false;
            // In Arabic the satellite row must touch the inner right edge, and the centre label's
            // ink must start past its middle. In English the row must touch the inner left edge,
            // and the ink must end before the middle.
            return rtl ? line.right() == inside.right() && first > centre->width() / 2
                       : line.left() == inside.left() && last < centre->width() / 2;
        };
        EXPECT_TRUE(ui_input::spinUntil(onLeadingSide));
    }
}

} // namespace grid_locator_page_layers_test_detail

} // namespace
