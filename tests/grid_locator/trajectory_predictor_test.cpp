/*
 * Tests ISSTrajectoryPredictor and the footprint approach alert. The predictor keeps a short
 * history per satellite name, fed through addPosition. calculateVelocityVector and predictPosition
 * derive motion from that history, and footprint_alert::checkUpcomingFootprintPass combines the
 * prediction with the footprint radius to say whether an observer's alert should start, stop or
 * stay as it is. Positions are built as offsets from one base second, so the time steps are exact.
 */
#include "grid_locator/trajectory_predictor.h"

#include "grid_locator/orbit_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace trajectory_predictor_test_detail {

// Base time in seconds since the epoch; every test position is an offset from it.
constexpr qint64 kT0 = 1767225600; // 2026-01-01T00:00:00Z

// Builds a position at kT0 plus second, with a fixed speed of 7.66 and the footprint radius of its
// altitude. The velocity test can therefore compare the speed exactly.
SatellitePosition at(double lat, double lon, qint64 second, const QString &name = QStringLiteral("ISS"), double alt = 420.0)
{
    const LatLng p{lat, lon};
    return SatellitePosition(name, p, alt, true, QDateTime::fromSecsSinceEpoch(kT0 + second), 7.66, p,
                             orbit_math::footprintRadiusDeg(alt));
}

TEST(TrajectoryPredictorTest, TheStoreKeepsTenRecentPositionsAndRestartsAfterAGap)
{
    ISSTrajectoryPredictor p;
    // Eleven positions one second apart. The oldest drops out, so the first one kept has latitude
    // 0.01.
    for (int i = 0; i < 11; ++i)
        p.addPosition(at(i * 0.01, 0, i));
    ASSERT_EQ(p.recentPositions(QStringLiteral("ISS")).size(), 10);
    EXPECT_EQ(p.recentPositions(QStringLiteral("ISS")).first().position().latitude, 0.01);

    // Not later than the newest: ignored.
    p.addPosition(at(5, 5, 10));
    EXPECT_EQ(p.recentPositions(QStringLiteral("ISS")).size(), 10);
    // 61 s after the newest: the history starts again.
    p.addPosition(at(1, 1, 71));
    // The newest was at second 10 and this one is at 71. The 61 s gap clears the history, leaving
    // only the new point.
    EXPECT_EQ(p.recentPositions(QStringLiteral("ISS")).size(), 1);
    EXPECT_FALSE(p.calculateVelocityVector(QStringLiteral("ISS"))) << "fewer than three positions";

    p.clear();
    EXPECT_TRUE(p.recentPositions(QStringLiteral("ISS")).isEmpty());
}

TEST(TrajectoryPredictorTest, VelocityWrapsLongitudeStepsAcrossTheDateLine)
{
    ISSTrajectoryPredictor p;
    p.addPosition(at(10.0, 179.9, 0));
    p.addPosition(at(10.1, -179.9, 2));
    p.addPosition(at(10.2, -179.8, 3));
    const auto v = p.calculateVelocityVector(QStringLiteral("ISS"));
    ASSERT_TRUE(v);
    // Longitude steps are wrapped across the date line. 179.9 to -179.9 counts as +0.2 over 2 s,
    // then +0.1 over 1 s, so both rates are 0.1 deg/s. Latitude gives rates of 0.05 and 0.1, and
    // the expected value is their mean, 0.075.
    EXPECT_NEAR(v->lngChange, (0.2 / 2 + 0.1 / 1) / 2, 1e-9);
    EXPECT_NEAR(v->latChange, (0.1 / 2 + 0.1 / 1) / 2, 1e-9);
    // The speed is the reported 7.66, not one derived from the steps.
    EXPECT_DOUBLE_EQ(v->speed, 7.66);
}

TEST(TrajectoryPredictorTest, PredictionsFollowTheSineOfTheOrbitOnTheRightHalf)
{
    ISSTrajectoryPredictor p;
    // Falling latitude: the descending half, so the latitude keeps falling.
    p.addPosition(at(30.2, 0.0, 0));
    p.addPosition(at(30.1, 0.05, 1));
    p.addPosition(at(30.0, 0.1, 2));
    // Predicts 60 s beyond the newest position.
    const auto ahead = p.predictPosition(at(30.0, 0.1, 2), 60);
    ASSERT_TRUE(ahead);
    EXPECT_LT(ahead->latitude, 30.0);
    // ISS: 51.63 degrees, 92.95 minutes (catalogue); the sine by hand.
    const double a = 51.63;
    // Because the latitude is falling, the phase is taken on the descending branch, pi minus
    // asin(30/51.63).
    const double theta = M_PI - std::asin(30.0 / a);
    EXPECT_NEAR(ahead->latitude, a * std::sin(theta + 2 * M_PI * 60 / (92.95 * 60)), 0.5);
    // Longitude advances linearly at 0.05 deg/s: 0.1 + 3.0.
    EXPECT_NEAR(ahead->longitude, 0.1 + 0.05 * 60, 1e-9);

    // Longitudes are brought back into -180..180.
    ISSTrajectoryPredictor q;
    q.addPosition(at(0.0, 179.0, 0));
    q.addPosition(at(0.1, 179.5, 1));
    q.addPosition(at(0.2, 180.0, 2));
    const auto wrapped = q.predictPosition(at(0.2, 180.0, 2), 10);
    ASSERT_TRUE(wrapped);
    // 180 + 0.5 deg/s * 10 s = 185, which wraps to -175.
    EXPECT_NEAR(wrapped->longitude, -175.0, 1e-9);
    EXPECT_FALSE(q.predictPosition(at(0, 0, 2, QStringLiteral("SO-50")), 10)) << "no history for this one";
}

// A satellite moving due north along the meridian of the observer, one second a step.
ISSTrajectoryPredictor northbound(double latNow, double lonNow, double stepDeg = 0.06)
{
    // Adds three positions at seconds 8, 9 and 10, each stepDeg further north. The last one sits
    // at latNow and matches the position at second 10 passed to the alert check.
    ISSTrajectoryPredictor p;
    for (int i = 2; i >= 0; --i)
        p.addPosition(at(latNow - i * stepDeg, lonNow, 10 - i));
    return p;
}

TEST(TrajectoryPredictorTest, TheApproachAlertRules)
{
    // r is the footprint radius in km at 111 km per degree. edgeLat converts it back at 111.2 km
    // per degree, giving the observer-to-edge distance in degrees of latitude.
    const double r = 111.0 * orbit_math::footprintRadiusDeg(420.0); // about 2270 km
    const double edgeLat = r / 111.2;                                  // degrees from the observer to the edge
    const LatLng observer{0.0, 0.0};
    struct Case {
        const char *name;
        double latNow;
        LatLng observer;
        double step;
        bool active;
        PassAlertChange expected;
    };
    // At 0.06 deg/s a satellite covers 18 degrees in five minutes. Starting 3 degrees beyond the
    // edge, the edge reaches the observer in time; 30 degrees beyond, it does not. The last two
    // cases use a 0.001 step near the orbit's highest latitude, where the satellite barely moves.
    const Case cases[] = {
        {"approaching from the south, edge within 80 km in five minutes", -edgeLat - 3.0, observer, 0.06, false, PassAlertChange::start},
        {"far away and approaching: nothing yet", -edgeLat - 30.0, observer, 0.06, false, PassAlertChange::none},
        {"inside and heading away: within 30 km, so an active alert stays", edgeLat - 10.0, observer, 0.06, true, PassAlertChange::start},
        {"heading away far outside stops an active alert", edgeLat + 10.0, observer, 0.06, true, PassAlertChange::stop},
        {"approaching far off stops an active alert", -edgeLat - 25.0, observer, 0.06, true, PassAlertChange::stop},
        // Near the top of the orbit the edge comes no closer than about 150 km,
        // but the satellite still nears an observer 170 km off.
        {"approaching within 200 km keeps an active alert", 51.5, LatLng{51.5 + edgeLat + 1.5, 0.0}, 0.001, true, PassAlertChange::none},
        {"the same without an alert starts nothing", 51.5, LatLng{51.5 + edgeLat + 1.5, 0.0}, 0.001, false, PassAlertChange::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ISSTrajectoryPredictor p = northbound(c.latNow, 0.0, c.step);
        const PassAlertChange got = footprint_alert::checkUpcomingFootprintPass(p, at(c.latNow, 0.0, 10), c.observer, c.active);
        // A start wanted while the alert is already active is expected to come back as none. In
        // the table, start therefore means "should be on".
        if (c.expected == PassAlertChange::start && c.active)
            EXPECT_EQ(got, PassAlertChange::none) << "wanted and already on: nothing changes";
        else
            EXPECT_EQ(got, c.expected);
    }
    // Without a velocity an active alert stops.
    ISSTrajectoryPredictor empty;
    // An empty predictor has no velocity. An active alert is stopped, and an inactive one stays
    // off.
    EXPECT_EQ(footprint_alert::checkUpcomingFootprintPass(empty, at(0, 0, 0), observer, true), PassAlertChange::stop);
    EXPECT_EQ(footprint_alert::checkUpcomingFootprintPass(empty, at(0, 0, 0), observer, false), PassAlertChange::none);
}

} // namespace trajectory_predictor_test_detail

} // namespace
