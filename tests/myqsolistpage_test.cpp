#include "myqsolistpage.h"

#include "globaldata.h"
#include "platform/folders.h"
#include "services/qso_storage_manager.h"
#include "support/test_support.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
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

} // namespace qso_list_tests
