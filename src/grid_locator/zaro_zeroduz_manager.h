#pragma once

#include "grid_locator/worked_grids_reader.h"
#include "platform/slippy_map/lat_lng.h"
#include "platform/slippy_map/map_layers.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Grid hunting: its five switches, the home location and the 4-character
// squares worked in the QSO log, and the map overlays built from them. One
// instance for the whole process; the map page reads and draws it. It never
// writes the log.
class ZaroZeroduzManager {
public:
    static ZaroZeroduzManager &instance();

    static constexpr double coverageInnerM = 6000000.0;
    static constexpr double coverageOuterM = 7000000.0;
    static constexpr QRgb dotColour = 0xFFF44336;
    static constexpr QRgb lineColour = 0xFF008080;
    static constexpr QRgb selectedLineColour = 0xFFFF9800;
    static constexpr QRgb innerRingColour = 0xFF409743;
    static constexpr QRgb outerRingColour = 0xFFFFBA3B;

    bool gridHuntingEnabled = false;
    bool placeWorkedGrids = false;
    bool placeWorkedGridRectangles = false;
    bool placeCoverageCircles = false;
    bool placeGridLines = false;
    QStringList workedSquares;
    QHash<QString, QStringList> callsignsBySquare;
    QHash<QString, QStringList> gridsBySquare;
    QHash<QString, int> qsoCountBySquare;
    std::optional<LatLng> qth;

    // The five switches and the home location from the preference store; a
    // value that cannot be read leaves what was read before it.
    QCoro::Task<> loadSettings();
    // Reads the log off the UI thread. Loads may overlap: each fills its own
    // collections, and only the newest one started replaces the held ones,
    // all in one step.
    QCoro::Task<> loadWorkedGrids();
    QCoro::Task<> refresh();
    // The page went away: no squares and no home until the next load.
    void clear();

    // 1/48 degree north and 1/24 east of the true centre (the "mm" subsquare),
    // for a text of exactly 4 characters; the key is not checked further.
    static std::optional<LatLng> getGridCenter(const QString &square);
    QStringList getCallsignsForGrid(const QString &locator) const;
    QStringList getWorkedSquaresForGrid(const QString &locator) const;
    int getQsoCountForGrid(const QString &locator) const;
    bool showsWorkedGrids() const { return gridHuntingEnabled && (placeWorkedGrids || placeWorkedGridRectangles); }

    std::optional<QString> workedGridRectangleAt(const LatLng &point) const;
    QList<MapPolygon> buildWorkedGridRectangles(const std::optional<QString> &selected) const;
    QList<MapPolyline> buildWorkedGridPolylines(const std::optional<LatLng> &origin, const std::optional<QString> &selected) const;
    using TapAction = std::function<void(const QString &square, const LatLng &centre)>;
    QList<MapMarker> buildWorkedGridMarkers(const TapAction &onTap, const std::optional<QString> &selected, double zoom) const;
    QList<MapMarker> buildWorkedGridNames(double zoom) const;
    QList<MapPolygon> buildCoverageCircles(bool shown, double zoom) const;

    static double dotDiameter(double zoom);
    static double coverageBorderWidth(double zoom);

    // Tests: everything back to the start values.
    void resetForTests();

private:
    ZaroZeroduzManager() = default;
    void take(worked_grids_reader::WorkedGrids grids);
    quint64 m_loadTicket = 0;
};
