/*
 * Tests the user-manual page, which picks a light or dark PDF edition from the theme flag and
 * copies it to a temporary file. Opening that file goes through the URL launcher, and saving
 * writes the edition into the downloads folder. Before each test the fixture points the folders
 * module at a fresh temporary root and swaps the URL launcher for a recorder; TearDown undoes each
 * override so later tests see defaults. Pages come from openPage, which spins the event loop until
 * the page reports a PDF path or a failure. It then returns the page with a snack-bar host already
 * installed.
 */
#include "user_manual_page.h"

#include "globaldata.h"
#include "platform/folders.h"
#include "platform/url_launcher.h"
#include "services/user_manual_files.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class UserManualPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first means a dark-mode flag left by an earlier test cannot pick the edition.
        GlobalData::resetToDefaults();
        folders::setRootForTests(root.path());
        // The recorder reports every launch as successful; WithoutAViewer installs a launcher
        // returning false to get the failure message.
        url_launcher::setLauncherForTests([this](const QUrl &url) {
            launched.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        url_launcher::setLauncherForTests(nullptr);
        // Clears the empty asset folder that AMissingEditionSaysSoInsteadOfSpinning sets, so later
        // tests read the real editions.
        user_manual_files::setAssetFolderForTests(QString());
        folders::setRootForTests(QString());
        GlobalData::resetToDefaults();
    }
    std::unique_ptr<UserManualPage> openPage()
    {
        auto page = std::make_unique<UserManualPage>();
        page->resize(480, 640);
        // snack() finds the bar through AppSnackBarHost::nearest(page), so the host must sit on
        // the page itself.
        AppSnackBarHost::install(page.get());
        page->show();
        // Waiting on either outcome lets the missing-edition case return as soon as the page
        // fails, instead of waiting for a path that never comes.
        ui_input::spinUntil([&] { return page->pdfPath().has_value() || page->loadFailed(); });
        return page;
    }
    static QString snack(QWidget *page)
    {
        auto *host = AppSnackBarHost::nearest(page);
        // With no host or no current bar this yields an empty string, which never equals an
        // expected message.
        return host && host->currentBar() ? host->currentBar()->message() : QString();
    }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Each test gets its own root, removed when the fixture is destroyed.
    QTemporaryDir root;
    QList<QUrl> launched;
};

TEST_F(UserManualPageTest, EachThemeOpensAndSavesItsOwnEdition)
{
    // Both themes run in one test; launched is cleared each round so the size check counts only
    // this round's open.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        GlobalData::darkModeEnabled = dark;
        launched.clear();
        const QString name = dark ? QStringLiteral("user_manual_dark.pdf") : QStringLiteral("user_manual.pdf");
        auto page = openPage();
        ASSERT_TRUE(page->pdfPath().has_value());
        EXPECT_TRUE(page->openButton()->isVisible());

        ui_input::click(page->openButton());
        ASSERT_EQ(launched.size(), 1);
        // For dark the expected address is temporaryDir() + "/user_manual_dark.pdf".
        EXPECT_EQ(launched.first(), QUrl::fromLocalFile(folders::temporaryDir() + QLatin1Char('/') + name));

        ui_input::click(page->downloadButton());
        EXPECT_EQ(snack(page.get()), QStringLiteral("PDF downloaded to Downloads folder"));
        // The saved copy must match, byte for byte, the asset of the same theme.
        EXPECT_EQ(bytes(folders::downloadsDir() + QLatin1Char('/') + name), bytes(user_manual_files::assetPath(dark)));
        // Saving again replaces that file rather than adding another.
        ui_input::click(page->downloadButton());
        // For user_manual.pdf, completeBaseName gives user_manual, so the file that must not exist
        // is user_manual-1.pdf.
        EXPECT_FALSE(QFile::exists(folders::downloadsDir() + QLatin1Char('/') + QFileInfo(name).completeBaseName()
                                   + QStringLiteral("-1.pdf")));
    }
}

TEST_F(UserManualPageTest, ClosingThePageDeletesItsTemporaryCopy)
{
    auto page = openPage();
    ASSERT_TRUE(page->pdfPath().has_value());
    const QString path = *page->pdfPath();
    EXPECT_TRUE(QFile::exists(path));
    // Destroying the page through reset is what must remove the temporary copy.
    page.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UserManualPageTest, AMissingEditionSaysSoInsteadOfSpinning)
{
    QTemporaryDir empty;
    // An empty asset folder leaves the page no edition for either theme.
    user_manual_files::setAssetFolderForTests(empty.path());
    auto page = openPage();
    EXPECT_TRUE(page->loadFailed());
    EXPECT_FALSE(page->pdfPath().has_value());
    EXPECT_TRUE(page->errorLabel()->isVisible());
    EXPECT_EQ(page->errorLabel()->text(), QStringLiteral("The PDF could not be loaded."));
    EXPECT_FALSE(page->openButton()->isVisible());
}

TEST_F(UserManualPageTest, WithoutAViewerThePageSaysItCannotOpenThePdf)
{
    // Replaces the fixture's recorder for this test only; TearDown clears it afterwards.
    url_launcher::setLauncherForTests([](const QUrl &) { return false; });
    auto page = openPage();
    ui_input::click(page->openButton());
    EXPECT_EQ(snack(page.get()), QStringLiteral("Unable to open PDF"));
}

TEST_F(UserManualPageTest, AThemeChangeWhileOpenBringsTheOtherEdition)
{
    auto page = openPage();
    ASSERT_TRUE(page->pdfPath().has_value());
    EXPECT_TRUE(page->pdfPath()->endsWith(QLatin1String("/user_manual.pdf")));
    GlobalData::darkModeEnabled = true;
    // rebuild is called directly after flipping the flag, so the test does not depend on any
    // theme-change signal.
    page->rebuild();
    // ASSERT ends the test on timeout before pdfPath() is dereferenced.
    ASSERT_TRUE(ui_input::spinUntil([&] { return page->pdfPath().has_value(); }));
    EXPECT_TRUE(page->pdfPath()->endsWith(QLatin1String("/user_manual_dark.pdf")));
    EXPECT_TRUE(page->darkModeUsed());
}

} // namespace
