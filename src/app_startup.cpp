#include "app_startup.h"

#include "globaldata.h"
#include "globallables.h"
#include "notification_service.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "platform/font_warmup.h"
#include "services/app_secrets.h"
#include "services/settings_manager.h"
#include "settings/secret_mirrors.h"
#include "settings/settings_engine.h"
#include "startup_providers.h"

#include <QCoroFuture>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent>

#include <vector>

namespace app_startup {
namespace app_startup_detail {

struct HeavyState {
    bool done = false;
    std::vector<std::function<void()>> waiting;
};

HeavyState &heavy()
{
    static HeavyState s;
    return s;
}

QCoro::Task<std::shared_ptr<PreferenceStore>> openStoreWithin8s()
{
    co_return co_await async_util::withTimeout(PreferenceStore::instance(), 8000, "The settings store did not open within 8 s");
}

// Copies the critical settings into the mirrors, in their fixed order; a value
// of the wrong type throws and ends the load there.
QCoro::Task<> copyMirrors(std::shared_ptr<PreferenceStore> prefs)
{
    using settings_keys::Startup;
    using settings_engine::Secrets;
    co_await settings_engine::fillMirrors(Startup::display, prefs);
    // Only a scale the slider can set is taken; a damaged value would size text beyond int.
    if (!(GlobalData::fontScale >= 0.85 && GlobalData::fontScale <= 1.40))
        GlobalData::fontScale = 1.0;
    // The secrets among them wait for the shell's first frame.
    co_await settings_engine::fillMirrors(Startup::aprs, prefs, Secrets::later);
    co_await settings_engine::fillMirrors(Startup::rig, prefs, Secrets::later);

    startup_providers::installRigProviders();

    co_await settings_engine::fillMirrors(Startup::rotor, prefs, Secrets::later);

    startup_providers::installRotorProviders();

    co_await settings_engine::fillMirrors(Startup::language, prefs);
}

// Work of the first frame that needs no widget is done while the settings load
// waits for the disk and the keychain: the translation table is read on another
// thread (the first text asked for waits for it), and the font database is
// filled (every installed font listed). When main started reading the font
// configuration, the fill follows it on that worker: the database takes its own
// lock, so text measured meanwhile waits for the fill rather than doing it
// twice, and the settings load waits for the fill before any window exists, so
// the application is not torn down while the worker still fills it. Otherwise
// (a test running this step alone may end before the fill would) it is filled
// on this thread.
QFuture<void> &fontDatabaseFilled()
{
    static QFuture<void> filled = QtFuture::makeReadyFuture();
    return filled;
}

void prepareWhileTheSettingsLoad()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // English, the language of a new install and every language's fallback;
    // another one chosen is read once the settings tell which.
    (void)QtConcurrent::run([] { globallables::readLanguages({QStringLiteral("en")}); });
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Listing the families fills the database; asking for one family would also
    // run the system's alias rules over every installed face.
    const auto fill = [] { (void)QFontDatabase::families(); };
    if (font_warmup::started())
        fontDatabaseFilled() = font_warmup::finished().then(QtFuture::Launch::Async, fill);
    else
        QTimer::singleShot(0, app, fill);
}

// The toolkit fills a large area such as the window's gradient on threads of
// its own, which it starts on the first such fill and keeps. Started by the
// first frame, they would cost it several milliseconds: one small fill of as
// many rows, made while this thread waits for the font database anyway, starts
// them before it. Only a fill from this thread uses them.
void startTheDrawingThreads()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QImage rows(8, 1024, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(QPointF(0, 0), QPointF(rows.width(), rows.height()));
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(1.0, Qt::white);
    QPainter painter(&rows);
    painter.fillRect(rows.rect(), gradient);
}

QString describe(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace app_startup_detail

using namespace app_startup_detail;

QCoro::Task<> loadCriticalPrefs()
{
    prepareWhileTheSettingsLoad();
    try {
        std::shared_ptr<PreferenceStore> prefs;
        bool firstAttemptFailed = false;
        try {
            prefs = co_await openStoreWithin8s();
        } catch (const std::exception &) {
            firstAttemptFailed = true;
        }
        if (firstAttemptFailed) {
            co_await Clock::instance().sleep(200);
            prefs = co_await openStoreWithin8s();
        }

        co_await AppSecrets::purgeIfFreshInstall();

        // Neither repair may stop the start: the next start tries again.
        try {
            co_await SettingsManager::instance().recoverFromSnapshotIfNeeded();
        } catch (const std::exception &) {
        }
        try {
            // The switches are in memory from here on; the first frame does not
            // wait for them to reach the disk (a failure is retried at the next start).
            // On a fresh profile only the keychain can tell whether the install
            // was in use: that look waits for the shell's first frame.
            auto writes = co_await SettingsManager::instance().startSatelliteDefaultOff(
                SettingsManager::KeychainLook::heldForFirstFrame);
            async_util::detach([writes]() { return SettingsManager::finishSatelliteDefaultOff(writes); },
                               [](const QString &) {});
        } catch (const std::exception &) {
        }

        co_await AppSecrets::migrate();
        secret_mirrors::hold();
        co_await copyMirrors(prefs);
    } catch (...) {
        GlobalData::startupErrorText = describe(std::current_exception());
    }
    // Another language chosen is read on a worker too, while the fonts finish filling.
    if (GlobalData::languageCode != QLatin1String("en"))
        (void)QtConcurrent::run([code = GlobalData::languageCode] { globallables::readLanguages({code}); });
    if (!fontDatabaseFilled().isFinished())
        startTheDrawingThreads();
    // The root view measures text at once: measured before the fill is done, it
    // would wait for it with the event loop stopped.
    co_await fontDatabaseFilled();
}

QCoro::Task<> initializeHeavyServices()
{
    try {
        co_await NotificationService::instance().initialize();
        co_await NotificationService::instance().cancelAllIfSwitchedOff();
    } catch (...) {
        GlobalData::startupErrorText = describe(std::current_exception());
    }
    auto &h = heavy();
    h.done = true;
    auto waiting = std::move(h.waiting);
    h.waiting.clear();
    for (auto &fn : waiting)
        fn();
}

bool heavyServicesDone()
{
    return heavy().done;
}

void whenHeavyServicesDone(std::function<void()> fn)
{
    if (heavy().done)
        fn();
    else
        heavy().waiting.push_back(std::move(fn));
}

void resetForTests()
{
    heavy() = HeavyState{};
}

} // namespace app_startup
