/*
 * Checks the APRS bulletins panel: its age labels, how it gathers the bulletins of many stations
 * into one newest-first list, and the dialog it opens. The static helpers ageLabel, anyAvailable
 * and collectEntries are called directly with fixed instants. show is run as a coroutine through
 * TaskProbe against a host widget, and its dialog is then found among the top-level widgets by
 * object name. The show call returns at once when there is nothing to list. Otherwise it stays
 * pending until the dialog's close button is clicked.
 */
#include "aprs/aprs_bulletins_panel.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "support/ui_input.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Builds a station heard at the given time and replaces its bulletin map with the one passed; the
// tests read only the callsign, the heard time and the bulletins.
AprsStation withBulletins(const char *call, const QDateTime &heard, AprsOrderedMap bulletins)
{
    AprsStation s(QString::fromLatin1(call), QStringLiteral("KP20le"), heard, 60, 24);
    s.bulletins = std::move(bulletins);
    return s;
}

TEST(AprsBulletinsPanel, AgesRoundHalvesUp)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    // Each case pairs seconds before now with the expected label. 89 s is 1.48 min and gives "1m",
    // while 90 s is 1.5 min and rounds up to "2m". 5400 s is 1.5 h and gives "2h". 3599 s rounds
    // to "60m" and stays in minutes, because hours start at 3600 s.
    const struct {
        qint64 s;
        const char *label;
    } cases[] = {{0, "0s"}, {59, "59s"}, {60, "1m"}, {89, "1m"}, {90, "2m"}, {3599, "60m"}, {3600, "1h"}, {5399, "1h"}, {5400, "2h"}};
    for (const auto &c : cases)
        EXPECT_EQ(AprsBulletinsPanel::ageLabel(now.addSecs(-c.s), now), QString::fromLatin1(c.label)) << c.s;
}

TEST(AprsBulletinsPanel, EntriesAreNewestFirstAndEqualTimesKeepTheirOrder)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    // An empty station list has nothing available.
    EXPECT_FALSE(AprsBulletinsPanel::anyAvailable({}));
    // A station with no bulletins and one with an empty map both count as having nothing.
    const AprsStation none(QStringLiteral("NONE"), QString(), now, 0, 0);
    const AprsStation empty = withBulletins("EMPTY", now, {});
    EXPECT_FALSE(AprsBulletinsPanel::anyAvailable({none, empty}));
    const AprsStation old = withBulletins("OLD", now.addSecs(-300), {{QStringLiteral("BLN1"), QStringLiteral("old one")}});
    const AprsStation fresh = withBulletins("FRESH", now.addSecs(-10),
                                            {{QStringLiteral("BLNB"), QStringLiteral("b")}, {QStringLiteral("BLNA"), QStringLiteral("a")}});
    EXPECT_TRUE(AprsBulletinsPanel::anyAvailable({none, old}));
    // Every station's bulletins are flattened, and each entry carries its station's heard time.
    // FRESH (10 s ago) sorts before OLD (300 s ago). FRESH's two bulletins share one time, so they
    // keep their given order, BLNB before BLNA, rather than being sorted by identifier.
    const auto entries = AprsBulletinsPanel::collectEntries({old, none, fresh, empty});
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].identifier, QStringLiteral("BLNB"));
    EXPECT_EQ(entries[1].identifier, QStringLiteral("BLNA"));
    EXPECT_EQ(entries[2].sender, QStringLiteral("OLD"));
    EXPECT_EQ(entries[2].time, now.addSecs(-300));
}

TEST(AprsBulletinsPanel, TheDialogListsTheEntriesAndClosesOnItsCross)
{
    // The fake clock pins now, so the dialog's ages are exact: 10 s shows "10s" and 300 s shows
    // "5m".
    ScopedFakeClock clock;
    const QDateTime now = clock->nowUtc();
    QWidget host;
    host.resize(400, 400);
    host.show();
    // No entries: nothing opens and the call completes at once.
    TaskProbe<bool> nothing([](QWidget *h) -> QCoro::Task<bool> {
        co_await AprsBulletinsPanel::show(h, {});
        co_return true;
    }(&host));
    ASSERT_TRUE(nothing.wait(1000));

    const QList<AprsStation> stations{
        withBulletins("OLD", now.addSecs(-300), {{QStringLiteral("BLN1"), QStringLiteral("net tonight")}}),
        withBulletins("FRESH", now.addSecs(-10), {{QStringLiteral("BLNQ"), QStringLiteral("ISS on 145.825")}})};
    TaskProbe<bool> shown([](QWidget *h, QList<AprsStation> s) -> QCoro::Task<bool> {
        co_await AprsBulletinsPanel::show(h, s);
        co_return true;
    }(&host, stations));
    QDialog *dialog = nullptr;
    // show opens the dialog asynchronously, so events are pumped until a visible top-level widget
    // with this object name appears.
    ASSERT_TRUE(ui_input::spinUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("aprsBulletinsDialog") && w->isVisible())
                dialog = qobject_cast<QDialog *>(w);
        return dialog != nullptr;
    }));
    // The title counts the listed entries, and the labels follow entry order, so the fresher
    // station's text comes first.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("aprsBulletinsTitle"))->text(), QStringLiteral("APRS Bulletins (2)"));
    const auto texts = dialog->findChildren<QLabel *>(QStringLiteral("aprsBulletinText"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("ISS on 145.825"));
    const auto ages = dialog->findChildren<QLabel *>(QStringLiteral("aprsBulletinAge"));
    EXPECT_EQ(ages[0]->text(), QStringLiteral("10s"));
    EXPECT_EQ(ages[1]->text(), QStringLiteral("5m"));
    // show is still awaiting while the dialog stays open; only the click on its close cross lets
    // the task finish.
    EXPECT_FALSE(shown.done());
    ui_input::click(dialog->findChild<QToolButton *>(QStringLiteral("aprsBulletinsClose")));
    ASSERT_TRUE(shown.wait());
}

} // namespace
