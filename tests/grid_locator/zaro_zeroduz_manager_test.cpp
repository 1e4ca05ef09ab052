/*
 * Tests ZaroZeroduzManager end to end. Preferences and a QSO log under a temporary folder root are
 * loaded through refresh, loadSettings and loadWorkedGrids, and the overlay builders are checked
 * against their switches. The fixture redirects the folder root and resets the shared manager
 * around each test, so state cannot pass from one test to the next. Preference writes and loads
 * are coroutine tasks driven to completion with runTask; the overlap test instead detaches loads
 * and pumps the event loop until all have finished.
 */
#include "grid_locator/zaro_zeroduz_manager.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"

#include "platform/async_util.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ZaroZeroduzManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is redirected before the reset, so anything read afterwards comes from the
        // temporary folder.
        folders::setRootForTests(root.path());
        manager.resetForTests();
    }
    void TearDown() override
    {
        manager.resetForTests();
        // An empty root hands the folders back to their normal location.
        folders::setRootForTests(QString());
    }
    void writeLog(const QByteArray &bytes)
    {
        // Writes the log where the manager looks for it: qso_log.json in the documents folder
        // under the test root.
        QFile f(folders::documentsDir() + QStringLiteral("/qso_log.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void huntingOn()
    {
        // The five preference switches that gate grid hunting and its overlays.
        for (const char *key : {"grid_hunting_enabled", "place_worked_grids", "place_worked_grid_rectangles",
                                "place_coverage_circles", "place_grid_lines"})
            runTask(stores.prefs->setBool(QString::fromLatin1(key), true));
    }

    QTemporaryDir root;
    ScopedStores stores;
    ZaroZeroduzManager &manager = ZaroZeroduzManager::instance();
};

TEST_F(ZaroZeroduzManagerTest, ReadsTheSettingsAndTheLogFromTheDocumentsFolder)
{
    huntingOn();
    runTask(stores.prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO22")));
    writeLog(R"([{"callsign":"DL1ABC","gridsquare":"JO22ab"},{"callsign":"PA3XYZ","gridsquare":"JO22ab"},
                 {"callsign":"ON4AA","gridsquare":"jo22cd"}])");
    runTask(manager.refresh());
    EXPECT_TRUE(manager.gridHuntingEnabled && manager.placeWorkedGrids && manager.placeWorkedGridRectangles
                && manager.placeCoverageCircles && manager.placeGridLines);
    ASSERT_TRUE(manager.qth);
    EXPECT_EQ(manager.workedSquares, QStringList{"JO22"});
    // Lookup uses the first four characters, upper-cased. "jo22xx" finds JO22, with three QSOs
    // from two JO22ab entries and one jo22cd.
    EXPECT_EQ(manager.getQsoCountForGrid(QStringLiteral("jo22xx")), 3) << "looked up by the first four characters";
    EXPECT_EQ(manager.getWorkedSquaresForGrid(QStringLiteral("JO22")), (QStringList{"JO22AB", "JO22CD"}));
    // "JO2" is shorter than a square, so no square is looked up and the list is empty.
    EXPECT_EQ(manager.getCallsignsForGrid(QStringLiteral("JO2")), QStringList{}) << "no square under a short key";

    // Switched off: nothing, whatever the log holds.
    runTask(stores.prefs->setBool(QStringLiteral("grid_hunting_enabled"), false));
    runTask(manager.refresh());
    EXPECT_TRUE(manager.workedSquares.isEmpty());
    EXPECT_EQ(manager.getQsoCountForGrid(QStringLiteral("JO22")), 0);

    // On again without a log file: nothing either.
    runTask(stores.prefs->setBool(QStringLiteral("grid_hunting_enabled"), true));
    QFile::remove(folders::documentsDir() + QStringLiteral("/qso_log.json"));
    runTask(manager.refresh());
    EXPECT_TRUE(manager.workedSquares.isEmpty());
}

TEST_F(ZaroZeroduzManagerTest, AnEmptyHomeKeepsTheLastHomeAndAWrongTypeStopsTheReading)
{
    // A home given as "lat,lon" text is read as coordinates rather than as a locator.
    runTask(stores.prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("48.15,11.6")));
    runTask(manager.loadSettings());
    ASSERT_TRUE(manager.qth);
    EXPECT_EQ(*manager.qth, (LatLng{48.15, 11.6}));
    runTask(stores.prefs->setString(QStringLiteral("default_grid_location"), QString()));
    // Text where a flag belongs leaves placeWorkedGrids false. grid_hunting_enabled is still read
    // as true.
    runTask(stores.prefs->setString(QStringLiteral("place_worked_grids"), QStringLiteral("yes")));
    runTask(stores.prefs->setBool(QStringLiteral("grid_hunting_enabled"), true));
    runTask(manager.loadSettings());
    EXPECT_TRUE(manager.gridHuntingEnabled);
    EXPECT_FALSE(manager.placeWorkedGrids);
    ASSERT_TRUE(manager.qth) << "an empty home text leaves the home as it was";
}

TEST_F(ZaroZeroduzManagerTest, OverlappingLoadsLeaveOneCompleteReading)
{
    huntingOn();
    runTask(manager.loadSettings());
    writeLog(R"([{"callsign":"A1","gridsquare":"JO22"},{"callsign":"A2","gridsquare":"JO22"}])");
    int done = 0;
    // Each load is detached with an error handler that ignores failures, and done counts the loads
    // that have finished.
    auto load = [&] {
        async_util::detach(
            [&]() -> QCoro::Task<> {
                co_await manager.loadWorkedGrids();
                ++done;
            },
            [](const QString &) {});
    };
    // The first reading runs on a worker while the log changes and two more start;
    // whichever ends last, the newest reading stands, never a sum.
    load();
    // The log changes after the first load has started, so the loads may read different contents.
    writeLog(R"([{"callsign":"B1","gridsquare":"JO22"},{"callsign":"B2","gridsquare":"IO91"},{"callsign":"B3","gridsquare":"JO22"}])");
    load();
    load();
    QElapsedTimer waited;
    waited.start();
    // Detached coroutines resume only through the event loop, so it is pumped for up to 10 s.
    while (done < 3 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(done, 3);
    // The final state is the second log alone: JO22 with two QSOs and IO91, not the first log's
    // entries added in.
    EXPECT_EQ(manager.workedSquares, (QStringList{"JO22", "IO91"}));
    EXPECT_EQ(manager.getQsoCountForGrid(QStringLiteral("JO22")), 2);
    EXPECT_EQ(manager.getCallsignsForGrid(QStringLiteral("JO22")), (QStringList{"B1", "B3"}));
}

TEST_F(ZaroZeroduzManagerTest, TheOverlaysFollowTheirSwitches)
{
    manager.workedSquares = {QStringLiteral("JO22"), QStringLiteral("FN31")};
    manager.qth = LatLng{48.15, 11.6};
    const LatLng origin{40.7, -74.0};
    // After the reset every switch is off, so each builder gives nothing and no rectangle is
    // found.
    EXPECT_TRUE(manager.buildWorkedGridRectangles(std::nullopt).isEmpty()) << "grid hunting off";
    EXPECT_TRUE(manager.buildWorkedGridPolylines(origin, std::nullopt).isEmpty());
    EXPECT_TRUE(manager.buildCoverageCircles(true, 5).isEmpty());
    EXPECT_FALSE(manager.workedGridRectangleAt({52.5, 5.0}));

    // Grid lines stay off here. Only rectangles and coverage circles are switched on.
    manager.gridHuntingEnabled = manager.placeWorkedGrids = manager.placeWorkedGridRectangles = manager.placeCoverageCircles = true;
    EXPECT_EQ(manager.buildWorkedGridRectangles(std::nullopt).size(), 2);
    EXPECT_EQ(manager.workedGridRectangleAt({52.5, 5.0}), QStringLiteral("JO22"));
    EXPECT_TRUE(manager.buildWorkedGridPolylines(std::nullopt, std::nullopt).isEmpty()) << "no origin, no great circles";
    const QList<MapPolyline> lines = manager.buildWorkedGridPolylines(origin, QStringLiteral("FN31"));
    // The selected square's line is expected last: coloured differently, 2.5 wide, and ending at
    // that square's centre.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.front().color.rgb(), QColor::fromRgba(ZaroZeroduzManager::lineColour).rgb());
    EXPECT_EQ(lines.back().color.rgb(), QColor::fromRgba(ZaroZeroduzManager::selectedLineColour).rgb());
    EXPECT_EQ(lines.back().width, 2.5);
    EXPECT_EQ(lines.back().points.back(), *ZaroZeroduzManager::getGridCenter(QStringLiteral("FN31")));

    EXPECT_TRUE(manager.buildCoverageCircles(false, 5).isEmpty()) << "only while the grid is shown";
    // Two rings at zoom 2. The border width follows the zoom argument: 0.1 at 2, 0.3 at 3, 0.5 at
    // 5.
    const QList<MapPolygon> rings = manager.buildCoverageCircles(true, 2);
    ASSERT_EQ(rings.size(), 2);
    EXPECT_EQ(rings[0].borderWidth, 0.1);
    EXPECT_EQ(rings[0].fill.rgb(), QColor::fromRgba(ZaroZeroduzManager::innerRingColour).rgb());
    EXPECT_EQ(rings[1].fill.rgb(), QColor::fromRgba(ZaroZeroduzManager::outerRingColour).rgb());
    EXPECT_EQ(manager.buildCoverageCircles(true, 3)[0].borderWidth, 0.3);
    EXPECT_EQ(manager.buildCoverageCircles(true, 5)[0].borderWidth, 0.5);
    // The inner ring lies 6000 km from home (spherical distance, within the ellipsoid's difference).
    const double km = CoordinateUtils::calculateDistanceWithDateLine(*manager.qth, rings[0].points[1000]);
    EXPECT_NEAR(km, 6000.0, 30.0);

    // The "mm" centre: 1/48 degree north and 1/24 east of the true centre.
    const auto centre = ZaroZeroduzManager::getGridCenter(QStringLiteral("JO22"));
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->latitude, 52.5 + 1.0 / 48.0, 1e-9);
    EXPECT_NEAR(centre->longitude, 5.0 + 1.0 / 24.0, 1e-9);
    // A six-character locator gives no centre.
    EXPECT_FALSE(ZaroZeroduzManager::getGridCenter(QStringLiteral("JO22ab")));

    // clear empties the worked squares and forgets the home position.
    manager.clear();
    EXPECT_TRUE(manager.workedSquares.isEmpty());
    EXPECT_FALSE(manager.qth);
}

} // namespace
