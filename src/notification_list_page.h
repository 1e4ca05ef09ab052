#pragma once

#include "notification_list_state.h"
#include "platform/clock.h"
#include "services/amsat_status_service.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/app_bar_actions.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
struct PassShareCard;

// The stored pass alerts, earliest first, each counting down to its AOS, with
// delete, clear and the exports of the list. Pushed over the shell by the
// app bar's bell; it only reads and cancels, since this computer sets no alerts.
class NotificationListPage : public QWidget, public Rebuildable, public AppBarActions {
    Q_OBJECT
public:
    explicit NotificationListPage(QWidget *parent = nullptr);
    ~NotificationListPage() override;

    // The usage bar and the export menu, for the app bar the page is pushed under.
    QWidget *takeAppBarActions() override;
    void rebuild() override;

    QCoro::Task<> loadNotifications();
    void startCountdownTimer();
    QCoro::Task<> showCompassDialog(ScheduledNotification notification);
    QCoro::Task<> deleteNotification(ScheduledNotification notification);
    // True for "Delete", false for "Cancel" or a dialog closed otherwise.
    QCoro::Task<bool> showConfirmDialog(QString title, QString body);
    QCoro::Task<> clearAllNotifications();
    void showSnackBar(const QString &text);

    QCoro::Task<> exportNotificationsAsImage();
    QCoro::Task<> shareAsCsv();
    QCoro::Task<> shareAsJson();
    QCoro::Task<> shareViaEmail();
    QCoro::Task<> sharePassCard(ScheduledNotification notification);

    // The pass-card picture of one alert, all times in UTC.
    static PassShareCard passCardFor(const ScheduledNotification &notification);
    // The picture of all listed alerts, 600 wide, left to right; owned by the caller.
    QWidget *buildExportOverlay() const;
    QWidget *buildExportNotificationCard(const ScheduledNotification &notification, int index,
                                         const ScheduledNotification *previous) const;

    const NotificationListPageState &state() const { return m_state; }
    bool isCountdownRunning() const { return m_countdown.isActive(); }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    QLabel *countHeader() const { return m_countHeader; }
    QList<QWidget *> cards() const { return m_cards; }

Q_SIGNALS:
    // A load ended, whatever it found.
    void loaded();
    // An export or share of any kind ended, whatever the outcome.
    void exportFinished();

private:
    enum class FileExport { csv, json, email };

    void buildUi();
    void rebuildMenu();
    void rebuildBody();
    void refreshCountdowns();
    void tick();
    QWidget *buildCard(const ScheduledNotification &notification, const ScheduledNotification *previous);
    QCoro::Task<> shareFiles(FileExport kind);
    void runDetached(std::function<QCoro::Task<>()> task, const QString &source);

    NotificationListPageState m_state;
    bool m_disposed = false;
    ClockTimer m_countdown{this};
    PageScopeHandle m_amsatScope;
    QPointer<QWidget> m_actions;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptySubtitle = nullptr;
    QLabel *m_countIcon = nullptr;
    QLabel *m_countHeader = nullptr;
    QWidget *m_listHolder = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<QWidget *> m_cards;
    QList<QLabel *> m_countdownChips;
};
