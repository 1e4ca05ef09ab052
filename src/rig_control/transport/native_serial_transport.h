#pragma once

#include "platform/method_channel.h"
#include "rig_control/model/rig_connection.h"
#include "rig_control/transport/rig_byte_transport.h"

// A serial link that only native device code could open (classic Bluetooth,
// USB cables). This computer has no such code: connect fails at once for
// good, and closing only tells the channel to close.
class NativeSerialTransport : public RigByteTransport {
    Q_OBJECT
public:
    struct Texts {
        QString className;
        QString channel;
        QString unavailable;
        QString writeFailed;
    };

    NativeSerialTransport(Texts texts, RigConnectionProfile profile, QObject *parent = nullptr);
    ~NativeSerialTransport() override;

    QString className() const { return m_texts.className; }
    QString unavailableText() const { return m_texts.unavailable; }
    const RigConnectionProfile &profile() const { return m_profile; }

    QCoro::Task<RigByteTransportResult> connect() override;
    bool isConnected() const override { return m_connected; }
    RigByteTransportResult send(const QByteArray &bytes) override;
    void closeConnection() override;
    void dispose() override;

private:
    void post(const QString &message);
    void lost(quint64 generation);

    const Texts m_texts;
    const RigConnectionProfile m_profile;
    const MethodChannel m_channel;
    bool m_connected = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
};

class SppTransport : public NativeSerialTransport {
    Q_OBJECT
public:
    explicit SppTransport(RigConnectionProfile profile, QObject *parent = nullptr);
};

class UsbSerialTransport : public NativeSerialTransport {
    Q_OBJECT
public:
    static constexpr int kDataBits = 8;

    UsbSerialTransport(RigConnectionProfile profile, int stopBits, QObject *parent = nullptr);
    int stopBits() const { return m_stopBits; }

private:
    const int m_stopBits;
};
