/*
 * Tests the generic TCP byte transport, RigByteTcpTransport and K4TcpTransport, against a loopback
 * QTcpServer. The tests check unchanged binary blocks in both directions, one loss message per
 * failed link with the text matching how it failed, no messages after closeConnection, a second
 * connect overtaking the first, an unreachable port, the connect time-out, and misuse texts naming
 * each class. setSocketFactory swaps in subclassed sockets: one never connects, and one always
 * reports unwritten bytes. spinUntil and spinFor count real elapsed time, separately from the fake
 * clock that some tests advance.
 */
#include "rig_control/transport/rig_byte_tcp_transport.h"

#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

namespace tcp_byte_transport_test {

// A radio on a free loopback port that keeps every connection it accepts.
struct Radio {
    QTcpServer server;
    QList<QTcpSocket *> peers;
    QByteArray received;

    Radio()
    {
        server.listen(QHostAddress::LocalHost, 0);
        // One newConnection signal can cover several pending connections, so the loop drains them
        // all.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peers << s;
                // Bytes from every peer go into the one received buffer.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }
};

struct Listener {
    QByteArray bytes;
    QList<QByteArray> chunks;
    QStringList errors;
    explicit Listener(RigByteTransport &t)
    {
        QObject::connect(&t, &RigByteTransport::bytes, &t, [this](const QByteArray &b) {
            bytes += b;
            chunks << b;
        });
        QObject::connect(&t, &RigByteTransport::errors, &t, [this](const QString &m) { errors << m; });
    }
};

// Returns as soon as done() holds or after ms of real time. It gives no result, so callers check
// afterwards.
void spinUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A socket whose connect never completes, for the time limit.
class SilentSocket : public QTcpSocket {
public:
    // The no-op leaves the socket unconnected, so only the transport's own time limit can end the
    // attempt.
    void connectToHost(const QString &, quint16, OpenMode = ReadWrite, NetworkLayerProtocol = AnyIPProtocol) override {}
};

// A socket that always has bytes waiting to be written.
class BackedUpSocket : public QTcpSocket {
public:
    // With bytes still queued when the error arrives, the transport reports a write failure rather
    // than a stream error, as the third row expects.
    qint64 bytesToWrite() const override { return 1; }
};

TEST(TcpByteTransport, BlocksPassUnchangedBothWays)
{
    Radio radio;
    RigByteTcpTransport transport(QStringLiteral("127.0.0.1"), radio.port());
    Listener heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    EXPECT_TRUE(transport.isConnected());
    spinUntil([&] { return !radio.peers.isEmpty(); });
    ASSERT_EQ(radio.peers.size(), 1);

    // The bytes include 0x00 and 0xFF, to show that nothing is treated as text or cut short.
    const QByteArray binary("\xFE\xFE\x94\xE0\x03\xFD\x00\xFF", 8);
    radio.peers[0]->write(binary);
    spinUntil([&] { return heard.bytes.size() >= binary.size(); });
    EXPECT_EQ(heard.bytes, binary);
    // The stream may be split into several chunks, but an empty chunk is never posted.
    for (const QByteArray &chunk : heard.chunks)
        EXPECT_FALSE(chunk.isEmpty());

    ASSERT_TRUE(transport.send(binary).ok);
    spinUntil([&] { return radio.received.size() >= binary.size(); });
    EXPECT_EQ(radio.received, binary);
    EXPECT_TRUE(heard.errors.isEmpty());
    transport.dispose();
}

TEST(TcpByteTransport, EachWayOfLosingTheLinkPostsOneLoss)
{
    struct Row {
        const char *name;
        QString expected;
        bool backedUp;
        std::function<void(Radio &, QTcpSocket *)> breakIt;
    };
    // Each row breaks the link a different way and expects its own single loss text. The last two
    // emit the same error and differ only in whether writes are pending.
    const QList<Row> rows = {
        {"the peer closes", QStringLiteral("Rig connection closed."), false,
         [](Radio &r, QTcpSocket *) { r.peers[0]->disconnectFromHost(); }},
        {"the stream fails", QStringLiteral("Rig connection error."), false,
         [](Radio &, QTcpSocket *s) { Q_EMIT s->errorOccurred(QAbstractSocket::NetworkError); }},
        {"a write fails later", QStringLiteral("Rig connection write failed."), true,
         [](Radio &, QTcpSocket *s) { Q_EMIT s->errorOccurred(QAbstractSocket::NetworkError); }},
    };
    for (const Row &row : rows) {
        Radio radio;
        RigByteTcpTransport transport(QStringLiteral("127.0.0.1"), radio.port());
        QPointer<QTcpSocket> socket;
        // The factory keeps a QPointer to the socket it hands out, so the test can emit on it and
        // sees null if the transport has deleted it.
        transport.setSocketFactory([&socket, &row]() -> QTcpSocket * {
            socket = row.backedUp ? new BackedUpSocket() : new QTcpSocket();
            return socket;
        });
        Listener heard(transport);
        ASSERT_TRUE(runTask(transport.connect()).ok) << row.name;
        spinUntil([&] { return !radio.peers.isEmpty(); });
        row.breakIt(radio, socket);
        spinUntil([&] { return !heard.errors.isEmpty(); });
        // A second failure of the same link adds nothing.
        if (socket)
            Q_EMIT socket->errorOccurred(QAbstractSocket::NetworkError);
        spinFor(100);
        EXPECT_EQ(heard.errors, QStringList{row.expected}) << row.name;
        EXPECT_FALSE(transport.isConnected()) << row.name;
        EXPECT_EQ(transport.send("x").error, RigByteTransport::kNotConnected) << row.name;
    }
}

// closeConnection before any connect does nothing. After a connect it stops delivery, so bytes in
// flight and the peer's close post nothing.
TEST(TcpByteTransport, ClosingTheConnectionPostsNothing)
{
    Radio radio;
    RigByteTcpTransport transport(QStringLiteral("127.0.0.1"), radio.port());
    Listener heard(transport);
    transport.closeConnection(); // before any connect
    ASSERT_TRUE(runTask(transport.connect()).ok);
    spinUntil([&] { return !radio.peers.isEmpty(); });
    radio.peers[0]->write("late");
    transport.closeConnection();
    radio.peers[0]->disconnectFromHost();
    spinFor(150);
    EXPECT_TRUE(heard.errors.isEmpty());
    EXPECT_TRUE(heard.bytes.isEmpty());
    EXPECT_FALSE(transport.isConnected());
}

// Starting a second connect ends the first with kOvertaken. Both sockets may reach the server, yet
// each peer's write delivers only one "link;", which shows that only the second link is read.
TEST(TcpByteTransport, OverlappingConnectsLeaveOnlyTheSecondLink)
{
    Radio radio;
    RigByteTcpTransport transport(QStringLiteral("127.0.0.1"), radio.port());
    Listener heard(transport);
    TaskProbe<RigByteTransportResult> first(transport.connect());
    TaskProbe<RigByteTransportResult> second(transport.connect());
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(first.wait());
    EXPECT_FALSE(first.value().ok);
    EXPECT_EQ(first.value().error, RigByteTransport::kOvertaken);
    EXPECT_TRUE(second.value().ok);
    spinFor(100);
    for (int i = 0; i < radio.peers.size(); ++i)
        radio.peers[i]->write("link;");
    spinFor(150);
    EXPECT_EQ(heard.bytes, QByteArray("link;"));
    EXPECT_TRUE(heard.errors.isEmpty());
    transport.dispose();
}

// The errors are counted inside the coroutine at the moment connect returns, which proves the
// unreachable text was posted before connect answered.
TEST(TcpByteTransport, AClosedPortGivesTheUnreachableTextBeforeConnectAnswers)
{
    quint16 port = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    RigByteTcpTransport transport(QStringLiteral("127.0.0.1"), port);
    Listener heard(transport);
    auto attempt = [](RigByteTcpTransport *t, Listener *l) -> QCoro::Task<qsizetype> {
        const RigByteTransportResult r = co_await t->connect();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.failure); // not a known reason: the client keeps retrying
        co_return l->errors.size();
    };
    EXPECT_EQ(runTask(attempt(&transport, &heard)), 1);
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not reach rig control at 127.0.0.1:%1.").arg(port)});
}

// A socket that never connects is given up at kConnectTimeoutMs of fake time, not before. The
// zero-length advances let the follow-up work of the time-out run.
TEST(TcpByteTransport, AConnectThatNeverCompletesGivesUpAfterThreeSeconds)
{
    ScopedFakeClock clock;
    K4TcpTransport transport(QStringLiteral("127.0.0.1"), 9200);
    transport.setSocketFactory([] { return new SilentSocket(); });
    Listener heard(transport);
    TaskProbe<RigByteTransportResult> attempt(transport.connect());
    clock->advance(TcpByteTransport::kConnectTimeoutMs - 1);
    EXPECT_FALSE(attempt.done());
    clock->advance(1);
    for (int i = 0; i < 10; ++i)
        clock->advance(0);
    ASSERT_TRUE(attempt.done());
    EXPECT_FALSE(attempt.value().ok);
    // The K4 transport names the radio and the address in its unreachable text.
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not reach Elecraft K4 at 127.0.0.1:9200.")});
}

// send before connect gets the not-connected text. A second dispose is accepted, and each class
// names itself when used after dispose.
TEST(TcpByteTransport, MisuseIsRefusedWithItsOwnText)
{
    RigByteTcpTransport transport(QStringLiteral("127.0.0.1"), 1);
    EXPECT_EQ(transport.send("FA;").error, QStringLiteral("send() while not connected"));
    transport.dispose();
    transport.dispose();
    const RigByteTransportResult r = runTask(transport.connect());
    EXPECT_EQ(r.error, QStringLiteral("RigByteTcpTransport used after dispose()"));
    K4TcpTransport k4(QStringLiteral("127.0.0.1"), 1);
    k4.dispose();
    EXPECT_EQ(runTask(k4.connect()).error, QStringLiteral("K4TcpTransport used after dispose()"));
}

} // namespace tcp_byte_transport_test

} // namespace
