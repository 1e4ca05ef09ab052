/*
 * Sets up the shared TCP byte link with serial bridge texts; because takenOver is set, the bridge
 * closing the connection is announced on infos as another controller taking the rig, not reported
 * as a loss.
 */
#include "rig_control/transport/serial_tcp_transport.h"

SerialTcpTransport::SerialTcpTransport(QString host, int port, QObject *parent)
    : TcpByteTransport({.className = QStringLiteral("SerialTcpTransport"),
                        .unreachablePrefix = QStringLiteral("Could not reach the serial bridge at "),
                        .closed = QStringLiteral("Serial bridge connection error."),
                        .error = QStringLiteral("Serial bridge connection error."),
                        .writeFailed = QStringLiteral("Serial bridge connection write failed."),
                        .takenOver = kTakenOver},
                       std::move(host), port, parent)
{
}

#include "moc_serial_tcp_transport.cpp"
