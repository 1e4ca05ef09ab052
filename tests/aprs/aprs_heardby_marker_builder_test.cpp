/*
 * Checks the builder that turns heard-by entries into map drawables. It draws great-circle paths
 * from an origin to each station, split where they cross the antimeridian, and markers sized by
 * zoom and selection. greatCircleSegments samples greatCirclePoints points between two positions
 * and cuts them with splitAtAntimeridian. buildBearingLines does this for each entry and keeps
 * only segments of two or more points, all in one style. looks gives each entry's marker size and
 * selection flag. buildMarkers turns entries into markers placed at their locations that call back
 * with their entry when tapped.
 */
#include "aprs/aprs_heardby_marker_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The callsign and the location name are the same call, and the last-heard time is fixed at epoch
// zero since no test here reads it.
HeardByEntry entry(const char *call, double lat, double lon)
{
    AprsLocation l;
    l.name = QString::fromLatin1(call);
    l.lat = lat;
    l.lon = lon;
    return HeardByEntry{QString::fromLatin1(call), l, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
}

// Rows from aprs_geometry_reference.py (other formulas than the code's); the
// distances and bearings are checked by the station card's test.
struct GreatCircleReference {
    const char *name;
    LatLng from, to, midpoint;
    double km, bearing;
};
// In the antimeridian row the expected midpoint lies on longitude 180, not at 0, the plain average
// of 170 and -170.
const GreatCircleReference kReferences[] = {
    {"Helsinki to New York", {60.17, 24.94}, {40.71, -74.01}, {61.084674477, -38.183272436}, 6618.945749, 299.679062},
    {"Sydney to Santiago", {-33.87, 151.21}, {-33.45, -70.67}, {-61.777273315, -139.364562008}, 11346.431054, 145.282470},
    {"Due north", {10.00, 20.00}, {30.00, 20.00}, {20.000000000, 20.000000000}, 2223.898533, 0.000000},
    {"Across the antimeridian", {0.00, 170.00}, {0.00, -170.00}, {0.000000000, 180.000000000}, 2223.898533, 90.000000},
};

TEST(AprsHeardByMarkerBuilder, GreatCirclesPassThroughTheReferenceMidpoint)
{
    for (const GreatCircleReference &r : kReferences) {
        SCOPED_TRACE(r.name);
        QList<LatLng> all;
        for (const auto &segment : AprsHeardByMarkerBuilder::greatCircleSegments(r.from, r.to))
            all.append(segment);
        // The segments together hold every sample, so their total equals greatCirclePoints. The
        // split test below counts 37 samples, so index 18 is the middle one.
        ASSERT_EQ(all.size(), AprsHeardByMarkerBuilder::greatCirclePoints);
        EXPECT_NEAR(all.first().latitude, r.from.latitude, 1e-9);
        EXPECT_NEAR(all.last().longitude, r.to.longitude, 1e-9);
        EXPECT_NEAR(all[18].latitude, r.midpoint.latitude, 1e-7);
        // 180 and -180 are one meridian.
        EXPECT_NEAR(std::remainder(all[18].longitude - r.midpoint.longitude, 360.0), 0.0, 1e-7);
    }
}

TEST(AprsHeardByMarkerBuilder, SegmentsSplitAtTheAntimeridianOnly)
{
    // A path from 170 to -170 is cut once. The two pieces still sum to 37 points, so no sample is
    // added or lost at the cut. Inside each piece, no step jumps more than 180 degrees of
    // longitude.
    const auto across = AprsHeardByMarkerBuilder::greatCircleSegments({0, 170}, {0, -170});
    ASSERT_EQ(across.size(), 2);
    EXPECT_EQ(across[0].size() + across[1].size(), 37);
    for (const auto &segment : across)
        for (qsizetype i = 1; i < segment.size(); ++i)
            EXPECT_LE(std::abs(segment[i].longitude - segment[i - 1].longitude), 180.0);
    // Identical endpoints give a single two-point segment rather than a full set of samples.
    const auto same = AprsHeardByMarkerBuilder::greatCircleSegments({45, 7}, {45, 7});
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same.first().size(), 2);
    // A single point, or no points at all, still comes back as one segment, never zero.
    EXPECT_EQ(AprsHeardByMarkerBuilder::splitAtAntimeridian({{1, 2}}).size(), 1);
    EXPECT_EQ(AprsHeardByMarkerBuilder::splitAtAntimeridian({}).size(), 1);
    // 179 to -179 crosses, -179 to -178 does not, and -178 to 178 crosses again. That gives three
    // pieces, and the middle one holds the two points between the crossings.
    const auto split = AprsHeardByMarkerBuilder::splitAtAntimeridian({{0, 179}, {0, -179}, {0, -178}, {0, 178}});
    ASSERT_EQ(split.size(), 3);
    EXPECT_EQ(split[1].size(), 2);
}

TEST(AprsHeardByMarkerBuilder, LinesNeedAnOriginAndDropSinglePointSegments)
{
    const QList<HeardByEntry> entries{entry("OH7RDA", 62, 25), entry("N0CALL", 0, -170)};
    // Without an origin there is nothing to draw from, so no line is built for any entry.
    EXPECT_TRUE(AprsHeardByMarkerBuilder::buildBearingLines(entries, std::nullopt).isEmpty());
    const QList<MapPolyline> lines = AprsHeardByMarkerBuilder::buildBearingLines(entries, LatLng{0, 170});
    // One segment to Finland, two across the antimeridian.
    ASSERT_EQ(lines.size(), 3);
    // Every line shares one style: the fixed colour at about 0.7 alpha, width 2 and round caps.
    // Each kept segment has at least two points.
    for (const MapPolyline &l : lines) {
        EXPECT_GE(l.points.size(), 2);
        EXPECT_EQ(l.color.rgb(), QColor::fromRgba(0xFFB388FF).rgb());
        EXPECT_NEAR(l.color.alphaF(), 0.7, 0.01);
        EXPECT_EQ(l.width, 2.0);
        EXPECT_TRUE(l.roundCaps);
    }
}

TEST(AprsHeardByMarkerBuilder, MarkersAreSizedByZoomAndSelection)
{
    // Zoom below 2 gives base size 12. The size then grows with zoom and caps at 28 from zoom 10
    // on, so 18 still gives 28.
    const struct {
        double zoom;
        double size;
    } cases[] = {{0, 12}, {1.99, 12}, {2, 14}, {4, 16}, {6, 20}, {8, 24}, {10, 28}, {18, 28}};
    const QList<HeardByEntry> entries{entry("OH7RDA", 62, 25), entry("OH2XYZ", 60, 24)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        // The entry whose call matches the selection gets 4 more than the base size and is flagged
        // selected. The unselected entry's box is its size plus 8.
        const auto looks = AprsHeardByMarkerBuilder::looks(entries, QStringLiteral("OH2XYZ"), c.zoom);
        ASSERT_EQ(looks.size(), 2);
        EXPECT_EQ(looks[0].size, c.size);
        EXPECT_EQ(looks[0].box, c.size + 8);
        EXPECT_FALSE(looks[0].selected);
        EXPECT_EQ(looks[1].size, c.size + 4);
        EXPECT_TRUE(looks[1].selected);
    }
    int tapped = 0;
    QString which;
    // There is no selection and the zoom is 5. The marker takes its point from the entry's
    // location, and calling its onTap passes that entry to the callback.
    const auto markers = AprsHeardByMarkerBuilder::buildMarkers(entries, [&](const HeardByEntry &e) { ++tapped; which = e.callsign; },
                                                                std::nullopt, 5);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[1].point, (LatLng{60, 24}));
    EXPECT_EQ(markers[1].size, QSizeF(24, 24));
    markers[1].onTap();
    EXPECT_EQ(which, QStringLiteral("OH2XYZ"));
}

} // namespace
