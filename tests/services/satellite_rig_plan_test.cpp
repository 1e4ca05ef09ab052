/*
 * Tests how `SatelliteRigPlan` reads frequency text and how `forSatellite` turns a satellite name,
 * its catalogue row, a minimum step and two local-oscillator offsets in MHz into an optional rig
 * plan. The case table pins which modes are tuned on each link, whether a transponder counts as
 * inverting, upright or fixed, and which step in Hz is used. It also pins when no plan is given at
 * all: no usable downlink, or an oscillator offset at or above its link frequency. A second test
 * checks that link frequencies stay in MHz while the oscillator offsets come back as whole hertz.
 */
#include "satellite_defaults.h"
#include "services/satellite_rig_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
namespace satellite_rig_plan_test {

// Builds a catalogue row with fixed band labels, so only mode, uplink, downlink and tone vary. The
// tone defaults to "N/A", which means no tone.
SatelliteDefaults row(const char *mode, const char *up, const char *down, const char *tone = "N/A")
{
    return SatelliteDefaults(QString::fromUtf8(mode), QString::fromUtf8(tone), QStringLiteral("2M"),
                             QString::fromUtf8(up), QStringLiteral("70CM"), QString::fromUtf8(down));
}

// Only a trimmed, positive, finite number with a dot as the decimal mark is accepted. Empty or
// blank text, "N/A", zero, negatives, words, inf, nan and a comma decimal all give no value.
TEST(SatelliteRigPlanFrequencyText, ReadsOnlyFiniteNumbersAboveZero)
{
    const struct {
        const char *text;
        std::optional<double> expected;
    } cases[] = {
        {"145.990", 145.990}, {"  437.8 ", 437.8}, {"", std::nullopt},     {"   ", std::nullopt},
        {"N/A", std::nullopt}, {"0", std::nullopt}, {"-145.9", std::nullopt}, {"abc", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"145,9", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SatelliteRigPlan::parseFrequency(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// `downLo` and `upLo` are oscillator offsets in MHz. `present` says whether a plan is expected at
// all, and the remaining fields are checked only when it is.
struct PlanCase {
    const char *label;
    const char *name;
    SatelliteDefaults defaults;
    int minStep;
    double downLo;
    double upLo;
    bool present;
    std::optional<QString> downMode;
    std::optional<QString> upMode;
    TransponderKind kind;
    int step;
};

// FM and APT get FM on the downlink. SSTV never gets an uplink mode, even with an uplink
// frequency. SSB is inverting USB down and LSB up, except for the two upright satellites in the
// table, which get USB on both links. SSB with no uplink is fixed. CW and digital rows still get a
// plan but no modes. The default step is 100 Hz for FM-like and digital rows and 10 Hz for SSB and
// CW. A non-zero minimum step of 25 Hz replaces either default.
TEST(SatelliteRigPlanForSatellite, ModesKindsStepsAndRefusals)
{
    const auto none = std::optional<QString>();
    const auto fm = std::optional<QString>(QStringLiteral("FM"));
    const auto usb = std::optional<QString>(QStringLiteral("USB"));
    const auto lsb = std::optional<QString>(QStringLiteral("LSB"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The name-based override rows give FM up and USB down whatever mode the row names. A downlink
    // LO of 10489.7 against a 10489.7 MHz downlink is refused, as is anything above it. An uplink
    // LO only matters when an uplink exists. A negative or NaN LO acts as no LO.
    const PlanCase cases[] = {
        {"fm with uplink", "ISS", row("FM", "145.990", "437.800", "67.0"), 0, 0, 0, true, fm, fm,
         TransponderKind::fixed, 100},
        {"fm receive only", "X", row(" fm ", "N/A", "145.800"), 0, 0, 0, true, fm, none, TransponderKind::fixed, 100},
        {"apt", "NOAA-19", row("APT", "N/A", "137.100"), 0, 0, 0, true, fm, none, TransponderKind::fixed, 100},
        {"sstv with uplink gets none", "X", row("SSTV", "145.990", "145.800"), 0, 0, 0, true, fm, none,
         TransponderKind::fixed, 100},
        {"ssb inverting", "RS-44", row("SSB", "145.965", "435.640"), 0, 0, 0, true, usb, lsb,
         TransponderKind::inverting, 10},
        {"ssb QO-100 upright", "QO-100", row("SSB", "2400.200", "10489.700"), 0, 0, 0, true, usb, usb,
         TransponderKind::nonInverting, 10},
        {"ssb CatSat upright", "CatSat", row("SSB", "5663.000", "10470.000"), 0, 0, 0, true, usb, usb,
         TransponderKind::nonInverting, 10},
        {"ssb without uplink is fixed", "RS-44", row("SSB", "N/A", "435.640"), 0, 0, 0, true, usb, none,
         TransponderKind::fixed, 10},
        {"HADES-L override", "HADES-L", row("SSB", "29.472", "436.665"), 0, 0, 0, true, fm, usb,
         TransponderKind::fixed, 10},
        {"HADES-L without uplink", "HADES-L", row("CW", "N/A", "436.665"), 0, 0, 0, true, fm, none,
         TransponderKind::fixed, 10},
        {"cw is not tuned", "X", row("CW", "145.9", "435.9"), 0, 0, 0, true, none, none, TransponderKind::fixed, 10},
        {"digital is not tuned", "X", row("Digital", "145.9", "435.9"), 0, 0, 0, true, none, none,
         TransponderKind::fixed, 100},
        {"minimum step wins", "ISS", row("FM", "145.990", "437.800"), 25, 0, 0, true, fm, fm,
         TransponderKind::fixed, 25},
        {"minimum step wins for ssb", "RS-44", row("SSB", "145.965", "435.640"), 25, 0, 0, true, usb, lsb,
         TransponderKind::inverting, 25},
        {"downlink N/A", "X", row("FM", "145.990", "N/A"), 0, 0, 0, false, none, none, TransponderKind::fixed, 0},
        {"downlink zero", "X", row("FM", "145.990", "0"), 0, 0, 0, false, none, none, TransponderKind::fixed, 0},
        {"downlink LO equal", "QO-100", row("SSB", "2400.200", "10489.700"), 0, 10489.7, 0, false, none, none,
         TransponderKind::fixed, 0},
        {"downlink LO above", "QO-100", row("SSB", "2400.200", "10489.700"), 0, 20000, 0, false, none, none,
         TransponderKind::fixed, 0},
        {"uplink LO equal", "QO-100", row("SSB", "2400.200", "10489.700"), 0, 0, 2400.2, false, none, none,
         TransponderKind::fixed, 0},
        {"uplink LO without uplink is harmless", "X", row("FM", "N/A", "145.800"), 0, 0, 5000, true, fm, none,
         TransponderKind::fixed, 100},
        {"negative and nan LOs count as none", "QO-100", row("SSB", "2400.200", "10489.700"), 0, -9750, nan, true,
         usb, usb, TransponderKind::nonInverting, 10},
    };
    // The label is attached to each failure. A presence mismatch stops the whole test, because an
    // `ASSERT` returns from the test body.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto plan = SatelliteRigPlan::forSatellite(QString::fromUtf8(c.name), c.defaults, c.minStep, c.downLo,
                                                         c.upLo);
        ASSERT_EQ(plan.has_value(), c.present);
        if (!plan)
            continue;
        EXPECT_EQ(plan->downlinkMode, c.downMode);
        EXPECT_EQ(plan->uplinkMode, c.upMode);
        EXPECT_EQ(plan->kind, c.kind);
        EXPECT_EQ(plan->stepHz, c.step);
    }
}

// A downlink LO of 9750.25 MHz comes back as 9750250000 Hz, and an LO of zero stays zero. "N/A"
// gives no tone, and a padded " 67.0 " gives 67.0 Hz, so the tone text is trimmed before it is
// read.
TEST(SatelliteRigPlanForSatellite, CarriesFrequenciesToneAndLosInWholeHertz)
{
    const auto plan = SatelliteRigPlan::forSatellite(QStringLiteral("QO-100"), row("SSB", "2400.200", "10489.700"), 0,
                                                     9750.25, 0.0);
    ASSERT_TRUE(plan);
    EXPECT_DOUBLE_EQ(plan->downlinkMHz, 10489.7);
    EXPECT_EQ(plan->uplinkMHz, 2400.2);
    EXPECT_EQ(plan->downlinkLoHz, 9750250000);
    EXPECT_EQ(plan->uplinkLoHz, 0);
    EXPECT_FALSE(plan->ctcssHz);

    const auto iss = SatelliteRigPlan::forSatellite(QStringLiteral("ISS"), row("FM", "145.990", "437.800", " 67.0 "), 0,
                                                    0, 0);
    ASSERT_TRUE(iss);
    EXPECT_EQ(iss->ctcssHz, 67.0);
    EXPECT_EQ(iss->uplinkMHz, 145.990);
    EXPECT_DOUBLE_EQ(iss->downlinkMHz, 437.8);
}

} // namespace satellite_rig_plan_test
} // namespace
