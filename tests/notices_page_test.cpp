/*
 * Drives the licences-and-notices page through real clicks and checks which licence text each
 * expandable card reveals once opened. openNotices builds a page from a notice list, shows it and
 * spins the event loop until loading ends, so cards and failed assets are read only after the
 * licence files have been loaded. noticeCard then finds a card by its noticeTitle property. The
 * tests cover the bundled works and the closing authorship card, a notice whose licence file is
 * absent or hidden, and the packages card that pushes a second notices page onto the app's stack.
 */
#include "notices_page.h"

#include "globaldata.h"
#include "myapp.h"
#include "platform/preference_store.h"
#include "support/test_support.h"
#include "support/ui_input.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The default is the page's full notice list; passing a list lets a test add absent or hidden
// licence files. The fixed size gives the cards room to lay out before clicks land on them.
std::unique_ptr<NoticesPage> openNotices(std::vector<Notice> notices = notices_page::allNotices())
{
    auto page = std::make_unique<NoticesPage>(std::move(notices));
    page->resize(600, 800);
    page->show();
    // Cards and failedAssets are only complete once isLoading turns false, so no caller inspects
    // them before this returns.
    ui_input::spinUntil([&] { return !page->isLoading(); });
    return page;
}

// Returns the first card whose noticeTitle matches exactly, or null when none does, as for a
// hidden notice that never gets a card.
ExpandableCard *noticeCard(NoticesPage *page, const QString &title)
{
    for (ExpandableCard *c : page->cards())
        if (c->property("noticeTitle").toString() == title)
            return c;
    return nullptr;
}

TEST(NoticesPage, EveryWorkOfThisBuildShowsItsLicenceText)
{
    GlobalData::resetToDefaults();
    auto page = openNotices();
    // Each row pairs a card title with a fragment its loaded licence text must contain; the loop
    // reads only title and textHolds, so the licence column documents the row.
    const struct {
        const char *title;
        const char *licence;
        const char *textHolds;
    } works[] = {
        {"Noto fonts", "SIL Open Font License 1.1", "OFL"},
        {"Material icons", "Apache License 2.0", "Apache"},
        {"QCoro", "MIT License", "MIT"},
        {"JSON for Modern C++", "MIT License", "MIT"},
        {"GeographicLib", "MIT License", "MIT"},
        {"QtKeychain", "BSD 3-Clause License", "BSD"},
    };
    for (const auto &w : works) {
        SCOPED_TRACE(w.title);
        ExpandableCard *card = noticeCard(page.get(), QString::fromUtf8(w.title));
        ASSERT_NE(card, nullptr);
        // Bodies start collapsed, and a header click is what expands them.
        EXPECT_FALSE(card->body()->isVisible());
        ui_input::click(card->header());
        ASSERT_TRUE(card->body()->isVisible());
        auto *licence = card->findChild<QLabel *>(QStringLiteral("licenceText"));
        ASSERT_NE(licence, nullptr);
        EXPECT_TRUE(licence->text().contains(QLatin1String(w.textHolds))) << licence->text().left(200).toStdString();
        // A licenceMissing label would mean the file failed to load, so its absence confirms every
        // work's file was found.
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("licenceMissing")), nullptr);
    }
    // The authorship statement, last, has no licence file.
    ExpandableCard *own = page->cards().last();
    // The authorship card must be the last one in card order.
    EXPECT_EQ(own->property("noticeTitle").toString(), QStringLiteral("Pelorin"));
    ui_input::click(own->header());
    EXPECT_TRUE(own->findChild<QLabel *>(QStringLiteral("noticeText"))->isVisible());
    // It shows its own notice text and neither licence label, since it names no licence file.
    EXPECT_EQ(own->findChild<QLabel *>(QStringLiteral("licenceText")), nullptr);
    EXPECT_EQ(own->findChild<QLabel *>(QStringLiteral("licenceMissing")), nullptr);
}

TEST(NoticesPage, AMissingLicenceFileSaysSoInItsOwnCardOnly)
{
    const QString missing = QStringLiteral(":/assets/licenses/not_in_this_build.txt");
    // The list mixes an absent file, a hidden notice and one real notice taken from the full list.
    auto page = openNotices({
        {QStringLiteral("Gone"), QStringLiteral("c"), QStringLiteral("MIT License"), QStringLiteral("x"), missing, false},
        {QStringLiteral("Hidden"), QStringLiteral("c"), QStringLiteral("MIT License"), QStringLiteral("x"),
         QStringLiteral(":/assets/licenses/hidden.txt"), true},
        notices_page::allNotices().front(),
    });
    // Two cards from three notices: the hidden one produces no card.
    EXPECT_EQ(page->cards().size(), 2);
    EXPECT_EQ(noticeCard(page.get(), QStringLiteral("Hidden")), nullptr);
    // A hidden notice's file is not even read.
    EXPECT_FALSE(page->failedAssets().contains(QStringLiteral(":/assets/licenses/hidden.txt")));
    // The absent path is recorded as failed, while the hidden path never is.
    EXPECT_TRUE(page->failedAssets().contains(missing));

    ExpandableCard *gone = noticeCard(page.get(), QStringLiteral("Gone"));
    ui_input::click(gone->header());
    auto *note = gone->findChild<QLabel *>(QStringLiteral("licenceMissing"));
    ASSERT_NE(note, nullptr);
    // The note's wording is the page's missingText constant.
    EXPECT_EQ(note->text(), QString::fromLatin1(NoticesPage::missingText));
    EXPECT_EQ(gone->findChild<QLabel *>(QStringLiteral("licenceText")), nullptr);

    // The real notice shares the page with the failed one, yet still shows its licence, so a load
    // failure stays inside its own card.
    ExpandableCard *fine = noticeCard(page.get(), notices_page::allNotices().front().title);
    EXPECT_EQ(fine->findChild<QLabel *>(QStringLiteral("licenceMissing")), nullptr);
    EXPECT_NE(fine->findChild<QLabel *>(QStringLiteral("licenceText")), nullptr);
}

TEST(NoticesPage, ThePackagesCardOpensThePackagesPageWithQtsCopyright)
{
    GlobalData::resetToDefaults();
    // An in-memory store with first_time_launch and tips_enabled both false is installed before
    // the app is built, and the override is cleared only after the app's scope ends.
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
    runTask(prefs->setBool(QStringLiteral("tips_enabled"), false));
    PreferenceStore::setInstanceForTests(prefs);
    {
        MyApp app;
        auto *page = new NoticesPage();
        // Pushing the page makes the stack depth 2; the packages card pushes one more page, which
        // is why depth 3 is expected.
        app.push(page, QStringLiteral("Licences & Notices"));
        app.show();
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->isLoading(); }));
        QWidget *opened = nullptr;
        // The signal hands over the widget just pushed, so the test can reach the packages page.
        QObject::connect(page, &NoticesPage::packageLicencesOpened, [&](QWidget *w) { opened = w; });
        ASSERT_NE(page->packageLicencesCard(), nullptr);
        ui_input::click(page->packageLicencesCard());
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(app.depth(), 3);
        auto *packages = qobject_cast<NoticesPage *>(opened);
        ASSERT_TRUE(ui_input::spinUntil([&] { return !packages->isLoading(); }));
        ExpandableCard *qt = noticeCard(packages, QStringLiteral("qt6-base"));
        ASSERT_NE(qt, nullptr);
        ui_input::click(qt->header());
        auto *text = qt->findChild<QLabel *>(QStringLiteral("licenceText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().contains(QStringLiteral("The Qt Company")));
        // The packages page has no packages card of its own, so it cannot open a further level.
        EXPECT_EQ(packages->packageLicencesCard(), nullptr);
    }
    PreferenceStore::setInstanceForTests(nullptr);
}

} // namespace
