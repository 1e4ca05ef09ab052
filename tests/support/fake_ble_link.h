#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/ble_link.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

class FakeBleLink;

// What the fake links of one test share: the device behind them and what they
// saw. A transport makes a new link for every connect; all meet here.
struct FakeBleDevice {
    RigByteTransportResult connectResult = RigByteTransportResult::success();
    int mtu = 23;
    std::optional<int> grantedMtu; // answer to requestMtu; absent: refused
    int writeDelayMs = 0;          // each write completes this much later on the process Clock
    int failWriteAt = -1;          // the index (in writes) of a write that fails
    QList<QByteArray> writes;
    QList<BleLinkTarget> targets;
    int disconnects = 0;
    QPointer<FakeBleLink> current;
    // The device's answer to each write that went through.
    std::function<void(FakeBleLink &, const QByteArray &)> onWrite;

    BleLinkFactory factory();
};

class FakeBleLink : public BleLink {
public:
    FakeBleLink(BleLinkTarget target, std::shared_ptr<FakeBleDevice> device) : m_device(std::move(device))
    {
        m_device->targets << target;
        m_device->current = this;
    }

    QCoro::Task<RigByteTransportResult> connect() override
    {
        QPointer<FakeBleLink> self(this);
        co_await yieldToEventLoop();
        if (!self)
            co_return RigByteTransportResult::failed(QStringLiteral("link deleted"));
        if (m_device->connectResult.ok) {
            m_connected = true;
            m_mtu = m_device->mtu;
        }
        co_return m_device->connectResult;
    }
    QCoro::Task<RigByteTransportResult> write(QByteArray bytes) override
    {
        if (!m_connected)
            co_return RigByteTransportResult::failed(kNotConnected);
        std::shared_ptr<FakeBleDevice> device = m_device;
        const int index = static_cast<int>(device->writes.size());
        device->writes << bytes;
        QPointer<FakeBleLink> self(this);
        if (device->writeDelayMs > 0)
            co_await Clock::instance().sleep(device->writeDelayMs);
        else
            co_await yieldToEventLoop();
        // A link its transport dropped meanwhile may outlive the test's device.
        if (!self)
            co_return RigByteTransportResult::failed(QStringLiteral("link deleted"));
        if (index == device->failWriteAt)
            co_return RigByteTransportResult::failed(QStringLiteral("GATT write failed"));
        if (device->onWrite)
            device->onWrite(*self, bytes);
        co_return RigByteTransportResult::success();
    }
    QCoro::Task<int> requestMtu() override
    {
        if (m_connected && m_device->grantedMtu)
            m_mtu = std::clamp(*m_device->grantedMtu, kMinMtu, kMaxMtu);
        co_return m_mtu;
    }
    QCoro::Task<> disconnect() override
    {
        m_connected = false;
        ++m_device->disconnects;
        co_return;
    }
    int mtu() const override { return m_mtu; }
    bool connected() const { return m_connected; }

    // The device sends a value (delivered from the event loop).
    void notify(const QByteArray &value)
    {
        QMetaObject::invokeMethod(this, [this, value] {
            if (m_connected)
                Q_EMIT notifications(value);
        }, Qt::QueuedConnection);
    }
    // The device goes away.
    void drop()
    {
        if (!m_connected)
            return;
        m_connected = false;
        Q_EMIT onDisconnected();
    }

private:
    std::shared_ptr<FakeBleDevice> m_device;
    bool m_connected = false;
    int m_mtu = kMinMtu;
};

inline BleLinkFactory FakeBleDevice::factory()
{
    // The factory keeps the device alive as long as a transport may call it.
    return [this](const BleLinkTarget &target) -> std::unique_ptr<BleLink> {
        return std::make_unique<FakeBleLink>(target, std::shared_ptr<FakeBleDevice>(std::shared_ptr<FakeBleDevice>(), this));
    };
}
