/*
 * Exercises the page that lists scheduled pass alerts: loading them from the preference store,
 * sorting and conflict-marking them, the countdown that drops alerts once their pass is over,
 * confirmed delete and clear, file and picture exports, and the compass dialog. The fixture
 * installs a fake clock, a temporary folder root and in-memory stores, and open() embeds the page
 * in a PushedPage with a snackbar host, then waits for loading to end. Tests seed raw JSON
 * strings, act through simulated clicks and keys, and check card order, the stored ids, snackbar
 * text and how often the notifications notifier fires.
 */
#include "notification_list_page.h"

#include "compass_dialog.h"
#include "globaldata.h"
#include "masterpage.h"
#include "myapp.h"
#include "notifications_changed_notifier.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "support/alert_list_failing_store.h"
#include "support/fake_clock.h"
#include "support/independent_reader.h"
#include "support/memory_secure_store.h"
#include "support/question_keys.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_stores.h"
#include "support/scoped_time_zone.h"
#include "support/signal_counter.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/pass_share_card.h"
#include "widgets/pushed_page.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

namespace notification_list_page_test {

// The alerts live under this key as a list of JSON strings, one per alert.
const QString nlpAlertsKey = QStringLiteral("scheduled_notifications");
// The fake clock's start, 2026-01-01T00:00:00Z.
constexpr qint64 nlpT0Ms = 1767225600000;

// One nlpStored alert exactly as the service writes it; its AOS relative to the fake clock's start.
QString nlpStored(const char *id, const char *sat, qint64 aosOffsetSecs, const char *duration, int minutesBefore = 5,
               const char *maxElevation = "45.0")
{
    // AOS is the fake clock's start plus the offset, and notificationTime is minutesBefore minutes
    // earlier; nlpStored("10", "ISS", 3600, "10m 0s") gives AOS 2026-01-01T01:00:00.000Z and
    // notificationTime 00:55:00.000Z.
    const QDateTime aos = QDateTime::fromMSecsSinceEpoch(nlpT0Ms + aosOffsetSecs * 1000, Qt::UTC);
    // Both azimuths are fixed for every alert, and maxElevation goes in raw as a JSON number; the
    // second arg() fills %7, because the first one filled %1 to %6.
    return QStringLiteral("{\"id\":\"%1\",\"satelliteName\":\"%2\",\"aosTime\":\"%3\",\"notificationTime\":\"%4\","
                          "\"maxElevation\":%5,\"aosAzimuth\":350.0,\"losAzimuth\":22.5,\"duration\":\"%6\","
                          "\"minutesBefore\":%7}")
        .arg(QString::fromLatin1(id), QString::fromLatin1(sat), aos.toString(Qt::ISODateWithMs),
             aos.addSecs(-60 * minutesBefore).toString(Qt::ISODateWithMs), QString::fromLatin1(maxElevation),
             QString::fromLatin1(duration))
        .arg(minutesBefore);
}

// Three alerts: SO-50's pass starts inside ISS's, AO-91 would fire before SO-50's ends.
QStringList nlpThreeAlerts()
{
    // Stored out of order (AO-91, ISS, SO-50) so the earliest-first sort shows. ISS runs from 1h00
    // to 1h10, SO-50 from 1h05 to 1h25, and AO-91 starts at 1h25 with its notification at 1h20.
    return {nlpStored("30", "AO-91", 3600 + 1500, "10m 0s"), nlpStored("10", "ISS", 3600, "10m 0s"),
            nlpStored("20", "SO-50", 3600 + 300, "20m 0s", 5, "62.0")};
}

// Matches an action by its data value rather than its label, and returns null when no action
// carries that value.
QAction *nlpMenuEntry(QMenu *menu, const QString &value)
{
    for (QAction *a : menu->actions())
        if (a->data().toString() == value)
            return a;
    return nullptr;
}

} // namespace notification_list_page_test

using namespace notification_list_page_test;

class NotificationListPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from default globals, a fresh temporary folder root and a fresh memory
        // store, so no alerts or files carry over between tests.
        GlobalData::resetToDefaults();
        root.emplace();
        folders::setRootForTests(root->path());
        useStore(std::make_shared<MemoryPreferenceStore>());
    }
    void TearDown() override
    {
        // The host, and with it the page, goes before the stores are uninstalled; the folder
        // override and globals are undone after that.
        host.reset();
        stores.reset();
        folders::setRootForTests(QString());
        GlobalData::resetToDefaults();
    }
    // The qualified MemoryPreferenceStore:: calls bypass any override in a subclass, so a failing
    // store still takes these defaults. The grid JO62qm is what the compass test expects back.
    void useStore(std::shared_ptr<MemoryPreferenceStore> store)
    {
        runTask(store->MemoryPreferenceStore::setBool(QStringLiteral("first_time_launch"), false));
        runTask(store->MemoryPreferenceStore::setBool(QStringLiteral("tips_enabled"), false));
        runTask(store->MemoryPreferenceStore::setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
        prefs = std::move(store);
        stores.reset();
        // The new ScopedStores installs this preference store alongside a fresh in-memory secure
        // store.
        stores.emplace(prefs, std::make_shared<MemorySecureStore>());
    }
    void seed(const QStringList &alerts)
    {
        // Through the base class, so a failing store still takes the seed.
        runTask(prefs->MemoryPreferenceStore::set(nlpAlertsKey, PrefValue(alerts)));
    }
    // Parses each stored string and returns the ids in store order, which can differ from card
    // order; a missing key gives an empty list.
    QStringList storedIds()
    {
        QStringList ids;
        for (const QString &text : prefs->getStringList(nlpAlertsKey).value_or(QStringList()))
            ids << QString::fromStdString(nlohmann::json::parse(text.toStdString()).value("id", std::string()));
        return ids;
    }
    // The page is wrapped in a PushedPage inside a plain host, and the snackbar host is installed
    // on that same widget so barText can read its messages.
    void open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new NotificationListPage();
        pushed = new PushedPage(page, QStringLiteral("Notifications"), host.get());
        layout->addWidget(pushed);
        host->resize(640, 900);
        snackHost = AppSnackBarHost::install(host.get());
        host->show();
        // Waits until the first load has finished, so cards, the header and the menu button
        // reflect the seeded store.
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state().loading; }));
    }
    // Empty when no bar is showing, which lets tests wait for a message to appear or go.
    QString barText() const { return snackHost->currentBar() ? snackHost->currentBar()->message() : QString(); }
    // Hiding starts a transition that runs on the fake clock, so the clock is advanced by its full
    // length before waiting for the bar to go; without this, the next check could read a stale
    // message.
    void clearBar()
    {
        snackHost->hideCurrent();
        clock->advance(AppSnackBarHost::hideTransitionMs);
        ui_input::spinUntil([&] { return barText().isEmpty(); });
    }
    QStringList cardIds() const
    {
        QStringList ids;
        for (QWidget *c : page->cards())
            ids << c->property("alertId").toString();
        return ids;
    }
    // Returns empty when the card has no label with that object name.
    QString chipText(int card, const char *name) const
    {
        auto *l = page->cards().at(card)->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }
    // The menu button is hidden while the list is empty, so this asserts it is visible, waits for
    // the popup, then clicks the centre of the chosen action.
    void clickMenu(const QString &value)
    {
        ASSERT_TRUE(page->menuButton()->isVisible());
        ui_input::click(page->menuButton());
        ASSERT_TRUE(ui_input::spinUntil([&] { return page->menu()->isVisible(); }));
        QAction *action = nlpMenuEntry(page->menu(), value);
        ASSERT_NE(action, nullptr) << value.toStdString();
        ui_input::click(page->menu(), page->menu()->actionGeometry(action).center());
    }
    // Looks up the dialog by object name, then clicks the button with the given object name.
    void answer(const QString &dialogName, const char *button)
    {
        QDialog *dialog = ui_input::waitForDialog(dialogName);
        ASSERT_NE(dialog, nullptr) << dialogName.toStdString();
        ui_input::click(dialog->findChild<QWidget *>(QString::fromLatin1(button)));
    }
    // The predicate is never true, so this always spins for the whole bound of 100, letting queued
    // work run.
    void settle() { ui_input::spinUntil([] { return false; }, 100); }

    // Every timer the page uses runs on this clock, so time moves only through advance.
    ScopedFakeClock clock;
    // Wrapped in optional so SetUp can create a new temporary directory for each test.
    std::optional<QTemporaryDir> root;
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    NotificationListPage *page = nullptr;
    PushedPage *pushed = nullptr;
    AppSnackBarHost *snackHost = nullptr;
};

TEST_F(NotificationListPageTest, TheBellOpensTheStoredAlertsEarliestFirstWithTheirMarks)
{
    seed(nlpThreeAlerts());
    MyApp app;
    app.resize(900, 800);
    app.show();
    // The alert list is reached through the app's bell button, as a user would open it.
    auto *bell = app.findChild<QToolButton *>(QStringLiteral("alertListButton"));
    ASSERT_NE(bell, nullptr);
    ui_input::click(bell);
    ASSERT_TRUE(ui_input::spinUntil([&] { return app.depth() == 2; }));
    page = app.findChild<NotificationListPage *>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state().loading; }));

    // Cards are sorted by AOS, not by store order.
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    EXPECT_EQ(page->countHeader()->text(), QStringLiteral("3 active notifications"));
    // ISS is clear, SO-50 is red because its pass starts inside ISS's, and AO-91 is yellow because
    // its notification at 1h20 comes before SO-50 ends at 1h25.
    const char *conflicts[] = {"green", "red", "yellow"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page->cards().at(i)->property("conflict").toString(), QString::fromLatin1(conflicts[i])) << i;
    // ISS's AOS is exactly 3600 s after the fake clock's start, so it shows 1h 0m.
    EXPECT_EQ(chipText(0, "cardCountdown"), QStringLiteral("1h 0m"));
    // SO-50, at 62.0° maximum elevation, is graded Excellent; ISS at 45.0° is graded Good in a
    // later test.
    EXPECT_EQ(chipText(1, "cardGrade"), QStringLiteral("Excellent"));
    EXPECT_TRUE(page->menuButton()->isVisible());
    EXPECT_TRUE(page->isCountdownRunning());
    // The usual back action closes it.
    auto *pushedPage = qobject_cast<PushedPage *>(page->parentWidget());
    ASSERT_NE(pushedPage, nullptr);
    ui_input::click(pushedPage->backButton());
    EXPECT_TRUE(ui_input::spinUntil([&] { return app.depth() == 1; }));
}

TEST_F(NotificationListPageTest, AnEmptyStoreShowsTheEmptyViewWithoutMenu)
{
    open();
    EXPECT_TRUE(page->cards().isEmpty());
    auto *title = page->findChild<QLabel *>(QStringLiteral("notificationEmptyTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("No Scheduled Notifications"));
    EXPECT_FALSE(page->menuButton()->isVisible());
    // The timer ticks on an empty list without effect.
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);
    // Ticks with no alerts neither emit changed nor create the store key.
    clock->advance(5000);
    EXPECT_TRUE(page->isCountdownRunning());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(prefs->contains(nlpAlertsKey));
}

TEST_F(NotificationListPageTest, TheCountdownCancelsAnAlertJustPastItsLosPlusFiveSeconds)
{
    // ISS: AOS at +10 s, LOS at +30 s. SO-50 far ahead.
    seed({nlpStored("1", "ISS", 10, "0m 20s"), nlpStored("2", "SO-50", 3630, "10m 0s")});
    open();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);
    // Card order matches store order here because ISS is also the earlier alert.
    ASSERT_EQ(cardIds(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(chipText(1, "cardCountdown"), QStringLiteral("1h 0m"));

    clock->advance(35000); // exactly LOS + 5 s
    settle();
    // At exactly LOS plus 5 s the alert stays, so removal takes a moment strictly after that
    // point.
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Past AOS the chip reads Started. SO-50 has 3630 − 35 = 3595 s left, shown as 59m, with
    // seconds dropped and no hours under an hour.
    EXPECT_EQ(chipText(0, "cardCountdown"), QStringLiteral("Started"));
    EXPECT_EQ(chipText(1, "cardCountdown"), QStringLiteral("59m"));
    EXPECT_EQ(changed.count(), 0);

    clock->advance(1000);
    // One second later ISS is gone from the list, and the notifier fires once.
    EXPECT_EQ(cardIds(), QStringList{QStringLiteral("2")});
    EXPECT_EQ(changed.count(), 1);
    // The store is written asynchronously, so the test waits for the stored ids to catch up.
    ASSERT_TRUE(ui_input::spinUntil([&] { return storedIds() == QStringList{QStringLiteral("2")}; }));
    EXPECT_EQ(page->countHeader()->text(), QStringLiteral("1 active notification"));
    EXPECT_TRUE(page->isCountdownRunning());
    // The raw store keeps the survivor's text as it was seeded.
    EXPECT_EQ(prefs->getStringList(nlpAlertsKey), QStringList{nlpStored("2", "SO-50", 3630, "10m 0s")});

    // The last one leaving stops the timer.
    clock->advance(3630000 + 600000 + 6000);
    EXPECT_TRUE(page->cards().isEmpty());
    EXPECT_FALSE(page->isCountdownRunning());
    EXPECT_FALSE(page->menuButton()->isVisible());
    // One change for each alert removed.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(NotificationListPageTest, DeleteAsksFirstAndRemovesTheAlertFromTheStore)
{
    seed(nlpThreeAlerts());
    open();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);
    auto deleteButton = [&](int i) { return page->cards().at(i)->findChild<QToolButton *>(QStringLiteral("cardDelete")); };

    // Index 1 is SO-50, since cards are sorted by AOS.
    ui_input::click(deleteButton(1));
    QDialog *dialog = ui_input::waitForDialog(QStringLiteral("notificationConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("Are you sure you want to cancel the notification for SO-50?"));
    // Cancel leaves list, store and notifier untouched.
    ui_input::click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
    settle();
    EXPECT_EQ(cardIds().size(), 3);
    EXPECT_EQ(storedIds().size(), 3);
    EXPECT_EQ(changed.count(), 0);

    ui_input::click(deleteButton(1));
    answer(QStringLiteral("notificationConfirmDialog"), "confirm");
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), QStringLiteral("Notification for SO-50 successfully removed"));
    EXPECT_EQ(cardIds(), (QStringList{QStringLiteral("10"), QStringLiteral("30")}));
    // The store keeps its original relative order (30 before 10), unlike the sorted cards.
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("30"), QStringLiteral("10")}));
    EXPECT_EQ(changed.count(), 1);
    // With SO-50 gone, AO-91 now follows ISS and is clear of it.
    EXPECT_EQ(page->cards().at(1)->property("conflict").toString(), QStringLiteral("green"));
}

TEST_F(NotificationListPageTest, AStoreThatKeepsTheAlertsMakesDeleteAndClearSayOperationFailed)
{
    // The failing store must be in place before seeding; seed writes through the base class, so
    // the alerts still arrive.
    useStore(std::make_shared<AlertListFailingStore>());
    seed(nlpThreeAlerts());
    open();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    ui_input::click(page->cards().at(0)->findChild<QToolButton *>(QStringLiteral("cardDelete")));
    answer(QStringLiteral("notificationConfirmDialog"), "confirm");
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    // The delete is reported as failed, and the card stays.
    EXPECT_EQ(barText(), QStringLiteral("Operation failed."));
    EXPECT_EQ(cardIds().size(), 3);
    // The bar is cleared so the clear-list result can be read as a fresh message.
    clearBar();

    clickMenu(QStringLiteral("clear_list"));
    answer(QStringLiteral("notificationClearDialog"), "confirm");
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), QStringLiteral("Operation failed."));
    EXPECT_EQ(cardIds().size(), 3);
    // A failed clear leaves the timer running, emits no change and leaves all three alerts stored.
    EXPECT_TRUE(page->isCountdownRunning());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(storedIds().size(), 3);
}

TEST_F(NotificationListPageTest, ClearListConfirmsThenEmptiesTheStoreAndTheList)
{
    seed(nlpThreeAlerts());
    open();
    SignalCounter changed(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed);

    clickMenu(QStringLiteral("clear_list"));
    QDialog *dialog = ui_input::waitForDialog(QStringLiteral("notificationClearDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("This will cancel all 3 scheduled notifications. This cannot be undone."));
    ui_input::click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
    settle();
    EXPECT_EQ(storedIds().size(), 3);

    clickMenu(QStringLiteral("clear_list"));
    answer(QStringLiteral("notificationClearDialog"), "confirm");
    ASSERT_TRUE(ui_input::spinUntil([&] { return !barText().isEmpty(); }));
    EXPECT_EQ(barText(), QStringLiteral("3 notifications cleared"));
    // Clearing removes the key entirely instead of storing an empty list.
    EXPECT_FALSE(prefs->contains(nlpAlertsKey));
    EXPECT_TRUE(page->cards().isEmpty());
    // With no alerts left, the timer stops and the menu button hides.
    EXPECT_FALSE(page->isCountdownRunning());
    EXPECT_FALSE(page->menuButton()->isVisible());
    EXPECT_EQ(changed.count(), 1);
}

// Enter, like Escape, answers no to deleting an alert or clearing them all:
// Cancel holds the focus and the default. The destructive button reached with
// Tab goes ahead.
TEST_F(NotificationListPageTest, EnterNeverDeletesAlertsAndTabReachesTheDestructiveButton)
{
    seed(nlpThreeAlerts());
    open();
    // Each entry holds the dialog name, the action that opens it, the key used on the destructive
    // button once Tab has focused it, and how many alerts remain after a yes. Delete runs first
    // and leaves 2; clear then leaves 0.
    const question_keys::Question questions[] = {
        {"notificationConfirmDialog", [&] { ui_input::click(page->cards().at(0)->findChild<QToolButton *>(QStringLiteral("cardDelete"))); },
         Qt::Key_Return, 2},
        {"notificationClearDialog", [&] { clickMenu(QStringLiteral("clear_list")); }, Qt::Key_Space, 0},
    };
    for (const question_keys::Question &q : questions) {
        SCOPED_TRACE(q.dialog);
        const qsizetype before = storedIds().size();
        // Every key in answeringNo must leave both the store and the cards unchanged.
        for (const auto &[key, mods] : question_keys::answeringNo) {
            question_keys::answerWithKey(q.ask, QString::fromLatin1(q.dialog), "cancel", "confirm", key, mods);
            settle();
            EXPECT_EQ(storedIds().size(), before);
            EXPECT_EQ(cardIds().size(), before);
        }
        question_keys::confirmWithTab(q.ask, QString::fromLatin1(q.dialog), "confirm", q.confirmKey);
        ASSERT_TRUE(ui_input::spinUntil([&] { return storedIds().size() == q.leftAfterYes; }));
        EXPECT_TRUE(ui_input::spinUntil([&] { return cardIds().size() == q.leftAfterYes; }));
        // The success message is cleared before the next question.
        clearBar();
    }
}

TEST_F(NotificationListPageTest, DialogsAreRightToLeftInArabic)
{
    // The Arabic language code is set before open(), so the page is built right to left.
    GlobalData::languageCode = QStringLiteral("ar");
    seed(nlpThreeAlerts());
    open();
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    ui_input::click(page->cards().at(0)->findChild<QToolButton *>(QStringLiteral("cardDelete")));
    QDialog *dialog = ui_input::waitForDialog(QStringLiteral("notificationConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    ui_input::click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
    settle();
    clickMenu(QStringLiteral("clear_list"));
    dialog = ui_input::waitForDialog(QStringLiteral("notificationClearDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
    ui_input::click(dialog->findChild<QWidget *>(QStringLiteral("cancel")));
    settle();
    // The picture stays left to right.
    std::unique_ptr<QWidget> view(page->buildExportOverlay());
    EXPECT_EQ(view->layoutDirection(), Qt::LeftToRight);
}

TEST_F(NotificationListPageTest, FileExportsHandTheirFilesToTheShareSheetAndRemoveThemByOutcome)
{
    // A POSIX zone string with an inverted sign, so local time is two hours ahead of UTC.
    ScopedTimeZone zone("XXX-2");
    seed({nlpStored("10", "ISS", 3600, "10m 0s"), nlpStored("20", "SO-50", 7200, "8m 3s")});
    ScopedShareDoubles restoreSheets;
    // The recording sheet logs each request with the bytes of its files and answers with the
    // preset result.
    auto sheet = RecordingShareSheet::install();
    open();
    const QString tmp = folders::temporaryDir();
    const QString csvPath = tmp + QStringLiteral("/pelorin_notifications.csv");
    const QString jsonPath = tmp + QStringLiteral("/pelorin_notifications.json");
    // The expected bytes come from the page's own generators, so the cases check what is handed to
    // the sheet, not the file format.
    const QByteArray csv = NotificationListPageState::generateCsvContent(page->state().notifications).toUtf8();
    const QByteArray json = NotificationListPageState::generateJsonContent(page->state().notifications);
    // The local column is two hours ahead of the UTC one.
    EXPECT_TRUE(csv.contains("ISS,01-01-2026 03:00,2026-01-01 01:00:00,")) << csv.toStdString();

    const struct {
        const char *entry;
        ShareStatus status;
        QStringList files;
        QList<QByteArray> bytes;
        const char *subject;
        const char *message;
    } cases[] = {
        {"csv", ShareStatus::success, {csvPath}, {csv}, "Scheduled Notifications CSV - 2 Passes", "Image shared successfully"},
        {"json", ShareStatus::dismissed, {jsonPath}, {json}, "Scheduled Notifications JSON - 2 Passes", "Share cancelled"},
        {"email", ShareStatus::success, {csvPath, jsonPath}, {csv, json}, "Scheduled Notifications - 2 Passes",
         "Image shared successfully"},
        {"email", ShareStatus::dismissed, {csvPath, jsonPath}, {csv, json}, "Scheduled Notifications - 2 Passes", "Share cancelled"},
        {"csv", ShareStatus::unavailable, {csvPath}, {csv}, "Scheduled Notifications CSV - 2 Passes", ""},
    };
    // The same sheet serves every case, so its log is cleared and its result reset each time.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.subject + " " + c.message);
        sheet->calls.clear();
        sheet->result = ShareResult{c.status, QString()};
        SignalCounter finished(page, &NotificationListPage::exportFinished);
        clickMenu(QString::fromLatin1(c.entry));
        // Each export ends with exactly one exportFinished, whatever the outcome.
        ASSERT_TRUE(ui_input::spinUntil([&] { return finished.count() == 1; }));
        ASSERT_EQ(sheet->calls.size(), 1);
        const RecordingShareSheet::Call &call = sheet->calls.first();
        // Email sends both files, CSV first.
        EXPECT_EQ(call.request.filePaths, c.files);
        EXPECT_EQ(call.request.subject, QString::fromLatin1(c.subject));
        ASSERT_EQ(call.files.size(), c.bytes.size());
        for (int i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(call.files.at(i), std::optional<QByteArray>(c.bytes.at(i)));
        // A successful file share reports the same text as an image share, and an unavailable
        // sheet shows no bar at all.
        EXPECT_EQ(barText(), QString::fromLatin1(c.message));
        switch (c.status) {
        case ShareStatus::success:
            for (const QString &f : c.files)
                EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
            // After a success the files remain for 14 s and are gone by 15 s.
            clock->advance(14000);
            for (const QString &f : c.files)
                EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
            clock->advance(1000);
            for (const QString &f : c.files)
                EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
            break;
        case ShareStatus::dismissed:
            // A dismissed share deletes its files at once.
            for (const QString &f : c.files)
                EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
            break;
        case ShareStatus::unavailable:
            // When the sheet is unavailable, the files are still there a minute later.
            clock->advance(60000);
            for (const QString &f : c.files)
                EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
            break;
        }
        // Only cases that produced a message need the bar cleared.
        if (!barText().isEmpty())
            clearBar();
    }
}

TEST_F(NotificationListPageTest, ThePictureOfAllAlertsIs1800PixelsWideAndGoesWhenDismissed)
{
    // TESTSAT has no catalogue row, so only ISS gets TX and Mode lines.
    seed({nlpStored("10", "ISS", 3600, "10m 0s"), nlpStored("20", "TESTSAT", 3700, "8m 3s")});
    ScopedShareDoubles restoreSheets;
    auto sheet = RecordingShareSheet::install();
    open();
    {
        std::unique_ptr<QWidget> view(page->buildExportOverlay());
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("exportCount"))->text(), QStringLiteral("2 Active Alerts"));
        EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("exportDate"))->text(), QStringLiteral("Jan 01, 2026 00:00"));
        QStringList conflicts;
        QStringList texts;
        for (QWidget *b : view->findChildren<QWidget *>(QStringLiteral("exportBlock"))) {
            conflicts << b->property("conflict").toString();
            for (QLabel *l : b->findChildren<QLabel *>())
                texts << l->text();
        }
        // TESTSAT's AOS at 3700 s falls inside ISS's pass from 3600 to 4200 s, so it is marked
        // red.
        EXPECT_EQ(conflicts, (QStringList{QStringLiteral("green"), QStringLiteral("red")}));
        // Catalogue lines only for the satellite that has a row.
        EXPECT_EQ(texts.filter(QStringLiteral("TX: ")).size(), 1);
        EXPECT_EQ(texts.filter(QStringLiteral("Mode: ")).size(), 1);
        // Each ISS label line stacks the AOS time, azimuth with compass point, and uplink
        // frequency.
        EXPECT_TRUE(texts.contains(QStringLiteral("01:00:00\n350.0° N\nTX: 145.990")));
    }

    sheet->answer = [](const ShareRequest &) { return ShareResult{ShareStatus::success, QString()}; };
    SignalCounter finished(page, &NotificationListPage::exportFinished);
    clickMenu(QStringLiteral("image"));
    // While the image is rendering the menu is disabled; the clock is stepped 100 at a time so
    // rendering can progress on the fake clock.
    ASSERT_TRUE(ui_input::spinUntil([&] {
        if (page->state().exporting) {
            EXPECT_FALSE(page->menuButton()->isEnabled());
            clock->advance(100);
        }
        return finished.count() == 1;
    }));
    ASSERT_EQ(sheet->calls.size(), 1);
    // The picture's name is stamped with the fake clock's start time.
    const QString picture = sheet->calls.first().request.filePath();
    EXPECT_EQ(QFileInfo(picture).fileName(), QStringLiteral("pelorin_notifications_20260101_000000.png"));
    EXPECT_EQ(sheet->calls.first().request.subject, QStringLiteral("Scheduled Notifications - 2 Passes"));
    // The PNG's width is read by a separate Python process, so the check does not depend on Qt's
    // own reader.
    const ReaderRun width = runPython("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size[0])\n", picture);
    ASSERT_TRUE(width.ok) << width.error.toStdString();
    EXPECT_EQ(width.out.trimmed(), QByteArray("1800"));
    EXPECT_EQ(barText(), QStringLiteral("Image shared successfully"));
    EXPECT_TRUE(page->menuButton()->isEnabled());
    clearBar();
    // The shared picture is deleted after the same 15 s as the exported files.
    clock->advance(15000);
    EXPECT_FALSE(QFile::exists(picture));

    sheet->answer = [](const ShareRequest &) { return ShareResult{ShareStatus::dismissed, QString()}; };
    clickMenu(QStringLiteral("image"));
    ASSERT_TRUE(ui_input::spinUntil([&] {
        clock->advance(100);
        return finished.count() == 2;
    }));
    ASSERT_EQ(sheet->calls.size(), 2);
    // A dismissed image share deletes the picture at once, and the bar says Export cancelled
    // rather than Share cancelled.
    EXPECT_FALSE(QFile::exists(sheet->calls.at(1).request.filePath()));
    EXPECT_EQ(barText(), QStringLiteral("Export cancelled"));

    // A failure that gives no words of its own is still reported as one.
    clearBar();
    // The sheet throws with an empty message.
    sheet->answer = [](const ShareRequest &) -> ShareResult { throw std::runtime_error(""); };
    clickMenu(QStringLiteral("image"));
    ASSERT_TRUE(ui_input::spinUntil([&] {
        clock->advance(100);
        return finished.count() == 3;
    }));
    EXPECT_EQ(barText(), QStringLiteral("Export failed. Please try again later"));
    // The menu is re-enabled even after a failure.
    EXPECT_TRUE(page->menuButton()->isEnabled());
}

TEST_F(NotificationListPageTest, EachCardSharesItsPassPictureInUtc)
{
    // Local time is UTC plus two hours, yet the pass card must show UTC.
    ScopedTimeZone zone("XXX-2");
    seed({nlpStored("10", "ISS", 3600, "10m 0s"), nlpStored("20", "TESTSAT", 7200, "8m 3s")});
    ScopedShareDoubles restoreSheets;
    auto sheet = RecordingShareSheet::install();
    open();

    // passCardFor is static and builds the card data from one alert alone.
    const PassShareCard iss = NotificationListPage::passCardFor(page->state().notifications.at(0));
    EXPECT_EQ(iss.passLabel, QStringLiteral("Pass"));
    // AOS at 01:00 UTC, where local time would read 03:00, and LOS 10 minutes later from the
    // duration.
    EXPECT_EQ(iss.aosTimeUtc, QStringLiteral("01:00"));
    EXPECT_EQ(iss.losTimeUtc, QStringLiteral("01:10"));
    EXPECT_EQ(iss.dateText, QStringLiteral("01-01-2026 UTC"));
    EXPECT_EQ(iss.aosAzimuthText, QStringLiteral("350.0° N"));
    // The 22.5° azimuth is labelled NE, while 350.0° is labelled N.
    EXPECT_EQ(iss.losAzimuthText, QStringLiteral("22.5° NE"));
    EXPECT_EQ(iss.maxElevationText, QStringLiteral("45.0°"));
    EXPECT_EQ(iss.qualityLabel, QStringLiteral("Good"));
    // Frequencies, bands and mode come from ISS's catalogue row.
    EXPECT_EQ(iss.uplinkText, QStringLiteral("145.990 MHz (2M)"));
    EXPECT_EQ(iss.downlinkText, QStringLiteral("437.800 MHz (70CM)"));
    EXPECT_EQ(iss.mode, QStringLiteral("FM"));
    EXPECT_TRUE(iss.showWatermark);
    // No home grid is given, even though a default grid is stored.
    EXPECT_FALSE(iss.homeGrid.has_value());
    const PassShareCard bare = NotificationListPage::passCardFor(page->state().notifications.at(1));
    // Without a catalogue row every optional radio field stays empty, while the duration is taken
    // straight from the stored alert.
    EXPECT_FALSE(bare.uplinkText || bare.downlinkText || bare.mode || bare.tone);
    EXPECT_EQ(bare.durationText, QStringLiteral("8m 3s"));

    SignalCounter finished(page, &NotificationListPage::exportFinished);
    ui_input::click(page->cards().at(0)->findChild<QToolButton *>(QStringLiteral("cardShare")));
    ASSERT_TRUE(ui_input::spinUntil([&] {
        clock->advance(50);
        return finished.count() == 1;
    }));
    ASSERT_EQ(sheet->calls.size(), 1);
    // A card's share produces a file named with the pass prefix, unlike the list picture.
    EXPECT_TRUE(QFileInfo(sheet->calls.first().request.filePath()).fileName().startsWith(QStringLiteral("pelorin_pass_")));
}

TEST_F(NotificationListPageTest, TheCompassOpensTheSkyPlotFromTheHomeGrid)
{
    seed({nlpStored("10", "ISS", 3600, "10m 0s")});
    open();
    QWidget *compass = page->cards().at(0)->findChild<QWidget *>(QStringLiteral("cardCompass"));
    ASSERT_NE(compass, nullptr);
    ui_input::click(compass);
    CompassDialog *dialog = nullptr;
    ASSERT_TRUE(ui_input::spinUntil([&] {
        // The dialog is created as a child of the page, so it is found there once visible.
        dialog = page->findChild<CompassDialog *>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->satellite(), QStringLiteral("ISS"));
    // The grid comes from the default_grid_location that useStore seeded.
    EXPECT_EQ(dialog->grid(), QStringLiteral("JO62qm"));
    ASSERT_TRUE(dialog->start().has_value());
    // The plot starts at the alert's AOS, 3600 s after the fake clock's start.
    EXPECT_EQ(dialog->start()->toMSecsSinceEpoch(), nlpT0Ms + 3600000);
    dialog->close();
}

} // namespace
