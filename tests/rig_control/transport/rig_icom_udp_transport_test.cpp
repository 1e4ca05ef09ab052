#include "rig_control/transport/rig_icom_udp_transport.h"

#include "support/fake_clock.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

namespace rig_icom_udp_transport_test {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Header bytes laid out by hand: length, type, sequence, sender, receiver, little-endian.
QByteArray header(quint32 length, quint16 type, quint16 sequence, quint32 sender, quint32 receiver)
{
    QByteArray h(16, '\0');
    qToLittleEndian(length, h.data());
    qToLittleEndian(type, h.data() + 4);
    qToLittleEndian(sequence, h.data() + 6);
    qToLittleEndian(sender, h.data() + 8);
    qToLittleEndian(receiver, h.data() + 12);
    return h;
}

quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// A radio's network server on two loopback ports: it opens both channels,
// answers the login with a token (or six zeros), answers the connection
// information, and on the serial channel echoes each CI-V block and answers
// a frequency read.
struct FakeRadio {
    static constexpr quint32 kControlId = 0xC0C0C0C0;
    static constexpr quint32 kSerialId = 0x5E5E5E5E;
    QUdpSocket control;
    QUdpSocket serial;
    QByteArray token = hex("11 22 33 44 55 66");
    QList<QByteArray> logins;
    QList<QByteArray> connInfos;
    QList<QByteArray> dataPackets;
    QList<QByteArray> others;
    quint16 peerControlPort = 0;
    quint16 peerSerialPort = 0;
    quint32 peerSerialId = 0;
    quint16 sequence = 0;

    FakeRadio()
    {
        control.bind(QHostAddress::LocalHost, 0);
        serial.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&control, &QUdpSocket::readyRead, &control, [this] { read(control, true); });
        QObject::connect(&serial, &QUdpSocket::readyRead, &serial, [this] { read(serial, false); });
    }
    RigIcomUdpTransport::Timing timing() const
    {
        RigIcomUdpTransport::Timing t;
        t.controlPort = control.localPort();
        t.serialPort = serial.localPort();
        t.random16 = [n = quint16(0x0100)]() mutable { return n++; };
        return t;
    }
    void read(QUdpSocket &socket, bool isControl)
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            const QByteArray p = d.data();
            const quint32 id = isControl ? kControlId : kSerialId;
            (isControl ? peerControlPort : peerSerialPort) = quint16(d.senderPort());
            auto reply = [&](const QByteArray &bytes) { socket.writeDatagram(bytes, d.senderAddress(), d.senderPort()); };
            const quint16 type = u16(p, 4);
            const quint32 sender = u32(p, 8);
            if (p.size() == 16 && type == 3) {
                if (!isControl)
                    peerSerialId = sender;
                reply(header(16, 4, 0, id, sender));
            } else if (p.size() == 16 && type == 6) {
                reply(header(16, 6, 0, id, sender));
            } else if (isControl && p.size() == 128) {
                logins << p;
                QByteArray answer = header(128, 0, 1, id, sender) + QByteArray(112, '\0');
                answer.replace(0x1A, 6, token);
                reply(answer);
            } else if (isControl && p.size() == 144) {
                connInfos << p;
                reply(header(144, 0, 2, id, sender) + QByteArray(128, '\0'));
            } else if (!isControl && p.size() >= 21 && quint8(p.at(0x10)) == 0xC1) {
                dataPackets << p;
                const QByteArray civ = p.mid(21);
                sendCiv(civ);
                if (civ == hex("FE FE 94 E0 03 FD"))
                    sendCiv(hex("FE FE E0 94 03 00 00 25 14 00 FD"));
            } else {
                others << p;
            }
        }
    }
    QByteArray civPacket(quint16 seq, const QByteArray &civ) const
    {
        QByteArray p = header(quint32(21 + civ.size()), 0, seq, kSerialId, peerSerialId);
        p.append(char(0xC1));
        p.append(char(civ.size() & 0xFF)).append(char(civ.size() >> 8));
        p.append(char(seq & 0xFF)).append(char(seq >> 8));
        return p + civ;
    }
    void sendCiv(const QByteArray &civ)
    {
        ++sequence;
        serial.writeDatagram(civPacket(sequence, civ), QHostAddress::LocalHost, peerSerialPort);
    }
};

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
    QByteArray out(16, '\0');
    for (int i = 0; i < ascii.size() && i < 16; ++i) {
        const int p = i + static_cast<unsigned char>(ascii[i]);
        out[i] = table.at((p < 127 ? p : p % 127 + 32) - 32);
    }
    return out;
}

TEST(RigIcomUdpTransport, LogsInAnnouncesItselfAndCarriesCivBothWays)
{
    FakeRadio radio;
    RigIcomUdpTransport transport(QStringLiteral("127.0.0.1"), QStringLiteral("s3cret!"), QStringLiteral("User1"),
                                  radio.timing());
    Heard heard(transport);
    const RigByteTransportResult result = runTask(transport.connect());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    LoopbackLinePeer::waitUntil([&] { return !heard.infos.isEmpty(); }, 2000);
    EXPECT_EQ(heard.infos, QStringList{QStringLiteral("Rig link established over Wi-Fi.")});

    ASSERT_EQ(radio.logins.size(), 1);
    const QByteArray login = radio.logins.first();
    EXPECT_EQ(u32(login, 0x0C), FakeRadio::kControlId); // the probe answer's sender is the receiver from then on
    EXPECT_EQ(login.mid(0x13, 2), hex("70 01"));
    EXPECT_EQ(login.mid(0x40, 16).toHex(), byTheNotes("User1").toHex());
    EXPECT_EQ(login.mid(0x50, 16).toHex(), byTheNotes("s3cret!").toHex());
    EXPECT_EQ(login.mid(0x60, 16), QByteArray("quorvantelle") + QByteArray(4, '\0'));
    ASSERT_EQ(radio.connInfos.size(), 1);
    EXPECT_EQ(radio.connInfos.first().mid(0x1A, 6), radio.token);

    ASSERT_TRUE(transport.send(hex("FE FE 94 E0 03 FD")).ok);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.bytes.size() >= 17; }));
    EXPECT_EQ(heard.bytes.toHex(' '), hex("FE FE 94 E0 03 FD FE FE E0 94 03 00 00 25 14 00 FD").toHex(' '));
    ASSERT_EQ(radio.dataPackets.size(), 1);
    const QByteArray sent = radio.dataPackets.first();
    EXPECT_EQ(u16(sent, 0x06), 1);
    EXPECT_EQ(u16(sent, 0x13), 1);
    EXPECT_EQ(u32(sent, 0x0C), FakeRadio::kSerialId);

    // A stranger on another port sends a well-formed CI-V packet: dropped.
    QUdpSocket stranger;
    stranger.bind(QHostAddress::LocalHost, 0);
    stranger.writeDatagram(radio.civPacket(3, hex("FE FE E0 94 FB FD")), QHostAddress::LocalHost, radio.peerSerialPort);
    LoopbackLinePeer::waitUntil([] { return false; }, 300);
    EXPECT_EQ(heard.bytes.size(), 17);

    // A gap asks once for the first missing number; the bytes still arrive.
    radio.sequence = 5;
    radio.sendCiv(hex("FE FE E0 94 FB FD"));
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !radio.others.isEmpty(); }));
    ASSERT_EQ(radio.others.size(), 1);
    EXPECT_EQ(radio.others.first().toHex(' '), header(16, 1, 3, u32(sent, 0x08), FakeRadio::kSerialId).toHex(' '));
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(" | ").toStdString();
}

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
    EXPECT_TRUE(result.failure->permanent);
    const QString text = QStringLiteral("Icom login was rejected (check the network username and password).");
    EXPECT_EQ(result.failure->message, text);
    EXPECT_EQ(heard.errors, QStringList{text});
    EXPECT_TRUE(radio.connInfos.isEmpty());
    EXPECT_FALSE(transport.isConnected());
}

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
    LoopbackLinePeer::waitUntil([] { return false; }, 100);
    clock->advance(4999);
    LoopbackLinePeer::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(attempt.done());
    clock->advance(2);
    EXPECT_TRUE(attempt.wait());
    EXPECT_FALSE(attempt.value().ok);
    EXPECT_FALSE(attempt.value().failure.has_value());
    const QString generic = QStringLiteral("Could not establish the Icom Wi-Fi link to 127.0.0.1.");
    EXPECT_EQ(heard.errors, QStringList{generic});

    RigIcomUdpTransport accented(QStringLiteral("127.0.0.1"), QStringLiteral("p\u00e4ss"), QStringLiteral("User1"),
                                 radio.timing());
    Heard heardAccented(accented);
    const RigByteTransportResult refused = runTask(accented.connect());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(heardAccented.errors, QStringList{generic});
    EXPECT_TRUE(radio.logins.isEmpty());
}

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
    EXPECT_EQ(transport.send("x").error, RigByteTransport::kNotConnected);
}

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
    EXPECT_EQ(reply.mid(4, 4), hex("07 00 2A 00"));
    EXPECT_EQ(reply.mid(0x10), hex("01 DE AD BE EF"));
    EXPECT_EQ(u32(reply, 0x0C), FakeRadio::kControlId);

    // The first re-login is accepted; the next one is refused.
    clock->advance(60000);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return heard.infos.size() == 2; }));
    EXPECT_EQ(heard.infos.value(1), QStringLiteral("Rig link re-authenticated."));
    EXPECT_EQ(radio.logins.size(), 2);
    EXPECT_EQ(radio.connInfos.size(), 1); // once per connect only
    radio.token = QByteArray(6, '\0');
    clock->advance(60000);
    EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !heard.errors.isEmpty(); }));
    EXPECT_EQ(heard.errors, QStringList{QStringLiteral("Rig Wi-Fi re-authentication failed.")});
    EXPECT_FALSE(transport.isConnected());
}

} // namespace rig_icom_udp_transport_test

} // namespace
