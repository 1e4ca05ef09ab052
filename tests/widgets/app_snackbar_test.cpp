/*
 * Tests AppSnackBar and AppSnackBarHost. A parameterised table checks how a message's wording
 * picks a tone. Host tests drive show, hide and queue timing with a fake clock and check action
 * buttons, tone icons, right-to-left layout and placement. Other tests cover showing with no host,
 * and render sample bars to PNG files. The fixture puts a host on a window and sends bars through
 * a child widget, so each show call has to find the host from a descendant.
 */
#include "widgets/app_snackbar.h"

#include "globaldata.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ToneCase {
    const char *message;
    AppSnackTone tone;
};

// Lets gtest print a failing parameter as its quoted message.
void PrintTo(const ToneCase &c, std::ostream *os)
{
    *os << '"' << c.message << '"';
}

class SnackToneTable : public ::testing::TestWithParam<ToneCase> {};

TEST_P(SnackToneTable, PicksToneFromFragments)
{
    EXPECT_EQ(AppSnackBar::toneFor(QString::fromUtf8(GetParam().message)), GetParam().tone) << GetParam().message;
}

// The warn cases with "failed" or "ERRORS" also contain success-like words, so the warn wording
// must take priority. "Unsaved changes" and "present" both expect success, which shows that the
// tone comes from fragments rather than whole words. Plain text and an empty string fall back to
// info.
INSTANTIATE_TEST_SUITE_P(
    Fragments, SnackToneTable,
    ::testing::Values(
        ToneCase{"Export cancelled", AppSnackTone::info}, ToneCase{"Share cancelled", AppSnackTone::info},
        ToneCase{"Image saved", AppSnackTone::success}, ToneCase{"Export failed, partly saved", AppSnackTone::warn},
        ToneCase{"Saved, but with ERRORS", AppSnackTone::warn}, ToneCase{"Unsaved changes", AppSnackTone::success},
        ToneCase{"present", AppSnackTone::success}, ToneCase{"Unable to reach rig", AppSnackTone::warn},
        ToneCase{"Could not open file", AppSnackTone::warn}, ToneCase{"Couldn't connect", AppSnackTone::warn},
        ToneCase{"Invalid grid", AppSnackTone::warn}, ToneCase{"Please enable location", AppSnackTone::warn},
        ToneCase{"Please enter a call sign", AppSnackTone::warn},
        ToneCase{"Please select a satellite", AppSnackTone::warn},
        ToneCase{"Satellite not found", AppSnackTone::warn}, ToneCase{"Too soon, try later", AppSnackTone::warn},
        ToneCase{"Success!", AppSnackTone::success}, ToneCase{"Alert added", AppSnackTone::success},
        ToneCase{"Alert scheduled", AppSnackTone::success}, ToneCase{"Mail opened", AppSnackTone::success},
        ToneCase{"Catalogue downloaded", AppSnackTone::success}, ToneCase{"Hello", AppSnackTone::info},
        ToneCase{"", AppSnackTone::info}));

class SnackBarHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears language and dark mode left by earlier tests, because both change how a bar is
        // built.
        GlobalData::resetToDefaults();
        window = std::make_unique<QWidget>();
        window->resize(480, 320);
        // A plain child with no snackbar code of its own; bars shown through it must travel up to
        // the window's host.
        child = new QWidget(window.get());
        host = AppSnackBarHost::install(window.get());
        window->show();
    }
    void TearDown() override { GlobalData::resetToDefaults(); }

    // Gives an empty string while no bar is showing, so comparisons need no null check.
    QString currentMessage() const { return host->currentBar() ? host->currentBar()->message() : QString(); }

    // Declared first, so the clock is destroyed last, after the window and host that use its
    // timers.
    ScopedFakeClock clock;
    std::unique_ptr<QWidget> window;
    QWidget *child = nullptr;
    AppSnackBarHost *host = nullptr;
};

// The default life is 3000 ms. At 2999 ms the bar is still up, at 3000 ms it starts hiding, and
// after a further hideTransitionMs it is gone.
TEST_F(SnackBarHostTest, DefaultDurationIsThreeSeconds)
{
    AppSnackBar::info(child, QStringLiteral("Hello"));
    ASSERT_NE(host->currentBar(), nullptr);
    EXPECT_EQ(currentMessage(), QStringLiteral("Hello"));
    clock->advance(2999);
    EXPECT_FALSE(host->isHiding());
    clock->advance(1);
    EXPECT_TRUE(host->isHiding());
    clock->advance(AppSnackBarHost::hideTransitionMs);
    EXPECT_EQ(host->currentBar(), nullptr);
}

// The second call cuts the first bar's 10 s short at once. The new bar's 3000 ms count from when
// it appears, after the hide transition, not from the call.
TEST_F(SnackBarHostTest, NewBarReplacesShowingOneAndRunsItsFullDuration)
{
    AppSnackBar::info(child, QStringLiteral("first"), 10000);
    clock->advance(1000);
    AppSnackBar::success(child, QStringLiteral("second"));
    EXPECT_TRUE(host->isHiding()); // hidden at once, not after its 10 s
    clock->advance(AppSnackBarHost::hideTransitionMs);
    EXPECT_EQ(currentMessage(), QStringLiteral("second"));
    clock->advance(2999);
    EXPECT_EQ(currentMessage(), QStringLiteral("second"));
    EXPECT_FALSE(host->isHiding());
    clock->advance(1);
    EXPECT_TRUE(host->isHiding());
}

// The second call starts hiding "first", and both "second" and "third" wait in the queue, hence
// the count of 2. Each queued bar then gets its full 3000 ms plus a transition before the next one
// appears.
TEST_F(SnackBarHostTest, BarsAskedForDuringHideWaitInOrder)
{
    AppSnackBar::info(child, QStringLiteral("first"));
    AppSnackBar::info(child, QStringLiteral("second"));
    AppSnackBar::info(child, QStringLiteral("third"));
    EXPECT_EQ(currentMessage(), QStringLiteral("first"));
    EXPECT_EQ(host->queuedCount(), 2u);
    clock->advance(AppSnackBarHost::hideTransitionMs);
    EXPECT_EQ(currentMessage(), QStringLiteral("second"));
    clock->advance(2999);
    EXPECT_EQ(currentMessage(), QStringLiteral("second"));
    clock->advance(1 + AppSnackBarHost::hideTransitionMs);
    EXPECT_EQ(currentMessage(), QStringLiteral("third"));
}

// A bar with an action still closes after its duration, and the action does not run untapped.
// Tapping runs the callback exactly once and starts the hide.
TEST_F(SnackBarHostTest, BarWithActionClosesAfterItsDurationAndTapRunsAction)
{
    int taps = 0;
    AppSnackBar::warn(child, QStringLiteral("Something"), 8000, AppSnackAction{QStringLiteral("EMAIL"), [&] { ++taps; }});
    ASSERT_NE(host->currentBar()->actionButton(), nullptr);
    EXPECT_EQ(host->currentBar()->actionButton()->text(), QStringLiteral("EMAIL"));
    clock->advance(8000 + AppSnackBarHost::hideTransitionMs);
    EXPECT_EQ(host->currentBar(), nullptr);
    EXPECT_EQ(taps, 0);

    AppSnackBar::warn(child, QStringLiteral("Again"), 8000, AppSnackAction{QStringLiteral("EMAIL"), [&] { ++taps; }});
    host->currentBar()->actionButton()->click();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(host->isHiding());
}

TEST_F(SnackBarHostTest, EachToneHasItsIconAndAutoPicksTone)
{
    // autoTone picks warn here from "failed".
    AppSnackBar::autoTone(child, QStringLiteral("Upload failed"));
    ASSERT_NE(host->currentBar()->icon(), nullptr);
    EXPECT_EQ(host->currentBar()->icon()->tone(), AppSnackTone::warn);
    EXPECT_EQ(AppSnackIcon::colorFor(AppSnackTone::info), QColor::fromRgba(0xFF42A5F5));
    EXPECT_EQ(AppSnackIcon::colorFor(AppSnackTone::success), QColor::fromRgba(0xFF66BB6A));
    EXPECT_EQ(AppSnackIcon::colorFor(AppSnackTone::warn), QColor::fromRgba(0xFFEF5350));
    // No tone means no icon. This bar replaces the warn one, so it is current after one hide
    // transition.
    AppSnackBar::showOn(host, QStringLiteral("plain"), std::nullopt);
    clock->advance(AppSnackBarHost::hideTransitionMs);
    EXPECT_EQ(host->currentBar()->icon(), nullptr);
}

// Layout direction is fixed when a bar is built from GlobalData::languageCode. In right-to-left
// the icon sits right of the message.
TEST_F(SnackBarHostTest, ArabicPutsIconRightOfMessage)
{
    GlobalData::languageCode = QStringLiteral("ar");
    AppSnackBar::info(child, QStringLiteral("مرحبا"));
    AppSnackBarView *bar = host->currentBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(bar->icon()->geometry().left(), bar->messageLabel()->geometry().right());

    // A language change later leaves the showing bar as it was built.
    GlobalData::languageCode = QStringLiteral("en");
    // The new English bar only replaces the old one. The old bar stays right-to-left, and the
    // replacement lays out left-to-right with its icon on the left.
    AppSnackBar::info(child, QStringLiteral("Hello"));
    EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);
    clock->advance(AppSnackBarHost::hideTransitionMs);
    QCoreApplication::processEvents();
    EXPECT_LT(host->currentBar()->icon()->geometry().right(), host->currentBar()->messageLabel()->geometry().left());
}

// The bar floats inset from the left, right and bottom edges, and it re-fits when the window
// narrows to 300.
TEST_F(SnackBarHostTest, BarFloatsAtTheBottomInsideTheHost)
{
    AppSnackBar::info(child, QStringLiteral("A long message that wraps over several lines when the window is narrow "
                                            "enough to need it, which this one is."));
    QCoreApplication::processEvents();
    const QRect g = host->currentBar()->geometry();
    EXPECT_GT(g.left(), 0);
    EXPECT_LT(g.right(), window->width() - 1);
    EXPECT_LT(g.bottom(), window->height() - 1);
    EXPECT_GT(g.height(), 0);
    window->resize(300, 400);
    QCoreApplication::processEvents();
    EXPECT_LT(host->currentBar()->geometry().right(), 300 - 1);
}

// Without a host a bar is silently dropped. install on the same window returns the existing host.
// The host dies with its window, which the QPointer records, and showOn with that null host must
// not crash.
TEST(SnackBarNoHost, DroppedWithoutHostOrAfterHostIsGone)
{
    ScopedFakeClock clock;
    QWidget lonely;
    AppSnackBar::info(&lonely, QStringLiteral("nobody hears this")); // no crash, nothing shown
    EXPECT_EQ(AppSnackBarHost::nearest(&lonely), nullptr);

    QPointer<AppSnackBarHost> host;
    {
        QWidget window;
        host = AppSnackBarHost::install(&window);
        EXPECT_EQ(AppSnackBarHost::install(&window), host.data());
    }
    EXPECT_TRUE(host.isNull());
    AppSnackBar::showOn(host, QStringLiteral("gone"), AppSnackTone::info);
}

// Renders each tone, light and dark, and Arabic right to left, for people to look at.
TEST(SnackBarPictures, RendersEveryToneToPng)
{
    // No fixture here, so this test sets and restores GlobalData itself and writes its images next
    // to the test binary.
    ScopedFakeClock clock;
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(dir);
    struct Shot {
        const char *name;
        bool dark;
        const char *lang;
        std::optional<AppSnackTone> tone;
        const char *text;
        bool action;
    };
    const Shot shots[] = {
        {"info_light", false, "en", AppSnackTone::info, "Export cancelled", false},
        {"success_light", false, "en", AppSnackTone::success, "Image saved", false},
        {"warn_light", false, "en", AppSnackTone::warn, "Something went wrong. Tap to email diagnostics.", true},
        {"none_light", false, "en", std::nullopt, "A bar without a tone icon", false},
        {"info_dark", true, "en", AppSnackTone::info, "Export cancelled", false},
        {"success_dark", true, "en", AppSnackTone::success, "Image saved", false},
        {"warn_dark", true, "en", AppSnackTone::warn,
         "Could not reach the rig: the connection was refused twice, so the tuner stays idle until you try again.",
         true},
        {"warn_ar", false, "ar", AppSnackTone::warn, "حدث خطأ. اضغط لإرسال التشخيص بالبريد.", true},
        {"success_ar", true, "ar", AppSnackTone::success, "تم حفظ الصورة", false},
    };
    for (const Shot &s : shots) {
        GlobalData::darkModeEnabled = s.dark;
        GlobalData::languageCode = QString::fromLatin1(s.lang);
        QWidget window;
        window.resize(420, 160);
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, s.dark ? QColor::fromRgba(0xFF0A192F) : QColor::fromRgba(0xFFE3F2FD));
        window.setPalette(pal);
        auto *host = AppSnackBarHost::install(&window);
        std::optional<AppSnackAction> action;
        if (s.action)
            action = AppSnackAction{QStringLiteral("EMAIL"), [] {}};
        AppSnackBar::showOn(host, QString::fromUtf8(s.text), s.tone, action);
        window.show();
        QCoreApplication::processEvents();
        // A double-size image with device pixel ratio 2 gives a high-DPI render, so logical points
        // must be doubled to find pixels.
        QImage image(window.size() * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        window.render(&image);
        EXPECT_TRUE(image.save(dir + QStringLiteral("/snackbar_%1.png").arg(QLatin1String(s.name))));
        // The bar's own translucent black shows inside its padding.
        const QRect g = host->currentBar()->geometry();
        // A point 5 logical pixels inside the bar's left edge, at its vertical centre, scaled into
        // image pixels.
        const QPoint mid = QPoint(g.left() + 5, g.center().y()) * 2;
        EXPECT_LT(QColor(image.pixel(mid)).lightness(), 100) << s.name;
    }
    // The loop changed dark mode and language, so restore them for later tests.
    GlobalData::resetToDefaults();
}

} // namespace
