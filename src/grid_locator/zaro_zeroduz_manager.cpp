/*
 * Holds the grid-hunting state for the process and turns it into map layers. refresh reads the
 * five switches and the home location from the preference store first, then loadWorkedGrids reads
 * the QSO log on a worker thread and swaps the result in through take. A ticket counter drops the
 * results of loads that a newer load or a reset has overtaken. Each build function checks its
 * switches first and returns an empty list when its layer is off, then derives polygons, lines,
 * dots or names from workedSquares and qth.
 */
#include "grid_locator/zaro_zeroduz_manager.h"

#include "grid_locator/controllers/utils/coordinate_utils.h"
#include "grid_locator/worked_grid_square.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "services/qso_storage_manager.h"

#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent>

#include <exception>

ZaroZeroduzManager &ZaroZeroduzManager::instance()
{
    // Never destroyed: loads still running at exit resume into it.
    static auto *manager = new ZaroZeroduzManager();
    return *manager;
}

QCoro::Task<> ZaroZeroduzManager::loadSettings()
{
    try {
        // A null store returns with every field unchanged; a key that is missing reads as false.
        const auto store = co_await PreferenceStore::instance();
        if (!store)
            co_return;
        auto flag = [&store](const char *key) { return store->getBool(QString::fromLatin1(key)).value_or(false); };
        gridHuntingEnabled = flag("grid_hunting_enabled");
        placeWorkedGrids = flag("place_worked_grids");
        placeWorkedGridRectangles = flag("place_worked_grid_rectangles");
        placeCoverageCircles = flag("place_coverage_circles");
        placeGridLines = flag("place_grid_lines");
        const QString home = store->getString(QStringLiteral("default_grid_location")).value_or(QString());
        // An empty home setting keeps the previous qth instead of clearing it.
        if (!home.isEmpty())
            qth = CoordinateUtils::parseGridOrCoordinates(home);
    } catch (...) {
        // A value of the wrong type ends the reading; what was read stays.
    }
}

namespace zaro_zeroduz_manager_detail {

// The log read on a worker thread; a ready empty reading when there is no documents folder.
QFuture<worked_grids_reader::WorkedGrids> readLogOffThread()
{
    // Any exception while locating the folder falls through to the ready empty result, so the
    // caller's await still completes.
    try {
        const QString documents = folders::documentsDir();
        if (!documents.isEmpty()) {
            const QString path = documents + QLatin1Char('/') + QLatin1String(QsoStorageManager::fileName);
            return QtConcurrent::run([path] { return worked_grids_reader::readFile(path); });
        }
    } catch (...) {
    }
    return QtFuture::makeReadyFuture(worked_grids_reader::WorkedGrids{});
}

} // namespace zaro_zeroduz_manager_detail

QCoro::Task<> ZaroZeroduzManager::loadWorkedGrids()
{
    // Each call takes a new ticket before it awaits. For example, load A takes 1 and load B takes
    // 2; if A finishes last it sees 2 ≠ 1 and drops its reading, so B's squares stay.
    const quint64 ticket = ++m_loadTicket;
    worked_grids_reader::WorkedGrids grids;
    // The await stands alone: no locals of an inner scope live across it.
    if (gridHuntingEnabled)
        grids = co_await zaro_zeroduz_manager_detail::readLogOffThread();
    if (ticket == m_loadTicket)
        take(std::move(grids));
}

QCoro::Task<> ZaroZeroduzManager::refresh()
{
    // Settings come first so that loadWorkedGrids sees the fresh gridHuntingEnabled.
    co_await loadSettings();
    co_await loadWorkedGrids();
}

void ZaroZeroduzManager::take(worked_grids_reader::WorkedGrids grids)
{
    // The four collections are replaced together, so the per-square lookups match workedSquares.
    workedSquares = std::move(grids.squares);
    callsignsBySquare = std::move(grids.callsignsBySquare);
    gridsBySquare = std::move(grids.gridsBySquare);
    qsoCountBySquare = std::move(grids.qsoCountBySquare);
}

void ZaroZeroduzManager::clear()
{
    // Only the square list and the home location are emptied; the per-square maps keep their
    // contents until the next take.
    workedSquares.clear();
    qth.reset();
}

void ZaroZeroduzManager::resetForTests()
{
    // Bumping the ticket makes any load still running discard its result.
    ++m_loadTicket;
    gridHuntingEnabled = placeWorkedGrids = placeWorkedGridRectangles = placeCoverageCircles = placeGridLines = false;
    take({});
    qth.reset();
}

std::optional<LatLng> ZaroZeroduzManager::getGridCenter(const QString &square)
{
    if (square.size() != 4)
        return std::nullopt;
    try {
        // The "mm" subsquare is appended to the four characters; any exception from the conversion
        // gives none.
        return CoordinateUtils::maidenheadToLatLng(square + QStringLiteral("mm"));
    } catch (...) {
        return std::nullopt;
    }
}

namespace zaro_zeroduz_manager_detail {

QString squareKey(const QString &locator)
{
    // For example, "jo62qm" becomes "JO62", which matches the upper-case keys the reader stored. A
    // shorter text finds nothing, giving an empty list or zero.
    return locator.toUpper().left(4);
}

} // namespace zaro_zeroduz_manager_detail

QStringList ZaroZeroduzManager::getCallsignsForGrid(const QString &locator) const
{
    return callsignsBySquare.value(zaro_zeroduz_manager_detail::squareKey(locator));
}

QStringList ZaroZeroduzManager::getWorkedSquaresForGrid(const QString &locator) const
{
    return gridsBySquare.value(zaro_zeroduz_manager_detail::squareKey(locator));
}

int ZaroZeroduzManager::getQsoCountForGrid(const QString &locator) const
{
    return qsoCountBySquare.value(zaro_zeroduz_manager_detail::squareKey(locator));
}

std::optional<QString> ZaroZeroduzManager::workedGridRectangleAt(const LatLng &point) const
{
    if (!gridHuntingEnabled || !placeWorkedGridRectangles)
        return std::nullopt;
    return worked_grid_square::workedGridAt(point, workedSquares);
}

QList<MapPolygon> ZaroZeroduzManager::buildWorkedGridRectangles(const std::optional<QString> &selected) const
{
    if (!gridHuntingEnabled || !placeWorkedGridRectangles)
        return {};
    return worked_grid_square::workedGridRectangles(workedSquares, selected);
}

QList<MapPolyline> ZaroZeroduzManager::buildWorkedGridPolylines(const std::optional<LatLng> &origin,
                                                                const std::optional<QString> &selected) const
{
    QList<MapPolyline> out;
    if (!gridHuntingEnabled || !placeWorkedGrids || !origin || workedSquares.isEmpty())
        return out;
    for (const QString &square : workedSquares) {
        const auto centre = getGridCenter(square);
        if (!centre)
            continue;
        // An empty selection never equals a square, so nothing is highlighted.
        const bool picked = selected == square;
        QColor colour = QColor::fromRgba(picked ? selectedLineColour : lineColour);
        colour.setAlphaF(picked ? 0.9f : 0.6f);
        // The great-circle path can come back in several pieces; a piece with fewer than two
        // points cannot form a line and is dropped.
        for (const QList<LatLng> &segment : CoordinateUtils::greatCircleSegments(*origin, *centre))
            if (segment.size() >= 2)
                out.append(MapPolyline{segment, colour, picked ? 2.5 : 1.5, true});
    }
    return out;
}

double ZaroZeroduzManager::dotDiameter(double zoom)
{
    // The diameter rises in steps of two zoom levels. For example, zoom 7 falls to the ≥ 6 step,
    // giving 12.24, and anything below 4 gives 7.48.
    return zoom >= 10 ? 17.68 : zoom >= 8 ? 14.96 : zoom >= 6 ? 12.24 : zoom >= 4 ? 9.52 : 7.48;
}

QList<MapMarker> ZaroZeroduzManager::buildWorkedGridMarkers(const TapAction &onTap, const std::optional<QString> &selected,
                                                            double zoom) const
{
    QList<MapMarker> out;
    if (!gridHuntingEnabled || !placeWorkedGrids || workedSquares.isEmpty())
        return out;
    const double base = dotDiameter(zoom);
    for (const QString &square : workedSquares) {
        const auto centre = getGridCenter(square);
        if (!centre)
            continue;
        const bool picked = selected == square;
        // The selected dot is 6 pixels wider, and every box is 4 pixels larger than its dot.
        const double d = picked ? base + 6.0 : base;
        MapMarker m;
        m.point = *centre;
        // Room for the shadow below the dot.
        m.size = QSizeF(d + 4.0, d + 4.0);
        m.paint = [d, picked](QPainter &p, const QRectF &box) {
            const QRectF dot(box.center().x() - d / 2.0, box.center().y() - d / 2.0, d, d);
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 77));
            // The shadow is the dot moved 1 pixel down and grown half a pixel on each side, in
            // black at 77 of 255 alpha.
            p.drawEllipse(dot.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
            QColor fill = QColor::fromRgba(dotColour);
            fill.setAlphaF(picked ? 1.0f : 0.85f);
            if (picked) {
                QColor ring(Qt::white);
                ring.setAlphaF(0.9f);
                p.setPen(QPen(ring, 2.0));
            }
            p.setBrush(fill);
            // The selected dot shrinks 1 pixel on each side so that its 2-pixel white ring stays
            // within the dot's size.
            p.drawEllipse(picked ? dot.adjusted(1, 1, -1, -1) : dot);
            p.restore();
        };
        // The key changes with the diameter and the selected state.
        m.look = QStringLiteral("workedDot|%1|%2").arg(d).arg(picked ? 1 : 0);
        if (onTap) {
            const LatLng at = *centre;
            // The closure captures copies of the callback, the square and the centre, so a tap
            // still works after this function returns.
            m.onTap = [onTap, square, at] { onTap(square, at); };
        }
        out.append(m);
    }
    return out;
}

QList<MapMarker> ZaroZeroduzManager::buildWorkedGridNames(double zoom) const
{
    QList<MapMarker> out;
    // The names follow the rectangles switch, not the dots switch.
    if (!gridHuntingEnabled || !placeWorkedGridRectangles)
        return out;
    for (const QString &square : workedSquares)
        if (auto m = worked_grid_square::workedGridNameMarker(square, zoom))
            out.append(std::move(*m));
    return out;
}

double ZaroZeroduzManager::coverageBorderWidth(double zoom)
{
    // For example, zoom 4 gives 0.3, and zoom 5 or above gives 0.5.
    return zoom < 3 ? 0.1 : zoom < 5 ? 0.3 : 0.5;
}

QList<MapPolygon> ZaroZeroduzManager::buildCoverageCircles(bool shown, double zoom) const
{
    // shown is an extra gate from the caller; without a home location there is nothing to centre
    // the rings on.
    if (!gridHuntingEnabled || !placeCoverageCircles || !shown || !qth)
        return {};
    auto ring = [&](double radiusM, QRgb colour, float fillOpacity, float borderOpacity) {
        MapPolygon poly;
        poly.points = CoordinateUtils::generateGeodesicBoundary(*qth, radiusM);
        poly.fill = QColor::fromRgba(colour);
        poly.fill.setAlphaF(fillOpacity);
        poly.border = QColor::fromRgba(colour);
        poly.border.setAlphaF(borderOpacity);
        poly.borderWidth = coverageBorderWidth(zoom);
        return poly;
    };
    // The 6000 km ring comes first and the 7000 km ring second, each filled faintly, with a border
    // width set by the zoom.
    return {ring(coverageInnerM, innerRingColour, 0.1f, 0.5f), ring(coverageOuterM, outerRingColour, 0.05f, 0.4f)};
}
