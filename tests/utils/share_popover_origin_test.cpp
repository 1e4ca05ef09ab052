/*
 * Tests share_popover_origin. anchorFor returns a 10×10 rectangle at the given point, pulled
 * inside the screen with an 8-pixel margin. Without a screen size it behaves as the cases for a
 * 360×640 screen. sharePopoverOrigin gives no value for a null view.
 */
#include "utils/share_popover_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(SharePopoverOrigin, AnchorIsKeptInsideTheScreen)
{
    struct Case {
        QPoint pos;
        std::optional<QSize> screen;
        QPoint expected;
    };
    // The far bound is size − 8 − 10: 360 − 18 = 342 across, 640 − 18 = 622 down. When the screen
    // is too small for both margins, the 8-pixel near edge wins.
    const std::vector<Case> cases = {
        {{3, 700}, QSize(360, 640), {8, 622}},
        {{100, 200}, QSize(360, 640), {100, 200}},
        {{-50, -50}, QSize(360, 640), {8, 8}},
        {{400, 10}, std::nullopt, {342, 10}},
        {{3, 700}, std::nullopt, {8, 622}},
        {{5, 5}, QSize(20, 20), {8, 8}}, // too small for the margins: the near edge wins
    };
    for (const Case &c : cases) {
        const QRect r = share_popover_origin::anchorFor(c.pos, c.screen);
        EXPECT_EQ(r.topLeft(), c.expected) << c.pos.x() << "," << c.pos.y();
        EXPECT_EQ(r.size(), QSize(10, 10));
    }
}

TEST(SharePopoverOrigin, NoViewGivesNone)
{
    EXPECT_FALSE(share_popover_origin::sharePopoverOrigin(nullptr).has_value());
}

} // namespace
