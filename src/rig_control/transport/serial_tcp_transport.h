#pragma once

#include "rig_control/transport/tcp_byte_transport.h"

// A radio's serial CAT line carried byte for byte by a network serial server
// or Wi-Fi serial adapter. The bridge serves one client: when it closes the
// connection another program has the rig, and the client stands down.
class SerialTcpTransport : public TcpByteTransport {
    Q_OBJECT
public:
    static inline const QString kTakenOver = QStringLiteral("Another controller took over the rig.");

    SerialTcpTransport(QString host, int port, QObject *parent = nullptr);
};
