/*
 * Tests drive an AprsMessenger through a fake clock and a sink that records every outgoing line,
 * covering numbering, retries and their end, acks and rejects, incoming messages with the acks
 * they trigger, reset and dispose, and an exchange through a loopback APRS-IS server. Sends are
 * refused until the messenger is told it is verified. Retries are driven by advancing the
 * ScopedFakeClock and pumping the Qt event queue. The helpers build incoming messages and acks,
 * run sendMessage to completion, and count the changed signals fired during one step.
 */
#include "aprs/aprs_messenger.h"

#include "aprs/aprs_is_source.h"
#include "support/aprs_is_fake.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Records every line handed to the sink; answers true at once.
struct RecordingSink {
    // Every line handed to the sink is stored here in order, so tests compare whole transmissions,
    // retries included.
    QStringList lines;
    AprsMessenger::LineSink sink()
    {
        // The lambda captures this, so the RecordingSink must outlive every use of the sink by the
        // messenger.
        return [this](QString line) -> QCoro::Task<bool> {
            lines << line;
            co_return true;
        };
    }
};

// Without a number, msgNo stays at its default, which makes the message one that asks for no ack.
AprsMessage incoming(const char *from, const char *to, const char *text, const char *number = nullptr)
{
    AprsMessage m;
    m.from = QString::fromLatin1(from);
    m.addressee = QString::fromLatin1(to);
    m.text = QString::fromLatin1(text);
    if (number)
        m.msgNo = QString::fromLatin1(number);
    return m;
}

// The addressee is always OH2XYZ-7; with reject set, the number goes into rejNo instead of ackNo.
AprsMessage ack(const char *from, const QString &number, bool reject = false)
{
    AprsMessage m;
    m.from = QString::fromLatin1(from);
    m.addressee = QStringLiteral("OH2XYZ-7");
    (reject ? m.rejNo : m.ackNo) = number;
    return m;
}

// Runs sendMessage to completion; nullopt means the message was accepted, and otherwise the value
// is the refusal text, such as "not verified" or "invalid".
std::optional<QString> sendNow(AprsMessenger &messenger, const char *to, const char *text)
{
    TaskProbe<std::optional<QString>> probe(messenger.sendMessage(QString::fromLatin1(to), QString::fromLatin1(text)));
    EXPECT_TRUE(probe.wait());
    return probe.value();
}

// Connects only for the length of step and disconnects before returning, so the local counter
// captured by reference is never touched afterwards and later emissions are not counted.
int changes(AprsMessenger &m, const std::function<void()> &step)
{
    int n = 0;
    auto c = QObject::connect(&m, &AprsMessenger::changed, [&n] { ++n; });
    step();
    QObject::disconnect(c);
    return n;
}

// Refused sends before verification use no number, but invalid ones do: "one" takes first,
// "bad|text" and the CR/LF addressee take first+1 and first+2, and "two" gets first+3. The peer is
// upper-cased and the text trimmed.
TEST(AprsMessengerSend, NeedsVerificationAndNumbersConsecutively)
{
    ScopedFakeClock clock;
    AprsMessenger m(QStringLiteral("OH2XYZ-7"));
    RecordingSink sink;
    m.setLineSink(sink.sink());
    const int first = m.nextMsgNo();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 90000);
    // A fresh messenger has no verified value yet, and it refuses exactly as it does after
    // setVerified(false).
    EXPECT_EQ(sendNow(m, "DL1ABC", "hi"), QStringLiteral("not verified"));
    m.setVerified(false);
    EXPECT_EQ(sendNow(m, "DL1ABC", "hi"), QStringLiteral("not verified"));
    EXPECT_TRUE(m.entries().isEmpty());
    EXPECT_EQ(m.nextMsgNo(), first);

    m.setVerified(true);
    EXPECT_EQ(sendNow(m, "dl1abc", " one "), std::nullopt);
    EXPECT_EQ(sendNow(m, "DL1ABC", "bad|text"), QStringLiteral("invalid"));
    EXPECT_EQ(sendNow(m, "DL1ABC\r\nX", "injected"), QStringLiteral("invalid"));
    EXPECT_EQ(sendNow(m, "DL1ABC", "two"), std::nullopt);
    ASSERT_EQ(m.entries().size(), 2);
    EXPECT_EQ(m.entries()[0].peer, QStringLiteral("DL1ABC"));
    EXPECT_EQ(m.entries()[0].text, QStringLiteral("one"));
    EXPECT_EQ(m.entries()[0].msgNo, QString::number(first));
    EXPECT_EQ(m.entries()[1].msgNo, QString::number(first + 3)); // invalid sends used their numbers
    // The addressee field is padded to nine characters, so "DL1ABC" is followed by three spaces,
    // and the message number follows "{".
    EXPECT_EQ(sink.lines, (QStringList{"OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :one{" + QString::number(first),
                                       "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :two{" + QString::number(first + 3)}));
    // After 99999 the counter wraps back to 1 rather than reaching 100000.
    m.setNextMsgNo(99999);
    sendNow(m, "DL1ABC", "last");
    EXPECT_EQ(m.nextMsgNo(), 1);
}

// Messages 10, 11 and 12 go out at once. Four retry intervals bring each to five transmissions
// while still sending. The ack for 11 and the reject for 12 settle those two. One more full
// interval turns 10 into failed, so 3 × 5 = 15 lines in all and no timer is left.
TEST(AprsMessengerRetry, FiveTransmissionsThenNoReplyUnlessAnsweredInTime)
{
    ScopedFakeClock clock;
    AprsMessenger m(QStringLiteral("OH2XYZ-7"));
    RecordingSink sink;
    m.setLineSink(sink.sink());
    m.setVerified(true);
    m.setNextMsgNo(10);
    sendNow(m, "DL1ABC", "unanswered");
    sendNow(m, "DL1ABC", "acked");
    sendNow(m, "DL1ABC", "rejected");
    for (int i = 0; i < 4; ++i) {
        clock->advance(AprsMessenger::retryInterval);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(m.entries()[0].attempts, 5);
    EXPECT_EQ(m.entries()[0].status, AprsOutStatus::sending);
    // An ack from another station, or for another number, does nothing.
    EXPECT_EQ(changes(m, [&] { m.onIncoming(ack("G4KLM", "11")); }), 0);
    // Only the first matching ack counts as a change; a repeat of it leaves the entry as it was.
    EXPECT_EQ(changes(m, [&] { m.onIncoming(ack("DL1ABC", "11")); }), 1);
    EXPECT_EQ(changes(m, [&] { m.onIncoming(ack("DL1ABC", "11")); }), 0);
    EXPECT_EQ(changes(m, [&] { m.onIncoming(ack("DL1ABC", "12", true)); }), 1);
    EXPECT_EQ(changes(m, [&] {
        // One millisecond short of the interval after the fifth transmission, nothing has timed
        // out yet.
        clock->advance(AprsMessenger::retryInterval - 1);
        QCoreApplication::processEvents();
    }), 0);
    // The advance alone, without pumping events, is enough to mark the unanswered message failed.
    EXPECT_EQ(changes(m, [&] { clock->advance(1); }), 1);
    EXPECT_EQ(m.entries()[0].status, AprsOutStatus::failed);
    EXPECT_EQ(m.entries()[1].status, AprsOutStatus::acked);
    EXPECT_EQ(m.entries()[2].status, AprsOutStatus::rejected);
    EXPECT_EQ(sink.lines.count("OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :unanswered{10"), 5);
    EXPECT_EQ(sink.lines.count("OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :acked{11"), 5);
    // Settled and failed messages are never sent again, however long the clock runs.
    clock->advance(10 * AprsMessenger::retryInterval);
    EXPECT_EQ(sink.lines.size(), 15);
    EXPECT_EQ(clock->pending(), 0u);
}

// Messages to the own call or to its base call without SSID are acked from the addressee they were
// sent to. Other SSIDs, a sender containing a colon, and anything received before verification get
// no ack, but all are kept as entries. A repeated numbered message is acked again yet stored once.
// A repeated plain one is dropped within duplicateWindowMs.
TEST(AprsMessengerIncoming, AcksAddresseesDropsDuplicatesAndCountsUnread)
{
    ScopedFakeClock clock;
    AprsMessenger m(QStringLiteral("OH2XYZ-7"));
    RecordingSink sink;
    m.setLineSink(sink.sink());
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "before verification", "1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.lines.isEmpty());
    m.setVerified(true);
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "numbered", "2"));
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "numbered", "2"));
    m.onIncoming(incoming("DL1ABC", "OH2XYZ", "to the base", "3"));
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-9", "another ssid", "4"));
    m.onIncoming(incoming("DL1ABC:X", "OH2XYZ-7", "odd sender", "5"));
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "plain"));
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "plain"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Number 2 is acked twice because each copy is acknowledged, even though only one entry is
    // kept.
    EXPECT_EQ(sink.lines, (QStringList{"OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :ack2",
                                       "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :ack2",
                                       "OH2XYZ>APZKRV,TCPIP*::DL1ABC   :ack3"}));
    QStringList texts;
    for (const AprsChatEntry &e : m.entries())
        texts << e.text;
    EXPECT_EQ(texts, (QStringList{"before verification", "numbered", "to the base", "another ssid", "odd sender", "plain"}));
    EXPECT_EQ(m.unreadCount(), 6);
    // At duplicateWindowMs - 1 the plain repeat still counts as a duplicate; one millisecond later
    // it is a new entry.
    clock->advance(AprsMessenger::duplicateWindowMs - 1);
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "plain"));
    EXPECT_EQ(m.entries().size(), 6);
    clock->advance(1);
    m.onIncoming(incoming("DL1ABC", "OH2XYZ-7", "plain"));
    EXPECT_EQ(m.entries().size(), 7);
    // The first markRead clears the unread count and signals once; the second has nothing to
    // change.
    EXPECT_EQ(changes(m, [&] { m.markRead(); }), 1);
    EXPECT_EQ(changes(m, [&] { m.markRead(); }), 0);
}

// reset empties the entries and switches to the new call but keeps the verified state. With
// dispose, no retry of either message is ever sent, so only the two first transmissions appear.
// Advancing the clock after the messenger is destroyed exercises any timer left behind.
TEST(AprsMessengerLifecycle, ResetAndDisposeStopEveryRetry)
{
    ScopedFakeClock clock;
    RecordingSink sink;
    auto m = std::make_unique<AprsMessenger>(QStringLiteral("OH2XYZ-7"));
    m->setLineSink(sink.sink());
    m->setVerified(true);
    sendNow(*m, "DL1ABC", "first");
    m->reset(QStringLiteral("OH2XYZ-9"));
    EXPECT_TRUE(m->entries().isEmpty());
    EXPECT_EQ(m->verified(), std::optional<bool>(true));
    sendNow(*m, "DL1ABC", "second");
    m->dispose();
    clock->advance(10 * AprsMessenger::retryInterval);
    EXPECT_EQ(sink.lines.size(), 2);
    m->onIncoming(incoming("DL1ABC", "OH2XYZ-9", "late", "9"));
    EXPECT_EQ(m->entries().size(), 1);
    m.reset();
    clock->advance(10 * AprsMessenger::retryInterval);
}

// AprsIsSource logs in to the fake server. Its verifiedChanged feeds setVerified and its messages
// feed onIncoming, so the messenger sees the server's traffic directly. The peer sends an ack for
// 500 and the message numbered 77 twice. The result is one acked entry, one stored "hi back" and
// two ack77 lines.
TEST(AprsMessengerEndToEnd, ExchangesMessagesThroughTheLoopbackServer)
{
    AprsIsFake fake;
    AprsIsSource src;
    AprsMessenger m(QStringLiteral("OH2XYZ-7"));
    m.setNextMsgNo(500);
    m.setLineSink([&src](QString line) { return src.send(std::move(line)); });
    QObject::connect(&src, &AprsIsSource::verifiedChanged, &m, &AprsMessenger::setVerified);
    QObject::connect(&src, &AprsIsSource::messages, &m, &AprsMessenger::onIncoming);
    TaskProbe<AprsIsResult> login(src.open(QStringLiteral("OH2XYZ-7"), QStringLiteral("12345")));
    ASSERT_TRUE(login.wait());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return m.verified() == std::optional<bool>(true); }));

    sendNow(m, "DL1ABC", "hello");
    fake.peer.send("DL1ABC>APRS,TCPIP*,qAC,T2TEST::OH2XYZ-7 :ack500\r\n"
                   "DL1ABC>APRS,TCPIP*,qAC,T2TEST::OH2XYZ-7 :hi back{77\r\n"
                   "DL1ABC>APRS,TCPIP*,qAC,T2TEST::OH2XYZ-7 :hi back{77\r\n");
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] {
        return m.entries().size() == 2 && fake.peer.receivedLines().size() >= 4;
    }));
    EXPECT_EQ(m.entries()[0].status, AprsOutStatus::acked);
    EXPECT_EQ(m.entries()[1].text, QStringLiteral("hi back"));
    const QList<QByteArray> lines = fake.peer.receivedLines();
    // The first line the fake received comes before the message traffic and is not checked; the
    // lines are kept with their trailing carriage return.
    EXPECT_EQ(lines[1], "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :hello{500\r");
    EXPECT_EQ(lines[2], "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :ack77\r");
    EXPECT_EQ(lines[3], "OH2XYZ-7>APZKRV,TCPIP*::DL1ABC   :ack77\r");
}

} // namespace
