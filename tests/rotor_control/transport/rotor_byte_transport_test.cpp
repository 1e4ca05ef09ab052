/*
 * Exercises RotorByteTransport against a real loopback TCP peer and against a port nothing listens
 * on, turning the Qt event loop by hand with spinUntil. The tests cover results for calls made in
 * the wrong state, a single error signal for an unreachable host, and byte flow in both
 * directions. They also check that the peer's last bytes arrive before the close error, and what
 * happens when a close comes while a connect is still pending. Calls answer with a
 * RotorTransportResult carrying ok and error, and failures are also announced through the errors
 * signal.
 */
#include "rotor_control/transport/rotor_byte_transport.h"

#include "support/scripted_rotor_controller.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {
namespace rotor_byte_transport_test {

// Listening on port 0 lets the system choose a free port. The server is destroyed on return, which
// leaves the port with no listener.
quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Processes events in 10 ms slices until done returns true or ms milliseconds pass, then evaluates
// done once more. A condition that turns true during the last slice therefore still counts.
bool spinUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(RotorByteTransport, StateErrorsAreAnsweredNotThrown)
{
    RotorByteTransport transport(QStringLiteral("127.0.0.1"), closedPort());
    // send before connect and connect after dispose both report failure through the result rather
    // than by exception.
    const RotorTransportResult early = transport.send("x");
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.error, QStringLiteral("send() while not connected"));
    transport.dispose();
    const RotorTransportResult late = runTask(transport.connect());
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error, QStringLiteral("RotorByteTransport used after dispose()"));
}

TEST(RotorByteTransport, AnUnreachableBridgeIsNamedOnce)
{
    const quint16 port = closedPort();
    RotorByteTransport transport(QStringLiteral("127.0.0.1"), port);
    QStringList errors;
    QObject ctx;
    QObject::connect(&transport, &RotorByteTransport::errors, &ctx, [&](const QString &m) { errors << m; });
    EXPECT_FALSE(runTask(transport.connect()).ok);
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    // Waits a further 50 ms on a never-true condition, so a second, duplicate error would have
    // time to arrive.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not reach rotator control at 127.0.0.1:%1.").arg(port)});
    EXPECT_FALSE(transport.isConnected());
}

TEST(RotorByteTransport, BytesFlowBothWaysAndThePeersLastWordsArriveBeforeItsClose)
{
    ScriptedRotorController peer;
    RotorByteTransport transport(QStringLiteral("127.0.0.1"), peer.port());
    QByteArray got;
    QStringList errors;
    QObject ctx;
    QObject::connect(&transport, &RotorByteTransport::bytes, &ctx, [&](const QByteArray &b) { got += b; });
    QObject::connect(&transport, &RotorByteTransport::errors, &ctx, [&](const QString &m) { errors << m; });
    ASSERT_TRUE(runTask(transport.connect()).ok);
    ASSERT_TRUE(transport.send(QByteArray::fromHex("57 00 1f 20")).ok);
    ASSERT_TRUE(spinUntil([&] { return peer.received() == QByteArray::fromHex("57 00 1f 20"); }));
    // The reply is built with an explicit length of 5 plus a NUL byte, so the check also shows
    // that zero bytes pass through unchanged.
    peer.send(QByteArray("AZ=1\r", 5) + QByteArray(1, '\0'));
    peer.closeClient();
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(got, QByteArray("AZ=1\r", 5) + QByteArray(1, '\0'));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Rotator connection closed.")});
    EXPECT_FALSE(transport.isConnected());
    EXPECT_FALSE(transport.send("x").ok);
}

TEST(RotorByteTransport, ACloseOvertakesAConnectInFlight)
{
    ScriptedRotorController peer;
    RotorByteTransport transport(QStringLiteral("127.0.0.1"), peer.port());
    TaskProbe<RotorTransportResult> connecting(transport.connect());
    // closeConnection is called before the pending connect has completed. The connect must then
    // resolve with ok false rather than hang.
    transport.closeConnection();
    ASSERT_TRUE(connecting.wait(3000));
    EXPECT_FALSE(connecting.value().ok);
    EXPECT_FALSE(transport.isConnected());
}

} // namespace rotor_byte_transport_test
} // namespace
