/*
 * Checks that defaultTransportLabel turns known link keys into display labels and returns an
 * unlisted key, such as serial, unchanged.
 */
#include "rig_control/widgets/rig_settings_block.h"

#include <gtest/gtest.h>

namespace {

TEST(RigSettingsBlock, EachLinkHasItsLabelAndAnUnknownOneNamesItself)
{
    EXPECT_EQ(RigSettingsBlock::defaultTransportLabel(QStringLiteral("rigctld")), QStringLiteral("rigctld (Hamlib daemon)"));
    EXPECT_EQ(RigSettingsBlock::defaultTransportLabel(QStringLiteral("tci")), QStringLiteral("TCI / WebSocket (SunSDR)"));
    EXPECT_EQ(RigSettingsBlock::defaultTransportLabel(QStringLiteral("serial")), QStringLiteral("serial"));
}

} // namespace
