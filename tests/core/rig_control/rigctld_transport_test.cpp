/*
 * Drives the rigctld line transport against a loopback peer over real sockets. The tests check how
 * received bytes are cut into lines and how a lost connection is reported. They also check that
 * overlapping connects, early closes and dispose keep stale sockets quiet. Connected builds the
 * peer and a transport aimed at its port, and records every lines and errors signal. Each test
 * opens, feeds bytes from the peer side, pumps the event loop, then compares what was recorded.
 */
#include "rig_control/transport/rigctld_transport.h"

#include "support/loopback_line_peer.h"
#include "support/test_support.h"


#include <gtest/gtest.h>

namespace {

namespace rigctld_transport_test {

struct Connected {
    LoopbackLinePeer peer;
    // peer is declared first, so it exists and is listening when this initializer reads its port.
    RigctldTransport transport{QStringLiteral("127.0.0.1"), peer.port()};
    QStringList lines;
    QStringList errors;

    Connected()
    {
        // Using the transport as the context object ties both recorders to its lifetime.
        QObject::connect(&transport, &RigctldTransport::lines, &transport, [this](const QString &l) { lines << l; });
        QObject::connect(&transport, &RigctldTransport::errors, &transport, [this](const QString &e) { errors << e; });
    }
    bool open()
    {
        const RigctldTransportResult r = runTask(transport.connect());
        // Counts as open only when connect reported success and the peer has accepted the client,
        // so sends from the peer cannot race the accept.
        return r.ok && LoopbackLinePeer::waitUntil([this] { return peer.hasClient(); });
    }
    // Lets queued deliveries and late socket events run.
    static void settle(int ms = 100) { LoopbackLinePeer::waitUntil([] { return false; }, ms); }
};

} // namespace rigctld_transport_test

using namespace rigctld_transport_test;

TEST(RigctldTransport, SplitsReceivedBytesIntoLinesWhateverTheEndMarkOrChunking)
{
    struct Case {
        const char *why;
        QList<QByteArray> chunks;
        QStringList expected;
    };
    // The 64 KiB cases send 70000 bytes, more than 65536, with no end mark; everything up to the
    // next LF is thrown away, so only next survives, whether the excess comes in one read or two.
    // In the empty-lines case \n, \r\n and \r are three end marks, giving three empty strings.
    const QList<Case> cases = {
        {"a CR LF ends one line, without the CR", {"RPRT 0\r\n"}, {"RPRT 0"}},
        {"CR, LF and CR LF all end a line", {"a\rb\nc\r\nd\n"}, {"a", "b", "c", "d"}},
        {"a CR LF split across two reads is still one end mark", {"Freq: 1\r", "\nRPRT 0\n"}, {"Freq: 1", "RPRT 0"}},
        {"a line split across reads arrives whole", {"Fr", "eq: 14", "5000000\n"}, {"Freq: 145000000"}},
        {"empty lines are delivered", {"\n\r\n\r"}, {"", "", ""}},
        {"bytes that are not UTF-8 become replacement characters",
         {QByteArray("\xff\xfe" "ok\n"), QByteArray("\xc3\xa9\n")},
         {QString(QChar(0xFFFD)) + QChar(0xFFFD) + "ok", QString(QChar(0xE9))}},
        {"an endless line over 64 KiB is dropped up to its end mark",
         {QByteArray(70000, 'x'), QByteArray(1000, 'y') + "\nnext\n"}, {"next"}},
        {"an endless line over 64 KiB in one read is dropped too", {QByteArray(70000, 'x') + "\nnext\n"}, {"next"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Connected link;
        ASSERT_TRUE(link.open());
        for (const QByteArray &chunk : c.chunks) {
            link.peer.send(chunk);
            // The pause between chunks gives each chunk the chance to arrive as its own read,
            // which the split cases depend on.
            Connected::settle(30);
        }
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return link.lines.size() >= c.expected.size(); }));
        // Once the expected count is reached, a further pause lets any extra line show up so the
        // exact comparison catches it.
        Connected::settle(50);
        EXPECT_EQ(link.lines, c.expected);
        EXPECT_TRUE(link.transport.isConnected());
        EXPECT_TRUE(link.errors.isEmpty());
    }
}

TEST(RigctldTransport, AnUnterminatedLastLineArrivesWhenThePeerClosesThenOneLoss)
{
    Connected link;
    ASSERT_TRUE(link.open());
    link.peer.send("first\nsecond");
    link.peer.closeClient();
    // Waiting for the error and then settling lets the flushed tail line and any second error land
    // before the lists are checked.
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !link.errors.isEmpty(); }));
    Connected::settle();
    EXPECT_EQ(link.lines, (QStringList{"first", "second"}));
    // Exactly one error: the close is reported once, not once per line or per socket event.
    EXPECT_EQ(link.errors, QStringList{"Rig connection closed."});
    EXPECT_FALSE(link.transport.isConnected());

    // The transport stays usable: a new connect opens a new socket.
    ASSERT_TRUE(link.open());
    EXPECT_EQ(link.peer.connections(), 2);
}

TEST(RigctldTransport, ClosingFirstSilencesThePeersLaterClose)
{
    Connected link;
    ASSERT_TRUE(link.open());
    // Closing from this side first means the peer's later send and close must produce neither a
    // line nor a loss report.
    link.transport.closeConnection();
    link.peer.send("late\n");
    link.peer.closeClient();
    Connected::settle(200);
    EXPECT_TRUE(link.lines.isEmpty());
    EXPECT_TRUE(link.errors.isEmpty());
}

TEST(RigctldTransport, ASecondConnectOvertakesTheFirstAndOnlyItsSocketSpeaks)
{
    Connected link;
    // Both connects start before either finishes, so the second takes over and the first resolves
    // with the overtaken error.
    TaskProbe<RigctldTransportResult> first(link.transport.connect());
    TaskProbe<RigctldTransportResult> second(link.transport.connect());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    EXPECT_FALSE(first.value().ok);
    EXPECT_EQ(first.value().error, "connect() overtaken by teardown");
    EXPECT_TRUE(second.value().ok);

    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return link.peer.connections() == 2; }));
    Connected::settle();
    link.peer.send("hello\n"); // the peer keeps the newest connection
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !link.lines.isEmpty(); }));
    EXPECT_EQ(link.lines, QStringList{"hello"});
    EXPECT_TRUE(link.errors.isEmpty());
}

TEST(RigctldTransport, SendLineWritesOneLfAndRefusesWithoutAConnection)
{
    Connected link;
    const RigctldTransportResult before = link.transport.sendLine(QStringLiteral("+f"));
    EXPECT_FALSE(before.ok);
    EXPECT_EQ(before.error, "sendLine() while not connected");

    ASSERT_TRUE(link.open());
    EXPECT_TRUE(link.transport.sendLine(QStringLiteral("+F 145800000")).ok);
    // é goes out as the two UTF-8 bytes c3 a9, and each line gets a single LF with no CR.
    EXPECT_TRUE(link.transport.sendLine(QString::fromUtf8("\\set_x é")).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return link.peer.receivedLines().size() == 2; }));
    EXPECT_EQ(link.peer.received(), QByteArray("+F 145800000\n\\set_x \xc3\xa9\n"));

    link.peer.closeClient();
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !link.errors.isEmpty(); }));
    // After the loss the transport refuses on its own state, so nothing more reaches the peer, as
    // the count of two below confirms.
    EXPECT_EQ(link.transport.sendLine(QStringLiteral("+f")).error, "sendLine() while not connected");
    Connected::settle();
    EXPECT_EQ(link.peer.receivedLines().size(), 2);
}

TEST(RigctldTransport, AnUnreachablePortIsReportedWithHostAndPort)
{
    Connected link;
    // Taking the peer's port and then stopping it gives a port nothing listens on.
    const quint16 port = link.peer.port();
    link.peer.stopListening();
    RigctldTransport transport(QStringLiteral("127.0.0.1"), port);
    QStringList errors;
    QObject::connect(&transport, &RigctldTransport::errors, &transport, [&](const QString &e) { errors << e; });
    // Both the returned result and the errors signal report the failure, but only the signal's
    // text is pinned down.
    const RigctldTransportResult r = runTask(transport.connect());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not reach rig control at 127.0.0.1:%1.").arg(port)});
    EXPECT_FALSE(transport.isConnected());
}

TEST(RigctldTransport, AfterDisposeNothingConnectsAndNothingIsPosted)
{
    Connected link;
    ASSERT_TRUE(link.open());
    link.peer.send("pending\n");
    // dispose is called twice to show a repeat is harmless; after it, the pending line, the peer's
    // close and the later connect must all leave no trace.
    link.transport.dispose();
    link.transport.dispose();
    link.peer.closeClient();
    Connected::settle(200);
    EXPECT_TRUE(link.lines.isEmpty());
    EXPECT_TRUE(link.errors.isEmpty());
    const RigctldTransportResult r = runTask(link.transport.connect());
    EXPECT_EQ(r.error, "RigctldTransport used after dispose()");
    // The count stays at one, so the refused connect never opened a socket.
    EXPECT_EQ(link.peer.connections(), 1);
}

} // namespace
