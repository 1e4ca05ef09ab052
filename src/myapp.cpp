#include "myapp.h"

#include "api_hit_counter.h"
#include "app_startup.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_locator/map_route_observer.h"
#include "homepage.h"
#include "masterpage.h"
#include "notification_list_page.h"
#include "platform/async_util.h"
#include "satmatch_page.h"
#include "services/diagnostics_service.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "settings_page.h"
#include "skedwire_page.h"
#include "theme_notifier.h"
#include "utils/rebuild_all_descendants.h"
#include "utils/theme_colors.h"
#include "widgets/window_fit.h"
#include "widgets/app_snackbar.h"
#include "widgets/app_style.h"
#include "widgets/pushed_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QSet>
#include <QShortcut>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace myapp_detail {
MyApp *&current()
{
    static MyApp *app = nullptr;
    return app;
}

// Reports dialogs, menus and drop-downs shown over the window as popup routes
// (tooltips and snack bars are none), so the map can pause under them.
class PopupRouteFilter : public QObject {
public:
    using QObject::QObject;
    ~PopupRouteFilter() override
    {
        for (const QWidget *w : std::as_const(m_shown))
            map_route_observer::routeObserver().didPop(w);
    }

    static bool isPopupRoute(const QWidget *w)
    {
        if (!w->isWindow() || qobject_cast<const QMainWindow *>(w))
            return false;
        const Qt::WindowType type = w->windowType();
        return qobject_cast<const QDialog *>(w) || qobject_cast<const QMenu *>(w) || type == Qt::Popup || type == Qt::Dialog
               || type == Qt::Sheet;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (t != QEvent::Show && t != QEvent::Hide)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !isPopupRoute(w))
            return false;
        if (t == QEvent::Show && !m_shown.contains(w)) {
            m_shown.insert(w);
            // A popup deleted while shown leaves as if it was closed.
            connect(w, &QObject::destroyed, this, [this, w] { leave(w); });
            map_route_observer::routeObserver().didPush(Route{w, RouteKind::popup});
        } else if (t == QEvent::Hide) {
            leave(w);
        }
        return false;
    }

private:
    void leave(const QWidget *w)
    {
        if (m_shown.remove(w))
            map_route_observer::routeObserver().didPop(w);
    }

    QSet<const QWidget *> m_shown;
};

} // namespace myapp_detail

using namespace myapp_detail;

MyApp::MyApp()
    : m_builtLanguage(GlobalData::languageCode), m_builtDark(GlobalData::darkModeEnabled), m_builtFontScale(GlobalData::fontScale)
{
    current() = this;
    AppStyle::install();
    setWindowTitle(QStringLiteral("Pelorin"));
    setMinimumSize(420, 560);
    window_fit::fitToScreen(this, firstWindowSize);
    m_navigator = new QStackedWidget(this);
    m_shell = new MasterPage();
    m_home = new HomeWrapper(m_shell);
    m_navigator->addWidget(m_home);
    setCentralWidget(m_navigator);
    // One snack-bar overlay on the window; diagnostics shows its bar there too.
    QPointer<AppSnackBarHost> host(AppSnackBarHost::install(this));
    DiagnosticsService::instance().setSnackBarHook([host](const DiagnosticsService::SnackRequest &r) {
        AppSnackBar::showOn(host, r.message, AppSnackTone::warn,
                            AppSnackAction{r.actionLabel, r.onAction, r.actionTextColor}, r.durationMs);
    });

    // The request counter's warnings show on the page that counted, when it is still there.
    ApiHitCounter::setWarningPresenter([](QObject *context, const QString &text, int durationMs) {
        if (auto *widget = qobject_cast<QWidget *>(context))
            AppSnackBar::warn(widget, text, durationMs);
        else if (MyApp *app = MyApp::instance())
            AppSnackBar::warn(app, text, durationMs);
    });

    // The desktop's back keys do what the back arrow does, wherever the focus
    // is: as shortcuts they come before buttons, scroll areas and fields, which
    // would otherwise take Alt+Left as a plain arrow key. Over the shell they
    // are off and leave the keys to the pages.
    m_escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_altLeftKey = new QShortcut(QKeySequence(Qt::AltModifier | Qt::Key_Left), this);
    for (QShortcut *key : {m_escapeKey, m_altLeftKey}) {
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, &MyApp::pop);
    }
    updateBackKeys();

    connect(m_shell, &MasterPage::openSkedwire, this, [this] { push(new SkedwirePage(), QStringLiteral("Skedwire")); });
    connect(m_shell, &MasterPage::openSatMatch, this, [this] { push(new SatMatchPage(), QStringLiteral("Sat Match")); });
    connect(m_shell, &MasterPage::openAlertList, this, [this] { push(new NotificationListPage(), globallables::tr(LabelKey::pageNotifications)); });
    connect(&ThemeNotifier::instance(), &ChangeNotifier::changed, this, &MyApp::onThemeChanged);
    qApp->installEventFilter(new PopupRouteFilter(this));
    applyTheme();
}

MyApp::~MyApp()
{
    // Pages still pushed leave the route stack with the window.
    for (int i = m_navigator->count() - 1; i >= 1; --i)
        map_route_observer::routeObserver().didPop(m_navigator->widget(i));
    if (current() == this)
        current() = nullptr;
}

MyApp *MyApp::instance()
{
    return current();
}

int MyApp::depth() const
{
    return m_navigator->count();
}

void MyApp::push(QWidget *page, const QString &title)
{
    auto *wrapped = new PushedPage(page, title);
    connect(wrapped, &PushedPage::backRequested, this, &MyApp::pop);
    m_navigator->addWidget(wrapped);
    m_navigator->setCurrentWidget(wrapped);
    updateBackKeys();
    map_route_observer::routeObserver().didPush(Route{wrapped, RouteKind::page});
}

void MyApp::updateBackKeys()
{
    const bool pushed = depth() > 1;
    m_escapeKey->setEnabled(pushed);
    m_altLeftKey->setEnabled(pushed);
}

void MyApp::pop()
{
    if (m_navigator->count() <= 1)
        return;
    QWidget *top = m_navigator->widget(m_navigator->count() - 1);
    m_navigator->removeWidget(top);
    top->deleteLater();
    m_navigator->setCurrentIndex(m_navigator->count() - 1);
    updateBackKeys();
    map_route_observer::routeObserver().didPop(top);
}

void MyApp::applyTheme()
{
    QFont base = QApplication::font();
    static const double basePoint = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    base.setPointSizeF(basePoint * GlobalData::fontScale);
    QApplication::setFont(base);
    // One palette for the application, so dialogs, pickers and menus opened anywhere follow the theme.
    static const QPalette stock = QApplication::palette();
    QApplication::setPalette(ThemeColors::applicationPalette(stock));
}

void MyApp::onThemeChanged()
{
    applyTheme();
    if (GlobalData::languageCode != m_builtLanguage || GlobalData::darkModeEnabled != m_builtDark) {
        m_builtLanguage = GlobalData::languageCode;
        m_builtDark = GlobalData::darkModeEnabled;
        m_builtFontScale = GlobalData::fontScale;
        rebuild_all_descendants::rebuildAllDescendants(this);
        return;
    }
    if (GlobalData::fontScale != m_builtFontScale) {
        // The text scale alone: text is rescaled, nothing else is rebuilt.
        m_builtFontScale = GlobalData::fontScale;
        rebuild_all_descendants::rebuildAllDescendants(this);
    }
}

void MyApp::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_heavyStarted)
        return;
    m_heavyStarted = true;
    // The frame is known once the window is on screen: fit again with it.
    window_fit::fitToScreen(this, size());
    QTimer::singleShot(0, this, [this] { window_fit::fitToScreen(this, size()); });
    // After the first frames: the pass-alert service starts without being awaited.
    QTimer::singleShot(0, this, [] {
        QTimer::singleShot(0, [] { app_startup::initializeHeavyServices(); });
    });
}

void MyApp::closeEvent(QCloseEvent *event)
{
    if (m_exitReady) {
        event->accept();
        return;
    }
    event->ignore();
    didRequestAppExit();
}

void MyApp::didRequestAppExit()
{
    if (m_exitStarted)
        return;
    m_exitStarted = true;
    QPointer<MyApp> self(this);
    async_util::detach(
        [self]() -> QCoro::Task<> {
            // Both passes end, and a settings save started by the last edit
            // finishes, together; a hang or an error never blocks the exit.
            auto both = []() -> QCoro::Task<bool> {
                auto settings = SettingsPage::finishPendingSaves();
                auto rig = RigService::instance().endPass();
                auto rotor = RotorService::instance().endPass();
                co_await std::move(rig);
                co_await std::move(rotor);
                co_await std::move(settings);
                co_return true;
            };
            try {
                co_await async_util::withTimeout(both(), exitGraceMs, "passes did not end in time");
            } catch (const std::exception &) {
            }
            if (self) {
                self->m_exitReady = true;
                self->close();
            }
            QCoreApplication::quit();
        },
        [](const QString &) { QCoreApplication::quit(); });
}

#include "moc_myapp.cpp"
