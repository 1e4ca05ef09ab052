#pragma once

#include <QByteArray>
#include <QString>

#include <bitset>
#include <optional>

// The packets of the Icom radios' own network server (UDP control channel on
// 50001, serial CI-V channel on 50002). Pure builders and readers: the link
// that sends them holds the sockets and timers. Nothing here is ever logged:
// the credential encoding is a fixed substitution, as good as clear text.
namespace icom_udp_transport {

inline constexpr quint16 kControlPort = 50001;
inline constexpr quint16 kSerialPort = 50002;
inline constexpr int kHeaderSize = 16;
inline constexpr int kPingSize = 21;
inline constexpr int kLoginSize = 128;
inline constexpr int kConnInfoSize = 144;
inline constexpr int kDataHeaderSize = 21;
inline constexpr quint8 kDataMark = 0xC1;
// The most characters of a user name or password the login packet holds.
inline constexpr int kCredentialBytes = 16;

enum PacketType : quint16 {
    data = 0, // login, connection information and CI-V data
    retransmit = 1,
    probe = 3,
    probeAnswer = 4,
    ready = 6,
    ping = 7,
};

// The credential encoding of the login: the first 16 characters of the text,
// each through the radio's fixed table. Absent when a character is outside
// printable ASCII (the table has no entry for it).
std::optional<QByteArray> icomPasscode(const QString &text);

struct Header {
    quint32 length = 0;
    quint16 type = 0;
    quint16 sequence = 0;
    quint32 sender = 0;
    quint32 receiver = 0;
};
// The header of a datagram; absent when it is shorter than one.
std::optional<Header> readHeader(const QByteArray &datagram);

// Probe (type 3), its answer (4), ready (6) and retransmit request (1).
QByteArray controlPacket(quint16 type, quint16 sequence, quint32 sender, quint32 receiver);
QByteArray pingRequest(quint16 sequence, quint32 sender, quint32 receiver);
// The answer to a ping request (at least 21 bytes, checked by the caller).
QByteArray pingReply(const QByteArray &request, quint32 sender, quint32 receiver);
bool isPingRequest(const QByteArray &datagram);
// Absent when a credential cannot be encoded.
std::optional<QByteArray> loginPacket(quint16 sequence, quint32 sender, quint32 receiver, quint16 tokenRequest,
                                      const QString &userName, const QString &password);
QByteArray connInfoPacket(quint16 sequence, quint32 sender, quint32 receiver, const QByteArray &token);
QByteArray dataPacket(quint16 sequence, quint32 sender, quint32 receiver, const QByteArray &civ);

bool isProbeAnswer(const QByteArray &datagram);
bool isReadyAnswer(const QByteArray &datagram);
bool isLoginReply(const QByteArray &datagram);
// Bytes 0x1A–0x1F of a login reply; six zeros mean refused.
QByteArray loginToken(const QByteArray &reply);
bool isConnInfoReply(const QByteArray &datagram);
// The CI-V bytes of a data packet, cut at the end of the datagram; absent when
// the datagram is not one.
std::optional<QByteArray> dataPayload(const QByteArray &datagram);

// Follows the radio's serial sequence numbers; asks once for the first
// missing number of a gap. Repeats and older packets do not move the last
// number, and a number heard before within the last half of the counter's
// range counts as a repeat.
class SequenceTracker {
public:
    struct Heard {
        bool repeat = false;
        // The sequence to ask for again, when s opened a gap.
        std::optional<quint16> askFor;
    };
    Heard track(quint16 s);
    std::optional<quint16> receive(quint16 s) { return track(s).askFor; }
    void reset();
    std::optional<quint16> last() const { return m_last; }

private:
    std::optional<quint16> m_last;
    std::bitset<65536> m_heard;
};

} // namespace icom_udp_transport
