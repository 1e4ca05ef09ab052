/*
 * Tests the theme helpers: colour getters that switch with GlobalData::darkModeEnabled, the
 * Background widget's diagonal gradient filling a window, the base text style with its font
 * scaling and family lookup, and the upper-case validator. Several tests change global settings,
 * so the fixture restores GlobalData's defaults after each one.
 */
#include "widgets/background.h"

#include "globaldata.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class ThemeTest : public ::testing::Test {
protected:
    // Tests set darkModeEnabled and fontScale, which are globals; resetting them keeps one test's
    // settings out of the next.
    void TearDown() override { GlobalData::resetToDefaults(); }
};

TEST_F(ThemeTest, EveryGetterFollowsTheDarkModeMirror)
{
    // One getter and its expected ARGB value in each mode; the function pointer lets a single loop
    // check every row.
    struct Row {
        QColor (*get)();
        QRgb dark;
        QRgb light;
    };
    // Opacities: 90 % = 0xE6, 80 % = 0xCC, 70 % = 0xB3, 40 % = 0x66, 10 % = 0x1A.
    const Row rows[] = {
        {&ThemeColors::appBarColor, 0xE60F1E32, 0xB32196F3},
        {&ThemeColors::bottomNavBarColor, 0xE6142332, 0xB39DEDF4},
        {&ThemeColors::cardBackgroundColor, 0xE61E2D3C, 0xFFE3F2FD},
        {&ThemeColors::panelBackgroundColor, 0x1AFFFFFF, 0x66FFFFFF},
        {&ThemeColors::panelHeaderColor, 0xCC192D46, 0xB3BBDEFB},
        {&ThemeColors::inputBackgroundColor, 0xCC14283C, 0xB3FFFFFF},
        {&ThemeColors::dialogBorderColor, 0xFF3C5A78, 0xFF64B5F6},
        {&ThemeColors::infoIconColor, 0xFF64B4FF, 0xFF1976D2},
        {&ThemeColors::checkboxSideColor, 0xFF96B4D2, 0xFF616161},
    };
    // Dark, light, then dark again: the repeat shows the getters read the flag on each call rather
    // than keeping the first value they saw.
    for (bool dark : {true, false, true}) {
        GlobalData::darkModeEnabled = dark;
        for (const Row &r : rows)
            EXPECT_EQ(r.get().rgba(), dark ? r.dark : r.light) << std::hex << r.dark;
        // The gradient's two stops are checked by index, each against its mode's colour.
        const auto g = ThemeColors::dialogGradient();
        EXPECT_EQ(g[0].rgba(), dark ? 0xFF193250u : 0xFF2196F3u);
        EXPECT_EQ(g[1].rgba(), dark ? 0xFF23415Fu : 0xFFC4F1EDu);
    }
}

TEST_F(ThemeTest, BackgroundCoversWindowAndPaintsDiagonalGradient)
{
    for (bool dark : {false, true}) {
        GlobalData::darkModeEnabled = dark;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *small = new QWidget;
        small->setFixedSize(40, 30);
        // Background wraps a 40x30 fixed-size widget, yet in a margin-free layout it must stretch
        // to the whole 400x300 window.
        auto *background = new Background(small);
        layout->addWidget(background);
        window.resize(400, 300);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(background->geometry(), window.rect());

        QImage image(window.size(), QImage::Format_ARGB32);
        window.render(&image);
        // A diagonal gradient puts its first colour in the top-left pixel and its last in the
        // bottom-right one; near allows 3 steps per channel for rounding.
        const QRgb first = dark ? 0xFF0A192F : 0xFF2196F3;
        const QRgb last = dark ? 0xFF142332 : 0xFFC4F1ED;
        auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3
                   && std::abs(qBlue(a) - qBlue(b)) <= 3;
        };
        EXPECT_TRUE(near(image.pixel(0, 0), first));
        EXPECT_TRUE(near(image.pixel(399, 299), last));
    }
}

TEST_F(ThemeTest, BaseTextStyleIsWhiteBoldFourteenAndScales)
{
    // Taken by reference, so the address check at the end can compare it with a later call.
    const TextStyle &base = FontConstants::tarn_GlobalFontStyle();
    EXPECT_EQ(base.family, QStringLiteral("TarnFontStyleMaster"));
    EXPECT_EQ(base.size, 14.0);
    EXPECT_EQ(base.weight, QFont::Bold);
    EXPECT_EQ(base.color, QColor(Qt::white));
    // At the default scale the 14-point size gives a 14 px font.
    EXPECT_EQ(base.font().pixelSize(), 14);
    // withSize(12) at scale 1.5 gives 12 * 1.5 = 18 px, so the scale is applied when the font is
    // built.
    GlobalData::fontScale = 1.5;
    EXPECT_EQ(base.withSize(12).font().pixelSize(), 18);
    // Every call returns the same object, and changing the scale did not replace it.
    EXPECT_EQ(&FontConstants::tarn_GlobalFontStyle(), &base);
}

TEST_F(ThemeTest, TheApplicationFamilyResolvesToTheNotoFacesWhicheverWayItIsAskedFor)
{
    // Asked for by its faces (as the text styles do) or by its name (as some
    // painters do), the family gets the same installed face, with the Arabic and
    // CJK faces behind it for the scripts the first lacks.
    const QFont byStyle = FontConstants::tarn_GlobalFontStyle().font();
    // Asserted first, so first() below never runs on an empty list.
    ASSERT_FALSE(byStyle.families().isEmpty());
    EXPECT_EQ(byStyle.families().first(), QStringLiteral("Noto Sans"));
    EXPECT_TRUE(byStyle.families().contains(QStringLiteral("Noto Sans Arabic")));
    EXPECT_TRUE(byStyle.families().contains(QStringLiteral("Noto Sans CJK SC")));
    const QFont byName(FontConstants::familyName());
    EXPECT_EQ(QFontInfo(byStyle).family(), QStringLiteral("Noto Sans"));
    // Asked for by name, the family must resolve to the same installed face as asked for by the
    // style.
    EXPECT_EQ(QFontInfo(byName).family(), QFontInfo(byStyle).family());
    // A style in another family keeps it.
    TextStyle other = FontConstants::tarn_GlobalFontStyle();
    other.family = QStringLiteral("DejaVu Sans");
    // A style given another family is not redirected to the application's faces.
    EXPECT_EQ(QFontInfo(other.font()).family(), QStringLiteral("DejaVu Sans"));
}

TEST_F(ThemeTest, UpperCaseFormatterKeepsCursor)
{
    QLineEdit edit;
    // The validator is parented to the edit, which owns and deletes it.
    edit.setValidator(new UpperCaseTextFormatter(&edit));
    edit.insert(QStringLiteral("z9qxv"));
    EXPECT_EQ(edit.text(), QStringLiteral("Z9QXV"));
    // Upper-casing keeps the cursor after the inserted text: five characters leave it at 5.
    EXPECT_EQ(edit.cursorPosition(), 5);
    edit.setCursorPosition(2);
    edit.insert(QStringLiteral("a"));
    EXPECT_EQ(edit.text(), QStringLiteral("Z9AQXV"));
    // Inserting at 2 gives "Z9" + "A" + "QXV", and the cursor lands after the new letter, not at
    // the end.
    EXPECT_EQ(edit.cursorPosition(), 3);
    // With no old value the static formatter upper-cases the new text as a whole.
    EXPECT_EQ(UpperCaseTextFormatter::formatEditUpdate(QString(), QStringLiteral("dl1abc")), QStringLiteral("DL1ABC"));
}

} // namespace
