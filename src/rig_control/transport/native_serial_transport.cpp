/*
 * Stands for serial links that only native device code could open, set up by SppTransport and
 * UsbSerialTransport with their own texts and channel name. connect never succeeds: it posts the
 * unavailable text through errors and returns a failure. m_generation counts links, and connect,
 * closeConnection and lost each advance it, so a loss reported for an earlier link is ignored.
 * Messages go out queued and are dropped once disposed.
 */
#include "rig_control/transport/native_serial_transport.h"

#include "platform/completer.h"

NativeSerialTransport::NativeSerialTransport(Texts texts, RigConnectionProfile profile, QObject *parent)
    : RigByteTransport(parent), m_texts(std::move(texts)), m_profile(std::move(profile)), m_channel(m_texts.channel)
{
}

NativeSerialTransport::~NativeSerialTransport() = default;

QCoro::Task<RigByteTransportResult> NativeSerialTransport::connect()
{
    if (m_disposed)
        co_return RigByteTransportResult::failed(m_texts.className + QStringLiteral(" used after dispose()"));
    closeConnection();
    ++m_generation;
    post(m_texts.unavailable);
    // The client takes the posted text as the reason of this failure.
    co_await yieldToEventLoop();
    co_return RigByteTransportResult::failed(RigTransportFailure{m_texts.unavailable, true});
}

RigByteTransportResult NativeSerialTransport::send(const QByteArray &bytes)
{
    if (!m_connected)
        return RigByteTransportResult::failed(RigByteTransport::kNotConnected);
    // A true result from the channel's write is taken as a lost link. The loss then reaches the
    // client through errors, and this call returns success either way.
    if (m_channel.invoke(QStringLiteral("write"), {{QStringLiteral("bytes"), bytes}}))
        lost(m_generation);
    return RigByteTransportResult::success();
}

void NativeSerialTransport::closeConnection()
{
    ++m_generation;
    m_connected = false;
    // Nothing to report: there is no native side to fail meaningfully.
    (void)m_channel.invoke(QStringLiteral("close"));
}

void NativeSerialTransport::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeConnection();
}

void NativeSerialTransport::lost(quint64 generation)
{
    // Acts once per link, since advancing the generation and clearing m_connected turn any repeat
    // call into a no-op.
    if (generation != m_generation || m_disposed || !m_connected)
        return;
    ++m_generation;
    m_connected = false;
    (void)m_channel.invoke(QStringLiteral("close"));
    post(m_texts.writeFailed);
}

void NativeSerialTransport::post(const QString &message)
{
    // Queued, so errors is emitted from the event loop rather than inside the caller, and not at
    // all if dispose ran meanwhile.
    QMetaObject::invokeMethod(this, [this, message] {
        if (!m_disposed)
            Q_EMIT errors(message);
    }, Qt::QueuedConnection);
}

SppTransport::SppTransport(RigConnectionProfile profile, QObject *parent)
    : NativeSerialTransport({.className = QStringLiteral("SppTransport"),
                             .channel = QStringLiteral("com.brackwen.rigcontrol/bt_spp"),
                             .unavailable = QStringLiteral("A classic Bluetooth (SPP) adapter cannot be used on this device."),
                             .writeFailed = QStringLiteral("Bluetooth SPP write failed.")},
                            std::move(profile), parent)
{
}

UsbSerialTransport::UsbSerialTransport(RigConnectionProfile profile, int stopBits, QObject *parent)
    : NativeSerialTransport({.className = QStringLiteral("UsbSerialTransport"),
                             .channel = QStringLiteral("com.brackwen.rigcontrol/usb_serial"),
                             .unavailable = QStringLiteral("A USB rig cable cannot be used on this device."),
                             .writeFailed = QStringLiteral("USB serial write failed.")},
                            std::move(profile), parent),
      m_stopBits(stopBits)
{
}

#include "moc_native_serial_transport.cpp"
