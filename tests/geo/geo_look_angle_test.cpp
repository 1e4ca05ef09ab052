/*
 * Checks the geo_look_angle functions in two ways. The parameterized test runs lookAngleTo on each
 * row of a reference table and compares azimuth, elevation and slant range. For rows whose
 * altitude is exactly kGeostationaryAltitudeKm over the equator, it also requires geoLookAngle to
 * return an identical value. The remaining tests cover the name-based helpers: geoSubLongitudeFor,
 * geoLookAngleFor and geoPositionBuffer. Names match regardless of case and surrounding spaces, an
 * unknown name gives nullopt from each helper, and the buffer holds sixty one-second rows.
 */
#include "geo/geo_look_angle.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>

namespace {

namespace geo_look_angle_test {

// One geometry case. The observer stands on the ellipsoid, and the target sits altitudeKm above
// its own ground point. All angles are in degrees, and the last three fields are the expected
// pointing.
struct Reference {
    const char *name;
    double observerLat, observerLon, altitudeKm, targetLat, targetLon;
    double azimuthDeg, elevationDeg, rangeKm;
};

// Produced once by tests/geo/look_angle_reference.py with skyfield 1.45
// (Debian python3-skyfield): ground points on the WGS 84 ellipsoid, target minus
// observer, altaz() without refraction. Same ellipsoid as the code under test, so
// the two agree to rounding: the tolerances only cover the printed digits
// (1e-10 degree, 1e-7 km).
const Reference kReferences[] = {
    {"overhead", 45.0, 10.0, 500.0, 45.0, 10.0, 254.8094762859, 90.0000000000, 500.0000000},
    {"near overhead", 45.0, 10.0, 500.0, 45.5, 10.3, 22.8567863328, 82.5785858491, 503.9129955},
    {"just below the horizon", 0.0, 0.0, 420.0, 0.0, 20.5, 90.0000000000, -0.2529613385, 2380.7809596},
    {"just above the horizon", 48.0, 11.0, 420.0, 68.2, 11.0, 360.0000000000, 0.0358435644, 2348.4348402},
    {"antipodal", 30.0, 40.0, 800.0, -30.0, -140.0, 0.0000000000, -89.8434611935, 13545.6456674},
    {"north pole observer", 90.0, 0.0, 600.0, 80.0, 45.0, 135.0000000000, 22.1069324496, 1311.7927065},
    {"south pole observer", -90.0, 0.0, 500.0, -85.0, -120.0, 240.0000000000, 38.2323402130, 765.5239048},
    {"over the north pole", 70.0, 20.0, 800.0, 89.5, -160.0, 360.0000000000, 7.7750874899, 2543.8479458},
    {"date line south", -40.0, 179.5, 700.0, -35.0, -178.0, 22.4831409480, 45.2971039040, 941.1139107},
    {"date line north", 52.0, -179.0, 500.0, 55.0, 178.0, 330.3969371371, 49.3167634812, 642.5202878},
    {"geo QO-100 from London", 51.5, 0.0, 35786.062999999995, 0.0, 25.78, 148.3011272840, 26.3291918511, 38938.5973918},
    {"geo QO-100 from Cape Town", -33.9, 18.4, 35786.062999999995, 0.0, 25.78, 13.0845059617, 49.8258142276, 37084.0090254},
    {"geo QO-100 from Canberra", -35.3, 149.1, 35786.062999999995, 0.0, 25.78, 249.1710583479, -33.8400390851, 45385.1334896},
    {"geo sub-satellite point", 0.0, 0.0, 35786.062999999995, 0.0, 0.0, 30.0908893973, 90.0000000000, 35786.0630000},
};

// GoogleTest picks up this overload when printing a parameter in a failure message, so a failing
// case is shown by its name rather than as raw bytes.
void PrintTo(const Reference &r, std::ostream *os)
{
    *os << r.name;
}

// The angle tolerance is a hundred times the printed 1e-10 degree, and the range tolerance is ten
// times the printed 1e-7 km.
constexpr double kAngleTolDeg = 1e-8;
constexpr double kRangeTolKm = 1e-6;

// Gives the shortest distance around the circle between two azimuths. For example, a reference
// 360.0 against a computed 0.0 gives fmod(360, 360) = 0. A value of 359.9999999999 against 0 gives
// min(359.9999999999, 1e-10) = 1e-10.
double azimuthGap(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

class LookAngleReference : public ::testing::TestWithParam<Reference> {};

TEST_P(LookAngleReference, MatchesIndependentComputation)
{
    const Reference &r = GetParam();
    const GeoLookAngle look =
        geo_look_angle::lookAngleTo(r.observerLat, r.observerLon, r.altitudeKm, r.targetLat, r.targetLon);
    EXPECT_NEAR(look.elevationDeg(), r.elevationDeg, kAngleTolDeg);
    EXPECT_NEAR(look.rangeKm(), r.rangeKm, kRangeTolKm);
    // The azimuth must lie in [0, 360) even though the table writes due north as 360.0, which is
    // why the comparison below goes through azimuthGap.
    EXPECT_GE(look.azimuthDeg(), 0.0);
    EXPECT_LT(look.azimuthDeg(), 360.0);
    // Straight up the azimuth is whatever rounding makes it.
    if (r.elevationDeg < 89.999) {
        // On failure, the computed azimuth is streamed so the message shows it.
        EXPECT_LT(azimuthGap(look.azimuthDeg(), r.azimuthDeg), kAngleTolDeg) << look.azimuthDeg();
    }

    // This is an exact double comparison, so only rows that use the agreed constant qualify: the
    // three QO-100 rows and the sub-satellite point. For those rows, geoLookAngle must equal the
    // general result bit for bit, not just come within tolerance.
    if (r.altitudeKm == geo_look_angle::kGeostationaryAltitudeKm && r.targetLat == 0.0) {
        EXPECT_EQ(geo_look_angle::geoLookAngle(r.observerLat, r.observerLon, r.targetLon), look);
    }
}

// The name generator turns every non-alphanumeric character into '_', because GoogleTest names
// allow only letters, digits and underscores. For example, "geo QO-100 from London" becomes
// "geo_QO_100_from_London". The unsigned char cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Geometries, LookAngleReference, ::testing::ValuesIn(kReferences),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// At the zenith this helper must report azimuth exactly 0.0, while the parameterized test ignores
// azimuth there. The range may differ from the literal 35786.063 by the small gap between the two
// doubles.
TEST(GeoLookAngle, SubSatellitePointIsStraightUpAtGeostationaryRange)
{
    const GeoLookAngle look = geo_look_angle::geoLookAngle(0.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(look.elevationDeg(), 90.0);
    EXPECT_EQ(look.azimuthDeg(), 0.0);
    EXPECT_NEAR(look.rangeKm(), 35786.063, 1e-9);
}

// Dividing the rounded integer by 10 (1483 / 10) yields the same double as the literal 148.3, so
// exact equality holds when the first decimal is right.
TEST(GeoLookAngle, Qo100FromLondonRoundsToKnownPointing)
{
    const auto look = geo_look_angle::geoLookAngleFor(QStringLiteral("QO-100"), 51.5, 0.0);
    ASSERT_TRUE(look);
    EXPECT_EQ(std::round(look->azimuthDeg() * 10) / 10, 148.3);
    EXPECT_EQ(std::round(look->elevationDeg() * 10) / 10, 26.3);
}

// The exact comparisons against the reference rows and the position-buffer altitude rely on the
// constant being precisely this double. It is not the nearest double to 35786.063.
TEST(GeoLookAngle, GeostationaryAltitudeIsTheAgreedDouble)
{
    EXPECT_EQ(geo_look_angle::kGeostationaryAltitudeKm, 35786.062999999995);
    EXPECT_NE(geo_look_angle::kGeostationaryAltitudeKm, 35786.063);
}

// Only trimming and case are forgiven. "QO 100" with a space, "QO-1000", "ISS" and a null QString
// are all rejected, and each of the three name-based helpers returns nullopt for them.
TEST(GeoLookAngle, SubLongitudeOnlyForGeostationaryNames)
{
    EXPECT_EQ(geo_look_angle::geoSubLongitudeFor(QStringLiteral("  qo-100 ")), 25.78);
    EXPECT_EQ(geo_look_angle::geoSubLongitudeFor(QStringLiteral("QO-100")), 25.78);
    for (const QString &name : {QStringLiteral("ISS"), QStringLiteral("QO 100"), QString(), QStringLiteral("QO-1000")}) {
        EXPECT_EQ(geo_look_angle::geoSubLongitudeFor(name), std::nullopt) << name.toStdString();
        EXPECT_EQ(geo_look_angle::geoLookAngleFor(name, 51.5, 0.0), std::nullopt) << name.toStdString();
        EXPECT_EQ(geo_look_angle::geoPositionBuffer(name, QDateTime::currentDateTimeUtc()), std::nullopt);
    }
}

// From 1'700'000'000'999 ms, the .999 is dropped, so row i carries timestamp 1'700'000'000 + i for
// i from 0 to 59. Position is constant at latitude 0, longitude 25.78 and the geostationary
// altitude. The timestamp must be stored as a JSON integer, not a float.
TEST(GeoLookAngle, PositionBufferHoldsSixtyStillRowsFromTheWholeSecond)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'999LL, QTimeZone::utc());
    const auto rows = geo_look_angle::geoPositionBuffer(QStringLiteral("qo-100"), now);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 60u);
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto &row = (*rows)[i];
        EXPECT_EQ(row.at("satlatitude").get<double>(), 0.0);
        EXPECT_EQ(row.at("satlongitude").get<double>(), 25.78);
        EXPECT_EQ(row.at("sataltitude").get<double>(), 35786.062999999995);
        EXPECT_TRUE(row.at("timestamp").is_number_integer());
        EXPECT_EQ(row.at("timestamp").get<std::int64_t>(), 1'700'000'000LL + static_cast<std::int64_t>(i));
    }
    // The same instant in another zone gives the same rows.
    EXPECT_EQ(geo_look_angle::geoPositionBuffer(QStringLiteral("QO-100"),
                                                now.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo")))),
              rows);
}

// -1500 ms becomes -2 seconds, because it is floored rather than truncated toward zero (which
// would give -1). A default-constructed QDateTime is invalid and yields nullopt.
TEST(GeoLookAngle, PositionBufferRoundsDownBeforeTheEpochAndRefusesAnInvalidTime)
{
    const auto rows = geo_look_angle::geoPositionBuffer(
        QStringLiteral("QO-100"), QDateTime::fromMSecsSinceEpoch(-1500, QTimeZone::utc()));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->front().at("timestamp").get<std::int64_t>(), -2);
    EXPECT_EQ(geo_look_angle::geoPositionBuffer(QStringLiteral("QO-100"), QDateTime()), std::nullopt);
}

} // namespace geo_look_angle_test

} // namespace
