/*
 * Drives the Icom Wi-Fi transport against a fake radio on loopback UDP. It covers the control-port
 * handshake, the login with its encoded username and password, CI-V traffic on the serial port,
 * ping replies and re-logins, sequence gaps and retransmissions, the silence time-out, and the
 * ways a connect attempt can stall or be cut short. Heard records every message the transport
 * posts, so each test compares the full list and not just the last entry. Tests that depend on
 * time install ScopedFakeClock and advance it by hand, then spin the event loop briefly so that
 * timers which fired get their slots run. A step is stalled by pointing one of the ports from
 * radio.timing() at a bound socket that never answers.
 */
#include "rig_control/transport/rig_icom_udp_transport.h"

#include "support/fake_clock.h"
#include "support/icom_udp_radio.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

namespace rig_icom_udp_transport_test {

using icom_udp_radio::header;
using icom_udp_radio::hex;
using icom_udp_radio::u16;
using icom_udp_radio::u32;
using FakeRadio = IcomUdpRadio;

// Appends each error, info and byte block in the order they arrive. Every connection uses the
// transport as its context object, so Qt drops the connections when the transport is destroyed.
struct Heard {
    QStringList errors;
    QStringList infos;
    QByteArray bytes;
    explicit Heard(RigByteTransport &t)
    {
        QObject::connect(&t, &RigByteTransport::errors, &t, [this](const QString &m) { errors << m; });
        QObject::connect(&t, &RigByteTransport::infos, &t, [this](const QString &m) { infos << m; });
        QObject::connect(&t, &RigByteTransport::bytes, &t, [this](const QByteArray &b) { bytes += b; });
    }
};

// The credential rule of the protocol notes, with the notes' table, applied here on its own.
QByteArray byTheNotes(const QByteArray &ascii)
{
    static const QByteArray table = hex(
        "475D4C4266202346 4E57453D67766041 6239592D687E7C65 7D49297273782166 5A5E4A3E712C2A54 3C3A634F43752779"
        "5B3570486B566F34 326C30616D7B2F4B 64382B2E50403F55 333725772426746A 28534D69225C4431 36583B7A515F5200");
    // The result is always 16 bytes. Characters past the sixteenth are ignored, and a shorter
    // input leaves the remaining bytes zero.
    QByteArray out(16, '\0');
    for (int i = 0; i < ascii.size() && i < 16; ++i) {
        // p is the character code plus its position. Codes of 127 and above fold back into the
        // range starting at 32 before the shift to a table index. For example, 'U' (85) at index 0
        // gives p = 85 and table index 53, while code 126 at index 15 gives p = 141, then 141 %
        // 127 + 32 = 46, which is index 14.
        const int p = i + static_cast<unsigned char>(ascii[i]);
        out[i] = table.at((p < 127 ? p : p % 127 + 32) - 32);
    }
    return out;
}

// One full connect followed by one CI-V round trip. This checks the login's field layout, the
// echoed token, data-packet numbering, packets from a stranger being dropped, and a gap request.
TEST(RigIcomUdpTransport, LogsInAnnouncesItselfAndCarriesCivBothWays)
{
    FakeRadio radio;
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("s3cret!"), QStringLiteral("User1"),
                                  radio.timing());
    Heard heard(transport);
    // runTask drives the connect coroutine to completion before the assertions run.
    const RigByteTransportResult result = runTask(transport.connect());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The info can be posted after connect has already returned, so the test waits up to 2 s for
    // it.
    LoopbackLinePeer::waitUntil([&] { return !heard.infos.isEmpty(); }, 2000);
    EXPECT_EQ(heard.infos, QStringList{QStringLiteral("Rig link established over Wi-Fi.")});

    ASSERT_EQ(radio.logins.size(), 1);
    const QByteArray login = radio.logins.first();
    // Offset 0x0C holds the receiver id. In the login it must already be the id from the radio's
    // answer to the probe.
    EXPECT_EQ(u32(login, 0x0C), FakeRadio::kControlId); // the probe answer's sender is the receiver from then on
    EXPECT_EQ(login.mid(0x13, 2), hex("70 01"));
    // Username and password sit in 16-byte fields at 0x40 and 0x50, encoded as byTheNotes does.
    // Comparing them as hex gives a readable diff when they mismatch.
    EXPECT_EQ(login.mid(0x40, 16).toHex(), byTheNotes("User1").toHex());
    EXPECT_EQ(login.mid(0x50, 16).toHex(), byTheNotes("s3cret!").toHex());
    EXPECT_EQ(login.mid(0x60, 16), QByteArray("quorvantelle") + QByteArray(4, '\0'));
    ASSERT_EQ(radio.connInfos.size(), 1);
    // Exactly one conn-info packet is sent, and it carries the six token bytes the radio handed
    // out, at offset 0x1A.
    EXPECT_EQ(radio.connInfos.first().mid(0x1A, 6), radio.token);

    ASSERT_TRUE(transport.send(hex("FE FE 94 E0 03 FD")).ok);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.bytes.size() >= 17; }));
    // 17 bytes are expected in total: the client's own 6-byte frame as the radio echoes it back,
    // followed by the radio's 11-byte answer.
    EXPECT_EQ(heard.bytes.toHex(' '), hex("FE FE 94 E0 03 FD FE FE E0 94 03 00 00 25 14 00 FD").toHex(' '));
    ASSERT_EQ(radio.dataPackets.size(), 1);
    const QByteArray sent = radio.dataPackets.first();
    // The first data packet is numbered 1 at offset 0x06, a second counter at 0x13 also starts at
    // 1, and the packet is addressed to the radio's serial id.
    EXPECT_EQ(u16(sent, 0x06), 1);
    EXPECT_EQ(u16(sent, 0x13), 1);
    EXPECT_EQ(u32(sent, 0x0C), FakeRadio::kSerialId);

    // A stranger on another port sends a well-formed CI-V packet: dropped.
    QUdpSocket stranger;
    stranger.bind(QHostAddress::LocalHost, 0);
    stranger.writeDatagram(radio.civPacket(3, hex("FE FE E0 94 FB FD")), QHostAddress::LocalHost, radio.peerSerialPort);
    // The condition never holds, so this spins the event loop for the full 300 ms. The count then
    // still being 17 shows that the stranger's packet was not posted.
    LoopbackLinePeer::waitUntil([] { return false; }, 300);
    EXPECT_EQ(heard.bytes.size(), 17);

    // A gap asks once for the first missing number; the bytes still arrive.
    radio.sequence = 5;
    radio.sendCiv(hex("FE FE E0 94 FB FD"));
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !radio.others.isEmpty(); }));
    ASSERT_EQ(radio.others.size(), 1);
    // After the radio jumps to 5, the transport sends a single 16-byte type-1 packet whose
    // sequence field is 3, the first missing number. It goes from the client's own id to the
    // radio's serial id.
    EXPECT_EQ(radio.others.first().toHex(' '), header(16, 1, 3, u32(sent, 0x08), FakeRadio::kSerialId).toHex(' '));
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(" | ").toStdString();
}

// Because the radio returns this token, the login counts as refused. The failure is marked
// permanent so the caller stops retrying, and the handshake stops before any conn info is sent.
TEST(RigIcomUdpTransport, SixZeroTokenBytesRefuseTheLoginForGood)
{
    FakeRadio radio;
    radio.token = QByteArray(6, '\0');
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("wrong"), QStringLiteral("User1"),
                                  radio.timing());
    Heard heard(transport);
    const RigByteTransportResult result = runTask(transport.connect());
    ASSERT_FALSE(result.ok);
    ASSERT_TRUE(result.failure.has_value());
    // permanent together with the message text is what lets a caller show the credential problem
    // and not retry.
    EXPECT_TRUE(result.failure->permanent);
    const QString text = QStringLiteral("Icom login was rejected (check the network username and password).");
    EXPECT_EQ(result.failure->message, text);
    EXPECT_EQ(heard.errors, QStringList{text});
    EXPECT_TRUE(radio.connInfos.isEmpty());
    EXPECT_FALSE(transport.isConnected());
}

// A silent control port times out after 5000 ms of fake time: 4999 ms is still pending and 5001 ms
// has finished. A password containing a non-ASCII character fails before any login is sent. Both
// cases post the same generic text and carry no failure reason.
TEST(RigIcomUdpTransport, AFailedStepAndANonAsciiPasswordGiveTheGenericText)
{
    ScopedFakeClock clock;
    FakeRadio radio;
    QUdpSocket silent; // nobody answers here
    silent.bind(QHostAddress::LocalHost, 0);
    RigIcomUdpTransport::Timing timing = radio.timing();
    timing.controlPort = silent.localPort();
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("x"), QStringLiteral("User1"), timing);
    Heard heard(transport);
    TaskProbe<RigByteTransportResult> attempt(transport.connect());
    // Real time passes here so the probe is sent and the step's timer is armed before the fake
    // clock moves.
    LoopbackLinePeer::waitUntil([] { return false; }, 100);
    clock->advance(4999);
    LoopbackLinePeer::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(attempt.done());
    clock->advance(2);
    EXPECT_TRUE(attempt.wait());
    EXPECT_FALSE(attempt.value().ok);
    // No failure value means an ordinary failure that the client may retry.
    EXPECT_FALSE(attempt.value().failure.has_value());
    const QString generic = QStringLiteral("Could not establish the Icom Wi-Fi link to 127.0.0.1.");
    EXPECT_EQ(heard.errors, QStringList{generic});

    RigIcomUdpTransport accented(QStringLiteral("127.0.0.1"), QStringLiteral("p\u00e4ss"), QStringLiteral("User1"),
                                 radio.timing());
    Heard heardAccented(accented);
    const RigByteTransportResult refused = runTask(accented.connect());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(heardAccented.errors, QStringList{generic});
    // The accented password is turned down locally, because the radio never sees a login packet.
    EXPECT_TRUE(radio.logins.isEmpty());
}

// With radio.timing(), 5 s of fake silence leaves the link up and 8 s brings it down. This pins
// the limit inside that window. Each one-second step is followed by a short spin so fired timers
// run in order.
TEST(RigIcomUdpTransport, ASilentRadioIsLostAfterFiveToEightSeconds)
{
    ScopedFakeClock clock;
    FakeRadio radio;
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), QStringLiteral("User1"),
                                  radio.timing());
    Heard heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    for (int s = 0; s < 5; ++s) {
        clock->advance(1000);
        LoopbackLinePeer::waitUntil([] { return false; }, 20);
    }
    EXPECT_TRUE(heard.errors.isEmpty());
    EXPECT_TRUE(transport.isConnected());
    for (int s = 0; s < 3; ++s) {
        clock->advance(1000);
        LoopbackLinePeer::waitUntil([] { return false; }, 20);
    }
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Rig Wi-Fi link timed out.")});
    EXPECT_FALSE(transport.isConnected());
    // Once the link is lost, send refuses with the shared not-connected text.
    EXPECT_EQ(transport.send("x").error, RigByteTransport::kNotConnected);
}

// The transport answers a control-port ping, re-logs in on a fixed period without repeating conn
// info, and drops the link when a re-login is refused.
TEST(RigIcomUdpTransport, AnswersTheRadiosPingAndLosesTheLinkWhenARepeatedLoginIsRefused)
{
    ScopedFakeClock clock;
    FakeRadio radio;
    RigIcomUdpTransport::Timing timing = radio.timing();
    timing.silenceMs = 10 * 60 * 1000; // this test is about the re-login, not the silence
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), QStringLiteral("User1"), timing);
    Heard heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok);

    // The radio pings on the control port: the reply copies sequence and echo bytes.
    const QByteArray ping = header(21, 7, 0x2A, FakeRadio::kControlId, 0) + hex("00 DE AD BE EF");
    radio.control.writeDatagram(ping, QHostAddress::LocalHost, radio.peerControlPort);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !radio.others.isEmpty(); }));
    ASSERT_FALSE(radio.others.isEmpty());
    const QByteArray reply = radio.others.first();
    // Bytes 4..7 are the type (7) and the ping's own sequence number (0x2A), both copied into the
    // reply.
    EXPECT_EQ(reply.mid(4, 4), hex("07 00 2A 00"));
    // From 0x10 on, the ping's leading 00 is answered with 01 and the four following bytes are
    // echoed unchanged.
    EXPECT_EQ(reply.mid(0x10), hex("01 DE AD BE EF"));
    EXPECT_EQ(u32(reply, 0x0C), FakeRadio::kControlId);

    // The first re-login is accepted; the next one is refused.
    clock->advance(60000);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.infos.size() == 2; }));
    EXPECT_EQ(heard.infos.value(1), QStringLiteral("Rig link re-authenticated."));
    EXPECT_EQ(radio.logins.size(), 2);
    EXPECT_EQ(radio.connInfos.size(), 1); // once per connect only
    // From now on the radio hands out a token that refuses the login, so the next periodic
    // re-login fails.
    radio.token = QByteArray(6, '\0');
    clock->advance(60000);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !heard.errors.isEmpty(); }));
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Rig Wi-Fi re-authentication failed.")});
    EXPECT_FALSE(transport.isConnected());
}

// What the radio sends on the serial channel, one datagram per row, and which
// CI-V bytes reach the client for it.
TEST(RigIcomUdpTransport, ReceivedBlocksArePostedAcrossTheWrapRepeatsAndShortDatagrams)
{
    FakeRadio radio;
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), QStringLiteral("User1"),
                                  radio.timing());
    Heard heard(transport);
    ASSERT_TRUE(runTask(transport.connect()).ok);
    // A data packet whose length field claims more bytes than the datagram holds.
    const auto overrun = [&](quint16 seq, quint16 claimed, const QByteArray &civ) {
        QByteArray p = radio.civPacket(seq, civ);
        // The length field is a little-endian u16 at 0x11..0x12, overwritten here with the claimed
        // value.
        p[0x11] = char(claimed & 0xFF);
        p[0x12] = char(claimed >> 8);
        return p;
    };
    // why labels the row in failure output. posted is what must reach the client for that
    // datagram, and askFor is the sequence number of the retransmission request it must cause, if
    // any.
    struct Row {
        const char *why;
        QByteArray datagram;
        QByteArray posted;
        std::optional<quint16> askFor;
    };
    // Traced through the rows: 65535 to 0 counts as in order, so nothing is requested. 0 then 3
    // skips 1 and 2, so only 1 is requested. Late, repeated and pre-wrap packets are still posted.
    // A length past the end posts the bytes actually present, and a length of zero posts nothing.
    const Row rows[] = {
        {"first heard", radio.civPacket(65534, hex("FE FE E0 A4 FB FD")), hex("FE FE E0 A4 FB FD"), {}},
        {"last number", radio.civPacket(65535, hex("FE FE E0 A4 FA FD")), hex("FE FE E0 A4 FA FD"), {}},
        {"wrapped to zero, in order", radio.civPacket(0, hex("FE FE E0 A4 0F 01 FD")), hex("FE FE E0 A4 0F 01 FD"), {}},
        {"the same packet again", radio.civPacket(0, hex("FE FE E0 A4 0F 01 FD")), hex("FE FE E0 A4 0F 01 FD"), {}},
        {"a gap over 1 and 2", radio.civPacket(3, hex("FE FE E0 A4 0F 00 FD")), hex("FE FE E0 A4 0F 00 FD"), 1},
        {"the missing one, sent again", radio.civPacket(1, hex("FE FE E0 A4 07 FD")), hex("FE FE E0 A4 07 FD"), {}},
        {"that one a second time", radio.civPacket(1, hex("FE FE E0 A4 07 FD")), hex("FE FE E0 A4 07 FD"), {}},
        {"a packet from before the wrap", radio.civPacket(65535, hex("FE FE E0 A4 FA FD")), hex("FE FE E0 A4 FA FD"), {}},
        {"length past the end", overrun(4, 40, hex("FE FE E0 A4 FB FD")), hex("FE FE E0 A4 FB FD"), {}},
        {"length zero", overrun(5, 0, hex("FE FE E0 A4 FB FD")), {}, {}},
        {"the radio's own retransmission of an earlier one", radio.civPacket(4, hex("FE FE E0 A4 FB FD")), hex("FE FE E0 A4 FB FD"), {}},
    };
    // All rows in order; the bytes must arrive exactly as the rows say, repeats
    // posted again and nothing asked for twice.
    QByteArray expected;
    QList<quint16> expectedAsks;
    for (const Row &row : rows) {
        radio.sendRaw(row.datagram);
        expected += row.posted;
        if (row.askFor)
            expectedAsks << *row.askFor;
    }
    // The datagrams give no signal when they are done, so a final packet numbered 6 is sent. Once
    // its bytes arrive, every earlier row has been handled.
    const QByteArray marker = hex("FE FE E0 A4 19 FD");
    radio.sendRaw(radio.civPacket(6, marker));
    ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.bytes.endsWith(marker); }))
        << heard.bytes.toHex(' ').toStdString();
    EXPECT_EQ(heard.bytes.chopped(marker.size()).toHex(' '), expected.toHex(' '));
    QList<quint16> asked;
    // Retransmission requests are taken to be the 16-byte packets of type 1 at offset 4, with the
    // requested number at offset 6. Any other logged packets are skipped.
    for (const QByteArray &p : radio.others)
        if (p.size() == 16 && u16(p, 4) == 1)
            asked << u16(p, 6);
    EXPECT_EQ(asked, expectedAsks);
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(" | ").toStdString();
}

// A handshake that stalls at one step: the control port silent from the start,
// or the serial port silent after a login the radio accepted.
struct StalledStep {
    const char *why;
    bool serialSilent;
};
const StalledStep kStalledSteps[] = {{"probing the control port", false}, {"probing the serial port", true}};

// Points either the serial or the control port at the silent socket, so the handshake waits at
// that step for as long as the fake clock stands still.
RigIcomUdpTransport::Timing stalledAt(const FakeRadio &radio, QUdpSocket &silent, const StalledStep &step)
{
    RigIcomUdpTransport::Timing timing = radio.timing();
    (step.serialSilent ? timing.serialPort : timing.controlPort) = silent.localPort();
    return timing;
}

TEST(RigIcomUdpTransport, DisposeDuringTheHandshakeEndsItQuietlyAndClosesTheSockets)
{
    for (const StalledStep &step : kStalledSteps) {
        SCOPED_TRACE(step.why);
        ScopedFakeClock clock; // no step times out: only dispose ends the attempt
        FakeRadio radio;
        QUdpSocket silent;
        silent.bind(QHostAddress::LocalHost, 0);
        RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), QStringLiteral("User1"),
                                      stalledAt(radio, silent, step));
        Heard heard(transport);
        TaskProbe<RigByteTransportResult> attempt(transport.connect());
        // A datagram arriving at the silent socket shows that the stalled step has sent its probe
        // and is now waiting.
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return silent.hasPendingDatagrams(); }));
        // A silent serial port is only probed after the control-port login, so one login is
        // expected in that case and none otherwise.
        EXPECT_EQ(radio.logins.size(), step.serialSilent ? 1 : 0);
        transport.dispose();
        ASSERT_TRUE(attempt.wait());
        EXPECT_FALSE(attempt.value().ok);
        // dispose ends the pending connect with kOvertaken, and no error or info is posted.
        EXPECT_EQ(attempt.value().error, RigByteTransport::kOvertaken);
        LoopbackLinePeer::waitUntil([] { return false; }, 50);
        // Runs pending deleteLater calls so that findChildren sees the sockets as gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(" | ").toStdString();
        EXPECT_TRUE(heard.infos.isEmpty());
        EXPECT_FALSE(transport.isConnected());
        EXPECT_TRUE(transport.findChildren<QUdpSocket *>().isEmpty());
        // After dispose the transport refuses any further connect, naming its class.
        EXPECT_EQ(runTask(transport.connect()).error, QStringLiteral("RigIcomUdpTransport used after dispose()"));
    }
}

// A socket deleted under a waiting step fails the connect at once with the
// generic text; the step's own error names the socket.
TEST(RigIcomUdpTransport, ASocketThatVanishesMidHandshakeFailsTheConnectAtOnce)
{
    for (const StalledStep &step : kStalledSteps) {
        SCOPED_TRACE(step.why);
        ScopedFakeClock clock;
        FakeRadio radio;
        QUdpSocket silent;
        silent.bind(QHostAddress::LocalHost, 0);
        RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("pw"), QStringLiteral("User1"),
                                      stalledAt(radio, silent, step));
        Heard heard(transport);
        TaskProbe<RigByteTransportResult> attempt(transport.connect());
        ASSERT_TRUE(LoopbackLinePeer::waitUntil([&] { return silent.hasPendingDatagrams(); }));
        const QList<QUdpSocket *> sockets = transport.findChildren<QUdpSocket *>();
        ASSERT_EQ(sockets.size(), 2); // control first, then serial
        // Deletes the socket the stalled step is waiting on.
        delete sockets.at(step.serialSilent ? 1 : 0);
        ASSERT_TRUE(attempt.wait(3000)) << "no time passed: the step did not wait for its time-out";
        EXPECT_FALSE(attempt.value().ok);
        // The result's error names which socket disappeared, while the posted message stays
        // generic.
        EXPECT_EQ(attempt.value().error, step.serialSilent ? QStringLiteral("socket gone") : QStringLiteral("control socket gone"));
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !heard.errors.isEmpty(); }));
        EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Could not establish the Icom Wi-Fi link to 127.0.0.1.")});
        EXPECT_FALSE(transport.isConnected());
    }
}

} // namespace rig_icom_udp_transport_test

} // namespace
