#include "widgets/nav_item_button.h"

#include "globaldata.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// The selected item's bold label, at any text scale and in any window from
// the narrowest to a wide one, shows whole: the item grows tall enough for its
// line, and a label too wide is set smaller rather than cut; where it fits it
// keeps the bar's size.
TEST(NavItemButton, TheSelectedLabelFitsItsItemAtEveryTextScale)
{
    const struct {
        double scale;
        int width;
        const char *label;
    } cases[] = {{1.0, 70, "My Settings"},  {1.4, 70, "My Settings"},  {1.4, 133, "My Settings"},
                 {1.4, 233, "My Settings"}, {0.85, 133, "My Settings"}, {1.4, 133, "إعداداتي"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.label << ", scale " << c.scale << ", width " << c.width);
        GlobalData::fontScale = c.scale;
        NavItemButton item(QChar(0xe8b8));
        item.setText(QString::fromUtf8(c.label));
        item.setChecked(true);
        item.resize(c.width, 60);
        const QFont font = item.labelFont();
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(item.text()), c.width);
        // Below the 30-pixel badge (4 from the top, 2 above the label) the line
        // fits whole, the lowest glyph of every script in it included.
        const QFontMetricsF metrics(font);
        EXPECT_GE(item.sizeHint().height() - 36, metrics.ascent() + metrics.boundingRect(item.text()).bottom());
        EXPECT_GE(item.sizeHint().height() - 36, metrics.height());
        EXPECT_TRUE(font.bold());
        const double full = 10.0 * c.scale * 1.2;
        QFont fullFont = font;
        fullFont.setPointSizeF(full);
        if (QFontMetricsF(fullFont).horizontalAdvance(item.text()) <= c.width - 4)
            EXPECT_DOUBLE_EQ(font.pointSizeF(), full) << "the full size where it fits";
    }
    GlobalData::resetToDefaults();
}

} // namespace
