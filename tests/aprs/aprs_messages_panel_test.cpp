/*
 * Drives the APRS messages dialog through real widget events. AprsMessagesPanel::show opens a
 * dialog under a host widget; the tests find it and its children by object name, type and click
 * through ui_input helpers. They feed the AprsMessenger verification changes, acks and incoming
 * messages, then read hints, errors, counters and entry headers. A fake clock and fixed time zone
 * make header times exact, and a recording sink captures outgoing lines instead of sending them.
 */
#include "aprs/aprs_messages_panel.h"

#include "globaldata.h"
#include "support/fake_clock.h"
#include "support/scoped_time_zone.h"
#include "support/ui_input.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Collects every line the messenger would send and reports each send as successful at once; the
// lambda captures this, so the sink must outlive the messenger's use of it.
struct RecordingSink {
    QStringList lines;
    AprsMessenger::LineSink sink()
    {
        return [this](QString line) -> QCoro::Task<bool> {
            lines << line;
            co_return true;
        };
    }
};

QDialog *openedDialog(QWidget *host)
{
    // Pending events are processed first so a just-shown dialog is visible; then the first visible
    // dialog parented to host is returned, or null.
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->parentWidget() == host && d->isVisible())
            return d;
    return nullptr;
}

template <typename T>
T *child(QWidget *root, const char *name)
{
    // A null root or a missing child both give null, which tests use to check that a widget is
    // absent.
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

QStringList entryHeaders(QWidget *root)
{
    QStringList out;
    // Only headers visible within the dialog count, and the U+202A and U+202C direction marks are
    // stripped so headers compare as plain text.
    for (QLabel *l : root->findChildren<QLabel *>(QStringLiteral("aprsMsgHeader")))
        if (l->isVisibleTo(root))
            out << l->text().remove(QChar(0x202A)).remove(QChar(0x202C));
    return out;
}

void typeInto(QLineEdit *edit, const QString &text)
{
    // Characters go in one KeyPress at a time inside the event loop, so the field's validator and
    // length limit act as for real typing.
    ui_input::inLoop([&] {
        edit->setFocus();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    });
}

void click(QToolButton *button)
{
    ui_input::inLoop([button] { button->click(); });
}

class AprsMessagesPanelTest : public ::testing::Test {
protected:
    // The language is fixed to English because hint texts are compared word for word.
    void SetUp() override { GlobalData::languageCode = QStringLiteral("en"); }
    ScopedFakeClock clock;
    QWidget host;
};

TEST_F(AprsMessagesPanelTest, HintsFollowPasscodeAndVerification)
{
    AprsMessenger messenger(QStringLiteral("OH2XYZ-7"));
    // Without a passcode the hint asks for one; the empty-list note names the base call without
    // SSID.
    AprsMessagesPanel::show(&host, &messenger, false);
    QDialog *dialog = openedDialog(&host);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(child<QLabel>(dialog, "aprsMsgHintLine")->text(),
              QStringLiteral("Sending needs your APRS-IS passcode in Settings. Messages to you are shown without it."));
    EXPECT_TRUE(child<QLabel>(dialog, "aprsMsgEmpty")->text().contains(QStringLiteral("Messages to OH2XYZ appear")));
    ui_input::inLoop([dialog] { dialog->reject(); });

    // With a passcode but no verification yet, the composer's To field is absent until
    // setVerified(true).
    AprsMessagesPanel::show(&host, &messenger, true);
    dialog = openedDialog(&host);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(child<QLabel>(dialog, "aprsMsgHintLine")->text(), QStringLiteral("Checking your passcode for OH2XYZ-7 with APRS-IS…"));
    EXPECT_FALSE(child<QLineEdit>(dialog, "aprsMsgTo"));
    ui_input::inLoop([&] { messenger.setVerified(false); });
    EXPECT_TRUE(child<QLabel>(dialog, "aprsMsgHintLine")->text().startsWith(QStringLiteral("APRS-IS did not accept your passcode for OH2XYZ-7")));
    ui_input::inLoop([&] { messenger.setVerified(true); });
    EXPECT_TRUE(child<QLineEdit>(dialog, "aprsMsgTo"));
    EXPECT_TRUE(child<QToolButton>(dialog, "aprsMsgSend")->isEnabled());
    ui_input::inLoop([dialog] { dialog->reject(); });
}

TEST_F(AprsMessagesPanelTest, TheComposerSendsUpperCaseAndShowsStatusAndErrors)
{
    ScopedTimeZone zone("Europe/Helsinki");
    // 23:05 Helsinki summer time is UTC+3, so the header shows 20:05Z.
    clock->setNow(QDateTime(QDate(2026, 7, 1), QTime(23, 5), QTimeZone("Europe/Helsinki")).toMSecsSinceEpoch());
    AprsMessenger messenger(QStringLiteral("OH2XYZ-7"));
    RecordingSink sink;
    messenger.setLineSink(sink.sink());
    messenger.setVerified(true);
    // The next number is 7, so the line ends "{7" and the later ack 7 matches it.
    messenger.setNextMsgNo(7);
    AprsMessagesPanel::show(&host, &messenger, true);
    QDialog *dialog = openedDialog(&host);
    ASSERT_TRUE(dialog);

    typeInto(child<QLineEdit>(dialog, "aprsMsgTo"), QStringLiteral("dl1abc-10x"));
    // The field upper-cases and stops at nine characters, so the trailing x is dropped.
    EXPECT_EQ(child<QLineEdit>(dialog, "aprsMsgTo")->text(), QStringLiteral("DL1ABC-10")); // nine at most
    typeInto(child<QLineEdit>(dialog, "aprsMsgText"), QStringLiteral("a|b"));
    click(child<QToolButton>(dialog, "aprsMsgSend"));
    EXPECT_EQ(child<QLabel>(dialog, "aprsMsgError")->text(), QStringLiteral("APRS cannot carry this character: |"));
    // The forbidden bar is reported before anything reaches the sink.
    EXPECT_TRUE(sink.lines.isEmpty());

    child<QLineEdit>(dialog, "aprsMsgText")->clear();
    typeInto(child<QLineEdit>(dialog, "aprsMsgText"), QStringLiteral("hello"));
    EXPECT_EQ(child<QLabel>(dialog, "aprsMsgCounter")->text(), QStringLiteral("5/67"));
    click(child<QToolButton>(dialog, "aprsMsgSend"));
    // Sending runs asynchronously, so the loop spins until the sink holds the line.
    ui_input::spinUntil([&] { return !sink.lines.isEmpty(); });
    // A nine-character addressee fills the field, so no padding precedes the colon.
    EXPECT_EQ(sink.lines, QStringList{"OH2XYZ-7>APZKRV,TCPIP*::DL1ABC-10:hello{7"});
    EXPECT_EQ(child<QLineEdit>(dialog, "aprsMsgText")->text(), QString());
    // After a send the text is cleared, the recipient kept and the error label removed.
    EXPECT_EQ(child<QLineEdit>(dialog, "aprsMsgTo")->text(), QStringLiteral("DL1ABC-10"));
    EXPECT_FALSE(child<QLabel>(dialog, "aprsMsgError"));
    EXPECT_EQ(entryHeaders(dialog), QStringList{"DL1ABC-10  ·  20:05Z  ·  sending…"});

    AprsMessage ack;
    ack.from = QStringLiteral("DL1ABC-10");
    ack.ackNo = QStringLiteral("7");
    // An ack from the recipient carrying number 7 turns the entry from sending to delivered.
    ui_input::inLoop([&] { messenger.onIncoming(ack); });
    EXPECT_EQ(entryHeaders(dialog), QStringList{"DL1ABC-10  ·  20:05Z  ·  delivered"});

    // An inner space in the recipient names the call error.
    child<QLineEdit>(dialog, "aprsMsgTo")->setText(QStringLiteral("DL1 ABC"));
    typeInto(child<QLineEdit>(dialog, "aprsMsgText"), QStringLiteral("x"));
    click(child<QToolButton>(dialog, "aprsMsgSend"));
    EXPECT_EQ(child<QLabel>(dialog, "aprsMsgError")->text(), QStringLiteral("Enter the callsign to send to (up to 9 characters)."));

    // The field holds 67 UTF-16 units: emoji count two each, so nothing typed can be refused whole.
    QLineEdit *text = child<QLineEdit>(dialog, "aprsMsgText");
    text->clear();
    QString emoji;
    for (int i = 0; i < 40; ++i)
        emoji += QString::fromUtf8("\xf0\x9f\x93\xa1");
    // setText bypasses typing, yet the field's 67-unit limit still holds for 40 two-unit
    // characters.
    text->setText(emoji);
    EXPECT_LE(text->text().size(), 67);
    ui_input::inLoop([dialog] { dialog->reject(); });
}

TEST_F(AprsMessagesPanelTest, ClosingLeavesNothingUnreadAndDropsTheFocus)
{
    AprsMessenger messenger(QStringLiteral("OH2XYZ-7"));
    messenger.setVerified(true);
    AprsMessage m;
    m.from = QStringLiteral("DL1ABC");
    m.addressee = QStringLiteral("OH2XYZ-7");
    m.text = QStringLiteral("first");
    messenger.onIncoming(m);
    EXPECT_EQ(messenger.unreadCount(), 1);
    bool closed = false;
    // The coroutine runs until show suspends, leaving the dialog open; closed becomes true only
    // once the dialog finishes.
    [](QWidget *host, AprsMessenger *messenger, bool *closed) -> QCoro::Task<> {
        co_await AprsMessagesPanel::show(host, messenger, true);
        *closed = true;
    }(&host, &messenger, &closed);
    QDialog *dialog = openedDialog(&host);
    ASSERT_TRUE(dialog);
    // Opening the panel marks the waiting message read.
    EXPECT_EQ(messenger.unreadCount(), 0);
    m.text = QStringLiteral("second");
    ui_input::inLoop([&] { messenger.onIncoming(m); });
    // A message arriving while the panel is open counts as unread until closing, and the list
    // shows both entries.
    EXPECT_EQ(messenger.unreadCount(), 1);
    EXPECT_EQ(child<QWidget>(dialog, "aprsMsgList")->findChildren<QLabel *>(QStringLiteral("aprsMsgText")).size(), 2);
    click(child<QToolButton>(dialog, "aprsMsgClose"));
    ASSERT_TRUE(ui_input::spinUntil([&] { return closed; }));
    // Closing clears the unread count and leaves no widget with focus.
    EXPECT_EQ(messenger.unreadCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
