/*
 * Drives the whole program window under Qt with in-memory preference and secure stores. It covers
 * the first window's size on screens of several sizes, closing pushed pages with Escape or
 * Alt+Left wherever the focus is, the dark palette for stock widgets, the centred title in both
 * text directions, and the once-only welcome dialog. The fixtures reset GlobalData before and
 * after each test and install the stores before any MyApp is built, so the program reads them at
 * start. Keys go through ui_input to the window, and a fake clock drives timing wherever a delay
 * is checked.
 */
#include "support/test_support.h"
#include "myapp.h"

#include "desk/desk_tracking_page.h"
#include "globaldata.h"
#include "homepage2.h"
#include "masterpage.h"
#include "myqsolistpage.h"
#include "notices_page.h"
#include "notification_list_page.h"
#include "pass_timeline_page.h"
#include "platform/folders.h"
#include "satmatch_page.h"
#include "settings_page.h"
#include "skedwire_page.h"
#include "support_page.h"
#include "user_manual_page.h"
#include "version_history_page.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/memory_secure_store.h"
#include "support/ui_input.h"
#include "theme_notifier.h"
#include "tips_service.h"

#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <algorithm>

namespace {

// Each test starts from defaults, with the first-time dialog and tips already answered as off, so
// nothing pops up over the window.
class MyAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        // Neither the first-time dialog nor a tip comes up over the keys these tests type, however slow the machine.
        runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
        runTask(prefs->setBool(QStringLiteral("tips_enabled"), false));
        // Installed after the values are set, so any MyApp built later reads them at start.
        PreferenceStore::setInstanceForTests(prefs);
        SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    }
    void TearDown() override
    {
        GlobalData::resetToDefaults();
        // Tells theme listeners that dark mode is off again, so the dark palette does not carry
        // into later tests.
        ThemeNotifier::instance().notifyListeners();
        // Clears the process-wide secure store so no test's store outlives that test.
        SecureStore::setInstance(nullptr);
        // A settings page pushed here mirrored the stored "tips off" into this process-wide notifier.
        TipsService::enabledNotifier().setValue(true);
    }
};

// Set in the child process that opens the window on a screen of its own.
constexpr char firstWindowChildEnv[] = "PELORIN_FIRST_WINDOW_CHILD";

// The first window takes at most the screen's work area, its frame included,
// and keeps its size where there is room. The platform reads its screens once,
// at start, so each screen is a child process of this test on a screen set
// through the offscreen platform's configuration file.
TEST_F(MyAppTest, TheFirstWindowFitsTheScreensWorkArea)
{
    // In the child, the code only builds and shows the window, prints its geometry and returns;
    // the parent does all the checking.
    if (qEnvironmentVariableIsSet(firstWindowChildEnv)) {
        MyApp app;
        app.show();
        // The predicate never holds, so this just runs the event loop for 200 ms.
        ui_input::spinUntil([] { return false; }, 200); // the fit once the frame is known
        const QRect area = app.screen()->availableGeometry();
        const QRect framed = app.frameGeometry();
        // The one line that the parent's regular expression parses: the available area, the client
        // size and the frame rectangle.
        std::printf("first-window: area %d %d %d %d window %d %d frame %d %d %d %d\n", area.x(), area.y(), area.width(),
                    area.height(), app.width(), app.height(), framed.x(), framed.y(), framed.width(), framed.height());
        // Flushed so the line reaches the pipe before the process ends.
        std::fflush(stdout);
        return;
    }
    struct Screen {
        int width, height;
    };
    // Two screens smaller than the first window and one large enough for it.
    const Screen screens[] = {{1366, 768}, {1024, 640}, {1920, 1080}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Screen &screen : screens) {
        SCOPED_TRACE(screen.width);
        const QString config = dir.filePath(QStringLiteral("screen_%1.json").arg(screen.width));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Frame margins are on, so the frame rectangle is larger than the client size and the fit
        // has to allow for it.
        file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
  "screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(screen.width)
                       .arg(screen.height)
                       .toUtf8());
        file.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform reads this file at start, which gives the child the single screen
        // written above.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QString::fromLatin1(firstWindowChildEnv), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Re-runs this test binary limited to this one test; the environment variable sends it
        // down the child branch.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MyAppTest.TheFirstWindowFitsTheScreensWorkArea")});
        // Gives the child up to 60 seconds to start and finish.
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        ASSERT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("first-window: area (.+) window (.+) frame (.+)\n")).match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        // Splits a captured group of space-separated integers.
        const auto numbers = [](const QString &text) {
            QList<int> out;
            for (const QString &n : text.split(QLatin1Char(' ')))
                out << n.toInt();
            return out;
        };
        const QList<int> a = numbers(m.captured(1)), w = numbers(m.captured(2)), f = numbers(m.captured(3));
        const QRect area(a[0], a[1], a[2], a[3]);
        const QRect framed(f[0], f[1], f[2], f[3]);
        // The offscreen screen reserves nothing, so its work area is the whole screen.
        EXPECT_EQ(area, QRect(0, 0, screen.width, screen.height)) << "the child ran on the screen asked for";
        EXPECT_TRUE(area.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
        // Frame size minus client size gives the frame's extra width and height. The client must
        // then be the first window size, shrunk to whatever the area leaves once the frame is
        // taken off.
        const QSize frame = framed.size() - QSize(w[0], w[1]);
        EXPECT_EQ(QSize(w[0], w[1]), MyApp::firstWindowSize.boundedTo(area.size() - frame));
        if (screen.width >= 1920)
            EXPECT_EQ(QSize(w[0], w[1]), MyApp::firstWindowSize) << "room enough: the window keeps its size";
    }
}

TEST_F(MyAppTest, EscapeAndAltLeftClosePushedPagesOnly)
{
    MyApp app;
    app.show();
    QCoreApplication::processEvents();
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Left, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
        auto *page = new QWidget;
        auto *field = new QLineEdit(page);
        (new QVBoxLayout(page))->addWidget(field);
        // Depth counts the shell as one, so a pushed page makes it two.
        app.push(page, QStringLiteral("Pushed"));
        QCoreApplication::processEvents();
        field->setFocus();
        // QPointer clears itself when the page is deleted, which tells a closed and deleted page
        // from a merely hidden one.
        QPointer<QWidget> watched(page);
        ASSERT_EQ(app.depth(), 2);
        // Focus sits in a line edit, so the keys must close the page even from inside a text
        // field.
        ui_input::windowKey(&app, key, modifiers);
        EXPECT_EQ(app.depth(), 1) << "key " << key;
        EXPECT_TRUE(watched.isNull()) << "the closed page is deleted";
    }
    // Plain Left stays with the field; over the shell the keys do nothing.
    auto *page = new QLineEdit;
    app.push(page, QStringLiteral("Pushed"));
    QCoreApplication::processEvents();
    page->setFocus();
    // Plain Left is a cursor key in the field, so the page stays.
    ui_input::windowKey(&app, Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(app.depth(), 2);
    app.pop();
    // With only the shell left, Escape does nothing and the depth stays at one.
    ui_input::windowKey(&app, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(app.depth(), 1);
}

// Wherever Tab has put the focus on a pushed page (its back arrow, a button,
// a scroll area, a field inside one), both back keys close the page: a button
// or a scroll area must not take Alt+Left as a plain arrow key.
TEST_F(MyAppTest, BothBackKeysCloseEveryPushedPageWhereverTheFocusIs)
{
    // Pages that touch files do so under a temporary root, which is cleared after the loop.
    QTemporaryDir root;
    folders::setRootForTests(root.path());
    // One start time for the pages that take a time range: the timeline covers six hours, and the
    // tracking window runs from a minute before to nine minutes after.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const struct {
        const char *name;
        std::function<QWidget *()> build;
    } pages[] = {
        {"Skedwire", [] { return new SkedwirePage(); }},
        {"Sat Match", [] { return new SatMatchPage(); }},
        {"pass alerts", [] { return new NotificationListPage(); }},
        {"QSO list", [] { return new MyQsoListPage(); }},
        {"QSO update",
         [] {
             return new HomePage2(QsoRecord("DL1ABC", "AO-7", "20260101", "01:02:03", "USB", "JO62qm", "2M", "145.950",
                                            "10M", "29.450", "G0XYZ", "IO91wm",
                                            QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc())),
                                  0);
         }},
        {"timeline", [start] { return new PassTimelinePage({}, QStringLiteral("JO65ha"), start, start.addSecs(6 * 3600)); }},
        {"desk tracking",
         [start] {
             return new DeskTrackingPage(25544, QStringLiteral("ISS"), 52.5, 13.4, start.addSecs(-60), start.addSecs(540));
         }},
        {"settings", [] { return new SettingsPage(true); }},
        {"user manual", [] { return new UserManualPage(); }},
        {"support", [] { return new SupportPage(); }},
        {"version history", [] { return new VersionHistoryPage(); }},
        {"notices", [] { return new NoticesPage(); }},
        {"package licences", [] { return new PackageLicencesPage(); }},
    };
    // Different tab counts move the focus to different widgets on each page before the key is
    // sent.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tabs;
    } presses[] = {
        {Qt::Key_Left, Qt::AltModifier, 1},
        {Qt::Key_Left, Qt::AltModifier, 4},
        {Qt::Key_Escape, Qt::NoModifier, 3},
        {Qt::Key_Left, Qt::AltModifier, 7},
    };
    MyApp app;
    app.resize(1000, 700);
    app.show();
    // Makes the window active so key events reach its focus widget.
    QApplication::setActiveWindow(&app);
    QCoreApplication::processEvents();
    for (const auto &p : pages) {
        for (const auto &press : presses) {
            SCOPED_TRACE(::testing::Message() << p.name << ", key " << press.key << " after " << press.tabs << " tabs");
            QPointer<QWidget> page(p.build());
            app.push(page, QStringLiteral("Pushed"));
            // Lets the pushed page finish its queued setup before any key is sent.
            ui_input::inLoop([] {});
            ASSERT_EQ(app.depth(), 2);
            for (int i = 0; i < press.tabs; ++i)
                ui_input::windowKey(&app, Qt::Key_Tab, Qt::NoModifier);
            // Without a focus widget the key would prove nothing, so a missing one ends the test.
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // The focused widget's class name is kept for the failure message.
            const std::string where = focused->metaObject()->className();
            ui_input::windowKey(&app, press.key, press.modifiers);
            EXPECT_EQ(app.depth(), 1) << "focus on a " << where;
            // Runs the loop once more so that a deferred deletion has happened before the check.
            ui_input::inLoop([] {});
            EXPECT_TRUE(page.isNull()) << "the closed page is deleted";
            // If the key failed to close the page, pops back to the shell so the next case starts
            // at depth one.
            while (app.depth() > 1)
                app.pop();
        }
    }
    // Clears the test root set at the start.
    folders::setRootForTests(QString());
}

TEST_F(MyAppTest, DarkModeGivesStockWidgetsOneDarkPalette)
{
    MyApp app;
    const auto lightness = [](const QWidget &w, QPalette::ColorRole role) { return w.palette().color(role).lightness(); };
    // Dark mode is switched through the global flag and the notifier; widgets built afterwards
    // with no palette of their own must pick up the dark colours.
    GlobalData::darkModeEnabled = true;
    ThemeNotifier::instance().notifyListeners();
    {
        // Made after the switch, anywhere, with no palette of their own.
        QMenu menu;
        QCheckBox box;
        // Lightness runs from 0 to 255: window and base must be below 60, text above 180 and
        // buttons below 80.
        EXPECT_LT(lightness(menu, QPalette::Window), 60);
        EXPECT_GT(lightness(menu, QPalette::WindowText), 180);
        EXPECT_LT(lightness(box, QPalette::Base), 60);
        EXPECT_GT(lightness(box, QPalette::Text), 180);
        EXPECT_LT(lightness(box, QPalette::Button), 80);
    }
    // The dark widgets died with the block, and a box made after switching back gets a light base
    // and dark text.
    GlobalData::darkModeEnabled = false;
    ThemeNotifier::instance().notifyListeners();
    QCheckBox box;
    EXPECT_GT(lightness(box, QPalette::Base), 180);
    EXPECT_LT(lightness(box, QPalette::Text), 80);
}

TEST_F(MyAppTest, TitleIsCentredOnTheWindowInBothDirections)
{
    // Arabic lays the bar out right to left, so the title must be centred in both directions.
    for (const char *language : {"en", "ar"}) {
        GlobalData::languageCode = QString::fromLatin1(language);
        MyApp app;
        app.resize(900, 700);
        app.show();
        QCoreApplication::processEvents();
        // The bar is found by its object name inside the shell.
        auto *bar = app.shell()->findChild<QWidget *>(QStringLiteral("appBar"));
        ASSERT_NE(bar, nullptr);
        QLabel *title = nullptr;
        // The title is the bar's direct-child label that has text; if there are several, the last
        // one found is used.
        for (auto *label : bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (!label->text().isEmpty())
                title = label;
        ASSERT_NE(title, nullptr);
        // The label's centre, mapped into window coordinates, must sit within a pixel of the
        // window's middle.
        const int titleCentre = title->mapTo(&app, title->rect().center()).x();
        EXPECT_NEAR(titleCentre, app.width() / 2, 1) << language;
        // The label is at least as wide as its text, so the title is not cut off.
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << language;
    }
}

// The first start of the program, with nothing stored yet: the welcome dialog
// comes half a second after the window shows, and its button ends it for good.
class FirstStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        // Kept as a member so the tests can read what the program stored.
        prefs = std::make_shared<MemoryPreferenceStore>();
        // No tip over the welcome; "first_time_launch" stays unset.
        runTask(prefs->setBool(QStringLiteral("tips_enabled"), false));
        PreferenceStore::setInstanceForTests(prefs);
        SecureStore::setInstance(std::make_shared<MemorySecureStore>());
    }
    void TearDown() override
    {
        GlobalData::resetToDefaults();
        SecureStore::setInstance(nullptr);
        PreferenceStore::setInstanceForTests(nullptr);
    }
    // Returns a visible dialog named firstTimeDialog from the top-level widgets, or null if there
    // is none.
    static QDialog *openWelcome()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == QStringLiteral("firstTimeDialog"))
                return d;
        return nullptr;
    }
    // Lets the start's queued steps and store reads run without moving virtual time.
    static void settle()
    {
        // Five loop turns, none of which advances the fake clock.
        for (int i = 0; i < 5; ++i)
            ui_input::inLoop([] {});
    }

    std::shared_ptr<MemoryPreferenceStore> prefs;
};

TEST_F(FirstStartTest, TheWelcomeComesHalfASecondAfterTheFirstStartAndNeverAgain)
{
    // Virtual time: the welcome's delay passes only when advance is called.
    ScopedFakeClock clock;
    {
        MyApp app;
        app.resize(900, 700);
        app.show();
        settle();
        // One millisecond short of the delay.
        clock->advance(499);
        settle();
        EXPECT_EQ(openWelcome(), nullptr) << "shown before half a second passed";
        // The welcome is not only hidden but not yet built: no widget of that name exists.
        const QWidgetList early = QApplication::allWidgets();
        EXPECT_TRUE(std::none_of(early.cbegin(), early.cend(),
                                 [](QWidget *w) { return w->objectName() == QStringLiteral("firstTimeDialog"); }))
            << "built before it is shown";
        // The last millisecond reaches 500 ms, so the welcome must appear.
        clock->advance(1);
        QPointer<QDialog> welcome = ui_input::waitForDialog(QStringLiteral("firstTimeDialog"), 2000);
        ASSERT_TRUE(welcome) << "not shown half a second after the start";
        EXPECT_EQ(welcome->parentWidget(), &app) << "the welcome opens over the program's window";
        // Nothing is stored while the dialog is still open.
        EXPECT_EQ(prefs->getBool(QStringLiteral("first_time_launch")), std::nullopt) << "stored before the operator answered";

        auto *gotIt = welcome->findChild<QPushButton *>(QStringLiteral("firstTimeGotIt"));
        ASSERT_NE(gotIt, nullptr);
        ui_input::click(gotIt);
        ASSERT_TRUE(ui_input::spinUntil([&] { return welcome.isNull(); }, 2000)) << "the button does not close it";
        // The button stores first_time_launch as false.
        EXPECT_EQ(prefs->getBool(QStringLiteral("first_time_launch")), std::optional<bool>(false));
    }

    // The next start reads the stored answer: no welcome, however long it runs.
    MyApp again;
    again.resize(900, 700);
    again.show();
    settle();
    clock->advance(10'000);
    settle();
    EXPECT_EQ(openWelcome(), nullptr);
}

} // namespace
