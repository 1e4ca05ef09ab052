#include "screens.h"

#include "first_time_dialog.h"
#include "grid_locator/grid_locator_page.h"
#include "grid_locator/grid_locator_state.h"
#include "masterpage.h"
#include "tips_dialog.h"
#include "tips_service.h"
#include "settings/settings_dialogs.h"
#include "widgets/app_snackbar.h"
#include "widgets/window_translucency.h"

#include "globaldata.h"

#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QMenu>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A dialog opened by its own show function, taken from its host for rendering.
QWidget *openedDialog(QWidget *host)
{
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->parentWidget() == host)
            return d;
    return nullptr;
}

// The shell a moment after its first frame: the map locates the device only
// once that frame is painted (a window kept off screen is painted only when
// rendered), then leaves its loading view.
void paintFirstFrame(MasterPage *shell)
{
    (void)shell->grab();
    auto *map = dynamic_cast<GridLocatorPage *>(shell->page(0));
    QElapsedTimer waited;
    waited.start();
    while (map && (map->state()->locationHeld() || !map->state()->deviceLocation || map->state()->isLoading)
           && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const screens::Registrar shell({QStringLiteral("shell"), QSize(1100, 780), [] {
    auto *page = new MasterPage();
    page->resize(1100, 780);
    paintFirstFrame(page);
    return static_cast<QWidget *>(page);
}});

// A small window at the largest text scale, on the settings tab.
const screens::Registrar shellLargeText({QStringLiteral("shell_settings_text_1_4"), QSize(800, 560), [] {
    auto *page = new MasterPage();
    page->resize(800, 560);
    paintFirstFrame(page);
    page->selectTab(4);
    return static_cast<QWidget *>(page);
}, 1.4});

// Each of the other tabs inside the shell, with its bars, as the window shows it.
QWidget *shellOnTab(int tab)
{
    auto *page = new MasterPage();
    page->resize(1100, 780);
    paintFirstFrame(page);
    page->selectTab(tab);
    return page;
}
const screens::Registrar shellPasses({QStringLiteral("shell_tab1_passes"), QSize(1100, 780), [] { return shellOnTab(1); }});
const screens::Registrar shellFieldTrip({QStringLiteral("shell_tab2_field_trip"), QSize(1100, 780), [] { return shellOnTab(2); }});
const screens::Registrar shellEntry({QStringLiteral("shell_tab3_qso_entry"), QSize(1100, 780), [] { return shellOnTab(3); }});
const screens::Registrar shellSettings({QStringLiteral("shell_tab4_settings"), QSize(1100, 780), [] { return shellOnTab(4); }});
const screens::Registrar shellAbout({QStringLiteral("shell_tab5_about"), QSize(1100, 780), [] { return shellOnTab(5); }});

const screens::Registrar shellWithBanner({QStringLiteral("shell_startup_banner"), QSize(900, 640), [] {
    auto *host = new QWidget();
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new MasterPage(host);
    layout->addWidget(page);
    host->resize(900, 640);
    paintFirstFrame(page);
    AppSnackBarHost::install(host);
    GlobalData::startupErrorText = QStringLiteral("preference store timed out");
    page->maybeShowInitError();
    return host;
}});

const screens::Registrar firstTime({QStringLiteral("first_time_dialog"), QSize(460, 600), [] {
    static QWidget host;
    FirstTimeDialog::show(&host);
    return openedDialog(&host);
}});

const screens::Registrar tip({QStringLiteral("tip_dialog"), QSize(440, 300), [] {
    static QWidget host;
    static TipsService service;
    AppTip tip;
    tip.id = 1;
    tip.title = {{QStringLiteral("en"), QStringLiteral("Doppler on FM satellites")}};
    tip.body = {{QStringLiteral("en"), QStringLiteral("Tune the uplink in 5 kHz steps and let the downlink follow; most FM birds only need two or three changes per pass.")}};
    tips_dialog::showTipDialog(&host, tip, service);
    return openedDialog(&host);
}});

// A rounded dialog on a display without a compositor: one opaque, square face.
const screens::Registrar opaqueDialog({QStringLiteral("dialog_without_compositor"), QSize(440, 480), [] {
    window_translucency::overrideForTests(false);
    QWidget *d = settings_dialogs::buildResetDialog(nullptr);
    window_translucency::resetOverride();
    return d;
}});

// The stock controls with no colours of their own, as the pickers and lists use them.
const screens::Registrar stockControls({QStringLiteral("stock_controls"), QSize(520, 420), [] {
    auto *w = new QWidget();
    w->setAutoFillBackground(true);
    auto *col = new QVBoxLayout(w);
    auto *calendar = new QCalendarWidget(w);
    calendar->setSelectedDate(QDate(2026, 3, 14));
    col->addWidget(calendar);
    auto *time = new QTimeEdit(QTime(14, 30), w);
    col->addWidget(time);
    auto *on = new QCheckBox(QStringLiteral("Switched on"), w);
    on->setChecked(true);
    col->addWidget(on);
    col->addWidget(new QCheckBox(QStringLiteral("Switched off"), w));
    auto *scroll = new QScrollArea(w);
    auto *tall = new QWidget;
    tall->setMinimumSize(400, 600);
    scroll->setWidget(tall);
    scroll->setFixedHeight(60);
    col->addWidget(scroll);
    return w;
}});

// A menu of radio choices, as the language picker shows it.
const screens::Registrar radioMenu({QStringLiteral("stock_radio_menu"), QSize(220, 140), [] {
    auto *menu = new QMenu();
    auto *group = new QActionGroup(menu);
    for (const char *name : {"English", "Deutsch", "Français", "العربية"}) {
        QAction *a = menu->addAction(QString::fromUtf8(name));
        group->addAction(a);
        a->setCheckable(true);
        a->setChecked(QByteArray(name) == "Deutsch");
    }
    return static_cast<QWidget *>(menu);
}});

} // namespace
