#pragma once

#include "rig_control/transport/tcp_byte_transport.h"

// The plain TCP link: flrig's XML-RPC server, the SmartSDR API, and every link
// kind without a transport of its own.
class RigByteTcpTransport : public TcpByteTransport {
    Q_OBJECT
public:
    RigByteTcpTransport(QString host, int port, QObject *parent = nullptr);
};

// The Elecraft K4's Ethernet CAT port.
class K4TcpTransport : public TcpByteTransport {
    Q_OBJECT
public:
    K4TcpTransport(QString host, int port, QObject *parent = nullptr);
};
