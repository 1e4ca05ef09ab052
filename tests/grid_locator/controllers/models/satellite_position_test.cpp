#include "grid_locator/controllers/models/satellite_position.h"

#include "support/scoped_time_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace satellite_position_tests {

// A position is a value: it carries what it was built with unchanged (a
// longitude past the date line stays continuous, the time stays the local
// instant it was given), and a copy is a separate value.
TEST(SatellitePosition, KeepsWhatItWasBuiltWithAndCopiesApart)
{
    ScopedTimeZone zone("Europe/Berlin");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1767225600);
    const struct {
        const char *name;
        LatLng point;
        double altitudeKm;
        double speedKmS;
        double radiusDeg;
    } cases[] = {
        {"ISS", {51.2, 12.5}, 420.0, 7.66, 20.5},
        {" fo-29 ", {-33.0, 181.75}, 1300.0, 7.2, 33.9}, // the name as asked, the date line crossed eastwards
        {"QO-100", {0.0, 25.9}, 35786.0, 3.07, 81.3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SatellitePosition p(QString::fromUtf8(c.name), c.point, c.altitudeKm, true, at, c.speedKmS, c.point,
                                  c.radiusDeg);
        SatellitePosition copy = p;
        copy = SatellitePosition(QStringLiteral("other"), {1.0, 2.0}, 1.0, false, at.addSecs(60), 1.0, {3.0, 4.0}, 1.0);
        EXPECT_EQ(p.satellite(), QString::fromUtf8(c.name));
        EXPECT_EQ(p.position().latitude, c.point.latitude);
        EXPECT_EQ(p.position().longitude, c.point.longitude);
        EXPECT_EQ(p.footprintCentre().longitude, c.point.longitude);
        EXPECT_EQ(p.altitudeKm(), c.altitudeKm);
        EXPECT_EQ(p.speedKmS(), c.speedKmS);
        EXPECT_EQ(p.footprintRadiusDeg(), c.radiusDeg);
        EXPECT_TRUE(p.isLive());
        EXPECT_EQ(p.time(), at);
        EXPECT_EQ(p.time().timeSpec(), Qt::LocalTime);
        EXPECT_EQ(p.time().time(), QTime(1, 0)) << "midnight UTC is one o'clock in Berlin";
        EXPECT_EQ(copy.satellite(), QStringLiteral("other"));
    }
}

// The instant is worked out once when the position is built; it must stay
// what the local date-time itself gives, round a change of clocks too.
TEST(SatellitePosition, ItsInstantIsThatOfItsLocalTime)
{
    ScopedTimeZone zone("Europe/Berlin");
    const QList<QDateTime> times = {
        QDateTime::fromSecsSinceEpoch(1767225600),     // winter
        QDateTime::fromSecsSinceEpoch(1782864000),     // summer
        QDateTime::fromSecsSinceEpoch(1792976400),     // the hour that comes twice, first time
        QDateTime::fromSecsSinceEpoch(1792980000),     // and second time
        QDateTime::fromMSecsSinceEpoch(1767225600123), // with milliseconds
        QDateTime(),                                   // none at all
    };
    const auto at = [](const QDateTime &t) {
        return SatellitePosition(QStringLiteral("ISS"), {0.0, 0.0}, 420.0, true, t, 7.66, {0.0, 0.0}, 20.0);
    };
    for (const QDateTime &a : times) {
        EXPECT_EQ(at(a).timeMs(), a.toMSecsSinceEpoch()) << a.toString(Qt::ISODateWithMs).toStdString();
        for (const QDateTime &b : times)
            EXPECT_EQ(at(a).msecsTo(at(b)), a.msecsTo(b))
                << a.toString(Qt::ISODateWithMs).toStdString() << " to " << b.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(SatellitePosition, TrackPointsCompareByPosition)
{
    const GroundTrack track{{{{10.0, 20.0}}, {{10.5, 20.25}}}};
    EXPECT_EQ(track.points.at(0), (GroundTrackPoint{{10.0, 20.0}}));
    EXPECT_FALSE(track.points.at(0) == track.points.at(1));
    EXPECT_FALSE((GroundTrackPoint{{10.0, 20.0}}) == (GroundTrackPoint{{10.0, -340.0}})) << "no wrapping of longitudes";
}

} // namespace satellite_position_tests
