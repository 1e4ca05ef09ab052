#include "screens.h"

#include "aprs/aprs_messenger.h"

#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_input_dialog.h"
#include "grid_locator/grid_locator_page.h"
#include "grid_locator/grid_locator_state.h"
#include "grid_locator/map_tracking.h"
#include "grid_locator/orbit_math.h"
#include "support/canned_location.h"
#include "platform/slippy_map/tile_loader.h"
#include "widgets/map_export.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Fixture tiles drawn here (no tile server): a plain ground with a tile
// border and its z/x/y, so the layout and the tile placement can be judged.
QString fixtureTiles(bool dark)
{
    // Static, so the directory and its tiles last for the whole process. The exists check below
    // means each tile is drawn only once.
    static QTemporaryDir root;
    const QString base = root.path() + (dark ? QStringLiteral("/dark") : QStringLiteral("/light"));
    // Zooms 2, 3 and 4 have 4, 8 and 16 tiles per side, so 16 + 64 + 256 = 336 tiles per theme.
    for (int z = 2; z <= 4; ++z) {
        const int n = 1 << z;
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < n; ++y) {
                // The dark template names the row before the column.
                const QString dir = QStringLiteral("%1/%2/%3").arg(base).arg(z).arg(dark ? y : x);
                const QString file = QStringLiteral("%1/%2.png").arg(dir).arg(dark ? x : y);
                if (QFile::exists(file))
                    continue;
                QDir().mkpath(dir);
                QImage img(256, 256, QImage::Format_RGB32);
                // Every tile whose x + y is a multiple of 3 gets the sea colour. The diagonal
                // stripes make misplaced tiles easy to spot.
                const bool sea = (x + y) % 3 == 0;
                img.fill(dark ? (sea ? QColor(0x26, 0x2B, 0x33) : QColor(0x3A, 0x3D, 0x42))
                              : (sea ? QColor(0xAA, 0xD3, 0xDF) : QColor(0xF2, 0xEF, 0xE9)));
                QPainter p(&img);
                p.setPen(dark ? QColor(0x55, 0x58, 0x5E) : QColor(0xC8, 0xC0, 0xB0));
                // Width and height of 255 keep the one-pixel border inside the 256 px tile.
                p.drawRect(0, 0, 255, 255);
                p.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
                p.end();
                img.save(file);
            }
        }
    }
    // The returned templates use the same folder order the tiles were written in: y before x for
    // dark, and x before y for light.
    return dark ? QStringLiteral("file://%1/{z}/{y}/{x}.png").arg(base) : QStringLiteral("file://%1/{z}/{x}/{y}.png").arg(base);
}

SatellitePosition positionAt(const QString &name, LatLng at, double altitude, double speed)
{
    // A fixed timestamp keeps the screens repeatable. The footprint radius is derived from the
    // altitude.
    return SatellitePosition(name, at, altitude, true, QDateTime::fromSecsSinceEpoch(1767225600), speed, at,
                             orbit_math::footprintRadiusDeg(altitude));
}

// Three satellites around the Pacific, the ISS selected with its ground track
// across the date line, look data from Hawaii and the approach banner on.
void showTracking(GridLocatorPage *page)
{
    GridLocatorPageState *s = page->state();
    s->savedQth = LatLng{21.3, -157.9};
    s->isTracking = true;
    s->satellitePositions = {
        {QStringLiteral("ISS"), positionAt(QStringLiteral("ISS"), {30.0, 178.0}, 418.0, 7.66)},
        {QStringLiteral("SO-50"), positionAt(QStringLiteral("SO-50"), {-10.0, -140.0}, 640.0, 7.5)},
        {QStringLiteral("TO-108 (CAS-6)"), positionAt(QStringLiteral("TO-108 (CAS-6)"), {45.0, 140.0}, 520.0, 7.6)},
    };
    s->selectedSatelliteName = QStringLiteral("ISS");
    // One footprint polygon per satellite, built from its position and altitude in the satellite's
    // own colour.
    for (const auto &[name, pos] : s->satellitePositions)
        s->footprints.insert(name, {map_tracking::footprintPolygon(
                                       CoordinateUtils::generateSatelliteFootprint(pos.position(), pos.altitudeKm()),
                                       map_tracking::getSatelliteColor(name), false, 3.0)});
    GroundTrack track;
    // Longitude starts at 120 and steps 1.1 degrees. It passes 180 at i = 55 (180.5 becomes
    // -179.5), and i = 89 ends at -142.1. Latitude follows a sine of amplitude 51.6 that crosses
    // zero at i = 20.
    for (int i = 0; i < 90; ++i) {
        double lon = 120.0 + i * 1.1;
        if (lon > 180.0)
            lon -= 360.0;
        track.points.append(GroundTrackPoint{LatLng{51.6 * std::sin((i - 20) / 30.0), lon}});
    }
    s->groundTrack = track;
    s->showGroundTrack = true;
    // The state's zoom is set to the same 2.5 the controller moves to.
    s->currentZoom = 2.5;
    s->mapController->move(LatLng{20.0, -175.0}, 2.5);
    s->calculateISSData();
    s->passAlertActive = true;
    s->passAlertBlinkOn = true;
    s->centerGridLocator = QStringLiteral("AL");
    // A single changed() after all the writes; processEvents then lets the redraw run.
    Q_EMIT s->changed();
    QCoreApplication::processEvents();
}

// Grid hunting over Europe: worked squares from a log, the Maidenhead grid,
// great circles from the device, the coverage rings and one square picked.
void showGridHunting(GridLocatorPage *page)
{
    GridLocatorPageState *s = page->state();
    ZaroZeroduzManager &m = *s->zaroZeroduzManager;
    // A chained assignment that switches on all five flags.
    m.gridHuntingEnabled = m.placeWorkedGrids = m.placeWorkedGridRectangles = m.placeCoverageCircles = m.placeGridLines = true;
    m.workedSquares = {QStringLiteral("JO22"), QStringLiteral("JN58"), QStringLiteral("IO91"), QStringLiteral("KP20"),
                       QStringLiteral("JN45"), QStringLiteral("KN05")};
    for (const QString &sq : m.workedSquares) {
        // Every worked square gets two QSOs, one six-character grid made by appending AB, and two
        // callsigns.
        m.qsoCountBySquare.insert(sq, 2);
        m.gridsBySquare.insert(sq, {sq + QStringLiteral("AB")});
        m.callsignsBySquare.insert(sq, {QStringLiteral("DL1ABC"), QStringLiteral("PA3XYZ")});
    }
    m.qth = LatLng{48.15, 11.6};
    s->savedQth = LatLng{48.15, 11.6};
    s->deviceLocation = LatLng{48.15, 11.6};
    QElapsedTimer ready;
    ready.start();
    // The map must be ready and laid out at its full size before the view is read.
    while ((!s->isMapReady || ready.elapsed() < 200) && ready.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    s->mapController->move(LatLng{51.0, 8.0}, 5.2);
    // Brings the state's bounds into line with the moved camera before the grid lines are
    // generated.
    s->forceUpdateBoundsFromController();
    s->showGrid = true;
    s->generateGridLines();
    s->selectWorkedGrid(QStringLiteral("JO22"), *ZaroZeroduzManager::getGridCenter(QStringLiteral("JO22")));
    Q_EMIT s->changed();
    QCoreApplication::processEvents();
}

QWidget *mapPage(bool withHome, bool tracking = false, bool hunting = false)
{
    // The page asks for the device position as it starts.
    installCannedLocation(tracking ? std::optional<DeviceFix>(DeviceFix{21.3, -157.9, 10.0}) : std::nullopt);
    // One cache directory is shared by every map screen in the process.
    static QTemporaryDir cache;
    Endpoints e = Endpoints::current();
    e.lightTiles = fixtureTiles(false);
    e.darkTiles = fixtureTiles(true);
    Endpoints::set(e);
    auto *page = new GridLocatorPage(true, nullptr, cache.path());
    page->resize(1000, 700);
    // Together with show(), this gives the page a shown, laid-out state without a window on
    // screen.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    QElapsedTimer t;
    t.start();
    // Waits up to 5 seconds for the page to finish loading.
    while (page->state()->isLoading && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (withHome) {
        page->state()->savedQth = LatLng{48.15, 11.6};
        page->state()->deviceLocation = LatLng{40.7, -74.0};
        // Home and device positions are set, then a tap at -33.9, 151.2 places the pin.
        page->state()->onMapTap({-33.9, 151.2});
    }
    // True only when the camera wants at least one tile and each wanted tile is either loaded or
    // has failed; an empty list counts as not ready.
    auto tilesIn = [page] {
        TileLoader *tiles = page->mapView()->tileLoader();
        const auto wanted = page->state()->mapController->camera().tilesInView();
        if (wanted.isEmpty())
            return false;
        for (const auto &tile : wanted)
            if (!tiles->tile(tile) && !tiles->hasFailed(tile))
                return false;
        return true;
    };
    if (tracking)
        showTracking(page);
    if (hunting)
        showGridHunting(page);
    // t keeps running from the first wait, so both waits together are capped at 8 seconds.
    while ((!tilesIn() || page->mapView()->tilesFading() || page->mapView()->layerPicturesPending()) && t.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The fixture templates stay: the page reads them again whenever it redraws.
    return page;
}

// Close in on the ISS and SO-50, where the labels show height and speed too.
QWidget *mapPageTrackingClose()
{
    auto *page = static_cast<GridLocatorPage *>(mapPage(false, true));
    GridLocatorPageState *s = page->state();
    for (auto &[name, pos] : s->satellitePositions)
        if (name == QLatin1String("SO-50"))
            pos = positionAt(name, {31.5, 179.0}, 640.0, 7.5);
    s->currentZoom = 6.0;
    s->mapController->move(LatLng{30.5, 178.5}, 6.0);
    Q_EMIT s->changed();
    QElapsedTimer t;
    t.start();
    // Runs at least 300 ms, then until the layer pictures are done, capped at 5 seconds.
    while ((t.elapsed() < 300 || page->mapView()->layerPicturesPending()) && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return page;
}

// The Maidenhead grid on in a 1366-wide window at a camera: across the date
// line at zoom 2.7, under the info panel at zoom 3.7.
QWidget *mapPageGrid(const LatLng &centre, double zoom)
{
    auto *page = static_cast<GridLocatorPage *>(mapPage(false));
    GridLocatorPageState *s = page->state();
    // mapPage sized the page to 1000 x 700; it is widened here to 1366 x 768.
    page->resize(1366, 768);
    s->zaroZeroduzManager->placeGridLines = true;
    QElapsedTimer t;
    t.start();
    // A fixed 200 ms pass of events so the resize settles before the camera moves.
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    s->mapController->move(centre, zoom);
    s->forceUpdateBoundsFromController();
    s->showGrid = true;
    s->generateGridLines();
    Q_EMIT s->changed();
    // t is not restarted, so the 400 ms minimum counts from before the move.
    while ((t.elapsed() < 400 || page->mapView()->layerPicturesPending() || page->mapView()->tilesFading()) && t.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return page;
}

const screens::Registrar mapGridDateLine({QStringLiteral("map_page_grid_date_line"), QSize(1366, 768),
                                          [] { return mapPageGrid(LatLng{0.0, 70.0}, 2.7); }});
const screens::Registrar mapGridPanel({QStringLiteral("map_page_grid_zoom3_7"), QSize(1366, 768),
                                       [] { return mapPageGrid(LatLng{35.0, 12.0}, 3.7); }});
const screens::Registrar map({QStringLiteral("map_page"), QSize(1000, 700), [] { return mapPage(false); }});
const screens::Registrar mapTrackingClose({QStringLiteral("map_page_tracking_zoom6"), QSize(1000, 700), [] { return mapPageTrackingClose(); }});
const screens::Registrar mapTracking({QStringLiteral("map_page_tracking"), QSize(1000, 700), [] { return mapPage(false, true); }});
const screens::Registrar mapHunting({QStringLiteral("map_page_grid_hunting"), QSize(1000, 700), [] { return mapPage(false, false, true); }});
const screens::Registrar gridEntry({QStringLiteral("map_grid_entry_dialog"), QSize(420, 220), []() -> QWidget * {
                                        auto *d = new GridInputDialog();
                                        d->field()->setText(QStringLiteral("JO22ab"));
                                        return d;
                                    }});
const screens::Registrar mapCard({QStringLiteral("map_export_card"), QSize(823, 560), []() -> QWidget * {
                                      // A stand-in for the captured map: sea, land and a grid.
                                      QImage shot(800 * 2, 450 * 2, QImage::Format_RGB32);
                                      shot.fill(QColor(0xAA, 0xD3, 0xDF));
                                      QPainter p(&shot);
                                      p.setBrush(QColor(0xF2, 0xEF, 0xE9));
                                      p.setPen(Qt::NoPen);
                                      p.drawEllipse(QRect(300, 150, 900, 600));
                                      p.setPen(QPen(QColor(0xF4, 0x43, 0x36), 4));
                                      // Red lines every 200 px across 1600 px: eight lines, at x =
                                      // 0 to 1400.
                                      for (int x = 0; x < shot.width(); x += 200)
                                          p.drawLine(x, 0, x, shot.height());
                                      p.end();
                                      // A fixed capture time keeps the card's text the same on
                                      // every run.
                                      return new MapExportCard(shot, QSize(800, 450), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 30), Qt::UTC));
                                  }});
const screens::Registrar mapWithPin({QStringLiteral("map_page_pin"), QSize(1000, 700), [] { return mapPage(true); }});


} // namespace

namespace {

// The APRS layer on: own beacons with trails around Helsinki, a weather
// station, two iGates with their lines from home, the card of the mobile open
// and the filter chips above it.
QWidget *mapPageAprs()
{
    // Set before the page is built, and not reset here, so it stays on for anything built later in
    // the same process.
    GlobalData::aprsEnabled = true;
    auto *page = static_cast<GridLocatorPage *>(mapPage(false));
    GridLocatorPageState *s = page->state();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    s->savedQth = LatLng{60.2, 24.9};
    s->aprsOn = true;
    s->aprsCallsignInUse = QStringLiteral("OH2XYZ-7");
    // Parented to the state, so the messenger is destroyed with it.
    s->aprsMessenger = new AprsMessenger(QStringLiteral("OH2XYZ-7"), s);
    AprsStation mobile(QStringLiteral("OH2XYZ-9"), QStringLiteral("KP21ha"), now.addSecs(-95), 61.3, 25.6,
                       QStringLiteral("On the way to the summit"), 38, AprsPacketKind::position,
                       {QStringLiteral("OH7RDA"), QStringLiteral("RS0ISS")}, 42, QStringLiteral(">"));
    mobile.altitudeFt = 1200;
    mobile.stationType = QStringLiteral("Car");
    mobile.status = QStringLiteral("QRV on SO-50 tonight");
    // Twelve trail points two minutes apart, starting 30 minutes ago and stepping 0.2 degrees
    // north and 0.25 degrees east each time.
    for (int i = 0; i < 12; ++i)
        mobile.trail.append(AprsPosition{59.0 + i * 0.2, 22.5 + i * 0.25, now.addSecs(-1800 + i * 120)});
    AprsStation home(QStringLiteral("OH2XYZ-7"), QStringLiteral("KP20le"), now.addSecs(-1500), 60.2, 24.9, std::nullopt,
                     std::nullopt, AprsPacketKind::position, {}, std::nullopt, QStringLiteral("-"));
    AprsStation wx(QStringLiteral("OH3WX-13"), QStringLiteral("KP11pm"), now.addSecs(-2400), 61.5, 23.8, std::nullopt,
                   std::nullopt, AprsPacketKind::position, {}, std::nullopt, QStringLiteral("_"));
    wx.bulletins = AprsOrderedMap{{QStringLiteral("BLN1"), QStringLiteral("Net on 145.500 at 19 UTC")}};
    AprsStation object(QStringLiteral("FIELDDAY"), QStringLiteral("KP22aa"), now.addSecs(-600), 62.0, 26.5,
                       std::nullopt, std::nullopt, AprsPacketKind::object);
    s->aprsStations = {home, mobile, wx, object};
    // Builds an iGate entry whose location was fetched now and which heard the mobile 95 seconds
    // ago, the same age as the mobile's last packet.
    auto located = [&](const char *call, double lat, double lon) {
        AprsLocation l;
        l.name = QString::fromLatin1(call);
        l.lat = lat;
        l.lon = lon;
        l.fetchedAt = now;
        return HeardByEntry{l.name, l, now.addSecs(-95)};
    };
    s->heardBy = {located("OH7RDA", 62.9, 27.7), located("RS0ISS", 55.0, 37.0)};
    // Selecting the mobile opens its card on the map.
    s->selectedAprsStation = QStringLiteral("OH2XYZ-9");
    s->currentZoom = 3.0;
    s->mapController->move(LatLng{58.0, 26.0}, 3.0);
    Q_EMIT s->changed();
    QCoreApplication::processEvents();
    // A second pass runs the events that the first pass queued.
    QCoreApplication::processEvents();
    return page;
}

const screens::Registrar mapAprs({QStringLiteral("map_page_aprs"), QSize(1000, 700), [] { return mapPageAprs(); }});

} // namespace
