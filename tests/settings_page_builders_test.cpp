#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "platform/preference_store.h"
#include "settings_page.h"
#include "support/app_look.h"
#include "support/ink.h"
#include "support/memory_secure_store.h"
#include "support/picker_keys.h"
#include "support/question_keys.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/background.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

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
        look.reset();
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
    // The page in the interface language of that code, its direction with it.
    void speak(const char *language)
    {
        GlobalData::languageCode = QString::fromLatin1(language);
        runTask<bool>(store->set(QStringLiteral("language_code"), PrefValue(GlobalData::languageCode)));
    }
    // The page in the running program's light or dark look.
    void openIn(bool dark)
    {
        GlobalData::darkModeEnabled = dark;
        runTask<bool>(store->set(QStringLiteral("dark_mode_enabled"), PrefValue(dark)));
        look.emplace(dark);
        open();
        QApplication::setActiveWindow(host.get());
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
    std::optional<ScopedAppLook> look;
};

// The boxes of the page: fields, lists, number boxes and the language picker.
bool isBox(QWidget *w)
{
    auto *picker = qobject_cast<QToolButton *>(w);
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
           || (picker && picker->menu());
}

} // namespace settings_reading_test

using settings_reading_test::SettingsReadingTest;

// Tab through the whole page, with the radio and rotator rows shown: each box
// the focus lands on (the language picker, the typed fields, the lists) shows
// an edge that stands out at 3:1 or more from the same box unfocused, on every
// side, in the light and the dark theme.
TEST_F(SettingsReadingTest, EveryBoxReachedWithTabShowsTheFocusOnEachSide)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        openIn(dark);
        QWidget *first = nullptr;
        std::set<QString> kinds;
        QStringList faint;
        for (int presses = 0; presses < 400; ++presses) {
            ui_input::windowKey(host.get(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (focused == first)
                break;
            if (!first)
                first = focused;
            if (!settings_reading_test::isBox(focused))
                continue;
            const QImage with = ink::render(host.get());
            ui_input::inLoop([focused] { focused->clearFocus(); });
            const QImage without = ink::render(host.get());
            const QRect area = ink::rectIn(host.get(), focused);
            if (host->rect().contains(area) && ink::focusMarkContrast(without, with, area, 2) < 3.0)
                faint << focused->objectName() + QLatin1Char(':') + QString::fromLatin1(focused->metaObject()->className());
            kinds.insert(QString::fromLatin1(focused->metaObject()->className()));
            ui_input::inLoop([focused] { focused->setFocus(Qt::TabFocusReason); });
        }
        EXPECT_TRUE(faint.isEmpty()) << faint.join(QStringLiteral(", ")).toStdString();
        for (const char *kind : {"QToolButton", "QLineEdit", "QComboBox"})
            EXPECT_TRUE(kinds.count(QString::fromLatin1(kind))) << kind << " never reached";
        host.reset();
        look.reset();
    }
}

// Space on the language picker opens its list; in the dark theme the list is
// dark, as the page's other lists are, and its entries read on it.
TEST_F(SettingsReadingTest, TheLanguageListFollowsTheTheme)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        openIn(dark);
        auto *picker = shown<QToolButton>(QStringLiteral("languagePicker"));
        ASSERT_NE(picker, nullptr);
        for (int presses = 0; presses < 400 && QApplication::focusWidget() != picker; ++presses)
            ui_input::windowKey(host.get(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), picker);
        // The list runs its own loop while open: a timer looks at it and closes it.
        std::optional<QImage> shot;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible() && !shot) {
                    shot = ink::render(menu);
                    menu->close();
                }
        });
        watcher.start(10);
        ui_input::windowKey(host.get(), Qt::Key_Space);
        ui_input::spinUntil([&] { return shot.has_value(); });
        ASSERT_TRUE(shot.has_value()) << "Space opens the list";
        const QColor ground = ink::background(*shot, shot->rect());
        if (dark)
            EXPECT_LT(ink::luminance(ground), 0.1) << ground.name().toStdString();
        else
            EXPECT_GT(ink::luminance(ground), 0.6) << ground.name().toStdString();
        EXPECT_GE(ink::textContrast(*shot, shot->rect()), 4.5);
        host.reset();
        look.reset();
    }
}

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

// Each information button (beside the grid location, "Control my Radio Rig
// (CAT)", "Automatic Pointing" and the tips) and "Choose image", reached with
// Tab, shows the keyboard's ring whole: it stands out at 3:1 or more left and
// right of the button as well as above and below it, in either direction.
TEST_F(SettingsReadingTest, TheRingsOfTheInformationButtonsAndChooseImageAreWhole)
{
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        speak(language);
        focus_ring::install(); // as the program has it
        openIn(false);
        // The buttons by what the user is told of them: their tooltips, or their names.
        const auto named = [](const QWidget *w) -> QString {
            if (w->toolTip() == globallables::tr(LabelKey::tooltipGridLocationFormat))
                return QStringLiteral("grid location information");
            if (w->toolTip() == globallables::tr(LabelKey::tooltipTipsHintsInfo))
                return QStringLiteral("tips information");
            for (const char *name : {"rigInfo", "rotorInfo", "qslBackgroundChoose"})
                if (w->objectName() == QLatin1String(name))
                    return w->objectName();
            return QString();
        };
        auto *scroll = page->findChild<QScrollArea *>();
        QWidget *first = page->field(QStringLiteral("default_callsign"));
        ui_input::inLoop([first] { first->setFocus(Qt::TabFocusReason); });
        std::set<QString> ringed;
        for (int presses = 0; presses < 400; ++presses) {
            ui_input::windowKey(host.get(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (focused == first)
                break;
            const QString name = named(focused);
            if (name.isEmpty())
                continue;
            SCOPED_TRACE(name.toStdString());
            // Well inside the view: only what lies around the button on the page may cut its ring.
            ui_input::inLoop([scroll, focused] { scroll->ensureWidgetVisible(focused, 50, 80); });
            EXPECT_EQ(focus_ring::ringedWidget(), focused);
            const int room = focus_ring::outsideRoom;
            const QRect around = ink::rectIn(host.get(), focused).adjusted(-room, -room, room, room);
            ASSERT_TRUE(host->rect().contains(around));
            const QImage with = ink::render(host.get());
            ui_input::inLoop([focused] { focused->clearFocus(); });
            const QImage without = ink::render(host.get());
            ui_input::inLoop([focused] { focused->setFocus(Qt::TabFocusReason); });
            EXPECT_GE(ink::focusMarkContrast(without, with, around, room), 3.0);
            ringed.insert(name);
        }
        EXPECT_EQ(ringed.size(), 5u) << "each of the five buttons is a Tab stop";
        host.reset();
        look.reset();
    }
}

// Tab follows the page as it reads, in English and mirrored in Arabic: each
// stop lies below the one before, or on its row after it (leading to
// trailing). So the satellite boxes follow "All Off", row by row, and each
// section's check box comes before its rows; also after the radio and rotator
// rows have opened from their boxes and a change of language or theme has
// built the page's parts again.
TEST_F(SettingsReadingTest, TabFollowsThePageInReadingOrder)
{
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        speak(language);
        for (const char *key : {"rig_enabled", "rotor_enabled"})
            runTask<bool>(store->set(QString::fromLatin1(key), PrefValue(false)));
        openIn(false);
        // The radio and rotator rows open from their boxes, ticked with Space.
        for (const char *name : {"rigEnabled", "rotorEnabled"}) {
            QCheckBox *box = shown<QCheckBox>(QString::fromLatin1(name));
            ASSERT_NE(box, nullptr) << name;
            ui_input::inLoop([box] { box->setFocus(Qt::TabFocusReason); });
            ui_input::windowKey(host.get(), Qt::Key_Space);
            ASSERT_TRUE(shown<QCheckBox>(QString::fromLatin1(name))->isChecked()) << name;
        }
        // What a change of language or theme does to every page.
        ui_input::inLoop([this] { rebuild_all_descendants::rebuildAllDescendants(host.get()); });

        QWidget *form = page->findChild<QScrollArea *>()->widget();
        struct Stop {
            QString name;
            QRect at; // on the form
        };
        const auto stopAt = [form](QWidget *w) {
            return Stop{QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName(),
                        QRect(w->mapTo(form, QPoint(0, 0)), w->size())};
        };
        QWidget *first = page->field(QStringLiteral("default_callsign"));
        ui_input::inLoop([first] { first->setFocus(Qt::TabFocusReason); });
        std::vector<Stop> stops = {stopAt(first)};
        for (int presses = 0; presses < 400; ++presses) {
            ui_input::windowKey(host.get(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (focused == first)
                break;
            ASSERT_TRUE(form->isAncestorOf(focused)) << stopAt(focused).name.toStdString();
            stops.push_back(stopAt(focused));
        }
        QStringList outOfOrder;
        for (std::size_t i = 1; i < stops.size(); ++i) {
            const QRect &before = stops[i - 1].at;
            const QRect &now = stops[i].at;
            const bool sameRow = now.top() <= before.bottom() && before.top() <= now.bottom();
            const bool further = rtl ? now.center().x() < before.center().x() : now.center().x() > before.center().x();
            if (sameRow ? !further : now.center().y() <= before.center().y())
                outOfOrder << stops[i - 1].name + QStringLiteral(" → ") + stops[i].name;
        }
        EXPECT_TRUE(outOfOrder.isEmpty()) << outOfOrder.join(QStringLiteral(", ")).toStdString();
        const auto named = [&](const QString &name) {
            return std::find_if(stops.begin(), stops.end(), [&](const Stop &s) { return s.name.endsWith(QLatin1Char('#') + name); });
        };
        const auto allOff = named(QStringLiteral("allOff"));
        ASSERT_NE(allOff, stops.end());
        ASSERT_NE(allOff + 1, stops.end());
        EXPECT_TRUE((allOff + 1)->name.endsWith(QStringLiteral("#sat_ISS"))) << (allOff + 1)->name.toStdString();
        EXPECT_EQ(std::count_if(stops.begin(), stops.end(), [](const Stop &s) { return s.name.contains(QStringLiteral("#sat_")); }),
                  page->gridSatellites().size());
        EXPECT_LT(named(QStringLiteral("rigEnabled")), named(QStringLiteral("rigTransport")));
        EXPECT_LT(named(QStringLiteral("rotorEnabled")), named(QStringLiteral("rotor_host")));
        host.reset();
        look.reset();
    }
}

// Alt+Down and F4 open the Language box's list, as they open the program's
// other drop-downs, and the focus stays on the box.
TEST_F(SettingsReadingTest, AltDownAndF4OpenTheLanguageListAndKeepTheFocusOnIt)
{
    openIn(false);
    auto *picker = shown<QToolButton>(QStringLiteral("languagePicker"));
    ASSERT_NE(picker, nullptr);
    picker_keys::expectListKeysOpenTheMenu(picker);
}

// The Reset question, asked with the page's own Reset button, reads in the
// interface's direction, as the page's other dialogs do: in Arabic Reset
// stands left of Cancel (mirrored from English) and its lines start at the right.
TEST_F(SettingsReadingTest, TheResetQuestionFollowsTheInterfaceDirection)
{
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        speak(language);
        openIn(false);
        auto *reset = page->findChild<QPushButton *>(QStringLiteral("resetButton"));
        ASSERT_NE(reset, nullptr);
        ui_input::click(reset);
        QPointer<QDialog> dialog = ui_input::waitForDialog(QStringLiteral("resetDialog"));
        ASSERT_TRUE(dialog);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        const QString first = question_keys::firstAnswerFromLeadingSide(dialog, "noButton", "yesButton",
                                                                        rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(first.toStdString(), "noButton") << "Cancel comes first, from the leading side";
        ui_input::click(dialog->findChild<QPushButton *>(QStringLiteral("noButton")));
        ASSERT_TRUE(ui_input::spinUntil([&] { return !dialog; }));
        host.reset();
        look.reset();
    }
}

} // namespace
