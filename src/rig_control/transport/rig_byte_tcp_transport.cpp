/*
 * Defines the two plain TCP transports. Each constructor only hands TcpByteTransport its class
 * name and the prefix of its unreachable-host message, then the host and port; all link behaviour
 * comes from the base.
 */
#include "rig_control/transport/rig_byte_tcp_transport.h"

RigByteTcpTransport::RigByteTcpTransport(QString host, int port, QObject *parent)
    : TcpByteTransport({.className = QStringLiteral("RigByteTcpTransport"),
                        .unreachablePrefix = QStringLiteral("Could not reach rig control at ")},
                       std::move(host), port, parent)
{
}

K4TcpTransport::K4TcpTransport(QString host, int port, QObject *parent)
    : TcpByteTransport({.className = QStringLiteral("K4TcpTransport"),
                        .unreachablePrefix = QStringLiteral("Could not reach Elecraft K4 at ")},
                       std::move(host), port, parent)
{
}

#include "moc_rig_byte_tcp_transport.cpp"
