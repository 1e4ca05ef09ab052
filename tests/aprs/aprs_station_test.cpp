/*
 * Checks AprsStation's position trail, its age-based opacity and its RF heard-by list, starting
 * from a station first heard at the fixed time t0.
 */
#include "aprs/aprs_station.h"

#include <gtest/gtest.h>

namespace {

const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC);

AprsStation station() { return AprsStation(QStringLiteral("OH7AA"), QStringLiteral("KP20bl"), t0, 60.0, 25.0); }

// A fix within 1e-6 degrees of the last is ignored, and ignoring it also prunes nothing. Fixes
// stay while under an hour old, and the trail keeps at most sixty, dropping the oldest first. A
// fix two hours later leaves only itself.
TEST(AprsStationTrail, RepeatsAreSkippedAndTheTrailKeepsAnHourAndSixtyFixes)
{
    AprsStation st = station();
    st.recordPositionFix({60.0, 25.0, t0});
    st.recordPositionFix({60.0000005, 25.0000005, t0.addSecs(3000)});
    ASSERT_EQ(st.trail.size(), 1); // a repeat within 1e-6 changes nothing, not even pruning
    EXPECT_EQ(st.trail[0].time, t0);

    st.recordPositionFix({60.0, 25.00001, t0.addSecs(59 * 60 + 59)});
    EXPECT_EQ(st.trail.size(), 2); // 59 min 59 s old stays
    st.recordPositionFix({60.0, 25.00002, t0.addSecs(60 * 60)});
    ASSERT_EQ(st.trail.size(), 2); // 60 min old goes
    EXPECT_EQ(st.trail[0].time, t0.addSecs(59 * 60 + 59));

    AprsStation many = station();
    for (int i = 0; i < 61; ++i)
        many.recordPositionFix({60.0, 25.0 + i * 0.001, t0.addSecs(i)});
    ASSERT_EQ(many.trail.size(), 60);
    EXPECT_DOUBLE_EQ(many.trail.first().lon, 25.001);
    many.recordPositionFix({61.0, 26.0, t0.addSecs(2 * 3600)});
    ASSERT_EQ(many.trail.size(), 1);
    EXPECT_DOUBLE_EQ(many.trail.first().lat, 61.0);
}

// Opacity falls linearly from 1.0 at age 0 to 0.3 at one hour, 1 - 0.7 × age / 3600, so 1800 s
// gives 0.65. Negative ages stay at 1.0, and older ones stay at 0.3. ageSeconds truncates toward
// zero: ±1999 ms gives ±1.
TEST(AprsStationAge, OpacityFadesOverTheFirstHour)
{
    const AprsStation st = station();
    const struct {
        qint64 ageS;
        double opacity;
    } cases[] = {{-30, 1.0}, {0, 1.0}, {1800, 0.65}, {3599, 1.0 - 0.7 * 3599 / 3600.0}, {3600, 0.3}, {7200, 0.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ageS);
        EXPECT_NEAR(st.opacityForAge(t0.addSecs(c.ageS)), c.opacity, 1e-12);
    }
    EXPECT_EQ(st.ageSeconds(t0.addMSecs(1999)), 1);
    EXPECT_EQ(st.ageSeconds(t0.addMSecs(-1999)), -1);
}

// The constructor already drops the repeated "GW", and addHeardBy appends only new names. The
// station defaults to APRS-IS as its source, with every optional field empty.
TEST(AprsStationHeardBy, KeepsInsertionOrderWithoutRepeats)
{
    AprsStation st(QStringLiteral("A"), QStringLiteral("JJ00aa"), t0, 0, 0, std::nullopt, std::nullopt,
                   AprsPacketKind::position, {"GW", "DIGI", "GW"});
    st.addHeardBy(QStringLiteral("DIGI"));
    st.addHeardBy(QStringLiteral("NEW"));
    EXPECT_EQ(st.rfHeardBy, (QStringList{"GW", "DIGI", "NEW"}));
    EXPECT_EQ(st.source, AprsSource::aprsIs);
    EXPECT_FALSE(st.altitudeFt || st.phg || st.weather || st.stationType || st.status || st.bulletins);
}

} // namespace
