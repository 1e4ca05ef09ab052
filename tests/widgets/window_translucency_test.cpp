/*
 * Renders the settings dialog frame with translucency forced on, then off. When on, the top-left
 * corner pixel must be fully transparent; when off, the face must fill the corner. The override is
 * cleared at the end.
 */
#include "widgets/window_translucency.h"

#include "globaldata.h"
#include "settings/settings_dialogs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(RoundedWindows, WithoutTranslucencyTheFaceFillsTheCorners)
{
    GlobalData::resetToDefaults();
    for (const bool translucent : {true, false}) {
        window_translucency::overrideForTests(translucent);
        SettingsDialogFrame frame(nullptr);
        frame.resize(240, 140);
        const QImage picture = frame.grab().toImage();
        if (translucent) {
            EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "the corner shows what lies behind";
            continue;
        }
        // Just inside the border, where a rounded face would leave the corner to the window.
        const QColor corner = picture.pixelColor(4, 4);
        const QColor face = picture.pixelColor(4, 30);
        EXPECT_EQ(corner.alpha(), 255);
        EXPECT_NE(corner, frame.palette().color(QPalette::Window));
        EXPECT_LE(std::abs(corner.red() - face.red()) + std::abs(corner.green() - face.green())
                      + std::abs(corner.blue() - face.blue()), 24)
            << "the corner is face, not background";
    }
    window_translucency::resetOverride();
}

} // namespace
