/*
 * Plays the radio side of a two-socket UDP exchange for tests. Each socket's readyRead drains its
 * datagrams through read, which sorts them by size and type into the recorded lists and answers
 * each one in kind. The 16-byte header built here frames every reply, with the ids swapped so the
 * reply's receiver is the request's sender. On the serial socket, CI-V blocks are echoed and then
 * answered frame by frame from the attached radio, and sendCiv numbers each outgoing block from
 * one shared counter. Sending to the serial client needs peerSerialPort and peerSerialId, which
 * are learned only from incoming datagrams.
 */
#include "support/icom_udp_radio.h"

#include "support/civ_bridge.h"

#include <QNetworkDatagram>
#include <QtEndian>

namespace icom_udp_radio {

QByteArray hex(const char *text)
{
    // Spaces are stripped before decoding, so "FE FE" and "FEFE" give the same two bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray header(quint32 length, quint16 type, quint16 sequence, quint32 sender, quint32 receiver)
{
    // Zero-filled, and the five fields cover all 16 bytes (4+2+2+4+4).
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

} // namespace icom_udp_radio

using namespace icom_udp_radio;

IcomUdpRadio::IcomUdpRadio()
{
    // Port 0 lets the system pick free ports, which timing() then reports to the client.
    control.bind(QHostAddress::LocalHost, 0);
    serial.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&control, &QUdpSocket::readyRead, &control, [this] { read(control, true); });
    QObject::connect(&serial, &QUdpSocket::readyRead, &serial, [this] { read(serial, false); });
}

RigIcomUdpTransport::Timing IcomUdpRadio::timing() const
{
    RigIcomUdpTransport::Timing t;
    t.controlPort = control.localPort();
    t.serialPort = serial.localPort();
    // Each call of the returned function yields the next value: 0x0100, 0x0101, and so on, counted
    // in the lambda's own copy.
    t.random16 = [n = quint16(0x0100)]() mutable { return n++; };
    return t;
}

void IcomUdpRadio::read(QUdpSocket &socket, bool isControl)
{
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket.receiveDatagram();
        const QByteArray p = d.data();
        // A datagram shorter than a header would make u16 and u32 below read past its end, so it
        // is only recorded.
        if (p.size() < 16) {
            others << p;
            continue;
        }
        const quint32 id = isControl ? kControlId : kSerialId;
        (isControl ? peerControlPort : peerSerialPort) = quint16(d.senderPort());
        auto reply = [&](const QByteArray &bytes) { socket.writeDatagram(bytes, d.senderAddress(), d.senderPort()); };
        const quint16 type = u16(p, 4);
        const quint32 sender = u32(p, 8);
        if (p.size() == 16 && type == 3) {
            // Only the serial channel's id is kept, because only civPacket addresses the client by
            // id.
            if (!isControl)
                peerSerialId = sender;
            reply(header(16, 4, 0, id, sender));
        } else if (p.size() == 16 && type == 6) {
            reply(header(16, 6, 0, id, sender));
        } else if (isControl && p.size() == 128) {
            logins << p;
            QByteArray answer = header(128, 0, 1, id, sender) + QByteArray(112, '\0');
            // Puts the token in place of the six zero bytes starting at offset 0x1A.
            answer.replace(0x1A, 6, token);
            reply(answer);
        } else if (isControl && p.size() == 144) {
            connInfos << p;
            reply(header(144, 0, 2, id, sender) + QByteArray(128, '\0'));
        } else if (!isControl && p.size() >= 21 && quint8(p.at(0x10)) == 0xC1) {
            dataPackets << p;
            // The CI-V payload follows 21 bytes: the 16 header bytes, the 0xC1 marker, two length
            // bytes and two sequence bytes, as civPacket writes them.
            const QByteArray civ = p.mid(21);
            // Echoed before any answer, so the client sees its own block back first.
            sendCiv(civ);
            if (!radio) {
                if (civ == hex("FE FE 94 E0 03 FD"))
                    sendCiv(hex("FE FE E0 94 03 00 00 25 14 00 FD"));
                continue;
            }
            // The block may hold several frames (a split tuned by VFO swaps).
            for (qsizetype at = civ.indexOf("\xFE\xFE"); at >= 0; at = civ.indexOf("\xFE\xFE", at)) {
                const qsizetype end = civ.indexOf('\xFD', at);
                if (end < 0)
                    break;
                const QByteArray answer = radio->answerTo(civ.mid(at, end - at + 1));
                if (!answer.isEmpty())
                    sendCiv(answer);
                // The search resumes after the FD, so a frame's bytes are not scanned again.
                at = end + 1;
            }
        } else {
            others << p;
        }
    }
}

QByteArray IcomUdpRadio::civPacket(quint16 seq, const QByteArray &civ) const
{
    // The length counts the 21 bytes before the payload; for example, a 6-byte block gives 27.
    QByteArray p = header(quint32(21 + civ.size()), 0, seq, kSerialId, peerSerialId);
    p.append(char(0xC1));
    // Both fields are little-endian: a size of 6 gives 06 00, and sequence 0x0102 gives 02 01.
    p.append(char(civ.size() & 0xFF)).append(char(civ.size() >> 8));
    p.append(char(seq & 0xFF)).append(char(seq >> 8));
    return p + civ;
}

void IcomUdpRadio::sendCiv(const QByteArray &civ)
{
    // The counter is incremented before use, so the first block goes out with sequence 1.
    ++sequence;
    sendRaw(civPacket(sequence, civ));
}

void IcomUdpRadio::sendRaw(const QByteArray &datagram)
{
    // Until a serial datagram has arrived, peerSerialPort is still 0.
    serial.writeDatagram(datagram, QHostAddress::LocalHost, peerSerialPort);
}
