/*
 * Checks the UDP transport's packet helpers without opening any socket. It covers the passcode
 * encoder against an independent reimplementation of the table rule, the byte layout of each
 * outgoing packet, how replies are recognised and unpacked, and how the sequence tracker reacts to
 * gaps, repeats and wrap-around. Expected packets are built with hex() and QByteArray::replace at
 * fixed offsets. Both sides are compared as spaced hex, so a mismatch shows its position.
 * Multi-byte fields appear little-endian, e.g. sequence 0x0102 as "02 01".
 */
#include "rig_control/transport/icom_udp_transport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

namespace icom_udp_transport_test {

using namespace icom_udp_transport;

// Strips spaces from text such as "80 00 02 01" before QByteArray::fromHex, so expected bytes can
// be written in the same spaced form that toHex(' ') prints.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The credential table as the protocol notes print it, applied here by their
// rule on its own, so the product's copy is checked value for value.
constexpr std::array<quint8, 96> kNotesTable{
    0x47, 0x5D, 0x4C, 0x42, 0x66, 0x20, 0x23, 0x46, 0x4E, 0x57, 0x45, 0x3D, 0x67, 0x76, 0x60, 0x41,
    0x62, 0x39, 0x59, 0x2D, 0x68, 0x7E, 0x7C, 0x65, 0x7D, 0x49, 0x29, 0x72, 0x73, 0x78, 0x21, 0x6E,
    0x5A, 0x5E, 0x4A, 0x3E, 0x71, 0x2C, 0x2A, 0x54, 0x3C, 0x3A, 0x63, 0x4F, 0x43, 0x75, 0x27, 0x79,
    0x5B, 0x35, 0x70, 0x48, 0x6B, 0x56, 0x6F, 0x34, 0x32, 0x6C, 0x30, 0x61, 0x6D, 0x7B, 0x2F, 0x4B,
    0x64, 0x38, 0x2B, 0x2E, 0x50, 0x40, 0x3F, 0x55, 0x33, 0x37, 0x25, 0x77, 0x24, 0x26, 0x74, 0x6A,
    0x28, 0x53, 0x4D, 0x69, 0x22, 0x5C, 0x44, 0x31, 0x36, 0x58, 0x3B, 0x7A, 0x51, 0x5F, 0x52, 0x00,
};

// Encodes at most the first 16 characters. Each character's code plus its position gives p; values
// of 127 or more wrap to p % 127 + 32, and the table entry at k - 32 is emitted. For printable
// input k stays in 32..126 without wrap and 32..46 with it, so the index stays within 0..94 of the
// 96 entries.
QByteArray byTheNotes(const QByteArray &ascii)
{
    QByteArray out;
    for (int i = 0; i < ascii.size() && i < 16; ++i) {
        const int p = i + static_cast<unsigned char>(ascii[i]);
        // Example: '~' (126) at position 15 gives p = 141, which wraps to 141 % 127 + 32 = 46,
        // table index 14. 'U' (85) at position 0 stays at 85, index 53.
        const int k = p < 127 ? p : p % 127 + 32;
        out.append(static_cast<char>(kNotesTable.at(std::size_t(k - 32))));
    }
    return out;
}

TEST(IcomPasscode, EncodesTheFirstSixteenCharactersThroughTheRadiosTable)
{
    // Worked by hand from the table: U→T[53], s→T[84], e→T[71], r→T[85], 1→T[21].
    EXPECT_EQ(icomPasscode(QStringLiteral("User1"))->toHex(' '), QByteArray("56 22 55 5c 7e"));
    // The cases cover the empty string (empty result), the lowest and highest printable
    // characters, and a run of '~' that wraps at every position after the first. A 23-character
    // text must be cut to 16.
    const char *texts[] = {"", "User1", "hunter2", "~~~~~~~~~~~~~~~~", " !\"#$%&'()*+,-./0", "Z9z~a b_c-d.e/f",
                           "a-long-password-over-16"};
    for (const char *text : texts) {
        const std::optional<QByteArray> encoded = icomPasscode(QString::fromLatin1(text));
        ASSERT_TRUE(encoded.has_value()) << text;
        EXPECT_EQ(encoded->toHex(), byTheNotes(text).toHex()) << text;
        // qstrlen counts bytes, which equals characters here because every text is Latin-1; the
        // encoded length is that count capped at 16.
        EXPECT_EQ(encoded->size(), std::min<qsizetype>(16, qstrlen(text)));
    }
    // Every printable character at every position stays inside the table.
    for (int i = 0; i < 16; ++i)
        for (char16_t c = 0x20; c <= 0x7E; ++c)
            EXPECT_EQ(icomPasscode(QString(i, QLatin1Char('a')) + QChar(c))->back(),
                      byTheNotes(QByteArray(i, 'a') + char(c)).back());
}

// A character outside printable ASCII (below 0x20, DEL 0x7F, or above 0x7E) within the first 16
// makes the encoder return no value rather than a partial result.
TEST(IcomPasscode, RefusesWhatIsNotPrintableAscii)
{
    for (const QString &text : {QStringLiteral("caf\u00e9"), QStringLiteral("tab\there"), QStringLiteral("\u0001"),
                                QStringLiteral("del\u007f"), QStringLiteral("\u65e5\u672c")})
        EXPECT_FALSE(icomPasscode(text).has_value()) << text.toStdString();
    // Past the sixteenth character nothing is encoded, so nothing there can fail.
    EXPECT_TRUE(icomPasscode(QStringLiteral("0123456789abcdef\u00e9")).has_value());
}

// The login packet is 128 bytes, and 0x80 in its first byte matches that size. Sequence, sender
// and receiver sit little-endian at offsets 6, 8 and 12, and the fourth argument at 0x18. The
// encoded user goes at 0x40 and the encoded password at 0x50, with everything else zero.
TEST(IcomUdpPackets, LoginPacketFollowsTheLayout)
{
    const QByteArray packet = *loginPacket(0x0102, 0x11223344, 0xAABBCCDD, 0xBEEF, QStringLiteral("User1"),
                                           QStringLiteral("pw"));
    QByteArray expected(128, '\0');
    expected.replace(0x00, 16, hex("80 00 00 00 00 00 02 01 44 33 22 11 DD CC BB AA"));
    expected.replace(0x10, 10, hex("00 00 00 70 01 00 00 00 EF BE"));
    expected.replace(0x40, 5, byTheNotes("User1"));
    expected.replace(0x50, 2, byTheNotes("pw"));
    // A fixed 12-character text fills offset 0x60 whatever the arguments are.
    expected.replace(0x60, 12, "quorvantelle");
    EXPECT_EQ(packet.toHex(' '), expected.toHex(' '));
    // A password the encoder refuses, here one containing 'ä', yields no packet at all rather than
    // one with a gap.
    EXPECT_FALSE(loginPacket(1, 1, 1, 1, QStringLiteral("User1"), QStringLiteral("p\u00e4ss")).has_value());
}

// The 144-byte packet (0x90 first) copies the six token bytes verbatim to offset 0x1A, the same
// offset loginToken reads them from in a login reply.
TEST(IcomUdpPackets, ConnectionInformationCarriesTheTokenUnchanged)
{
    const QByteArray packet = connInfoPacket(3, 0x01020304, 0x05060708, hex("01 02 03 04 05 06"));
    QByteArray expected(144, '\0');
    expected.replace(0x00, 16, hex("90 00 00 00 00 00 03 00 04 03 02 01 08 07 06 05"));
    expected.replace(0x10, 16, hex("00 00 00 80 03 00 00 00 00 00 01 02 03 04 05 06"));
    expected.replace(0x40, 12, "quorvantelle");
    EXPECT_EQ(packet.toHex(' '), expected.toHex(' '));
}

// Control packets are 16 bytes with the type at offset 4: probe appears as 3 and retransmit as 1.
// For retransmit the second argument lands at the sequence offset 6.
TEST(IcomUdpPackets, ControlDataAndPingPackets)
{
    EXPECT_EQ(controlPacket(PacketType::probe, 0, 0x01020304, 0).toHex(' '),
              QByteArray("10 00 00 00 03 00 00 00 04 03 02 01 00 00 00 00"));
    EXPECT_EQ(controlPacket(PacketType::retransmit, 3, 1, 2).toHex(' '),
              QByteArray("10 00 00 00 01 00 03 00 01 00 00 00 02 00 00 00"));
    // A data packet is a 21-byte header plus the payload: 0x1b = 27 = 21 + 6. Offset 16 holds
    // 0xC1, and the payload length 6 sits little-endian at offset 17.
    EXPECT_EQ(dataPacket(1, 0x0A, 0x0B, hex("FE FE 94 E0 03 FD")).toHex(' '),
              QByteArray("1b 00 00 00 00 00 01 00 0a 00 00 00 0b 00 00 00 c1 06 00 01 00 fe fe 94 e0 03 fd"));
    // Type 7 sits at offset 4 and the first argument at offset 6; byte 16 is 0 for a request,
    // followed by four zero bytes.
    EXPECT_EQ(pingRequest(7, 1, 2).toHex(' '), QByteArray("15 00 00 00 07 00 07 00 01 00 00 00 02 00 00 00 00 00 00 00 00"));

    // pingReply keeps the request's type, sequence and four trailing bytes, writes its own two ids
    // at offsets 8 and 12, and sets byte 16 to 1. After that isPingRequest no longer accepts it.
    const QByteArray request = hex("15 00 00 00 07 00 2A 00 09 00 00 00 01 00 00 00 00 DE AD BE EF");
    ASSERT_TRUE(isPingRequest(request));
    EXPECT_EQ(pingReply(request, 1, 9).toHex(' '),
              QByteArray("15 00 00 00 07 00 2a 00 01 00 00 00 09 00 00 00 01 de ad be ef"));
    EXPECT_FALSE(isPingRequest(pingReply(request, 1, 9)));
}

// Recognition depends on exact size: a probe answer (type 4) must be 16 bytes, so one trailing
// byte rejects it. Type 6 marks the ready answer.
TEST(IcomUdpPackets, RepliesAreRecognisedByLengthAndType)
{
    EXPECT_TRUE(isProbeAnswer(hex("10 00 00 00 04 00 00 00 01 00 00 00 02 00 00 00")));
    EXPECT_FALSE(isProbeAnswer(hex("10 00 00 00 04 00 00 00 01 00 00 00 02 00 00 00 00")));
    EXPECT_TRUE(isReadyAnswer(hex("10 00 00 00 06 00 00 00 01 00 00 00 02 00 00 00")));
    QByteArray login(128, '\0');
    login.replace(0, 6, hex("80 00 00 00 00 00"));
    login.replace(0x1A, 6, hex("00 00 00 00 00 00"));
    EXPECT_TRUE(isLoginReply(login));
    EXPECT_EQ(loginToken(login), QByteArray(6, '\0'));
    // A login reply is accepted from 32 bytes with 0x80 first, so a 31-byte prefix fails and the
    // full 128 bytes are not required.
    EXPECT_TRUE(isLoginReply(login.left(32)));
    EXPECT_FALSE(isLoginReply(login.left(31)));
    // The login buffer starts with 0x80, so it is not taken for a connection-information reply,
    // which is accepted here as 16 bytes with 0x90 first.
    EXPECT_FALSE(isConnInfoReply(login));
    EXPECT_TRUE(isConnInfoReply(hex("90 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")));
}

// dataPayload reads the length at offset 17 but never past the datagram's end. It tells an empty
// payload (empty value) apart from a packet that is not data (no value).
TEST(IcomUdpPackets, DataPayloadIsCutAtTheEndOfTheDatagram)
{
    EXPECT_EQ(dataPayload(hex("1b 00 00 00 00 00 01 00 0a 00 00 00 0b 00 00 00 c1 06 00 01 00 fe fe 94 e0 03 fd")),
              hex("fe fe 94 e0 03 fd"));
    // Length 9 announced, three bytes present.
    EXPECT_EQ(dataPayload(hex("18 00 00 00 00 00 01 00 0a 00 00 00 0b 00 00 00 c1 09 00 01 00 fe fe 94")), hex("fe fe 94"));
    // Announced length 0 with a valid header gives an empty but present payload.
    EXPECT_EQ(dataPayload(hex("15 00 00 00 00 00 01 00 0a 00 00 00 0b 00 00 00 c1 00 00 01 00")), QByteArray());
    // 0xC0 at byte 16 instead of 0xC1 means no payload.
    EXPECT_FALSE(dataPayload(hex("15 00 00 00 00 00 01 00 0a 00 00 00 0b 00 00 00 c0 00 00 01 00")).has_value());
    // A nonzero type at offset 4, here the ping type 7, is not data either.
    EXPECT_FALSE(dataPayload(hex("15 00 00 00 07 00 01 00 0a 00 00 00 0b 00 00 00 c1 00 00 01 00")).has_value());
}

// receive returns a number to re-request only when a packet jumps past last()+1, and then only the
// first missing one. Comparisons are taken modulo 65536.
TEST(IcomUdpPackets, SequenceTrackingAsksOnceForTheFirstMissingNumber)
{
    struct Step {
        quint16 received;
        std::optional<quint16> askFor;
    };
    // A repeat and an older packet change nothing; far behind counts as older.
    const Step steps[] = {{1, {}}, {2, {}}, {5, 3}, {5, {}}, {4, {}}, {6, {}}, {65535, {}}, {8, 7}};
    // Trace: 1 and 2 arrive in order, then 5 skips 3 and 4, so only 3 is asked for. The repeated 5
    // and the late 4 ask nothing and leave last() alone. 65535 after 6 is 7 behind modulo 65536
    // and is ignored, so 8 asks for 7.
    SequenceTracker tracker;
    for (const Step &step : steps)
        EXPECT_EQ(tracker.receive(step.received), step.askFor) << step.received;
    EXPECT_EQ(tracker.last(), 8);

    // The counter wraps from 65535 to 0 in order, and a gap across the wrap is found.
    const Step wrap[] = {{65534, {}}, {65535, {}}, {0, {}}, {1, {}}, {65535, {}}, {3, 2}};
    // 65535 followed by 0 is in order. The later 65535 is two behind 1 and ignored, and 3 after 1
    // asks for 2.
    SequenceTracker wrapping;
    for (const Step &step : wrap)
        EXPECT_EQ(wrapping.receive(step.received), step.askFor) << step.received;
}

} // namespace icom_udp_transport_test

} // namespace
