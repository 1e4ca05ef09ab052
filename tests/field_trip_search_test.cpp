/*
 * Checks the pure helpers of field_trip_search on hand-written pass records: how failed names are
 * joined, which passes the elevation filter keeps, how passes sort by start, and what the summary
 * counts.
 */
#include "field_trip_search.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldTripSearch, FailedNamesPastThreeAreCounted)
{
    const struct {
        QStringList failed;
        const char *expected;
    } cases[] = {
        {{QStringLiteral("AO-7")}, "AO-7"},
        {{QStringLiteral("AO-7"), QStringLiteral("FO-29"), QStringLiteral("RS-44")}, "AO-7, FO-29, RS-44"},
        {{QStringLiteral("AO-7"), QStringLiteral("FO-29"), QStringLiteral("RS-44"), QStringLiteral("SO-50")},
         "AO-7, FO-29, RS-44 and 1 more"},
        {{QStringLiteral("AO-7"), QStringLiteral("FO-29"), QStringLiteral("RS-44"), QStringLiteral("SO-50"),
          QStringLiteral("ISS")},
         "AO-7, FO-29, RS-44 and 2 more"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(field_trip_search::failedNamesText(c.failed), QString::fromUtf8(c.expected));
}

// Parses JSON text into a record, so each case can be written as a literal.
PassRecord pass(const char *json)
{
    return PassRecord::parse(json);
}

// A track in pass.az_el_time decides over max_elevation: a peak of 25.5 keeps a pass whose
// max_elevation is 5. A minimum of zero keeps everything.
TEST(FieldTripSearch, ElevationFilterReadsTheTrackFirstAndLetsUnknownPass)
{
    const struct {
        const char *json;
        double min;
        bool stays;
    } cases[] = {
        {R"({"max_elevation":19.9})", 20, false},
        {R"({"max_elevation":20})", 20, true},
        {R"({})", 20, true},                                                          // no elevation at all
        {R"({"pass":{"az_el_time":[[1,0],[2,0],[3,0]]},"max_elevation":80})", 20, true}, // flat track: unknown
        {R"({"pass":{"az_el_time":[[1,0],[2,25.5],[3,0]]},"max_elevation":5})", 20, true},
        {R"({"max_elevation":1})", 0, true},                                           // no minimum set
    };
    for (const auto &c : cases)
        EXPECT_EQ(field_trip_search::passesElevationFilter(pass(c.json), c.min), c.stays) << c.json;
}

// start or aos gives the start time. Records with neither, or with an unparsable one, go after the
// dated ones in their original order: 4 at 01:00, 2 at 02:00, then 1 and 3.
TEST(FieldTripSearch, SortPutsUnreadableStartsLastInTheirOrder)
{
    QList<PassRecord> list{pass(R"({"id":1})"), pass(R"({"id":2,"start":"2026-01-01T02:00:00Z"})"),
                           pass(R"({"id":3,"start":"garbage"})"), pass(R"({"id":4,"aos":"2026-01-01T01:00:00Z"})")};
    field_trip_search::sortByStart(list);
    QList<int> ids;
    for (const PassRecord &p : list)
        ids << p["id"].get<int>();
    EXPECT_EQ(ids, (QList<int>{4, 2, 1, 3}));
}

// Names come from satellite_name, a satellite string or satellite.name, and satellite_name is
// preferred, which is why X never counts. Records with only an id or nothing still count in total.
TEST(FieldTripSearch, SummaryNamesAndTheMostActiveTie)
{
    const QList<PassRecord> list{
        pass(R"({"satellite_name":"ISS","satellite":"X"})"), pass(R"({"satellite":{"name":"AO-7"}})"),
        pass(R"({"satellite":"ISS"})"),                      pass(R"({"satellite":{"id":1}})"),
        pass(R"({"satellite_name":"AO-7"})"),               pass(R"({})"),
    };
    const field_trip_search::Summary s = field_trip_search::summarise(list);
    EXPECT_EQ(s.total, 6);
    EXPECT_EQ(s.uniqueSatellites, 2);
    EXPECT_EQ(s.mostActive, QStringLiteral("AO-7")); // two each; AO-7's first pass comes later
    EXPECT_TRUE(field_trip_search::summarise({pass("{}")}).mostActive.isEmpty());
}

} // namespace
