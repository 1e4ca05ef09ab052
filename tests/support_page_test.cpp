/*
 * Tests the support page and the helpers that build its request text. The helpers make the email
 * body from the stored email, callsign, app version, UTC time and trimmed message, percent-encode
 * it as UTF-8 and wrap it in a mailto link. The fixture puts in an in-memory preference store and
 * a recording URL launcher before each test and removes both afterwards, so each Send click lands
 * in `launched` and gets `launcherAnswer` back. Page tests wait until the page has finished
 * loading its details, then drive input through the event loop, with a fake clock where timing
 * matters.
 */
#include "support_page.h"

#include "globaldata.h"
#include "myapp.h"
#include "platform/preference_store.h"
#include "platform/url_launcher.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/pushed_page.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

class SupportPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Global state is cleared on both sides of each test, so nothing a page sets carries over
        // to the next test.
        GlobalData::resetToDefaults();
        prefs = std::make_shared<MemoryPreferenceStore>();
        // First launch is marked confirmed and tips are switched off; the tips tests show these
        // make shouldShowTip return false.
        runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
        runTask(prefs->setBool(QStringLiteral("tips_enabled"), false));
        PreferenceStore::setInstanceForTests(prefs);
        // The lambda reads launcherAnswer on each call, so a test can change the answer partway
        // through, as the failure test does.
        url_launcher::setLauncherForTests([this](const QUrl &url) {
            launched.append(url);
            return launcherAnswer;
        });
    }
    void TearDown() override
    {
        // The launcher lambda captures this, so it has to be removed before the fixture is
        // destroyed.
        url_launcher::setLauncherForTests(nullptr);
        PreferenceStore::setInstanceForTests(nullptr);
        GlobalData::resetToDefaults();
    }

    // A page on its own with a snack-bar host, its details read.
    std::unique_ptr<SupportPage> openPage()
    {
        auto page = std::make_unique<SupportPage>();
        page->resize(480, 640);
        // Without a host, snack() finds no bar and returns an empty string.
        AppSnackBarHost::install(page.get());
        page->show();
        // The details are read asynchronously. EXPECT rather than ASSERT means the page is still
        // returned if the wait times out.
        EXPECT_TRUE(ui_input::spinUntil([&] { return !page->isLoading(); }));
        return page;
    }
    static QString snack(QWidget *page)
    {
        auto *host = AppSnackBarHost::nearest(page);
        return host && host->currentBar() ? host->currentBar()->message() : QString();
    }
    void type(SupportPage *page, const QString &text)
    {
        // The text is set from inside the event loop so the page reacts the way it would to real
        // typing.
        ui_input::inLoop([&] { page->messageField()->setPlainText(text); });
    }

    std::shared_ptr<MemoryPreferenceStore> prefs;
    // Every URL handed to the launcher, in order; a refused launch is still recorded.
    QList<QUrl> launched;
    bool launcherAnswer = true;
};

// A blank email becomes "Not provided", the callsign is trimmed, and the message loses its outer
// spaces and trailing line feed but keeps the inner line break. The version comes from the build,
// not from a parameter.
TEST(SupportRequestText, TheBodyListsTheDetailsAndTheTrimmedMessage)
{
    const QString body = support_page::buildSupportEmailBody(QStringLiteral(" Z9QXV "), QStringLiteral("2026-01-01 00:00:00 UTC"),
                                                             QStringLiteral("   "), QStringLiteral("  Line one\nLine two \n"));
    EXPECT_EQ(body, QStringLiteral("Support Request from Pelorin App\n\nUser Information:\nEmail: Not provided\n"
                                   "Callsign: Z9QXV\nApp version: 6.0.0+60\nDate and Time: 2026-01-01 00:00:00 UTC\n\n"
                                   "Support Request Details:\nLine one\nLine two"));
}

// At UTC+2, 11:05:02 becomes 09:05:02; single-digit month, day and second are zero-padded.
TEST(SupportRequestText, TheTimeIsUtcWithTwoDigitFields)
{
    const QDateTime local(QDate(2025, 3, 7), QTime(11, 5, 2), QTimeZone(2 * 3600));
    EXPECT_EQ(support_page::utcDateTimeText(local), QStringLiteral("2025-03-07 09:05:02 UTC"));
}

// Only letters, digits and - _ . ! ~ * ' ( ) stay as they are. Spaces become %20, never '+', and
// each UTF-8 byte is written as %XX in upper-case hex. The subject is encoded the same way.
TEST(SupportRequestText, TheLinkEncodesEveryLanguageAsUtf8)
{
    const struct {
        const char *name;
        const char *text;
        const char *encoded;
    } cases[] = {
        {"kept marks", "a-b_c.d!e~f*g'h(i)j", "a-b_c.d!e~f*g'h(i)j"},
        {"space and line feed", "a b\nc", "a%20b%0Ac"},
        {"reserved", "?&=#+/:@", "%3F%26%3D%23%2B%2F%3A%40"},
        {"arabic", "مرحبا", "%D9%85%D8%B1%D8%AD%D8%A8%D8%A7"},
        {"japanese", "衛星", "%E8%A1%9B%E6%98%9F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support_page::encodeUriComponent(QString::fromUtf8(c.text)), QByteArray(c.encoded));
    }
    EXPECT_EQ(support_page::mailtoUrl(QStringLiteral("a b\n衛星")).toEncoded(),
              QByteArray("mailto:support@pelorin.app?subject=Support%20Request%20from%20Pelorin%20App&body=a%20b%0A%E8%A1%9B%E6%98%9F"));
}

// Email and message are trimmed before going into the body, and the launched link must match
// mailtoUrl(body) byte for byte.
TEST_F(SupportPageTest, SendHandsTheMailApplicationTheExactLinkAndClosesASecondLater)
{
    ScopedFakeClock clock(1767225600000 + 3723000); // 2026-01-01 01:02:03 UTC
    runTask(prefs->setString(QStringLiteral("default_email"), QStringLiteral(" op@example.org ")));
    runTask(prefs->setString(QStringLiteral("default_callsign"), QStringLiteral("Z9QXV")));
    MyApp app;
    app.resize(900, 700);
    auto *page = new SupportPage();
    app.push(page, QStringLiteral("Support Page"));
    app.show();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->detailsLabel()->text().contains(QStringLiteral("op@example.org")));
    EXPECT_TRUE(page->detailsLabel()->text().contains(QStringLiteral("2026-01-01 01:02:03 UTC")));

    type(page, QStringLiteral("  مرحبا\n衛星 pass  "));
    ui_input::click(page->sendButton());
    ASSERT_EQ(launched.size(), 1);
    const QString body = QStringLiteral(
        "Support Request from Pelorin App\n\nUser Information:\nEmail: op@example.org\nCallsign: Z9QXV\n"
        "App version: 6.0.0+60\nDate and Time: 2026-01-01 01:02:03 UTC\n\nSupport Request Details:\nمرحبا\n衛星 pass");
    EXPECT_EQ(launched.first().toEncoded(), support_page::mailtoUrl(body).toEncoded());
    EXPECT_TRUE(launched.first().toEncoded().contains("%0A%D9%85%D8%B1%D8%AD%D8%A8%D8%A7%0A%E8%A1%9B%E6%98%9F%20pass"));
    EXPECT_EQ(snack(page), QStringLiteral("Opening email app..."));
    // Sending is over as soon as the launcher has answered, before the delayed close.
    EXPECT_FALSE(page->isSending());

    QPointer<SupportPage> guard(page);
    // At 999 ms the page is still pushed (depth 2); the next millisecond pops it.
    ui_input::inLoop([&] { clock->advance(999); });
    EXPECT_EQ(app.depth(), 2);
    ui_input::inLoop([&] { clock->advance(1); });
    EXPECT_EQ(app.depth(), 1);
    // The popped page is deleted later from the event loop, so the test waits for the guard to
    // clear.
    EXPECT_TRUE(ui_input::spinUntil([&] { return guard.isNull(); }));
}

// After the user pops the page, the pending close must not pop the label below it when the timer
// runs out.
TEST_F(SupportPageTest, LeavingBeforeTheSecondIsOverClosesNothingElse)
{
    ScopedFakeClock clock;
    MyApp app;
    auto *below = new QLabel(QStringLiteral("below"));
    app.push(below, QStringLiteral("Below"));
    auto *page = new SupportPage();
    app.push(page, QStringLiteral("Support Page"));
    app.show();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->isLoading(); }));
    type(page, QStringLiteral("help"));
    ui_input::click(page->sendButton());
    ASSERT_EQ(launched.size(), 1);
    ui_input::inLoop([&] { app.pop(); });
    ASSERT_EQ(app.depth(), 2);
    ui_input::inLoop([&] { clock->advance(2000); });
    EXPECT_EQ(app.depth(), 2);
}

TEST_F(SupportPageTest, EachFailureSaysWhatHappenedAndKeepsThePage)
{
    runTask(prefs->setString(QStringLiteral("default_email"), QStringLiteral("   ")));
    auto page = openPage();
    // An email of spaces only is read as no email at all.
    EXPECT_EQ(page->email(), std::nullopt);
    EXPECT_TRUE(page->detailsLabel()->text().contains(QStringLiteral("Not provided")));

    // A blank message is refused with a warning.
    type(page.get(), QStringLiteral(" \n "));
    // A message of only whitespace is refused before any launch, with a warning-toned snack.
    ui_input::click(page->sendButton());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(snack(page.get()), QStringLiteral("Please enter your support request details"));
    EXPECT_EQ(AppSnackBar::toneFor(snack(page.get())), AppSnackTone::warn);

    // No mail application takes the link.
    launcherAnswer = false;
    type(page.get(), QStringLiteral("help"));
    ui_input::click(page->sendButton());
    // The refused attempt still reaches the launcher once. The error snack comes later, hence the
    // wait, and both buttons must be usable again afterwards.
    EXPECT_EQ(launched.size(), 1);
    ASSERT_TRUE(ui_input::spinUntil([&] { return snack(page.get()).startsWith(QLatin1String("Could not open your email app.")); }));
    EXPECT_TRUE(snack(page.get()).contains(QStringLiteral("support@pelorin.app")));
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_TRUE(page->cancelButton()->isEnabled());
}

TEST_F(SupportPageTest, AnUnreadableStoreLeavesThePageUsable)
{
    // The opener throws, so the store cannot be read; the page must still finish loading and show
    // both email and callsign as "Not provided".
    PreferenceStore::setOpener([]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        throw PrefStoreError("cannot open");
        // The co_return makes the lambda a coroutine, so the exception is raised inside the
        // returned task rather than when the opener is called.
        co_return std::shared_ptr<PreferenceStore>();
    });
    auto page = openPage();
    EXPECT_FALSE(page->email().has_value());
    EXPECT_FALSE(page->callsign().has_value());
    EXPECT_EQ(page->detailsLabel()->text().count(QStringLiteral("Not provided")), 2);
    PreferenceStore::setOpener(nullptr);
}

} // namespace
