#include "globaldata.h"
#include "grid_locator/grid_locator_page.h"
#include "homepage.h"
#include "masterpage.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "settings_page.h"
#include "support/fake_clock.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "theme_notifier.h"
#include "widgets/app_snackbar.h"
#include "widgets/nav_item_button.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

class MasterPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        stores.emplace();
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new MasterPage(host.get());
        layout->addWidget(page);
        host->resize(900, 640);
        snackHost = AppSnackBarHost::install(host.get());
    }
    void TearDown() override
    {
        host.reset();
        stores.reset();
        GlobalData::resetToDefaults();
    }
    QStringList navLabels() const
    {
        QStringList out;
        for (auto *item : page->findChildren<NavItemButton *>())
            out << item->text();
        return out;
    }
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    MasterPage *page = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(MasterPageTest, BuildsSixPagesOnceAndTellsMapAndSettingsWhetherTheyShow)
{
    std::array<QWidget *, MasterPage::tabCount> first{};
    for (int i = 0; i < MasterPage::tabCount; ++i)
        first[static_cast<std::size_t>(i)] = page->page(i);
    auto *map = dynamic_cast<GridLocatorPage *>(page->page(0));
    auto *settings = dynamic_cast<SettingsPage *>(page->page(4));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(dynamic_cast<HomePage *>(page->page(1)), nullptr);
    EXPECT_TRUE(map->visibleFlag());
    EXPECT_FALSE(settings->isActiveTab());

    page->selectTab(4);
    EXPECT_FALSE(map->visibleFlag());
    EXPECT_TRUE(settings->isActiveTab());
    page->selectTab(2);
    EXPECT_FALSE(settings->isActiveTab());
    page->selectTab(0);
    EXPECT_TRUE(map->visibleFlag());
    for (int i = 0; i < MasterPage::tabCount; ++i)
        EXPECT_EQ(page->page(i), first[static_cast<std::size_t>(i)]) << "page " << i << " was rebuilt";
}

TEST_F(MasterPageTest, LanguageChangeRelabelsBottomItemsAndTitleAtOnce)
{
    EXPECT_EQ(navLabels(), (QStringList{QStringLiteral("Map"), QStringLiteral("One Sat"), QStringLiteral("Many Sats"),
                                        QStringLiteral("New QSO"), QStringLiteral("My Settings"), QStringLiteral("About")}));
    QWidget *before = page->page(3);
    page->selectTab(3);
    GlobalData::languageCode = QStringLiteral("de");
    ThemeNotifier::instance().notifyListeners();
    const QStringList german = navLabels();
    EXPECT_NE(german.at(0), QStringLiteral("Map"));
    EXPECT_EQ(german.at(4), globallables::tr(LabelKey::navSettings, QStringLiteral("de")));
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
    GlobalData::languageCode = QStringLiteral("ar");
    ThemeNotifier::instance().notifyListeners();
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    // State survives: same page objects, same tab.
    EXPECT_EQ(page->page(3), before);
    EXPECT_EQ(page->selectedIndex(), 3);
}

TEST_F(MasterPageTest, FailedStartBannerShowsOnceForSixSeconds)
{
    ScopedFakeClock clock;
    GlobalData::startupErrorText = QStringLiteral("store timed out");
    page->maybeShowInitError();
    EXPECT_FALSE(GlobalData::startupErrorText.has_value());
    ASSERT_NE(snackHost->currentBar(), nullptr);
    EXPECT_TRUE(snackHost->currentBar()->message().startsWith(QStringLiteral("Some app services failed to start.")));
    EXPECT_FALSE(snackHost->currentBar()->message().contains(QStringLiteral("timed out")));
    clock->advance(5999);
    EXPECT_FALSE(snackHost->isHiding());
    clock->advance(1);
    EXPECT_TRUE(snackHost->isHiding());
    clock->advance(1000);
    page->selectTab(2);
    page->selectTab(0);
    page->maybeShowInitError();
    EXPECT_EQ(snackHost->currentBar(), nullptr);
}

} // namespace
