#pragma once

#include "rig_control/model/rig_connection.h"
#include "rig_control/transport/ble_link.h"

#include "platform/completer.h"

#include <QMetaObject>
#include <QPointer>

#include <deque>
#include <optional>
#include <utility>

// CAT bytes over a Bluetooth LE link: notifications in, characteristic writes
// out, cut to the link's MTU. Writes of successive sends leave in order through
// one chain, so a command split over several chunks is never cut by another.
class BleLinkTransport : public RigByteTransport {
    Q_OBJECT
public:
    struct Texts {
        QString className;
        QString connectFailed;
        QString linkLost;
        QString writeFailed;
    };

    BleLinkTransport(Texts texts, RigConnectionProfile profile, QObject *parent = nullptr);
    ~BleLinkTransport() override;

    // Tests put a fake link in place of the platform's: on one transport, or on
    // every transport made from now on (nullptr restores the platform's).
    void setLinkFactory(BleLinkFactory factory) { m_linkFactory = std::move(factory); }
    static void setDefaultLinkFactoryForTests(BleLinkFactory factory);
    const RigConnectionProfile &profile() const { return m_profile; }
    virtual BleLinkTarget buildTarget() const = 0;

    QCoro::Task<RigByteTransportResult> connect() override;
    bool isConnected() const override { return m_connected; }
    RigByteTransportResult send(const QByteArray &bytes) override;
    void closeConnection() override;
    void dispose() override;

    // MTU − 3 from an MTU of 23 up, else 20.
    static int chunkSize(int mtu);

protected:
    // Before the link connects: notifications from now on may belong to a registration.
    virtual void prepareRegistration() {}
    // Runs on the held link before it counts as connected; nothing by default.
    virtual QCoro::Task<RigByteTransportResult> registerLink(BleLink *link, quint64 generation);
    // Whether a registration is waiting for this notification (it then takes it).
    virtual bool takeDuringRegistration(const QByteArray &) { return false; }
    // Called when the link goes away with a registration still waiting.
    virtual void abandonRegistration(const QString &) {}
    bool isCurrent(quint64 generation) const { return generation == m_generation && !m_disposed; }
    quint64 generation() const { return m_generation; }

private:
    void onNotification(quint64 generation, const QByteArray &value);
    void lost(quint64 generation, const QString &text);
    // Takes the link and its subscriptions away; the returned task disconnects it.
    QCoro::Task<> detach();
    QCoro::Task<> pump(quint64 generation);
    void postError(const QString &message);

    const Texts m_texts;
    const RigConnectionProfile m_profile;
    BleLinkFactory m_linkFactory;
    QPointer<BleLink> m_link;
    QMetaObject::Connection m_notifySubscription;
    QMetaObject::Connection m_dropSubscription;
    std::deque<std::pair<quint64, QByteArray>> m_chain;
    quint64 m_pumpGeneration = 0;
    bool m_connected = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
};

// The Icom radios' own Bluetooth LE interface: after the link is up the client
// registers (its UUID, its name and a fixed check value) and waits for the
// radio's grant; CI-V flows after that.
class BleTransport : public BleLinkTransport {
    Q_OBJECT
public:
    static inline const QString kServiceUuid = QStringLiteral("14cf8001-1ec2-d408-1b04-2eb270f14203");
    static inline const QString kCharUuid = QStringLiteral("14cf8002-1ec2-d408-1b04-2eb270f14203");
    static inline const QString kFallbackName = QStringLiteral("Quorvantelle705");
    static inline const QString kRegistrationFailed = QStringLiteral("The rig did not complete Bluetooth registration.");
    static constexpr qint64 kFrameGapMs = 20;
    static constexpr qint64 kAckTimeoutMs = 5000;
    static const QByteArray kCheckFrame;
    static const QByteArray kAcknowledgement;

    explicit BleTransport(RigConnectionProfile profile, QObject *parent = nullptr);

    BleLinkTarget buildTarget() const override;
    static QString clientUuidFor(const RigConnectionProfile &profile);
    static QString clientNameFor(const RigConnectionProfile &profile);
    static QString fallbackUuid(const RigConnectionProfile &profile);
    // The text as exactly n printable ASCII characters: cut, "?" for others, space-padded.
    static QByteArray exactAscii(const QString &text, int n);
    static QByteArray clientUuidFrame(const QString &uuid);
    static QByteArray clientNameFrame(const QString &name);
    QString effectiveClientUuid() const { return clientUuidFor(profile()); }
    QString effectiveClientName() const { return clientNameFor(profile()); }

protected:
    QCoro::Task<RigByteTransportResult> registerLink(BleLink *link, quint64 generation) override;
    void prepareRegistration() override;
    bool takeDuringRegistration(const QByteArray &value) override;
    void abandonRegistration(const QString &why) override;

private:
    std::optional<Completer<QString>> m_registration; // empty text: granted
    QByteArray m_handshake;
};

// A Bluetooth LE serial bridge in front of the radio's CAT port: a plain pipe.
class BleUartTransport : public BleLinkTransport {
    Q_OBJECT
public:
    static inline const QString kNordicUartService = QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e");

    explicit BleUartTransport(RigConnectionProfile profile, QObject *parent = nullptr);

    BleLinkTarget buildTarget() const override;
    static BleLinkTarget buildTarget(const RigConnectionProfile &profile);
};
