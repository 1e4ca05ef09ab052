#include "app_assets.h"
#include "app_startup.h"
#include "myapp.h"
#include "platform/async_util.h"
#include "platform/background_work.h"
#include "platform/font_warmup.h"
#include "services/diagnostics_service.h"
#include "widgets/desktop_file_dialogs.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>

#include <cstdio>
#include <exception>

namespace {

// The toolkit's own error hook: an exception escaping an event handler is
// recorded with its tag, then reported on the console as usual.
class PelorinApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            DiagnosticsService::instance().recordError(QString::fromUtf8(e.what()), QString(), QStringLiteral("toolkit"));
            std::fprintf(stderr, "Pelorin: unhandled error in an event handler: %s\n", e.what());
        } catch (...) {
            DiagnosticsService::instance().recordError(QStringLiteral("unknown error"), QString(), QStringLiteral("toolkit"));
            std::fprintf(stderr, "Pelorin: unhandled error in an event handler\n");
        }
        return false;
    }
};

QtMessageHandler previousHandler = nullptr;

// The platform's error hook: critical reports of the platform layer are recorded too.
void platformMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg)
        DiagnosticsService::instance().recordError(message, QString(), QStringLiteral("platform"));
    if (previousHandler)
        previousHandler(type, context, message);
}

QCoro::Task<> startupBody(QPointer<MyApp> *window)
{
    co_await app_startup::loadCriticalPrefs();
    *window = new MyApp();
    (*window)->show();
}

} // namespace

int main(int argc, char **argv)
{
    // Read while the toolkit starts; the first text measured needs it.
    font_warmup::start();
    PelorinApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELORIN_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Pelorin"));
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(QIcon(app_assets::pixmap(app_assets::appIcon, 128)));

    previousHandler = qInstallMessageHandler(platformMessageHandler);
    desktop_file_dialogs::install();

    // Everything else runs in the guarded zone.
    QPointer<MyApp> window;
    async_util::detach([&window]() { return startupBody(&window); },
                       [](const QString &error) {
                           DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("zone"));
                       });
    const int code = app.exec();
    delete window.data();
    // Saves still on their way reach the disk, and no picture is still being
    // drawn, before the toolkit goes.
    background_work::finish();
    return code;
}
