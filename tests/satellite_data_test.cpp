/*
 * Checks the pass-page satellite list in SatelliteData and its lookups. It covers the list's size,
 * order and uniqueness after normalise, and how name lookups treat case, outer white space and
 * inner spacing.
 */
#include "globaldata.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(SatelliteData, ListHas101UniqueNamesInOrder)
{
    const QStringList &names = SatelliteData::appSatellites();
    ASSERT_EQ(names.size(), 101);
    EXPECT_EQ(names.first(), QStringLiteral("ISS"));
    EXPECT_EQ(names.at(88), QStringLiteral("QO-100"));
    EXPECT_EQ(names.last(), QStringLiteral("PADRE"));
    QSet<QString> normal;
    for (const auto &n : names)
        normal.insert(SatelliteData::normalise(n));
    // Two names differing only in case or outer spaces would collapse here and make the set
    // smaller than 101.
    EXPECT_EQ(normal.size(), 101);
}

TEST(SatelliteData, LookupsIgnoreCaseAndOuterSpacesOnly)
{
    EXPECT_EQ(SatelliteData::getNoradId(QStringLiteral(" iss ")), 25544);
    EXPECT_TRUE(SatelliteData::isGeostationary(QStringLiteral("qo-100 ")));
    EXPECT_EQ(SatelliteData::getNoradId(QStringLiteral("TO-108")), std::nullopt);
    // The doubled inner space misses, so only the ends of a name are trimmed.
    EXPECT_EQ(SatelliteData::getNoradId(QStringLiteral("HORS  3 (RS81S)")), std::nullopt);
    EXPECT_EQ(SatelliteData::getNoradId(QStringLiteral("HADES-L")), 101102);
    EXPECT_FALSE(SatelliteData::isGeostationary(QStringLiteral("CatSat")));
}

TEST(SatelliteData, UnknownNamesGiveDefaults)
{
    // An unknown name, an empty string and a blank string all give the same default orbital pair
    // and no NORAD id.
    for (const QString &name : {QStringLiteral("NOAA-19"), QString(), QStringLiteral("   ")}) {
        EXPECT_EQ(SatelliteData::getOrbitalParams(name), (std::array<double, 2>{51.6, 92.68})) << name.toStdString();
        EXPECT_EQ(SatelliteData::getNoradId(name), std::nullopt);
        EXPECT_FALSE(SatelliteData::isGeostationary(name));
    }
    EXPECT_EQ(SatelliteData::getOrbitalParams(QStringLiteral("QO-100")), (std::array<double, 2>{0.02, 1436.09}));
}

} // namespace
