/*
 * Builds the notification-list screens from a preference store seeded with JSON alert strings.
 * Each screen installs a fresh in-memory store as the global instance before its page is built and
 * loaded. The list screens wrap the page in a titled PushedPage. The two dialog screens start a
 * delete or clear-all coroutine on a long-lived page and return the dialog it left open. The
 * picture and pass-card screens build their widget and then delete the page.
 */
#include "screens.h"

#include "notification_list_page.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "support/test_support.h"
#include "widgets/pass_share_card.h"
#include "widgets/pushed_page.h"

#include <QApplication>
#include <QDialog>

namespace {

namespace notification_screens_detail {

QString nlsStoredAlert(const char *id, const char *sat, qint64 aosFromNowSecs, const char *duration, const char *maxEl,
                    double aosAz, double losAz)
{
    // AOS lands on a whole minute because integer division drops the seconds of both now and the
    // offset. An offset of 3600 puts AOS exactly 60 minutes after the start of the current minute,
    // and the notification time is 300 seconds earlier, which matches minutesBefore.
    const QDateTime aos = QDateTime::fromMSecsSinceEpoch((Clock::instance().nowMs() / 60000 + aosFromNowSecs / 60) * 60000, Qt::UTC);
    // Values are spliced in unescaped, so id, name and duration must hold no quotes, and maxEl
    // must already be a number literal. The first arg call fills %1 to %5, and the later ones fill
    // %6, %7 and %8 in turn.
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"%2\",\"aosTime\":\"%3\",\"notificationTime\":\"%4\","
                          "\"maxElevation\":%5,\"aosAzimuth\":%6,\"losAzimuth\":%7,\"duration\":\"%8\",\"minutesBefore\":5}")
        .arg(QString::fromLatin1(id), QString::fromLatin1(sat), aos.toString(Qt::ISODateWithMs),
             aos.addSecs(-300).toString(Qt::ISODateWithMs), QString::fromLatin1(maxEl))
        .arg(aosAz, 0, 'f', 1)
        .arg(losAz, 0, 'f', 1)
        .arg(QString::fromLatin1(duration));
}

// A page over a store of four alerts: a clear one, one overlapping it, one
// firing during the pass before, and one a day later.
NotificationListPage *nlsLoadedPage(bool any = true)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
    // With any false the key is never written, so the page loads from a store that holds only the
    // locator.
    if (any) {
        // AOS falls at 60, 65 and 80 minutes and at 25 hours. The third alert fires at 75 minutes,
        // inside the second pass, which runs from 65 to about 77 minutes.
        runTask(prefs->setStringList(
            QStringLiteral("scheduled_notifications"),
            {nlsStoredAlert("1", "ISS", 3600, "10m 12s", "62.0", 310.2, 118.7),
             nlsStoredAlert("2", "SO-50", 3900, "12m 5s", "34.5", 200.0, 20.0),
             nlsStoredAlert("3", "AO-91", 4800, "9m 40s", "18.2", 40.0, 160.0),
             nlsStoredAlert("4", "TESTSAT-1", 90000, "N/A", "8.0", 90.0, 270.0)}));
    }
    // Installed before the page exists, so what the page does afterwards sees this store and not
    // one left by an earlier screen.
    PreferenceStore::setInstanceForTests(prefs);
    auto *page = new NotificationListPage();
    runTask(page->loadNotifications());
    return page;
}

QWidget *nlsPushed(NotificationListPage *page)
{
    return new PushedPage(page, QStringLiteral("Notifications"));
}

// A dialog the page opened, detached from its host for rendering.
QWidget *nlsOpenedDialog(QWidget *host, const QString &name)
{
    // Lets queued work run so a dialog the page opened appears among the top-level widgets.
    // Matching the parent as well as the name skips dialogs that belong to an earlier host.
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->parentWidget() == host) {
            // Keeps the dialog alive if it is closed. Returns nullptr when no dialog matched.
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            return d;
        }
    return nullptr;
}

} // namespace notification_screens_detail

using namespace notification_screens_detail;

const screens::Registrar nlsList({QStringLiteral("notification_list"), QSize(640, 860), [] {
    return nlsPushed(nlsLoadedPage());
}});

const screens::Registrar nlsEmpty({QStringLiteral("notification_list_empty"), QSize(560, 600), [] {
    return nlsPushed(nlsLoadedPage(false));
}});

const screens::Registrar nlsConfirm({QStringLiteral("notification_delete_dialog"), QSize(420, 200), [] {
    // The page sits in a static guarded pointer so it outlives this call, which keeps the dialog's
    // parent and the suspended coroutine valid. The previous screen's page is deleted first;
    // delete on a pointer the guard has already cleared does nothing.
    static QPointer<NotificationListPage> host;
    delete host.data();
    host = nlsLoadedPage();
    const ScheduledNotification first = host->state().notifications.first();
    // The notification is copied before detaching. The coroutine stays suspended in
    // deleteNotification while the dialog is open, and the error handler ignores failures.
    async_util::detach([first]() -> QCoro::Task<> { co_await host->deleteNotification(first); }, [](const QString &) {});
    return nlsOpenedDialog(host, QStringLiteral("notificationConfirmDialog"));
}});

const screens::Registrar nlsClearAll({QStringLiteral("notification_clear_dialog"), QSize(440, 220), [] {
    static QPointer<NotificationListPage> host;
    delete host.data();
    host = nlsLoadedPage();
    async_util::detach([]() -> QCoro::Task<> { co_await host->clearAllNotifications(); }, [](const QString &) {});
    return nlsOpenedDialog(host, QStringLiteral("notificationClearDialog"));
}});

const screens::Registrar nlsPicture({QStringLiteral("notification_list_picture"), QSize(600, 900), [] {
    NotificationListPage *page = nlsLoadedPage();
    QWidget *view = page->buildExportOverlay();
    // The overlay must not be a child of the page, or deleting the page here would delete the
    // returned view too.
    delete page;
    return view;
}});

const screens::Registrar nlsPassCard({QStringLiteral("notification_pass_card"), QSize(600, 420), [] {
    NotificationListPage *page = nlsLoadedPage();
    // Copied by value, because the page and its state are deleted on the next line.
    const ScheduledNotification first = page->state().notifications.first();
    delete page;
    return NotificationListPage::passCardFor(first).build();
}});

} // namespace
