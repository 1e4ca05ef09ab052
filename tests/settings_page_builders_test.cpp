#include "globaldata.h"
#include "platform/preference_store.h"
#include "settings_page.h"
#include "support/app_look.h"
#include "support/ink.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/background.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace settings_reading_test {

// The settings page with the radio and rotator rows shown, on the page's gradient.
class SettingsReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ASSERT_TRUE(dir.isValid());
        store = runTask(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        runTask<bool>(store->set(QStringLiteral("rig_enabled"), PrefValue(true)));
        runTask<bool>(store->set(QStringLiteral("rotor_enabled"), PrefValue(true)));
        stores.emplace(store, std::make_shared<MemorySecureStore>());
    }
    void TearDown() override
    {
        host.reset();
        ui_input::inLoop([] {});
        runTask(SettingsPage::finishPendingSaves());
        stores.reset();
        GlobalData::resetToDefaults();
    }
    void open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new SettingsPage(true, nullptr);
        layout->addWidget(new Background(page, host.get()));
        host->resize(700, 900);
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->show();
        ASSERT_TRUE(ui_input::spinUntil([&] { return page->loaded() || page->loadFailed(); }));
        ui_input::inLoop([] {});
    }
    template <typename T>
    T *shown(const QString &name) const
    {
        for (T *w : page->findChildren<T *>(name))
            if (w->isVisibleTo(page))
                return w;
        return nullptr;
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    SettingsPage *page = nullptr;
};

} // namespace settings_reading_test

using settings_reading_test::SettingsReadingTest;

// Small captions and their warnings grow with the operator's text scale.
TEST_F(SettingsReadingTest, FieldCaptionsFollowTheTextScale)
{
    const char *captions[] = {"rotor_host_caption", "rotor_park_az_caption", "rig_geo_tx_lo_mhz_caption"};
    for (const double scale : {1.0, 1.4}) {
        SCOPED_TRACE(scale);
        GlobalData::fontScale = scale;
        runTask<bool>(store->set(QStringLiteral("font_scale"), PrefValue(scale)));
        open();
        for (const char *name : captions) {
            auto *caption = shown<QLabel>(QString::fromLatin1(name));
            ASSERT_NE(caption, nullptr) << name;
            EXPECT_EQ(QFontInfo(caption->font()).pixelSize(), std::lround(11 * scale)) << name;
        }
        auto *callsign = page->field(QStringLiteral("default_callsign"));
        EXPECT_EQ(QFontInfo(callsign->font()).pixelSize(), std::lround(14 * scale));
    }
}

// On the dark page a box not ticked still shows its outline at 3:1 or more.
TEST_F(SettingsReadingTest, UntickedBoxesStandOutOnTheDarkPage)
{
    ScopedAppStyle style;
    GlobalData::darkModeEnabled = true;
    runTask<bool>(store->set(QStringLiteral("dark_mode_enabled"), PrefValue(true)));
    open();
    QCheckBox *box = shown<QCheckBox>(QStringLiteral("rotorNoEndStop"));
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->isChecked());
    for (QWidget *w = box->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            scroll->ensureWidgetVisible(box, 0, 100);
    ui_input::inLoop([] {});
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QRect onHost(box->mapTo(host.get(), indicator.topLeft()), indicator.size());
    const QImage shot = ink::renderSharp(host.get());
    ASSERT_TRUE(host->rect().contains(onHost));
    const int y = onHost.center().y() * 3;
    const QColor ground = shot.pixelColor(onHost.left() * 3 - 9, y);
    double best = 1.0;
    for (int x = onHost.left() * 3; x < onHost.left() * 3 + 6; ++x)
        best = std::max(best, ink::contrastRatio(shot.pixelColor(x, y), ground));
    EXPECT_GE(best, 3.0);
}

// In Arabic the automatic choice reads in order: each number stays with its
// unit and its mode, right to left.
TEST_F(SettingsReadingTest, TheAutomaticDeadBandReadsInOrderInArabic)
{
    GlobalData::languageCode = QStringLiteral("ar");
    runTask<bool>(store->set(QStringLiteral("language_code"), PrefValue(QStringLiteral("ar"))));
    open();
    auto *bands = shown<QComboBox>(QStringLiteral("rigDeadBand"));
    ASSERT_NE(bands, nullptr);
    ASSERT_EQ(bands->layoutDirection(), Qt::RightToLeft);
    const QString text = bands->itemText(0);
    QTextLayout layout(text, bands->font());
    QTextOption option;
    option.setTextDirection(bands->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(4000);
    layout.endLayout();
    // Logical order; on a right-to-left line each lies left of the one before.
    const QString words[] = {QStringLiteral("تلقائي"), QStringLiteral("10"),  QStringLiteral("هرتز"), QStringLiteral("SSB/CW"),
                             QStringLiteral("100"),    QStringLiteral("هرتز"), QStringLiteral("FM")};
    qsizetype from = 0;
    double previous = 1e9;
    for (const QString &word : words) {
        const qsizetype at = text.indexOf(word, from);
        ASSERT_GE(at, 0) << word.toStdString();
        const double x = line.cursorToX(int(at + word.size() / 2));
        EXPECT_LT(x, previous) << word.toStdString();
        previous = x;
        from = at + word.size();
    }
}

} // namespace
