/*
 * Tests DopplerTuner's step filtering and hand-tuning detection, and SatelliteRigPlan's uplink
 * following. Each tick takes an adoption callback, the dial reading (empty when the read failed)
 * and the receive and transmit targets, and returns the commands to send. Tuner state carries from
 * tick to tick, so the rows form one ordered trace. The plan test varies the transponder kind and
 * the uplink against a fixed 145.900 MHz downlink.
 */
#include "rig_control/model/doppler_tuner.h"
#include "services/satellite_rig_plan.h"

#include <gtest/gtest.h>

namespace {

TEST(DopplerTuner, SendsOnlyStepsAndTellsHandTuningFromDrift)
{
    struct Step {
        const char *why;
        std::optional<qint64> reading;
        qint64 rx;
        qint64 tx;
        QList<DopplerCommand> expected;
        std::optional<qint64> adopted;
    };
    // Targets that move less than the 10 Hz step are not sent, for example 145900000 to 145900009.
    // A reading 20 Hz from the last commanded receive value, 145900040 against 145900020, starts
    // hand tuning and holds all sends. A later reading is adopted through the callback once it
    // stays within 10 Hz of the one before, 145900575 after 145900570.
    const QList<Step> steps = {
        {"the first tick sends both, whatever the reading", 1, 145900000, 435250000,
         {{Vfo::rx, 145900000}, {Vfo::tx, 435250000}}, std::nullopt},
        {"a change below the step sends nothing", 145900000, 145900009, 435250009, {}, std::nullopt},
        {"a change of one step is sent", 145900000, 145900010, 435250000, {{Vfo::rx, 145900010}}, std::nullopt},
        {"a reading 19 Hz off is not the operator", 145900029, 145900020, 435250020,
         {{Vfo::rx, 145900020}, {Vfo::tx, 435250020}}, std::nullopt},
        {"20 Hz off is: hand tuning starts", 145900040, 145900030, 435250030, {}, std::nullopt},
        {"while hand tuning a failed read sends nothing", std::nullopt, 145900040, 435250040, {}, std::nullopt},
        {"a reading 30 Hz from the last starts the count again", 145900570, 145900040, 435250040, {}, std::nullopt},
        {"a reading within 10 Hz of that one is adopted", 145900575, 145900040, 435250040, {}, 145900575},
        {"after adoption the targets are sent again", 145900575, 145900600, 435250100,
         {{Vfo::rx, 145900600}, {Vfo::tx, 435250100}}, std::nullopt},
    };
    DopplerTuner tuner(10);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.why);
        std::optional<qint64> adopted;
        // The callback records any adopted dial frequency; on ticks that adopt nothing it stays
        // empty.
        EXPECT_EQ(tuner.tick([&](qint64 hz) { adopted = hz; }, s.reading, s.rx, s.tx), s.expected);
        EXPECT_EQ(adopted, s.adopted);
    }
    tuner.reset();
    // After reset the next tick acts like the first and sends both targets; no callback is needed.
    EXPECT_EQ(tuner.tick({}, 1, 5, 6).size(), 2);
}

// A receive write that never went out leaves the radio where it was; that is
// no hand on the dial, and the target is commanded again.
TEST(DopplerTuner, AForgottenReceiveCommandIsSentAgainAndTheOldDialIsNotAdopted)
{
    DopplerTuner tuner(10);
    EXPECT_EQ(tuner.tick({}, 14'200'000, 436'804'500, 145'846'800).size(), 2);
    // Marking the receive write as undelivered makes the next tick resend only the receive target.
    // The unchanged dial is not read as hand tuning, and this holds on every repeat of the loop.
    tuner.forgetReceive();
    for (int i = 0; i < 3; ++i) {
        std::optional<qint64> adopted;
        const QList<DopplerCommand> sent = tuner.tick([&](qint64 hz) { adopted = hz; }, 14'200'000, 436'804'500, 145'846'800);
        EXPECT_EQ(sent, (QList<DopplerCommand>{{Vfo::rx, 436'804'500}}));
        EXPECT_FALSE(adopted);
        EXPECT_FALSE(tuner.handTuning());
        tuner.forgetReceive();
    }
}

TEST(SatelliteRigPlan, TheUplinkFollowsAHandTunedDownlinkWithinItsBand)
{
    SatelliteRigPlan plan;
    plan.downlinkMHz = 145.900;
    plan.uplinkMHz = 435.250;
    plan.kind = TransponderKind::inverting;
    struct Case {
        const char *why;
        TransponderKind kind;
        double uplink;
        double newDownlink;
        double expected;
    };
    // Inverting moves the uplink against the downlink change and non-inverting moves it with the
    // change, limited to maxFollowKHz. For example, a 1 MHz downlink move is held to 100 kHz,
    // giving 435.150. An uplink of 146.5 lies in no segment, so the 100 kHz downlink drop becomes
    // +25 kHz with no clamp. In contrast, 437.990 plus 50 kHz is clamped to the segment edge at
    // 438.0.
    const Case cases[] = {
        {"inverting: 5 kHz up gives 5 kHz down", TransponderKind::inverting, 435.250, 145.905, 435.245},
        {"inverting: 1 MHz is held to 100 kHz", TransponderKind::inverting, 435.250, 146.900, 435.150},
        {"in step", TransponderKind::nonInverting, 435.250, 145.903, 435.253},
        {"fixed does not follow", TransponderKind::fixed, 435.250, 145.950, 435.250},
        {"outside the segments 25 kHz at most, no segment clamp", TransponderKind::inverting, 146.5, 145.800, 146.525},
        {"clamped into its segment", TransponderKind::nonInverting, 437.990, 145.950, 438.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        plan.kind = c.kind;
        plan.uplinkMHz = c.uplink;
        ASSERT_TRUE(plan.txBaseFollowing(c.newDownlink));
        EXPECT_NEAR(*plan.txBaseFollowing(c.newDownlink), c.expected, 1e-9);
    }
    // With no uplink there is nothing to follow, so the result is empty.
    plan.uplinkMHz.reset();
    EXPECT_FALSE(plan.txBaseFollowing(145.9));
    // The limit depends on frequency: 300 kHz at 2400.5, 100 at 145.9 and 25 at 1000 MHz.
    EXPECT_EQ(SatelliteRigPlan::maxFollowKHz(2400.5), 300.0);
    EXPECT_EQ(SatelliteRigPlan::maxFollowKHz(145.9), 100.0);
    EXPECT_EQ(SatelliteRigPlan::maxFollowKHz(1000.0), 25.0);
}

} // namespace
