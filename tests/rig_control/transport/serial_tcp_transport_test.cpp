/*
 * Runs the serial-over-TCP transport against CivBridge, both on its own and inside a
 * CodecRigClient with a CI-V codec, the way the link factory combines them. The tests cover
 * reading and tuning through echo, noise and delayed replies, the bridge dropping the client,
 * closing at the same moment as that drop, an unreachable address, and bytes passing through
 * unchanged. Heard listens either to the client (errors and infos) or to the transport (also
 * bytes), depending on a flag. Rig owns the client and the bridge, and its destructor awaits the
 * client's dispose before deleting it.
 */
#include "rig_control/transport/serial_tcp_transport.h"

#include "rig_control/codec/civ_codec.h"
#include "rig_control/protocol/codec_rig_client.h"

#include "support/civ_bridge.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

namespace serial_tcp_transport_test {

struct Heard {
    QStringList errors;
    QStringList infos;
    QByteArray bytes;
    // The flag must match the object's actual type, because static_cast performs no check.
    Heard(QObject *source, bool client)
    {
        if (client) {
            auto *c = static_cast<RigClient *>(source);
            QObject::connect(c, &RigClient::errors, c, [this](const QString &m) { errors << m; });
            QObject::connect(c, &RigClient::infos, c, [this](const QString &m) { infos << m; });
            return;
        }
        auto *t = static_cast<RigByteTransport *>(source);
        QObject::connect(t, &RigByteTransport::errors, t, [this](const QString &m) { errors << m; });
        QObject::connect(t, &RigByteTransport::infos, t, [this](const QString &m) { infos << m; });
        QObject::connect(t, &RigByteTransport::bytes, t, [this](const QByteArray &b) { bytes += b; });
    }
};

// The condition never holds, so this just runs the event loop for ms milliseconds.
void spinFor(int ms)
{
    LoopbackLinePeer::waitUntil([] { return false; }, ms);
}

// A CI-V client over the serial bridge, as the link factory builds it.
struct Rig {
    CivBridge bridge{0x94};
    CodecRigClient *client = nullptr;

    // The profile id selects the codec settings through CivCodec::forProfile, and the transport
    // connects to the bridge's loopback port.
    explicit Rig(const char *profileId = "icom_ic7300")
    {
        RigConnectionProfile profile;
        profile.profileId = QString::fromLatin1(profileId);
        client = new CodecRigClient(std::make_unique<CivCodec>(CivCodec::forProfile(profile)),
                                    new SerialTcpTransport(QStringLiteral("127.0.0.1"), bridge.port()));
    }
    ~Rig()
    {
        // dispose is a coroutine, so it is run to completion before the client is deleted.
        runTask([](CodecRigClient *c) -> QCoro::Task<bool> {
            co_await c->dispose();
            co_return true;
        }(client));
        delete client;
    }
};

// The bridge answers after 150 ms, puts noise bytes before each reply and may echo. The client
// must still decode the frequency, the mode (the test expects code 0x05 to read as FM) and split,
// and then set a new frequency.
TEST(SerialTcpTransport, ReadsAndTunesARadioBehindAnEchoingNoisySlowBridge)
{
    Rig rig;
    rig.bridge.freqA = 14'250'000;
    rig.bridge.mode = 0x05;
    rig.bridge.split = true;
    rig.bridge.replyDelayMs = 150;
    rig.bridge.noiseBeforeReplies = QByteArray("\x00\x13\xFD", 3);
    Heard heard(rig.client, true);
    ASSERT_TRUE(runTask(rig.client->start()));
    ASSERT_EQ(rig.client->status(), RigConnectionStatus::connected);

    const std::optional<RigState> state = runTask(rig.client->readState());
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->freqHz, 14'250'000);
    EXPECT_EQ(state->mode, QStringLiteral("FM"));
    EXPECT_TRUE(state->split);

    EXPECT_TRUE(runTask(rig.client->setFreq(145'900'000)));
    // setFreq can return before the bridge has stored the new value, so the test waits on the
    // bridge's own state.
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.bridge.freqA == 145'900'000; }));
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(" | ").toStdString();
}

// When the bridge closes the client, an info is posted rather than an error, the status becomes
// off and stays off, and no reconnect is attempted until start is called again.
TEST(SerialTcpTransport, TheBridgeClosingMeansAnotherControllerTookOverAndTheClientStaysOff)
{
    Rig rig;
    Heard heard(rig.client, true);
    ASSERT_TRUE(runTask(rig.client->start()));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return rig.bridge.hasClient(); }));

    rig.bridge.closeClient();
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !heard.infos.isEmpty(); }));
    EXPECT_EQ(heard.infos, QStringList{QStringLiteral("Another controller took over the rig.")});
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(" | ").toStdString();
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::off);
    // Past the first step of the retry ladder nothing has come back.
    spinFor(1600);
    // The bridge still counts a single connection, which shows that nothing reconnected during the
    // 1.6 s wait.
    EXPECT_EQ(rig.bridge.connections(), 1);
    EXPECT_EQ(rig.client->status(), RigConnectionStatus::off);

    // Starting again takes the rig back.
    ASSERT_TRUE(runTask(rig.client->start()));
    EXPECT_EQ(rig.bridge.connections(), 2);
}

// closeConnection right after the bridge's close must not post the loss that the close would
// otherwise report.
TEST(SerialTcpTransport, ClosingWhileTheBridgeClosesPostsNothing)
{
    CivBridge bridge(0x94);
    SerialTcpTransport transport(QStringLiteral("127.0.0.1"), bridge.port());
    Heard heard(&transport, false);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return bridge.hasClient(); }));
    bridge.closeClient();
    transport.closeConnection();
    spinFor(300);
    EXPECT_TRUE(heard.errors.isEmpty());
    EXPECT_TRUE(heard.infos.isEmpty());
    EXPECT_FALSE(transport.isConnected());
}

TEST(SerialTcpTransport, AnUnreachableBridgeIsAnOrdinaryFailureWithItsAddress)
{
    // A port taken from a listener that has already closed, so nothing is listening on it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    SerialTcpTransport transport(QStringLiteral("127.0.0.1"), port);
    Heard heard(&transport, false);
    const RigByteTransportResult result = runTask(transport.connect());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.failure.has_value()); // the client keeps retrying
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not reach the serial bridge at 127.0.0.1:%1.").arg(port)});
    EXPECT_EQ(transport.send("x").error, RigByteTransport::kNotConnected);

    transport.dispose();
    // After dispose the transport refuses to connect and names its class.
    EXPECT_EQ(runTask(transport.connect()).error, QStringLiteral("SerialTcpTransport used after dispose()"));
}

// With echo on, the sent frame comes back first and is followed by the answer. The bridge records
// exactly the one frame it received.
TEST(SerialTcpTransport, BytesPassUnchangedBothWays)
{
    CivBridge bridge(0x94);
    bridge.echo = true;
    SerialTcpTransport transport(QStringLiteral("127.0.0.1"), bridge.port());
    Heard heard(&transport, false);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    const QByteArray read = QByteArray::fromHex("FEFE94E003FD");
    ASSERT_TRUE(transport.send(read).ok);
    // The echo, then the answer.
    const QByteArray expected = read + QByteArray::fromHex("FEFEE094030000004501FD");
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.bytes.size() >= expected.size(); }));
    EXPECT_EQ(heard.bytes.toHex(' '), expected.toHex(' '));
    EXPECT_EQ(bridge.heard, QList<QByteArray>{read});
}

} // namespace serial_tcp_transport_test

} // namespace
