/*
 * Tests the rotor limits model and related connection types. They cover how a bearing maps to
 * every azimuth the rotator can reach, clamping, and the isOrdered check that decides whether
 * declared limits are usable. They also cover human-readable and diagnostic text, the mapping of
 * numeric result codes to error kinds, and profile diagnostics that leave the password out. The
 * limits helper starts from the conservative default, so fields other than the four bounds keep
 * their default values.
 */
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
namespace rotor_model_test {

RotorLimits limits(double minAz, double maxAz, double minEl = 0.0, double maxEl = 90.0)
{
    RotorLimits l = RotorLimits::conservativeDefault;
    l.minAz = minAz;
    l.maxAz = maxAz;
    l.minEl = minEl;
    l.maxEl = maxEl;
    return l;
}

TEST(RotorLimitsModel, AzimuthRepresentationsAscendInsideTheRange)
{
    struct Case {
        const char *why;
        RotorLimits l;
        double bearing;
        QList<double> expected;
    };
    // The bearing is normalised into 0..360, then every bearing + 360k inside the range is listed
    // in ascending order. For example, 725 normalises to 5, and in 0..450 both 5 and 365 fit. When
    // nothing fits, the normalised bearing is clamped: in 100..200, 50 gives 100 and 350 gives
    // 200.
    const Case cases[] = {
        {"negative bearing normalised", limits(0, 360), -10, {350}},
        {"north reaches both ends of a full circle", limits(0, 360), 0, {0, 360}},
        {"an ordinary bearing fits once", limits(0, 360), 10, {10}},
        {"overlap range gives two", limits(0, 450), 725, {5, 365}},
        {"fits nowhere: clamped normalised bearing", limits(100, 200), 50, {100}},
        {"fits nowhere above: the top", limits(100, 200), 350, {200}},
        {"range starting below zero", limits(-180, 540), 90, {90, 450}},
        {"three ways round", limits(-180, 540), 180, {-180, 180, 540}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.l.azRepresentations(c.bearing), c.expected) << c.why;
}

TEST(RotorLimitsModel, ClampsAndTheElevationAxis)
{
    const RotorLimits l = limits(-180, 540, 0, 180);
    EXPECT_EQ(l.clampAz(600), 540);
    EXPECT_EQ(l.clampAz(-200), -180);
    EXPECT_EQ(l.clampEl(-3), 0);
    EXPECT_TRUE(l.hasElevation());
    // Equal minimum and maximum elevation means there is no elevation axis.
    EXPECT_FALSE(limits(0, 360, 0, 0).hasElevation());
    // A range the wrong way round is never clamped into (it would be undefined).
    EXPECT_EQ(limits(300, 100).clampAz(200), 200);
}

TEST(RotorLimitsModel, OnlyOrderedFiniteLimitsCount)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Equal bounds still count as ordered, but a NaN or infinite bound does not.
    EXPECT_TRUE(limits(0, 360).isOrdered());
    EXPECT_TRUE(limits(0, 360, 0, 0).isOrdered());
    EXPECT_FALSE(limits(361, 360).isOrdered());
    EXPECT_FALSE(limits(0, 360, 90, 0).isOrdered());
    EXPECT_FALSE(limits(nan, 360).isOrdered());
    EXPECT_FALSE(limits(0, inf).isOrdered());

    RotorConnectionProfile p;
    p.declaredLimits = limits(0, 450);
    // usableDeclaredLimits passes ordered limits through unchanged and yields nothing for reversed
    // ones.
    EXPECT_EQ(p.usableDeclaredLimits(), limits(0, 450));
    p.declaredLimits = limits(450, 0);
    EXPECT_FALSE(p.usableDeclaredLimits().has_value());
}

TEST(RotorLimitsModel, DescriptionAndDiagnosticText)
{
    // describe prints whole numbers without decimals and notes a missing elevation axis.
    // diagnosticText prints one decimal place and names the source.
    EXPECT_EQ(limits(0, 450, 0, 0).describe(),
              QStringLiteral("azimuth 0–450°, azimuth only (this rotator has no elevation axis)"));
    EXPECT_EQ(limits(0, 360, 0, 180).describe(), QStringLiteral("azimuth 0–360°, elevation 0–180°"));
    EXPECT_EQ(limits(12.5, 359.9, -20, 210).describe(), QStringLiteral("azimuth 12.5–359.9°, elevation -20–210°"));
    EXPECT_EQ(RotorLimits::conservativeDefault.diagnosticText(),
              QStringLiteral("RotorLimits(az 0.0..360.0, el 0.0..90.0, southZero=false, type=AzEl, "
                             "src=conservativeDefault)"));
    RotorLimits dumped = limits(-180, 540.5, 0, 180);
    dumped.southZero = true;
    // An empty type prints as nothing after type=.
    dumped.type = QString();
    dumped.source = RotorLimitsSource::dumpState;
    EXPECT_EQ(dumped.diagnosticText(),
              QStringLiteral("RotorLimits(az -180.0..540.5, el 0.0..180.0, southZero=true, type=, src=dumpState)"));
}

TEST(RotorModel, ResultCodes)
{
    struct Case {
        int code;
        RotorErrorKind kind;
        const char *text;
    };
    // 0, -21, -22 and -11 each map to their own kind, and other codes such as -9 and -1 map to
    // other. The code is kept exactly as given.
    const Case cases[] = {
        {0, RotorErrorKind::ok, "RotorError(ok, 0)"},
        {-21, RotorErrorKind::limit, "RotorError(limit, -21)"},
        {-22, RotorErrorKind::access, "RotorError(access, -22)"},
        {-11, RotorErrorKind::notAvailable, "RotorError(notAvailable, -11)"},
        {-9, RotorErrorKind::other, "RotorError(other, -9)"},
        {-1, RotorErrorKind::other, "RotorError(other, -1)"},
    };
    for (const Case &c : cases) {
        const RotorError e = RotorError::fromCode(c.code);
        EXPECT_EQ(e.kind, c.kind) << c.code;
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.diagnosticText(), QString::fromUtf8(c.text));
    }
    // other() carries code 0.
    EXPECT_EQ(RotorError::other(), (RotorError{RotorErrorKind::other, 0}));
}

TEST(RotorModel, DiagnosticTextsKeepThePasswordOut)
{
    RotorConnectionProfile p;
    p.host = QStringLiteral("rotor-bridge");
    p.port = 4001;
    p.protocol = RotorProtocol::gs232b;
    p.password = QStringLiteral("hunter2");
    p.parkAz = 180;
    p.parkEl = 45.5;
    // The text shows protocol, host:port and park position, but never the password set on the
    // profile.
    EXPECT_EQ(p.diagnosticText(), QStringLiteral("RotorConnectionProfile(gs232b rotor-bridge:4001 park=180.0/45.5)"));
    EXPECT_FALSE(p.diagnosticText().contains(QStringLiteral("hunter2")));

    // An absent elevation prints as null, and whole numbers keep one decimal place.
    EXPECT_EQ((RotorPosition{123.4, std::nullopt}).diagnosticText(), QStringLiteral("RotorPosition(az=123.4, el=null)"));
    EXPECT_EQ((RotorPosition{-5, 12}).diagnosticText(), QStringLiteral("RotorPosition(az=-5.0, el=12.0)"));
    // Enum values print as TypeName.value.
    EXPECT_EQ(rotor_connection::printed(RotorConnectionStatus::connected),
              QStringLiteral("RotorConnectionStatus.connected"));
    EXPECT_EQ(rotor_connection::printed(RotorCommandKind::park), QStringLiteral("RotorCommandKind.park"));
    EXPECT_EQ(rotor_connection::printed(RotorIdleReason::apiLimit), QStringLiteral("RotorIdleReason.apiLimit"));
}

} // namespace rotor_model_test
} // namespace
