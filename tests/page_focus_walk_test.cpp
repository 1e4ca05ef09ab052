#include "desk/desk_tracking_page.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_state.h"
#include "masterpage.h"
#include "myqsolistpage.h"
#include "notices_page.h"
#include "notification_list_page.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "support/app_look.h"
#include "support/canned_location.h"
#include "support/fake_clock.h"
#include "support/focus_walk.h"
#include "support/loopback_endpoints.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/pushed_page.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

namespace page_focus_walk_test {

// One page of the app, as its user reaches it: a tab of the shell, or a page
// pushed over it with its back bar.
struct PageCase {
    const char *name;
    std::function<QWidget *()> build;
};

QWidget *shellTab(int tab)
{
    auto *shell = new MasterPage();
    shell->selectTab(tab);
    return shell;
}

QWidget *pushed(QWidget *page, const char *title) { return new PushedPage(page, QString::fromLatin1(title)); }

const PageCase pages[] = {
    {"map", [] { return shellTab(0); }},
    {"oneSatellite", [] { return shellTab(1); }},
    {"manySatellites", [] { return shellTab(2); }},
    {"newQso", [] { return shellTab(3); }},
    {"settings", [] { return shellTab(4); }},
    {"about", [] { return shellTab(5); }},
    {"qsoList", [] { return pushed(new MyQsoListPage(), "QSOs"); }},
    {"deskTracking",
     [] {
         const QDateTime now = QDateTime::currentDateTimeUtc();
         return pushed(new DeskTrackingPage(25544, QStringLiteral("ISS"), 52.52, 13.40, now.addSecs(120), now.addSecs(720)),
                       "ISS");
     }},
    {"notices", [] { return pushed(new NoticesPage(), "Notices"); }},
    {"notifications", [] { return pushed(new NotificationListPage(), "Notifications"); }},
};

struct Row {
    int page;
    bool dark;
};

// A field the user types in: its caret blinks where the focus is. A read-only
// one (a picker's field) has none.
bool showsCaret(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    if (auto *text = qobject_cast<QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    return false;
}

class PageFocusWalk : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        pointEndpointsAtLoopback();
        stores.emplace();
        installCannedLocation(DeviceFix{48.15, 11.6, 500.0});
    }
    void TearDown() override
    {
        host.reset();
        ui_input::inLoop([] {});
        GridLocatorPageState::setDefaultLocationSourceFactory({});
        look.reset();
        stores.reset();
        folders::setRootForTests(QString());
        GlobalData::resetToDefaults();
    }

    QTemporaryDir root;
    std::optional<ScopedStores> stores;
    std::optional<ScopedAppLook> look;
    std::unique_ptr<QWidget> host;
};

// A keyboard user sees where Tab went on every page: each stop of the page's
// Tab chain changes what the window shows there by 3:1 or more, in the light
// and the dark theme. A field the user types in has its caret as its mark,
// thinner than a ring: half that still shows it.
TEST_P(PageFocusWalk, EveryTabStopOfThePageShowsTheFocus)
{
    const Row row = GetParam();
    look.emplace(row.dark);
    // The stored theme is the one on screen, as after the program's start: the
    // settings page takes it from the store when it loads.
    ASSERT_TRUE(runTask(stores->prefs->setBool(QStringLiteral("dark_mode_enabled"), row.dark)));
    host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    AppSnackBarHost::install(host.get());
    layout->addWidget(pages[row.page].build());
    host->resize(900, 700);
    host->show();
    QApplication::setActiveWindow(host.get());
    ui_input::spinUntil([] { return false; }, 300); // pages that load or lay out after their first frame
    // The walk starts from no focus, so Tab brings it to the first stop too.
    ui_input::inLoop([this] {
        if (QWidget *focused = host->focusWidget())
            focused->clearFocus();
    });
    const std::vector<focus_walk::Stop> stops = focus_walk::tabThrough(host.get(), 400);
    ASSERT_FALSE(stops.empty());
    QStringList faint;
    for (const focus_walk::Stop &stop : stops) {
        const double needed = stop.widget && showsCaret(stop.widget) ? 1.5 : 3.0;
        if (stop.mark < needed)
            faint << stop.name + QStringLiteral(" (%1)").arg(stop.mark, 0, 'f', 2);
    }
    EXPECT_TRUE(faint.isEmpty()) << faint.join(QStringLiteral(", ")).toStdString();
}

std::vector<Row> everyPageInBothThemes()
{
    std::vector<Row> rows;
    for (int page = 0; page < int(std::size(pages)); ++page)
        for (const bool dark : {false, true})
            rows.push_back({page, dark});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, PageFocusWalk, ::testing::ValuesIn(everyPageInBothThemes()),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             return std::string(pages[info.param.page].name) + (info.param.dark ? "Dark" : "Light");
                         });

} // namespace page_focus_walk_test

} // namespace
