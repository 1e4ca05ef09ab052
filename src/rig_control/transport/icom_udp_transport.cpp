/*
 * Builds and parses the fixed little-endian UDP packets of the Icom network protocol. Every packet
 * starts with a header of length, type, sequence, sender and receiver; the builders zero-fill to a
 * fixed size and place fields at fixed offsets, and the predicates check size and type before
 * reading. Credentials are encoded through a lookup table, and the login reply's token at 0x1A is
 * what the connection-info packet carries back. SequenceTracker keeps the last sequence heard and
 * a set of heard numbers, flagging repeats and the first gap.
 */
#include "rig_control/transport/icom_udp_transport.h"

#include <QtEndian>

#include <array>

namespace icom_udp_transport_detail {

// The radio's credential table; entry i serves the index 32 + i.
constexpr std::array<quint8, 96> kTable{
    0x47, 0x5D, 0x4C, 0x42, 0x66, 0x20, 0x23, 0x46, 0x4E, 0x57, 0x45, 0x3D, 0x67, 0x76, 0x60, 0x41,
    0x62, 0x39, 0x59, 0x2D, 0x68, 0x7E, 0x7C, 0x65, 0x7D, 0x49, 0x29, 0x72, 0x73, 0x78, 0x21, 0x6E,
    0x5A, 0x5E, 0x4A, 0x3E, 0x71, 0x2C, 0x2A, 0x54, 0x3C, 0x3A, 0x63, 0x4F, 0x43, 0x75, 0x27, 0x79,
    0x5B, 0x35, 0x70, 0x48, 0x6B, 0x56, 0x6F, 0x34, 0x32, 0x6C, 0x30, 0x61, 0x6D, 0x7B, 0x2F, 0x4B,
    0x64, 0x38, 0x2B, 0x2E, 0x50, 0x40, 0x3F, 0x55, 0x33, 0x37, 0x25, 0x77, 0x24, 0x26, 0x74, 0x6A,
    0x28, 0x53, 0x4D, 0x69, 0x22, 0x5C, 0x44, 0x31, 0x36, 0x58, 0x3B, 0x7A, 0x51, 0x5F, 0x52, 0x00,
};

// Zero-padded to 16 bytes; it is copied as-is into both the login and the connection-info packets.
const QByteArray kClientName = QByteArray("quorvantelle") + QByteArray(4, '\0');

// None of these four helpers checks bounds: the offset plus the field width must lie within the
// array.
void put16(QByteArray &packet, int offset, quint16 value)
{
    qToLittleEndian(value, packet.data() + offset);
}

void put32(QByteArray &packet, int offset, quint32 value)
{
    qToLittleEndian(value, packet.data() + offset);
}

quint16 get16(const QByteArray &datagram, int offset)
{
    return qFromLittleEndian<quint16>(datagram.constData() + offset);
}

quint32 get32(const QByteArray &datagram, int offset)
{
    return qFromLittleEndian<quint32>(datagram.constData() + offset);
}

QByteArray headed(int length, quint16 type, quint16 sequence, quint32 sender, quint32 receiver)
{
    // Zero-filled, so any byte a builder does not set is 0. The length field holds the whole
    // packet size.
    QByteArray packet(length, '\0');
    put32(packet, 0x00, static_cast<quint32>(length));
    put16(packet, 0x04, type);
    put16(packet, 0x06, sequence);
    put32(packet, 0x08, sender);
    put32(packet, 0x0C, receiver);
    return packet;
}

bool hasLengthAndType(const QByteArray &datagram, int atLeast, quint32 length, quint16 type)
{
    // atLeast must cover bytes 0x00 to 0x05 for the length and type reads to stay in range.
    return datagram.size() >= atLeast && get32(datagram, 0x00) == length && get16(datagram, 0x04) == type;
}

} // namespace icom_udp_transport_detail

using namespace icom_udp_transport_detail;

namespace icom_udp_transport {

std::optional<QByteArray> icomPasscode(const QString &text)
{
    QByteArray out;
    // At most kCredentialBytes characters are encoded; a single non-printable character rejects
    // the whole text.
    const int count = std::min<int>(static_cast<int>(text.size()), kCredentialBytes);
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        // The position is added to the character, so the same letter encodes differently in
        // different places. For i 0 and 'A' (65), k is 65 and the table index is 33. For i 15 and
        // '~' (126), p is 141, so k is 14 + 32 = 46 and the index is 14.
        const int p = i + c;
        const int k = p < 127 ? p : (p % 127) + 32;
        out.append(static_cast<char>(kTable[static_cast<std::size_t>(k - 32)]));
    }
    return out;
}

std::optional<Header> readHeader(const QByteArray &datagram)
{
    if (datagram.size() < kHeaderSize)
        return std::nullopt;
    return Header{get32(datagram, 0x00), get16(datagram, 0x04), get16(datagram, 0x06), get32(datagram, 0x08),
                  get32(datagram, 0x0C)};
}

QByteArray controlPacket(quint16 type, quint16 sequence, quint32 sender, quint32 receiver)
{
    return headed(kHeaderSize, type, sequence, sender, receiver);
}

QByteArray pingRequest(quint16 sequence, quint32 sender, quint32 receiver)
{
    return headed(kPingSize, PacketType::ping, sequence, sender, receiver);
}

QByteArray pingReply(const QByteArray &request, quint32 sender, quint32 receiver)
{
    // The reply reuses the request's sequence, sets byte 0x10 to 1 (requests have 0), and echoes
    // bytes 0x11 to 0x14, so the request must be at least 0x15 bytes long.
    QByteArray reply = headed(kPingSize, PacketType::ping, get16(request, 0x06), sender, receiver);
    reply[0x10] = 1;
    for (int i = 0x11; i < 0x15; ++i)
        reply[i] = request.at(i);
    return reply;
}

bool isPingRequest(const QByteArray &datagram)
{
    return datagram.size() >= kPingSize && get16(datagram, 0x04) == PacketType::ping && datagram.at(0x10) == 0;
}

std::optional<QByteArray> loginPacket(quint16 sequence, quint32 sender, quint32 receiver, quint16 tokenRequest,
                                      const QString &userName, const QString &password)
{
    const std::optional<QByteArray> user = icomPasscode(userName);
    const std::optional<QByteArray> secret = icomPasscode(password);
    // Returns nothing if either name or password has a character outside printable ASCII.
    if (!user || !secret)
        return std::nullopt;
    QByteArray packet = headed(kLoginSize, PacketType::data, sequence, sender, receiver);
    packet[0x13] = 0x70;
    packet[0x14] = 0x01;
    put16(packet, 0x18, tokenRequest);
    // replace with equal lengths overwrites bytes in place, so the packet keeps kLoginSize.
    packet.replace(0x40, user->size(), *user);
    packet.replace(0x50, secret->size(), *secret);
    packet.replace(0x60, kClientName.size(), kClientName);
    return packet;
}

QByteArray connInfoPacket(quint16 sequence, quint32 sender, quint32 receiver, const QByteArray &token)
{
    QByteArray packet = headed(kConnInfoSize, PacketType::data, sequence, sender, receiver);
    packet[0x13] = static_cast<char>(0x80);
    packet[0x14] = 0x03;
    // The token is cut or zero-padded to exactly 6 bytes, the same offset and width that
    // loginToken reads.
    packet.replace(0x1A, 6, token.left(6).leftJustified(6, '\0'));
    packet.replace(0x40, kClientName.size(), kClientName);
    return packet;
}

QByteArray dataPacket(quint16 sequence, quint32 sender, quint32 receiver, const QByteArray &civ)
{
    // The total length includes the payload; the payload length goes at 0x11 and the sequence
    // appears again at 0x13.
    QByteArray packet = headed(kDataHeaderSize + static_cast<int>(civ.size()), PacketType::data, sequence, sender, receiver);
    packet[0x10] = static_cast<char>(kDataMark);
    put16(packet, 0x11, static_cast<quint16>(civ.size()));
    put16(packet, 0x13, sequence);
    packet.replace(kDataHeaderSize, civ.size(), civ);
    return packet;
}

bool isProbeAnswer(const QByteArray &datagram)
{
    // Only a bare header of exactly kHeaderSize bytes counts, so longer packets of the same type
    // are not taken for answers.
    return datagram.size() == kHeaderSize && get16(datagram, 0x04) == PacketType::probeAnswer;
}

bool isReadyAnswer(const QByteArray &datagram)
{
    return datagram.size() == kHeaderSize && get16(datagram, 0x04) == PacketType::ready;
}

bool isLoginReply(const QByteArray &datagram)
{
    return hasLengthAndType(datagram, 32, kLoginSize, PacketType::data);
}

QByteArray loginToken(const QByteArray &reply)
{
    return reply.mid(0x1A, 6);
}

bool isConnInfoReply(const QByteArray &datagram)
{
    return hasLengthAndType(datagram, kHeaderSize, kConnInfoSize, PacketType::data);
}

std::optional<QByteArray> dataPayload(const QByteArray &datagram)
{
    if (datagram.size() < kDataHeaderSize || get16(datagram, 0x04) != PacketType::data
        || static_cast<quint8>(datagram.at(0x10)) != kDataMark)
        return std::nullopt;
    // The length comes from 0x11; QByteArray::mid stops at the end of the datagram, so an
    // overstated length yields a shorter payload.
    return datagram.mid(kDataHeaderSize, get16(datagram, 0x11));
}

SequenceTracker::Heard SequenceTracker::track(quint16 s)
{
    Heard heard;
    // The first number heard after a reset only sets the baseline, so nothing is reported as
    // missing.
    if (!m_last) {
        m_heard.reset();
        m_heard.set(s);
        m_last = s;
        return heard;
    }
    // The distance is taken modulo 65536, so the counter wraps cleanly. Distances of 0x8000 and
    // above count as older than the last.
    const auto d = static_cast<quint16>(s - *m_last);
    if (d == 0) {
        heard.repeat = true;
        return heard;
    }
    if (d >= 0x8000) {
        // Older than the last: a retransmission asked for, or one heard already.
        heard.repeat = m_heard.test(s);
        // Older numbers do not move m_last; they only mark the number as heard, so a second copy
        // reports a repeat.
        m_heard.set(s);
        return heard;
    }
    // The numbers that now come within the half ahead were last heard a whole
    // turn of the counter ago: they are new again.
    for (quint16 step = 0; step < d; ++step)
        m_heard.reset(static_cast<quint16>(*m_last + 0x8000 + step));
    m_heard.set(s);
    if (d > 1)
        heard.askFor = static_cast<quint16>(*m_last + 1);
    m_last = s;
    return heard;
}

void SequenceTracker::reset()
{
    m_last.reset();
    m_heard.reset();
}

} // namespace icom_udp_transport
