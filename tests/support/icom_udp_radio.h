#pragma once

#include "rig_control/transport/rig_icom_udp_transport.h"

#include <QByteArray>
#include <QList>
#include <QUdpSocket>

struct CivRadio;

namespace icom_udp_radio {
QByteArray hex(const char *text);
// Header bytes laid out by hand: length, type, sequence, sender, receiver, little-endian.
QByteArray header(quint32 length, quint16 type, quint16 sequence, quint32 sender, quint32 receiver);
quint32 u32(const QByteArray &b, int at);
quint16 u16(const QByteArray &b, int at);
} // namespace icom_udp_radio

// A radio's network server on two loopback ports: it opens both channels,
// answers the login with a token (or six zeros), answers the connection
// information, and on the serial channel echoes each CI-V block. With a CI-V
// radio attached it answers each frame from that radio's state; without one it
// answers only a frequency read of address 94.
struct IcomUdpRadio {
    static constexpr quint32 kControlId = 0xC0C0C0C0;
    static constexpr quint32 kSerialId = 0x5E5E5E5E;
    QUdpSocket control;
    QUdpSocket serial;
    QByteArray token = icom_udp_radio::hex("11 22 33 44 55 66");
    CivRadio *radio = nullptr;
    QList<QByteArray> logins;
    QList<QByteArray> connInfos;
    QList<QByteArray> dataPackets;
    QList<QByteArray> others;
    quint16 peerControlPort = 0;
    quint16 peerSerialPort = 0;
    quint32 peerSerialId = 0;
    quint16 sequence = 0;

    IcomUdpRadio();
    // Waits fitting this radio's ports; the ids count up from 0x0100.
    RigIcomUdpTransport::Timing timing() const;
    QByteArray civPacket(quint16 seq, const QByteArray &civ) const;
    // A CI-V block with the next sequence number.
    void sendCiv(const QByteArray &civ);
    // A whole datagram to the client's serial port, as it stands.
    void sendRaw(const QByteArray &datagram);

private:
    void read(QUdpSocket &socket, bool isControl);
};
