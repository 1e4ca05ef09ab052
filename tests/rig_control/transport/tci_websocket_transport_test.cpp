/*
 * Tests the TCI WebSocket transport against TciFake, a loopback TCI server. Text messages become
 * byte blocks in both directions and binary messages are ignored. Each way of losing the server
 * posts exactly one error, an unreachable port fails in a way the client can retry, an opening
 * that never completes ends after the open time-out under a fake clock, and misuse gets its own
 * text. Listener keeps both the joined bytes and each block as it was posted, so a test can check
 * that one message arrives as one block.
 */
#include "rig_control/transport/tci_websocket_transport.h"

#include "support/fake_clock.h"
#include "support/loopback_line_peer.h"
#include "support/tci_fake.h"
#include "support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

namespace tci_websocket_transport_test {

// Records each posted block separately as well as joined, plus every error, in arrival order.
struct Listener {
    QByteArray bytes;
    QList<QByteArray> blocks;
    QStringList errors;
    explicit Listener(RigByteTransport &t)
    {
        QObject::connect(&t, &RigByteTransport::bytes, &t, [this](const QByteArray &b) {
            bytes += b;
            blocks << b;
        });
        QObject::connect(&t, &RigByteTransport::errors, &t, [this](const QString &m) { errors << m; });
    }
};

// The condition never holds, so this just runs the event loop for ms milliseconds.
void spinFor(int ms)
{
    LoopbackLinePeer::waitUntil([] { return false; }, ms);
}

TEST(TciWebSocketTransport, TextMessagesAreBlocksBothWaysAndBinaryOnesAreIgnored)
{
    TciFake server;
    TciWebSocketTransport transport(QStringLiteral("127.0.0.1"), server.port());
    Listener heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.bytes.contains("ready;"); }));
    // The greeting arrives as the one block the server sent.
    EXPECT_EQ(heard.blocks.size(), 1);
    EXPECT_TRUE(heard.blocks.value(0).startsWith("protocol:ExpertSDR3,1.8;"));

    // The binary message contains text that looks like a reply, yet it must not be posted. Only
    // the answer to the query sent next becomes the second block.
    server.sendBinary(QByteArray("\x01\x02vfo:0,0,1;", 12));
    EXPECT_TRUE(transport.send("vfo:0,0;").ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.blocks.size() == 2; }));
    EXPECT_EQ(heard.blocks.value(1), QByteArray("vfo:0,0,14074000;"));
    // The server received exactly the one query as text.
    EXPECT_EQ(server.received, QStringList{QStringLiteral("vfo:0,0;")});
    EXPECT_TRUE(heard.errors.isEmpty());
}

// A server close, a server abort and a send that cannot be encoded as UTF-8 each post exactly one
// error and leave the transport unable to send.
TEST(TciWebSocketTransport, EachWayOfLosingTheServerIsReportedOnce)
{
    struct Row {
        const char *name;
        std::function<void(TciFake &, TciWebSocketTransport &)> lose;
        QStringList expected;
    };
    const Row rows[] = {
        {"the server closes", [](TciFake &s, TciWebSocketTransport &) { s.closeClient(); },
         {TciWebSocketTransport::kClosed}},
        {"the server drops the connection", [](TciFake &s, TciWebSocketTransport &) { s.abortClient(); },
         {TciWebSocketTransport::kClosed}},
        {"bytes that are not UTF-8", [](TciFake &, TciWebSocketTransport &t) { t.send("vfo:0,0,\xff;"); },
         {TciWebSocketTransport::kWriteFailed}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TciFake server;
        TciWebSocketTransport transport(QStringLiteral("127.0.0.1"), server.port());
        Listener heard(transport);
        ASSERT_TRUE(runTask(transport.connect()).ok);
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return server.hasClient(); }));
        row.lose(server, transport);
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !heard.errors.isEmpty(); }));
        // After the first error, a further 100 ms would expose any second report of the same loss.
        spinFor(100);
        EXPECT_EQ(heard.errors, row.expected);
        EXPECT_FALSE(transport.isConnected());
        EXPECT_EQ(transport.send("vfo:0,0;").error, RigByteTransport::kNotConnected);
    }
}

// The port comes from a server destroyed at the end of the block, so nothing listens there. The
// error names the address, and no failure reason is set, so the client may retry.
TEST(TciWebSocketTransport, AClosedPortIsUnreachableAndTheClientMayRetry)
{
    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    TciWebSocketTransport transport(QStringLiteral("127.0.0.1"), port);
    Listener heard(transport);
    const RigByteTransportResult r = runTask(transport.connect());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.failure);
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not reach the TCI server at 127.0.0.1:%1.").arg(port)});
}

// The TCP connection succeeds, but the WebSocket opening is never answered. One millisecond short
// of kOpenTimeoutMs the attempt is still pending, and at the limit it fails with the unreachable
// text and closes its socket.
TEST(TciWebSocketTransport, AnOpeningThatNeverCompletesEndsAfterThreeSecondsAndItsSocketIsClosed)
{
    ScopedFakeClock clock;
    // Takes the TCP connection and never answers the WebSocket opening.
    QTcpServer mute;
    mute.listen(QHostAddress::LocalHost, 0);
    QList<QTcpSocket *> accepted;
    QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&] {
        while (QTcpSocket *s = mute.nextPendingConnection())
            accepted << s;
    });
    TciWebSocketTransport transport(QStringLiteral("127.0.0.1"), mute.serverPort());
    Listener heard(transport);
    TaskProbe<RigByteTransportResult> attempt(transport.connect());
    // Waiting until the opening request has reached the server makes sure the time-out is running
    // before the fake clock moves.
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return !accepted.isEmpty() && accepted[0]->bytesAvailable() > 0; }));
    clock->advance(TciWebSocketTransport::kOpenTimeoutMs - 1);
    spinFor(50);
    EXPECT_FALSE(attempt.done());
    clock->advance(1);
    ASSERT_TRUE(attempt.wait(2000));
    EXPECT_FALSE(attempt.value().ok);
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not reach the TCI server at 127.0.0.1:%1.").arg(mute.serverPort())});
    // The accepted socket leaving the connected state shows that the transport closed its side.
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return accepted[0]->state() != QAbstractSocket::ConnectedState; }));
}

TEST(TciWebSocketTransport, MisuseIsRefusedWithItsOwnText)
{
    // Port 1 is never connected to. send before connect gets the not-connected text, and connect
    // after dispose names the class.
    TciWebSocketTransport transport(QStringLiteral("127.0.0.1"), 1);
    EXPECT_EQ(transport.send("vfo:0,0;").error, RigByteTransport::kNotConnected);
    transport.dispose();
    EXPECT_EQ(runTask(transport.connect()).error, QStringLiteral("TciWebSocketTransport used after dispose()"));
}

} // namespace tci_websocket_transport_test

} // namespace
