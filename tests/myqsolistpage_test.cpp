#include "myqsolistpage.h"

#include "globaldata.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/qso_card_list.h"
#include "homepage2.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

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
    EXPECT_NE(page->body()->findChild<QPushButton *>("month_2024-03"), nullptr);
    EXPECT_EQ(page->body()->findChild<QPushButton *>("month_2023-01"), nullptr);

    page->callsignFilter()->setText("dl1");
    EXPECT_EQ(calls(page->filteredQsos()), (QStringList{"DL1AA", "DL1AA"}));
    page->satelliteFilter()->setText("50");
    EXPECT_EQ(calls(page->filteredQsos()), QStringList{"DL1AA"});
    page->clearFiltersButton()->click();
    EXPECT_EQ(page->filteredQsos().size(), 4);

    // Delete the newest: the test answers the dialog.
    settle([&] { return page->body()->findChild<QWidget *>("qsoCard_0") != nullptr; });
    auto *card = page->body()->findChild<QWidget *>("qsoCard_0");
    ASSERT_NE(card, nullptr);
    const QString doomed = card->findChild<QLabel *>()->text();
    card->findChild<QToolButton *>("delete")->click();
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
        QMenu *menu = nullptr;
        ASSERT_TRUE(ui_input::spinUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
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

} // namespace qso_list_tests
