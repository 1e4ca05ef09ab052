/*
 * Opens the tip and first-time dialogs on a shown host with an in-memory preference store. It
 * checks that each dialog's coroutine finishes once the dialog closes, what gets stored, that
 * focus is visible at every tab stop, that a failing store still lets the dialog close and logs a
 * diagnostics event, and that the app's own text colours read clearly on rendered pixels in light
 * and dark looks.
 */
#include "first_time_dialog.h"
#include "globaldata.h"
#include "platform/preference_store.h"
#include "services/diagnostics_service.h"
#include "settings/settings_dialogs.h"
#include "support/app_look.h"
#include "support/focus_walk.h"
#include "support/ink.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "tips_dialog.h"
#include "tips_service.h"
#include "utils/theme_colors.h"
#include "widgets/api_hit_counter_bar.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns a dialog coroutine into a task whose end a test can see.
QCoro::Task<bool> ended(QCoro::Task<> task)
{
    // The task runs to its end before true is returned, so TaskProbe can tell a finished dialog
    // function from one that is still waiting.
    co_await std::move(task);
    co_return true;
}

// An English title and body only, which is enough for the dialog to render.
AppTip sampleTip()
{
    AppTip tip;
    tip.id = 7;
    tip.title = {{QStringLiteral("en"), QStringLiteral("Doppler on FM satellites")}};
    tip.body = {{QStringLiteral("en"), QStringLiteral("Tune the uplink in 5 kHz steps.")}};
    return tip;
}

// Each test gets a fresh preference store, and the host is shown so dialogs opened on it become
// visible windows.
class FirstDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        prefs = std::make_shared<MemoryPreferenceStore>();
        PreferenceStore::setInstanceForTests(prefs);
        host.resize(600, 700);
        host.show();
    }
    void TearDown() override
    {
        PreferenceStore::setInstanceForTests(nullptr);
        GlobalData::resetToDefaults();
    }

    std::shared_ptr<MemoryPreferenceStore> prefs;
    QWidget host;
};

// The dialogs delete themselves on close; the code that opened them still
// learns the answer and carries on.
TEST_F(FirstDialogsTest, TipDialogEndsOnEitherButtonAndNeverShowAgainSwitchesTipsOff)
{
    TipsService service;
    // Both buttons run against the same service and store. The last one, tipNever, is the one that
    // leaves tips_enabled false.
    for (const char *button : {"tipGotIt", "tipNever"}) {
        SCOPED_TRACE(button);
        TaskProbe<bool> shown(ended(tips_dialog::showTipDialog(&host, sampleTip(), service)));
        QPointer<QDialog> dialog = ui_input::waitForDialog(QStringLiteral("tipDialog"));
        ASSERT_TRUE(dialog);
        ui_input::click(dialog->findChild<QPushButton *>(QString::fromLatin1(button)));
        EXPECT_TRUE(shown.wait(5000)) << "the dialog's function completes";
        // The QPointer turns null once the dialog has deleted itself.
        EXPECT_FALSE(dialog);
    }
    EXPECT_EQ(prefs->getBool(QStringLiteral("tips_enabled")), std::optional<bool>(false));
}

TEST_F(FirstDialogsTest, FirstTimeDialogStoresItsAnswerAndEnds)
{
    TaskProbe<bool> shown(ended(FirstTimeDialog::show(&host)));
    QPointer<QDialog> dialog = ui_input::waitForDialog(QStringLiteral("firstTimeDialog"));
    ASSERT_TRUE(dialog);
    ui_input::click(dialog->findChild<QPushButton *>(QStringLiteral("firstTimeGotIt")));
    EXPECT_TRUE(shown.wait(5000)) << "the dialog's function completes";
    EXPECT_FALSE(dialog);
    EXPECT_EQ(prefs->getBool(QStringLiteral("first_time_launch")), std::optional<bool>(false));
    // isFirstTime reads the stored flag back, so the write has to be done before the dialog's
    // function ends.
    EXPECT_FALSE(runTask(FirstTimeDialog::isFirstTime()));
}

// Tab through the welcome dialog with the keyboard: every stop the focus lands
// on shows it (3:1 or more against the same place unfocused), light and dark:
// the link to the tracking site as the button; Space on the button closes it.
TEST_F(FirstDialogsTest, EveryTabStopOfTheWelcomeDialogShowsTheFocus)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        TaskProbe<bool> shown(ended(FirstTimeDialog::show(&host)));
        QPointer<QDialog> dialog = ui_input::waitForDialog(QStringLiteral("firstTimeDialog"));
        ASSERT_TRUE(dialog);
        // The dialog is made the active window before the walk, because Tab key presses act inside
        // the active window.
        QApplication::setActiveWindow(dialog);
        const std::vector<focus_walk::Stop> stops = focus_walk::tabThrough(dialog);
        ASSERT_FALSE(stops.empty());
        for (const focus_walk::Stop &stop : stops)
            EXPECT_GE(stop.mark, 3.0) << stop.name.toStdString();
        auto *gotIt = dialog->findChild<QPushButton *>(QStringLiteral("firstTimeGotIt"));
        // At most ten Tab presses to reach the button. The assert below catches a focus chain that
        // never gets there.
        for (int presses = 0; presses < 10 && QApplication::focusWidget() != gotIt; ++presses)
            ui_input::windowKey(dialog, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), gotIt);
        ui_input::windowKey(dialog, Qt::Key_Space);
        EXPECT_TRUE(shown.wait(5000)) << "Space on the focused button closes the dialog";
    }
}

// A store that cannot be opened or written does not keep the operator in the dialog.
TEST_F(FirstDialogsTest, AnUnwritableStoreClosesTheFirstTimeDialogAndIsReported)
{
    // Each write reports failure and stores nothing.
    struct Refusing : MemoryPreferenceStore {
        QCoro::Task<bool> set(QString, PrefValue) override { co_return false; }
    };
    const struct {
        const char *name;
        std::function<void()> breakStore;
    } cases[] = {
        {"write refused", [] { PreferenceStore::setInstanceForTests(std::make_shared<Refusing>()); }},
        {"store cannot be opened", [] {
             // The opener throws before it can produce a store, so every later opening of the
             // preference store fails.
             PreferenceStore::setOpener([]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
                 throw PrefStoreError("preference store unavailable");
                 // The co_return is never reached, but it makes the lambda a coroutine, so the
                 // exception comes out when the task is awaited and not when the opener is called.
                 co_return std::shared_ptr<PreferenceStore>();
             });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskProbe<bool> shown(ended(FirstTimeDialog::show(&host)));
        QPointer<QDialog> dialog = ui_input::waitForDialog(QStringLiteral("firstTimeDialog"));
        ASSERT_TRUE(dialog);
        // The store breaks only after the dialog is open, so the failure hits only the write of
        // the answer.
        c.breakStore();
        ui_input::click(dialog->findChild<QPushButton *>(QStringLiteral("firstTimeGotIt")));
        EXPECT_TRUE(shown.wait(5000)) << "the dialog's function completes";
        EXPECT_FALSE(dialog);
        // The failure is reported through DiagnosticsService, with the dialog named as its source.
        ASSERT_FALSE(DiagnosticsService::instance().events().isEmpty());
        EXPECT_EQ(DiagnosticsService::instance().events().last().source, QStringLiteral("first-time dialog"));
    }
    // Clears the opener so later tests open stores normally.
    PreferenceStore::setOpener(nullptr);
}

// Texts whose colours are ours to choose read at 4.5:1 against what is
// behind them, light and dark, measured on the rendered pixels.
TEST_F(FirstDialogsTest, OwnColouredTextsReachTheContrastOfReadableText)
{
    struct Case {
        const char *name;
        std::function<std::pair<QWidget *, QWidget *>()> open; // what to render, where the text is
    };
    // Keeps the parentless app-bar widgets alive to the end of the test. The dialogs are closed
    // inside the loop instead.
    std::vector<std::unique_ptr<QWidget>> keep;
    TipsService service;
    const std::vector<Case> cases = {
        {"grid format dialog title",
         [&] {
             QDialog *d = settings_dialogs::showGridLocationInfoDialog(&host);
             QLabel *title = nullptr;
             for (QLabel *l : d->findChildren<QLabel *>())
                 if (l->text() == QStringLiteral("Grid Location Format"))
                     title = l;
             return std::pair<QWidget *, QWidget *>(d, title);
         }},
        {"tip of the week heading",
         [&] {
             tips_dialog::showTipDialog(&host, sampleTip(), service);
             QDialog *d = ui_input::waitForDialog(QStringLiteral("tipDialog"));
             QLabel *heading = nullptr;
             for (QLabel *l : d->findChildren<QLabel *>())
                 if (l->text() == QStringLiteral("Tip of the Week"))
                     heading = l;
             return std::pair<QWidget *, QWidget *>(d, heading);
         }},
        {"API Hits caption on the app bar",
         [&] {
             // The counter sits on a 70×56 widget filled with the app bar colour, so the caption
             // is measured against that background.
             auto bar = std::make_unique<QWidget>();
             bar->setAutoFillBackground(true);
             QPalette p = bar->palette();
             p.setColor(QPalette::Window, ThemeColors::appBarColor());
             bar->setPalette(p);
             bar->resize(70, 56);
             auto *layout = new QVBoxLayout(bar.get());
             layout->setContentsMargins(0, 0, 0, 0);
             auto *hits = new ApiHitCounterBar(bar.get());
             layout->addWidget(hits);
             QWidget *root = bar.get();
             keep.push_back(std::move(bar));
             // The caption fills the upper part of the slot.
             return std::pair<QWidget *, QWidget *>(root, hits);
         }},
    };
    for (const bool dark : {false, true}) {
        // Set before each case opens its widgets, so they are built in that look.
        GlobalData::darkModeEnabled = dark;
        for (const Case &c : cases) {
            auto [root, text] = c.open();
            ASSERT_NE(text, nullptr) << c.name;
            root->show();
            const QImage shot = ink::renderSharp(root);
            QRect area = ink::rectIn(root, text);
            // Halving the height limits the measurement to the caption's part of the counter.
            if (qobject_cast<ApiHitCounterBar *>(text))
                area.setHeight(area.height() / 2);
            // The rectangle is scaled by 3 before its contrast is measured on the render.
            const double ratio = ink::textContrast(shot, ink::scaled(area, 3));
            // An environment switch saves each render for inspection, named after the first eight
            // letters of the case and the look.
            if (qEnvironmentVariableIsSet("PELORIN_DUMP"))
                shot.save(QStringLiteral("/tmp/ux1-contrast-%1-%2.png").arg(QString::fromLatin1(c.name).left(8)).arg(dark));
            EXPECT_GE(ratio, 4.5) << c.name << (dark ? " (dark)" : " (light)");
            // Dialogs are rejected from inside the event loop, and the test spins until the
            // QPointer is null, so the next lookup by name cannot find the old dialog.
            if (auto *d = qobject_cast<QDialog *>(root)) {
                QPointer<QDialog> gone(d);
                ui_input::inLoop([d] { d->reject(); });
                ui_input::spinUntil([&] { return !gone; });
            }
        }
    }
}

} // namespace
