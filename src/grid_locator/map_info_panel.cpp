/*
 * Turns the map page's state into the display strings of its info panel, through small formatting
 * helpers for locators, look angles and compass points. A coordinate of exactly 0,0 counts as no
 * position, and a dash stands in wherever a value is missing or cannot be formatted. Satellite
 * lines appear only while tracking has a selected position, and the approach alert only while it
 * is active and the device position is known; its opacity follows the blink flag.
 */
#include "grid_locator/map_info_panel.h"

#include "globallables.h"
#include "grid_locator/grid_locator_state.h"
#include "utils/maidenhead_grid_formatter.h"

#include <cmath>

namespace map_info_panel {

namespace {

// Exact comparison: only a point set to precisely 0,0 is taken as unset, so a real fix near that
// point still counts.
bool isZero(const LatLng &p)
{
    return p.latitude == 0.0 && p.longitude == 0.0;
}

} // namespace

QString fmtGrid(const std::optional<LatLng> &position)
{
    if (!position || isZero(*position))
        return dash.toString();
    // Eight characters, the finest precision the map's grid uses.
    const QString grid = CoordinateUtils::latLngToMaidenhead(*position, 8);
    // The converter reports failure through these two strings rather than an empty one, so both
    // are mapped to the dash.
    if (grid == QLatin1String("INVALID") || grid == QLatin1String("ERROR"))
        return dash.toString();
    return grid;
}

QString lookValue(double value, int decimals)
{
    // NaN or infinity, e.g. from a look calculation that failed, shows as three dashes instead of
    // "nan".
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("---");
}

QString compassPoint(double bearing)
{
    static const char *const points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    if (!std::isfinite(bearing))
        return QString();
    // Each point covers 45 degrees centred on its heading, hence the 22.5 shift. Bearing 350 gives
    // floor(372.5 / 45) = 8, and 8 mod 8 is N; bearing -30 gives floor(-0.17) = -1, which the
    // double modulo turns into 7, NW.
    const long long i = static_cast<long long>(std::floor((bearing + 22.5) / 45.0));
    return QString::fromLatin1(points[((i % 8) + 8) % 8]);
}

double furthestDistanceKm(const LatLng &device, const LatLng &squareCentre, const QStringList &grids)
{
    // Starts from the clicked square's centre, so the result is never below that distance even
    // when no worked locator parses.
    double furthest = CoordinateUtils::calculateDistanceWithDateLine(device, squareCentre);
    for (const QString &grid : grids)
        if (const auto at = CoordinateUtils::maidenheadToLatLng(grid))
            furthest = std::max(furthest, CoordinateUtils::calculateDistanceWithDateLine(device, *at));
    return furthest;
}

InfoPanelTexts texts(const GridLocatorPageState &s)
{
    InfoPanelTexts t;
    t.title = globallables::tr(LabelKey::lblDetailsPanel);
    t.centre = QStringLiteral("Current: ") + s.centerGridLocator;
    t.zoom = QStringLiteral("Zoom: ") + QString::number(s.currentZoom, 'f', 1);
    t.qth = QStringLiteral("QTH: ") + fmtGrid(s.savedQth);
    QString distance = dash.toString();
    if (s.savedQth && s.deviceLocation && !isZero(*s.savedQth) && !isZero(*s.deviceLocation))
        distance = QString::number(std::llround(CoordinateUtils::calculateDistanceWithDateLine(*s.savedQth, *s.deviceLocation)))
                   + QStringLiteral(" km");
    t.distance = QStringLiteral("Distance: ") + distance;
    t.you = QStringLiteral("You are here: ") + fmtGrid(s.deviceLocation);
    t.height = QStringLiteral("Height: ") + (s.deviceElevation ? s.deviceElevation->display() : dash.toString());

    // Dereferenced without a check: the manager must exist whenever the panel texts are built.
    const ZaroZeroduzManager &hunting = *s.zaroZeroduzManager;
    if (s.showGrid && hunting.showsWorkedGrids() && !hunting.workedSquares.isEmpty())
        t.workedGrids = QStringLiteral("Worked Grids: ") + QString::number(hunting.workedSquares.size());
    if (s.selectedWorkedGrid && s.selectedWorkedGridCenter) {
        InfoPanelTexts::ClickedGrid c;
        c.title = QStringLiteral("Clicked Grid: ") + MaidenheadGridFormatter::format(*s.selectedWorkedGrid);
        if (!s.selectedWorkedGridCallsigns.isEmpty())
            c.callsigns = s.selectedWorkedGridCallsigns.join(QStringLiteral(", "));
        // Bearing, furthest distance and QSO count are all measured from the device, so without a
        // fix the clicked grid shows only its title and callsigns.
        if (s.deviceLocation && !isZero(*s.deviceLocation)) {
            const double bearing = CoordinateUtils::calculateBearingWithDateLine(*s.deviceLocation, *s.selectedWorkedGridCenter);
            c.bearing = QStringLiteral("Bearing: ") + QString::number(std::lround(bearing)) + QStringLiteral("° ")
                        + compassPoint(bearing);
            const double furthest = furthestDistanceKm(*s.deviceLocation, *s.selectedWorkedGridCenter,
                                                       hunting.getWorkedSquaresForGrid(*s.selectedWorkedGrid));
            c.furthest = QStringLiteral("Furthest: ") + QString::number(std::llround(furthest)) + QStringLiteral(" km");
            c.qsos = QStringLiteral("QSO's: ") + QString::number(hunting.getQsoCountForGrid(*s.selectedWorkedGrid));
        }
        t.clickedGrid = c;
    }

    if (s.pinLocation) {
        t.pin = QStringLiteral("Pinpoint clicked: ") + CoordinateUtils::latLngToMaidenhead(*s.pinLocation, 8);
        // A distance of zero or less is left out, not shown as "0.00 km".
        if (s.deviceLocation && s.distanceToPinKm > 0.0)
            t.pinDistance = QStringLiteral("Bearing distance: ") + QString::number(s.distanceToPinKm, 'f', 2) + QStringLiteral(" km");
    }

    if (s.isTracking && s.selectedPosition()) {
        // Safe to dereference: a non-null selected position implies a selected name.
        const QString name = *s.selectedSatelliteName;
        if (!s.deviceLocation) {
            t.satelliteLead = name + QStringLiteral(" Tracking: ") + QStringLiteral("Real-time position");
        } else {
            t.satelliteLead = name + QStringLiteral(", ") + QStringLiteral("Distance: ") + lookValue(s.slantRangeKm, 1)
                              + QStringLiteral("km, ");
            t.satelliteElevation = QStringLiteral("Elevation: ") + lookValue(s.elevationDeg, 1) + QStringLiteral("°");
            t.satelliteBearing = QStringLiteral(", Bearing: ") + lookValue(s.bearingDeg, 0) + QStringLiteral("°");
        }
    }
    if (s.passAlertActive && s.deviceLocation) {
        t.alert = QStringLiteral("🛰️ ") + s.selectedSatelliteName.value_or(QStringLiteral("Satellite"))
                  + QStringLiteral(" footprint approaching / approached your location! 🛰️");
        // Dims to 0.3 on the off phase of the blink instead of hiding the line, so the panel keeps
        // its layout.
        t.alertOpacity = s.passAlertBlinkOn ? 1.0 : 0.3;
    }
    return t;
}

} // namespace map_info_panel
