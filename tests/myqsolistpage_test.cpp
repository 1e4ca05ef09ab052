#include "myqsolistpage.h"

#include "globaldata.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "support/date_picker_input.h"
#include "support/app_look.h"
#include "support/fake_clock.h"
#include "support/field_focus.h"
#include "support/focus_walk.h"
#include "support/picker_keys.h"
#include "support/ink.h"
#include "support/question_keys.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/qso_card_list.h"
#include "widgets/qso_group_list.h"
#include "widgets/pushed_page.h"
#include "homepage2.h"
#include "globallables.h"
#include "label_key.h"
#include "myapp.h"
#include "platform/preference_store.h"
#include "widgets/material_icons.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHelpEvent>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace qso_list_tests {

template <typename Pred>
bool settle(Pred pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return pred();
}

QsoRecord contact(const QString &call, const QString &sat, const QString &date)
{
    return QsoRecord(call, sat, date, "12:00", "FM", "JO62", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
}

QStringList calls(const QList<QsoRecord> &list)
{
    QStringList out;
    for (const auto &r : list)
        out << r.callsign;
    return out;
}

TEST(QsoListPage, FiltersGroupsAndDeletesAfterConfirmation)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    folders::setRootForTests(root.path());
    QsoStorageManager::instance().resetForTests();
    GlobalData::collapsibleQsoList = true;
    for (const auto &r : {contact("DL1AA", "SO-50", "20230105"), contact("K1BB", "ISS", "20240302"),
                          contact("DL2CC", "AO-7", "20240315"), contact("DL1AA", "ISS", "2024-03-05")})
        ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(r)));

    QPointer<MyQsoListPage> page = new MyQsoListPage();
    page->show();
    ASSERT_TRUE(settle([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->titleLabel()->text(), "QSO List (4)");
    // Newest year and month open; 2023 closed.
    ASSERT_NE(page->groupList(), nullptr);
    EXPECT_FALSE(page->groupList()->headerRect(2024, 3).isEmpty());
    EXPECT_TRUE(page->groupList()->headerRect(2023, 1).isEmpty());

    page->callsignFilter()->setText("dl1");
    EXPECT_EQ(calls(page->filteredQsos()), (QStringList{"DL1AA", "DL1AA"}));
    page->satelliteFilter()->setText("50");
    EXPECT_EQ(calls(page->filteredQsos()), QStringList{"DL1AA"});
    page->clearFiltersButton()->click();
    EXPECT_EQ(page->filteredQsos().size(), 4);

    // Delete the newest: the test answers the dialog.
    QsoGroupListView *list = page->groupList();
    const QString doomed = page->filteredQsos()[0].callsign;
    ui_input::click(list->viewport(), list->buttonRect(0, QsoCardDelegate::Button::remove).center());
    ASSERT_TRUE(settle([&] { return page->openDialog() != nullptr; }));
    page->openDialog()->findChild<QPushButton *>("confirm")->click();
    ASSERT_TRUE(settle([&] { return page->allQsos().size() == 3 && !page->isLoading(); }));
    const auto left = runTask(QsoStorageManager::instance().loadQsos());
    EXPECT_EQ(left.size(), 3);
    EXPECT_EQ(calls(left).count(doomed), doomed == "DL1AA" ? 1 : 0);

    delete page;
    QCoreApplication::processEvents();
    folders::setRootForTests(QString());
}


// A window with the page in it, a snack bar host over both, and a log of the given contacts.
class QsoListPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        QsoStorageManager::instance().resetForTests();
        host = AppSnackBarHost::install(&window);
        window.resize(560, 800);
        new QVBoxLayout(&window);
    }
    void TearDown() override
    {
        delete page;
        QCoreApplication::processEvents();
        GlobalData::collapsibleQsoList = true;
        folders::setRootForTests(QString());
    }
    void store(const QList<QsoRecord> &records)
    {
        for (const auto &r : records)
            ASSERT_TRUE(runTask(QsoStorageManager::instance().saveQso(r)));
    }
    void open(bool grouped)
    {
        GlobalData::collapsibleQsoList = grouped;
        page = new MyQsoListPage();
        window.layout()->addWidget(page);
        window.show();
        ASSERT_TRUE(settle([&] { return !page->isLoading(); }));
        ui_input::inLoop([] {}); // the new rows' queued shows
    }
    QString snack() const { return host->currentBar() ? host->currentBar()->message() : QString(); }
    QString emptyText() const
    {
        // Labels of earlier redraws are hidden until deleted.
        for (QLabel *l : page->body()->findChildren<QLabel *>("qsoListEmpty"))
            if (l->isVisible())
                return l->text();
        return QString();
    }
    static QStringList menuValues(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                out << a->data().toString();
        menu->deleteLater();
        return out;
    }
    // Opens the page's menu with a click and clicks the entry of that value.
    void pickFromMenu(const QString &value)
    {
        ui_input::click(page->menuButton());
        QMenu *menu = ui_input::waitForMenu();
        ASSERT_TRUE(menu);
        for (QAction *a : menu->actions()) {
            if (a->data().toString() == value) {
                ui_input::click(menu, menu->actionGeometry(a).center());
                return;
            }
        }
        FAIL() << "no menu entry " << value.toStdString();
    }

    QTemporaryDir root;
    ScopedFakeClock clock{1767225600000}; // 2026-01-01 00:00 UTC
    QWidget window;
    AppSnackBarHost *host = nullptr;
    QPointer<MyQsoListPage> page;
};

TEST_F(QsoListPageFixture, FlatListIsOneViewWhoseCardButtonsEditAndDelete)
{
    store({contact("OLD", "ISS", "20240101"), contact("MID", "SO-50", "20250101"), contact("NEW", "AO-7", "20260101")});
    open(false);
    QsoCardListView *list = page->flatList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_TRUE(page->body()->findChildren<QFrame *>(QRegularExpression("^qsoCard_")).isEmpty());
    EXPECT_TRUE(list->model()->index(0, 0).data().toString().startsWith("NEW AO-7"));

    // Delete on the second card: cancelled first, then confirmed.
    ui_input::click(list->viewport(), list->buttonRect(1, QsoCardDelegate::Button::remove).center());
    QDialog *dialog = ui_input::waitForDialog("qsoDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("cancel"));
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
    EXPECT_EQ(runTask(QsoStorageManager::instance().loadQsos()).size(), 3);

    ui_input::click(list->viewport(), list->buttonRect(1, QsoCardDelegate::Button::remove).center());
    dialog = ui_input::waitForDialog("qsoDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("confirm"));
    ASSERT_TRUE(settle([&] { return page->allQsos().size() == 2 && !page->isLoading(); }));
    EXPECT_EQ(calls(runTask(QsoStorageManager::instance().loadQsos())), (QStringList{"NEW", "OLD"}));
    EXPECT_EQ(page->flatList()->model()->rowCount(), 2);

    // Edit on the first card opens the form on that contact.
    ui_input::click(list->viewport(), list->buttonRect(0, QsoCardDelegate::Button::edit).center());
    ASSERT_TRUE(settle([&] { return page->editor() != nullptr; }));
    auto *form = qobject_cast<HomePage2 *>(page->editor());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->field(HomePage2::callsign)->text(), "NEW");
    ui_input::click(form->backButton());
    ASSERT_TRUE(settle([&] { return page->editor() == nullptr && !page->isLoading(); }));
}

TEST_F(QsoListPageFixture, EmptyLogAndFiltersMatchingNothingSayWhy)
{
    for (bool grouped : {true, false}) {
        SCOPED_TRACE(grouped ? "grouped" : "flat");
        open(grouped);
        EXPECT_EQ(page->titleLabel()->text(), "QSO List (0)");
        EXPECT_TRUE(emptyText().contains("No QSOs yet.")) << emptyText().toStdString();
        EXPECT_EQ(menuValues(page->buildMenu()), QStringList{"import"});
        delete page;

        store({contact("DL1AA", "ISS", "20250101")});
        open(grouped);
        EXPECT_TRUE(emptyText().isEmpty());
        ui_input::inLoop([&] { page->callsignFilter()->setText("ZZ"); });
        EXPECT_EQ(page->titleLabel()->text(), "QSO List (0)");
        EXPECT_TRUE(emptyText().contains("No QSOs match your filters")) << emptyText().toStdString();
        if (page->flatList())
            EXPECT_FALSE(page->flatList()->isVisible());
        // Nothing to share; the log can still be imported into and cleared.
        EXPECT_EQ(menuValues(page->buildMenu()), (QStringList{"import", "clear_list"}));
        ui_input::click(page->clearFiltersButton());
        EXPECT_EQ(page->titleLabel()->text(), "QSO List (1)");
        delete page;
        ASSERT_TRUE(runTask(QsoStorageManager::instance().clearAll()));
    }
}

// A user who answers a question with Enter out of habit keeps the log: Cancel
// holds the focus and the default, so Enter, like Escape, says no. Only the
// destructive button itself, reached with Tab and pressed, goes ahead.
TEST_F(QsoListPageFixture, EnterNeverDeletesAndTabReachesTheDestructiveButton)
{
    store({contact("K1AA", "ISS", "20250101"), contact("K2BB", "AO-7", "20250102")});
    open(false);
    QsoCardListView *list = page->flatList();
    ASSERT_NE(list, nullptr);
    const question_keys::Question questions[] = {
        {"qsoDeleteDialog", [&] { ui_input::click(list->viewport(), list->buttonRect(0, QsoCardDelegate::Button::remove).center()); },
         Qt::Key_Space, 1},
        {"qsoClearDialog", [&] { pickFromMenu("clear_list"); }, Qt::Key_Return, 0},
    };
    for (const question_keys::Question &q : questions) {
        SCOPED_TRACE(q.dialog);
        const qsizetype before = runTask(QsoStorageManager::instance().loadQsos()).size();
        for (const auto &[key, mods] : question_keys::answeringNo) {
            question_keys::answerWithKey(q.ask, q.dialog, "cancel", "confirm", key, mods);
            ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
            settle([] { return false; }, 100);
            EXPECT_EQ(runTask(QsoStorageManager::instance().loadQsos()).size(), before);
            EXPECT_EQ(page->allQsos().size(), before);
        }
        question_keys::confirmWithTab(q.ask, q.dialog, "confirm", q.confirmKey);
        ASSERT_TRUE(settle([&] { return page->allQsos().size() == q.leftAfterYes && !page->isLoading(); }));
        EXPECT_EQ(runTask(QsoStorageManager::instance().loadQsos()).size(), q.leftAfterYes);
    }
}

// The list's questions read in the interface's direction, as the program's
// other dialogs do: in Arabic their answers are mirrored (the one English has
// first from the left comes first from the right) and their lines start at
// the right. Each is asked through its own control: the card's delete button,
// the menu's entry.
TEST_F(QsoListPageFixture, TheDeleteAndClearQuestionsFollowTheInterfaceDirection)
{
    store({contact("K1AA", "ISS", "20250101")});
    std::map<std::string, QString> firstInEnglish;
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        GlobalData::languageCode = QString::fromLatin1(language);
        open(false);
        QsoCardListView *list = page->flatList();
        ASSERT_NE(list, nullptr);
        const std::pair<const char *, std::function<void()>> questions[] = {
            {"qsoDeleteDialog", [&] { ui_input::click(list->viewport(), list->buttonRect(0, QsoCardDelegate::Button::remove).center()); }},
            {"qsoClearDialog", [&] { pickFromMenu("clear_list"); }},
        };
        for (const auto &[name, ask] : questions) {
            SCOPED_TRACE(name);
            ask();
            QPointer<QDialog> dialog = ui_input::waitForDialog(QString::fromLatin1(name));
            ASSERT_TRUE(dialog);
            const bool rtl = QLatin1String(language) == QLatin1String("ar");
            const QString first = question_keys::firstAnswerFromLeadingSide(dialog, "cancel", "confirm",
                                                                            rtl ? Qt::RightToLeft : Qt::LeftToRight);
            if (rtl) {
                EXPECT_EQ(first.toStdString(), firstInEnglish[name].toStdString()) << "the answers mirrored";
            } else {
                firstInEnglish[name] = first;
            }
            ui_input::click(dialog->findChild<QPushButton *>("cancel"));
            ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
        }
        delete page;
    }
    GlobalData::languageCode = QStringLiteral("en");
}

TEST_F(QsoListPageFixture, ClearAllAsksFirstAndCancelKeepsTheLog)
{
    struct ClearCase {
        int contacts;
        const char *asked;
        const char *reported;
    };
    const ClearCase cases[] = {
        {3, "This will permanently delete all 3 QSOs from your log. This cannot be undone. Make a backup first.", "3 QSOs cleared"},
        {1, "This will permanently delete all 1 QSO from your log. This cannot be undone. Make a backup first.", "1 QSO cleared"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contacts);
        for (int i = 0; i < c.contacts; ++i)
            store({contact(QStringLiteral("K%1AA").arg(i), "ISS", "20250101")});
        open(true);
        // A filter does not narrow what is cleared.
        ui_input::inLoop([&] { page->callsignFilter()->setText("K0"); });

        pickFromMenu("clear_list");
        QDialog *dialog = ui_input::waitForDialog("qsoClearDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>("message")->text(), c.asked);
        ui_input::click(dialog->findChild<QPushButton *>("cancel"));
        ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
        EXPECT_EQ(runTask(QsoStorageManager::instance().loadQsos()).size(), c.contacts);

        pickFromMenu("clear_list");
        dialog = ui_input::waitForDialog("qsoClearDialog");
        ASSERT_NE(dialog, nullptr);
        ui_input::click(dialog->findChild<QPushButton *>("confirm"));
        ASSERT_TRUE(settle([&] { return snack() == c.reported; }));
        EXPECT_TRUE(runTask(QsoStorageManager::instance().loadQsos()).isEmpty());
        EXPECT_TRUE(page->allQsos().isEmpty());
        EXPECT_TRUE(emptyText().contains("No QSOs yet."));
        delete page;
        clock->advance(10000);
    }
}

// The rows of the grouped list as a reader meets them: header texts, then each card's call sign.
QStringList groupedRows(MyQsoListPage *page)
{
    QStringList out;
    QAbstractItemModel *model = page->groupList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, 0).data().toString();
        out << (text.startsWith(QStringLiteral("▾")) || text.startsWith(QStringLiteral("▸")) ? text : text.section(' ', 0, 0));
    }
    return out;
}

TEST_F(QsoListPageFixture, GroupedListOpensHeadersAndActsOnCardsThroughClicks)
{
    auto sheet = RecordingShareSheet::install();
    ScopedShareDoubles restoreShare;
    store({contact("OLD", "ISS", "20240310"), contact("JUNE", "SO-50", "20250611"), contact("DEC", "AO-91", "20251224"),
           contact("JAN1", "RS-44", "20260102"), contact("JAN2", "AO-7", "20260103")});
    open(true);
    QsoGroupListView *list = page->groupList();
    ASSERT_NE(list, nullptr);
    // The newest year and month open, the other years closed; counts and plurals as the headers show them.
    EXPECT_EQ(groupedRows(page), (QStringList{"▾  2026   2 QSOs", "▾  January   2", "JAN2", "JAN1", "▸  2025   2 QSOs",
                                             "▸  2024   1 QSO"}));
    const qsizetype widgets = page->findChildren<QWidget *>().size();

    // Clicks on headers open and close their groups.
    ui_input::click(list->viewport(), list->headerRect(2025).center());
    EXPECT_EQ(groupedRows(page).mid(4).join('|'), "▾  2025   2 QSOs|▸  December   1|▸  June   1|▸  2024   1 QSO");
    ui_input::click(list->viewport(), list->headerRect(2025, 12).center());
    ui_input::click(list->viewport(), list->headerRect(2026, 1).center());
    EXPECT_EQ(groupedRows(page), (QStringList{"▾  2026   2 QSOs", "▸  January   2", "▾  2025   2 QSOs", "▾  December   1",
                                             "DEC", "▸  June   1", "▸  2024   1 QSO"}));
    // More cards shown make no more widgets.
    EXPECT_EQ(page->findChildren<QWidget *>().size(), widgets);

    // Each button of a card names its action where the pointer rests.
    const struct {
        QsoCardDelegate::Button button;
        const char *tip;
    } tips[] = {{QsoCardDelegate::Button::qsl, "Share QSL Card"},
                {QsoCardDelegate::Button::edit, "Edit QSO"},
                {QsoCardDelegate::Button::remove, "Delete QSO"}};
    for (const auto &t : tips) {
        const QPoint at = list->buttonRect(2, t.button).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), t.tip);
    }
    QToolTip::hideText();

    // The QSL button shares the card of that contact.
    ui_input::click(list->viewport(), list->buttonRect(2, QsoCardDelegate::Button::qsl).center());
    ASSERT_TRUE(settle([&] { return !sheet->calls.isEmpty(); }));
    EXPECT_TRUE(QFileInfo(sheet->calls.last().request.filePaths.value(0)).fileName().startsWith("pelorin_qsl_DEC_"));

    // Edit opens the form on that contact; closing it reloads the list as it was opened.
    ui_input::click(list->viewport(), list->buttonRect(2, QsoCardDelegate::Button::edit).center());
    ASSERT_TRUE(settle([&] { return page->editor() != nullptr; }));
    auto *form = qobject_cast<HomePage2 *>(page->editor());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->field(HomePage2::callsign)->text(), "DEC");
    ui_input::click(form->backButton());
    ASSERT_TRUE(settle([&] { return page->editor() == nullptr && !page->isLoading(); }));
    ui_input::inLoop([] {});
    EXPECT_TRUE(groupedRows(page).contains("DEC"));

    // Delete asks first, then removes that contact only.
    ui_input::click(list->viewport(), list->buttonRect(2, QsoCardDelegate::Button::remove).center());
    QDialog *dialog = ui_input::waitForDialog("qsoDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("confirm"));
    ASSERT_TRUE(settle([&] { return page->allQsos().size() == 4 && !page->isLoading(); }));
    EXPECT_EQ(calls(runTask(QsoStorageManager::instance().loadQsos())), (QStringList{"JAN2", "JAN1", "JUNE", "OLD"}));
    ui_input::inLoop([] {});
    // The reload opens the newest month again; groups opened before stay open.
    EXPECT_EQ(groupedRows(page).join('|'), "▾  2026   2 QSOs|▾  January   2|JAN2|JAN1|▾  2025   1 QSO|▸  June   1|▸  2024   1 QSO");
}

TEST_F(QsoListPageFixture, GroupedListIsWalkedWithTabAndUsedWithTheKeys)
{
    store({contact("DEC", "AO-91", "20251224"), contact("JAN", "RS-44", "20260102")});
    open(true);
    QsoGroupListView *list = page->groupList();
    QApplication::setActiveWindow(&window);
    page->toDateField()->setFocus(Qt::OtherFocusReason);
    ui_input::key(page->toDateField(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->groupDelegate()->focusRow(), 0);

    // Space on a header opens or closes it, as on the header buttons.
    ui_input::key(list, Qt::Key_Space);
    EXPECT_EQ(groupedRows(page).join('|'), "▸  2026   1 QSO|▸  2025   1 QSO");
    ui_input::key(list, Qt::Key_Tab);
    ui_input::key(list, Qt::Key_Space);
    ui_input::key(list, Qt::Key_Tab);
    ui_input::key(list, Qt::Key_Space);
    EXPECT_EQ(groupedRows(page).join('|'), "▸  2026   1 QSO|▾  2025   1 QSO|▾  December   1|DEC");

    // The card's buttons come next: QSL, edit, delete; Return presses the focused one.
    for (int i = 0; i < 3; ++i)
        ui_input::key(list, Qt::Key_Tab);
    EXPECT_EQ(list->groupDelegate()->focusRow(), 3);
    ui_input::key(list, Qt::Key_Return);
    QDialog *dialog = ui_input::waitForDialog("qsoDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("cancel"));
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));

    // Past the last button, Tab leaves the list.
    QApplication::setActiveWindow(&window);
    list->setFocus(Qt::OtherFocusReason);
    ui_input::key(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus());
}

// Tab through the whole page with the keyboard, light and dark: every stop
// shows the focus (3:1 or more against the same place unfocused, a text field
// its caret), none past the list's last card shows nothing, and a card's QSL, edit and delete buttons
// each take the ring the window's icon buttons take, whole on every side.
TEST_F(QsoListPageFixture, EveryTabStopShowsTheFocusAndTheCardButtonsARing)
{
    store({contact("JAN", "RS-44", "20260102")});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        open(true);
        QApplication::setActiveWindow(&window);
        QsoGroupListView *list = page->groupList();
        const std::vector<focus_walk::Stop> stops = focus_walk::tabThrough(&window);
        ASSERT_FALSE(stops.empty());
        int onList = 0;
        for (const focus_walk::Stop &stop : stops) {
            // A text field's mark is its blinking caret, thinner than a ring; it still shows.
            const double needed = qobject_cast<QLineEdit *>(stop.widget) ? 1.5 : 3.0;
            EXPECT_GE(stop.mark, needed) << stop.name.toStdString();
            onList += stop.widget == list;
        }
        EXPECT_EQ(onList, 5) << "two headers and the card's three buttons";

        // The ring around each card button, whole on all four sides.
        ui_input::inLoop([this] { page->toDateField()->setFocus(Qt::OtherFocusReason); });
        for (int headers = 0; headers < 3; ++headers)
            ui_input::windowKey(&window, Qt::Key_Tab);
        for (const auto button : {QsoCardDelegate::Button::qsl, QsoCardDelegate::Button::edit, QsoCardDelegate::Button::remove}) {
            ASSERT_TRUE(list->hasFocus());
            const QRect r = list->buttonRect(0, button);
            const int room = focus_ring::outsideRoom;
            const QRect around = QRect(list->viewport()->mapTo(&window, r.topLeft()), r.size()).adjusted(-room, -room, room, room);
            const QImage with = ink::render(&window);
            ui_input::inLoop([list] { list->clearFocus(); });
            const QImage without = ink::render(&window);
            ui_input::inLoop([list] { list->setFocus(Qt::ShortcutFocusReason); });
            EXPECT_GE(ink::focusMarkContrast(without, with, around, 3), 3.0) << int(button);
            ui_input::windowKey(&window, Qt::Key_Tab);
        }
        delete page;
        ui_input::inLoop([] {});
    }
}

TEST_F(QsoListPageFixture, EachGroupedListPaintsItsCardsInTheThemeItWasOpenedIn)
{
    store({contact("DL1AA", "ISS", "20250101")});
    QList<QRgb> cardColours;
    for (bool dark : {false, true, false}) {
        GlobalData::darkModeEnabled = dark;
        open(true);
        QsoGroupListView *list = page->groupList();
        const QRect card = list->visualRect(list->model()->index(2, 0));
        // Inside the card, clear of its chips and texts.
        cardColours << list->viewport()->grab().toImage().pixel(card.left() + 3, card.center().y());
        delete page;
    }
    GlobalData::darkModeEnabled = false;
    EXPECT_NE(cardColours[0], cardColours[1]);
    EXPECT_EQ(cardColours[0], cardColours[2]);
}

TEST_F(QsoListPageFixture, InArabicTheGroupedCardsAreMirroredAndTheirButtonsStillAct)
{
    store({contact("DL1AA", "ISS", "20250101")});
    GlobalData::languageCode = "ar";
    open(true);
    GlobalData::languageCode = "en";
    QsoGroupListView *list = page->groupList();
    EXPECT_EQ(list->layoutDirection(), Qt::RightToLeft);
    // Delete, edit, QSL from the left edge, as the mirrored row of buttons reads.
    const QRect remove = list->buttonRect(0, QsoCardDelegate::Button::remove);
    const QRect edit = list->buttonRect(0, QsoCardDelegate::Button::edit);
    const QRect qsl = list->buttonRect(0, QsoCardDelegate::Button::qsl);
    EXPECT_LT(remove.right(), edit.left());
    EXPECT_LT(edit.right(), qsl.left());
    EXPECT_LT(qsl.right(), list->viewport()->width() / 2);
    ui_input::click(list->viewport(), remove.center());
    QDialog *dialog = ui_input::waitForDialog("qsoDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    ui_input::click(dialog->findChild<QPushButton *>("cancel"));
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
}

// The title stands beside the back arrow, away from the menu at the far end;
// on a card each caption stands at its column's start with its value right
// after it. Arabic mirrors all of it; English is the control.
TEST_F(QsoListPageFixture, TitleAndCardCaptionsStartOnTheLeadingSideInEitherDirection)
{
    const QsoRecord r = contact("DL1AA", "ISS", "20250101");
    store({r});
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(language);
        open(true);
        GlobalData::languageCode = "en";
        ASSERT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);

        QToolButton *back = nullptr;
        for (QToolButton *b : page->findChildren<QToolButton *>())
            if (b->text() == (rtl ? "→" : "←"))
                back = b;
        ASSERT_NE(back, nullptr);
        const QImage shot = ink::render(&window);
        const auto title = ink::span(shot, ink::rectIn(&window, page->titleLabel()));
        ASSERT_TRUE(title);
        const QRect arrow = ink::rectIn(&window, back);
        const int titleGap = rtl ? arrow.left() - title->second : title->first - arrow.right();
        EXPECT_GT(titleGap, 0) << "the title after the arrow";
        EXPECT_LT(titleGap, 24) << "the title beside the arrow";

        // The painted card: its captions and values where the view's card stamp placed them.
        QsoGroupListView *list = page->groupList();
        ASSERT_NE(list, nullptr);
        const QRect row = list->visualRect(list->model()->index(2, 0));
        const QImage cards = ink::render(list->viewport());
        auto *stamp = list->findChild<QsoCardWidget *>();
        ASSERT_NE(stamp, nullptr);
        ASSERT_EQ(stamp->layoutDirection(), page->layoutDirection());
        const auto inkOf = [&](const QString &text) -> std::optional<std::pair<int, int>> {
            for (QLabel *l : stamp->findChildren<QLabel *>())
                if (l->text() == text && !l->isHidden())
                    return ink::span(cards, QRect(l->mapTo(stamp, QPoint(0, 0)) + row.topLeft(), l->size()));
            ADD_FAILURE() << "no label " << text.toStdString();
            return std::nullopt;
        };
        const struct {
            QString caption, value;
            bool firstColumn;
        } rows[] = {{"Grid:", "JO62", true},
                    {"Date:", r.getFormattedDate(), true},
                    {"Mode:", "FM", true},
                    {"TX:", "2M / 145.990", false},
                    {"My Call:", "G0XYZ", false},
                    {"My Grid:", "IO91wm", false}};
        for (const auto &line : rows) {
            SCOPED_TRACE(line.caption.toStdString());
            const auto caption = inkOf(line.caption);
            const auto value = inkOf(line.value);
            ASSERT_TRUE(caption && value);
            const int gap = rtl ? caption->first - value->second : value->first - caption->second;
            EXPECT_GT(gap, 0) << "the value after its caption";
            // Values of a column line up after its widest caption ("My Grid:").
            EXPECT_LT(gap, 48) << "the value beside its caption";
            // The first column starts at the card's leading edge, the second near its middle.
            const int start = rtl ? caption->second : caption->first;
            const int fromLeading = rtl ? row.right() - start : start - row.left();
            if (line.firstColumn)
                EXPECT_LT(fromLeading, 24);
            else
                EXPECT_GT(fromLeading, row.width() / 3) << "in the second column";
        }
        delete page;
    }
}

// A group header's arrow leads it: at the left in English (the control), at
// the right in Arabic, each as far from its edge. A closed group's arrow points
// along the reading (right, or left in Arabic), an open one's down in both.
// Groups are opened and closed by clicks on their headers.
TEST_F(QsoListPageFixture, GroupHeaderArrowsLeadTheHeaderAndPointTheWayItReads)
{
    store({contact("JAN", "ISS", "20260102"), contact("DEC", "AO-91", "20251224"), contact("JUNE", "SO-50", "20250611"),
           contact("OLD", "ISS", "20240310")});
    const struct Header {
        const char *name;
        int year, month;
        bool open;
    } headers[] = {{"2026, open", 2026, 0, true},
                   {"January, closed by a click", 2026, 1, false},
                   {"December, opened by a click", 2025, 12, true},
                   {"June, closed", 2025, 6, false},
                   {"2024, closed", 2024, 0, false}};
    QHash<QString, std::pair<int, int>> english; // the arrow's distance from the leading edge, and its width
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        GlobalData::languageCode = QString::fromLatin1(language);
        open(true);
        QsoGroupListView *list = page->groupList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        ui_input::click(list->viewport(), list->headerRect(2026, 1).center());
        ui_input::click(list->viewport(), list->headerRect(2025).center());
        ui_input::click(list->viewport(), list->headerRect(2025, 12).center());
        EXPECT_EQ(groupedRows(page), (QStringList{"▾  2026   1 QSO", "▸  January   1", "▾  2025   2 QSOs", "▾  December   1",
                                                 "DEC", "▸  June   1", "▸  2024   1 QSO"}));
        for (const Header &h : headers) {
            SCOPED_TRACE(h.name);
            const QRect inView = list->headerRect(h.year, h.month);
            ASSERT_FALSE(inView.isEmpty());
            // With the page's ground under the list's transparent rows.
            const QImage shot = ink::render(&window);
            const QRect header = inView.translated(list->viewport()->mapTo(&window, QPoint(0, 0)));
            // Glyphs of a word lie closer together than the spaces after the arrow.
            const auto runs = ink::runs(shot, header, 4);
            ASSERT_GE(runs.size(), 3u);
            const auto arrow = rtl ? runs.back() : runs.front();
            const int fromLeading = rtl ? header.right() - arrow.second : arrow.first - header.left();
            const int width = arrow.second - arrow.first + 1;
            const ink::Pointing way = !h.open ? (rtl ? ink::Pointing::left : ink::Pointing::right) : ink::Pointing::down;
            EXPECT_EQ(ink::pointing(shot, QRect(arrow.first, header.top(), width, header.height())), way);
            if (!rtl) {
                english[h.name] = {fromLeading, width};
                continue;
            }
            ASSERT_TRUE(english.contains(h.name));
            EXPECT_NEAR(fromLeading, english[h.name].first, 3) << "as far from the leading edge as in English";
            EXPECT_NEAR(width, english[h.name].second, 1) << "the arrow, not a word of the header";
        }
        delete page;
        QCoreApplication::processEvents();
    }
    GlobalData::languageCode = "en";
}

TEST_F(QsoListPageFixture, AListClosedWhileLoadingLeavesTheNextOneToLoad)
{
    store({contact("DL1AA", "ISS", "20250101"), contact("K1BB", "SO-50", "20250102")});
    GlobalData::collapsibleQsoList = true;
    // Another running copy holds the log, so the first list is still loading
    // when it closes, however fast the read would be.
    FileLock otherCopy(QsoStorageManager::logPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(otherCopy.tryLock(0));
    QPointer<MyQsoListPage> first = new MyQsoListPage();
    window.layout()->addWidget(first);
    window.show();
    ASSERT_TRUE(first->isLoading());
    ui_input::click(first->findChild<QToolButton *>()); // its back arrow
    ASSERT_TRUE(settle([&] { return first.isNull(); }));
    otherCopy.unlock();

    open(true);
    EXPECT_EQ(page->titleLabel()->text(), "QSO List (2)");
    EXPECT_EQ(groupedRows(page), (QStringList{"▾  2025   2 QSOs", "▾  January   2", "K1BB", "DL1AA"}));
}

TEST_F(QsoListPageFixture, PushedOverTheShellItShowsOneBackArrowAndOneTitle)
{
    page = new MyQsoListPage();
    PushedPage pushed(page, "QSO List");
    pushed.resize(560, 800);
    pushed.show();
    ASSERT_TRUE(settle([&] { return !page->isLoading(); }));
    EXPECT_FALSE(pushed.backButton()->isVisible());
    QStringList titles;
    for (QLabel *l : pushed.findChildren<QLabel *>())
        if (l->isVisible() && l->text().startsWith("QSO List"))
            titles << l->text();
    EXPECT_EQ(titles, QStringList{"QSO List (0)"});
    page->setParent(nullptr);
}

// Each filter and date field is captioned, with its icon at its start, so a
// picked date still says which bound it is; the calendar icon opens the picker.
TEST_F(QsoListPageFixture, TheFiltersAndDatesCarryCaptionsAndIconsAndTheCalendarIconPicks)
{
    store({contact("OLD", "ISS", "20250101"), contact("NEW", "SO-50", "20250301")});
    open(false);
    const struct {
        QLineEdit *field;
        const char *caption;
        const char *hint;
    } fields[] = {{page->callsignFilter(), "Filter Callsign", ""},
                  {page->satelliteFilter(), "Filter Satellite", ""},
                  {page->fromDateField(), "From Date", "dd/mm/yyyy"},
                  {page->toDateField(), "To Date", "dd/mm/yyyy"}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.caption);
        QStringList captions;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->buddy() == f.field && l->isVisible())
                captions << l->text();
        EXPECT_EQ(captions, QStringList{f.caption});
        EXPECT_EQ(f.field->placeholderText(), f.hint);
        ASSERT_EQ(f.field->actions().size(), 1);
        EXPECT_FALSE(f.field->actions().first()->icon().isNull());
        const QList<QToolButton *> icons = f.field->findChildren<QToolButton *>();
        ASSERT_EQ(icons.size(), 1);
        EXPECT_TRUE(icons.first()->isVisible());
        EXPECT_LT(icons.first()->geometry().center().x(), f.field->width() / 2) << "at the field's start";
    }

    // The calendar icon of From opens its picker; the date picked filters the list.
    ui_input::click(page->fromDateField()->findChild<QToolButton *>());
    QDialog *picker = ui_input::waitForDialog("qsoFromDatePicker");
    ASSERT_NE(picker, nullptr);
    picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2025, 2, 1));
    ui_input::click(picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
    EXPECT_EQ(page->fromDateField()->text(), "01/02/2025");
    EXPECT_EQ(calls(page->filteredQsos()), QStringList{"NEW"});

    // A click on the field itself opens the To picker; cancelling keeps the bound absent.
    ui_input::click(page->toDateField(), QPoint(page->toDateField()->width() - 10, page->toDateField()->height() / 2));
    picker = ui_input::waitForDialog("qsoToDatePicker");
    ASSERT_NE(picker, nullptr);
    ui_input::click(picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; }));
    EXPECT_TRUE(page->toDateField()->text().isEmpty());
}

// The From and To pickers, opened by a click on their fields, take a day with
// the arrows and Return or with a double click, as OK does, and the list
// follows the bound; Escape leaves the bound and the list as they were.
TEST_F(QsoListPageFixture, TheDatePickersTakeReturnOrADoubleClickAndEscapeCancels)
{
    using namespace date_picker_input;
    ScopedFakeClock clock(QDateTime(QDate(2025, 2, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    store({contact("OLD", "ISS", "20250101"), contact("MID", "SO-50", "20250215"), contact("NEW", "AO-7", "20250301")});
    open(false);
    QApplication::setActiveWindow(&window);
    const auto openPicker = [&](QLineEdit *field, const char *name) -> QDialog * {
        ui_input::click(field, QPoint(field->width() - 10, field->height() / 2));
        return ui_input::waitForDialog(QString::fromLatin1(name));
    };

    QDialog *picker = openPicker(page->fromDateField(), "qsoFromDatePicker");
    ASSERT_NE(picker, nullptr);
    typeKeys(picker, {Qt::Key_Up, Qt::Key_Left});
    EXPECT_EQ(calendarOf(picker)->selectedDate(), QDate(2025, 2, 2));
    typeKeys(picker, {Qt::Key_Return});
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; })) << "Return closes the picker";
    EXPECT_EQ(page->fromDateField()->text(), "02/02/2025");
    EXPECT_EQ(calls(page->filteredQsos()), (QStringList{"NEW", "MID"}));

    picker = openPicker(page->toDateField(), "qsoToDatePicker");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(doubleClickDay(picker, 20));
    ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; })) << "a double click closes the picker";
    EXPECT_EQ(page->toDateField()->text(), "20/02/2025");
    EXPECT_EQ(calls(page->filteredQsos()), QStringList{"MID"});

    for (auto [field, name] : {std::pair{page->fromDateField(), "qsoFromDatePicker"}, std::pair{page->toDateField(), "qsoToDatePicker"}}) {
        SCOPED_TRACE(name);
        const QString before = field->text();
        picker = openPicker(field, name);
        ASSERT_NE(picker, nullptr);
        typeKeys(picker, {Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape});
        ASSERT_TRUE(settle([&] { return page->openDialog() == nullptr; })) << "Escape closes the picker";
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(calls(page->filteredQsos()), QStringList{"MID"});
    }
}

// From and To open their pickers from the keyboard, with any key a drop-down
// opens with, as a click does; Escape there leaves them as they were. The
// focus on them shows, light and dark.
TEST_F(QsoListPageFixture, TheDateFieldsOpenTheirPickersFromTheKeyboardAndShowTheFocus)
{
    store({contact("OLD", "ISS", "20250101")});
    open(false);
    const std::pair<QLineEdit *, const char *> fields[] = {{page->fromDateField(), "qsoFromDatePicker"},
                                                           {page->toDateField(), "qsoToDatePicker"}};
    for (const auto &[field, picker] : fields) {
        SCOPED_TRACE(picker);
        picker_keys::expectEveryKeyOpensAndEscapeKeeps(field, QString::fromLatin1(picker));
    }
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        for (const auto &[field, picker] : fields)
            EXPECT_GE(picker_keys::focusContrast(field, page->callsignFilter()), 3.0) << picker;
    }
}

// The call sign and satellite filters show the focus as the settings page's
// fields do: a 2-pixel edge standing out at 3:1 or more from the field
// unfocused, on every side, light and dark.
TEST_F(QsoListPageFixture, TheFilterFieldsShowTheFocusWithATwoPixelEdgeLightAndDark)
{
    store({contact("OLD", "ISS", "20250101")});
    open(false);
    const std::pair<QLineEdit *, QLineEdit *> fields[] = {{page->callsignFilter(), page->satelliteFilter()},
                                                          {page->satelliteFilter(), page->callsignFilter()}};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        for (const auto &[field, other] : fields) {
            SCOPED_TRACE(field == page->callsignFilter() ? "call sign" : "satellite");
            const field_focus::Edge edge = field_focus::edgeOf(field, other);
            EXPECT_GE(edge.contrast, 3.0);
            EXPECT_EQ(edge.widths, (std::array<int, 4>{2, 2, 2, 2}));
        }
    }
}

// The menu, opened with its button: import, the shares, the QSL cards and the
// e-mail, each with an icon; "Clear List" last, drawn in red.
TEST_F(QsoListPageFixture, TheMenuListsItsEntriesInOrderWithClearListInRed)
{
    store({contact("DL1AA", "ISS", "20250101"), contact("K1BB", "SO-50", "20250102")});
    open(true);
    ui_input::click(page->menuButton());
    QMenu *menu = ui_input::waitForMenu();
    ASSERT_TRUE(menu);
    QStringList values, labels;
    for (QAction *a : menu->actions()) {
        values << (a->isSeparator() ? QStringLiteral("-") : a->data().toString());
        if (!a->isSeparator()) {
            labels << a->text();
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    }
    EXPECT_EQ(values, (QStringList{"import", "-", "image", "csv", "json", "adif", "qsl_cards", "email", "-", "clear_list"}));
    EXPECT_EQ(labels, (QStringList{"Import JSON", "Share as Image", "Share as CSV", "Share as JSON", "Share as ADIF",
                                   "Export QSL cards (2)", "Share by email", "Clear List"}));

    // Red text in the Clear List row, and in no other.
    const QImage shown = menu->grab().toImage();
    const auto redPixels = [&](QAction *a) {
        QRect row = menu->actionGeometry(a);
        // The label only, clear of the icon at the start.
        row.setLeft(row.left() + row.width() / 4);
        int n = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor c = shown.pixelColor(x * shown.width() / menu->width(), y * shown.height() / menu->height());
                n += c.red() > 150 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
            }
        return n;
    };
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->data().toString() == "clear_list")
            EXPECT_GT(redPixels(a), 20);
        else
            EXPECT_EQ(redPixels(a), 0) << a->text().toStdString();
    }
    menu->close();
}

// Editing a contact opened from the list by its card's button: one title and
// one back arrow, on the leading side and pointing to it, in either direction.
TEST_F(QsoListPageFixture, TheEditFormHasOneTitleAndOneBackArrowInEitherDirection)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
    runTask(prefs->setBool(QStringLiteral("tips_enabled"), false));
    PreferenceStore::setInstanceForTests(prefs);
    store({contact("DL1AA", "ISS", "20250101")});
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        GlobalData::languageCode = QString::fromLatin1(language);
        GlobalData::collapsibleQsoList = false;
        MyApp app;
        app.resize(1024, 640);
        app.show();
        auto *list = new MyQsoListPage();
        app.push(list, "QSO List");
        ASSERT_TRUE(settle([&] { return !list->isLoading(); }));
        ui_input::inLoop([] {});
        ui_input::click(list->flatList()->viewport(), list->flatList()->buttonRect(0, QsoCardDelegate::Button::edit).center());
        ASSERT_TRUE(settle([&] { return list->editor() != nullptr; }));
        ui_input::inLoop([] {});
        auto *form = qobject_cast<HomePage2 *>(list->editor());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(app.depth(), 3);
        auto *pushed = qobject_cast<PushedPage *>(form->parentWidget());
        ASSERT_NE(pushed, nullptr);

        const QString titleText = globallables::tr(LabelKey::qsoEntryTitleUpdate);
        QList<QLabel *> titles;
        for (QLabel *l : pushed->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == titleText)
                titles << l;
        const QStringList arrows{"←", "→", QString(QChar(material_icons::arrowBack)), QString(QChar(material_icons::arrowForward))};
        QList<QToolButton *> backs;
        for (QToolButton *b : pushed->findChildren<QToolButton *>())
            if (b->isVisible() && arrows.contains(b->text()))
                backs << b;
        ASSERT_EQ(titles.size(), 1);
        ASSERT_EQ(backs.size(), 1);
        EXPECT_EQ(backs.first(), form->backButton());
        const bool rtl = QLatin1String(language) == QLatin1String("ar");
        const int arrowX = backs.first()->mapTo(pushed, backs.first()->rect().center()).x();
        const int titleX = titles.first()->mapTo(pushed, titles.first()->rect().center()).x();
        EXPECT_EQ(arrowX > titleX, rtl);
        EXPECT_EQ(backs.first()->text(), rtl ? "→" : "←");
        EXPECT_NEAR(titleX, pushed->width() / 2, 4) << "the title in the middle";

        ui_input::click(backs.first());
        ASSERT_TRUE(settle([&] { return list->editor() == nullptr && !list->isLoading(); }));
        EXPECT_EQ(app.depth(), 2);
    }
    GlobalData::languageCode = "en";
    PreferenceStore::setInstanceForTests(nullptr);
}

} // namespace qso_list_tests
