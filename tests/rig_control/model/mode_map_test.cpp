/*
 * Checks ModeMap::rigTokenForAdif. Mode and submode are trimmed and matched without case, and SSB
 * takes its sideband from the submode, defaulting to USB. The listed digital modes map to PKTUSB.
 * SSTV, PSK250 and the empty mode give no token.
 */
#include "rig_control/model/mode_map.h"

#include <gtest/gtest.h>

#include <optional>

TEST(ModeMap, AdifModesBecomeRigTokensAndUnknownOnesNone)
{
    struct Case {
        const char *mode;
        const char *submode;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"SSB", "USB", QStringLiteral("USB")},
        {" ssb ", " lsb ", QStringLiteral("LSB")},
        {"SSB", "", QStringLiteral("USB")}, // no submode: the upper sideband
        {"CW", "", QStringLiteral("CW")},
        {"fm", "", QStringLiteral("FM")},
        {"AM", "", QStringLiteral("AM")},
        {"RTTY", "", QStringLiteral("RTTY")},
        {"FT8", "", QStringLiteral("PKTUSB")},
        {"psk125", "", QStringLiteral("PKTUSB")},
        {"JS8", "", QStringLiteral("PKTUSB")},
        {"SSTV", "", std::nullopt},
        {"", "", std::nullopt},
        {"PSK250", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(ModeMap::rigTokenForAdif(QString::fromUtf8(c.mode), QString::fromUtf8(c.submode)), c.token);
    }
}
