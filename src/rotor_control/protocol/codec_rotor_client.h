#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/transport/reconnect_ladder.h"
#include "rotor_control/codec/rotor_codec.h"
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RotorByteTransport;

// Drives a rotator that speaks one of the codec protocols through a serial
// bridge: sends the codec's opening frames at each connection, checks that the
// controller answers, paces writes, keeps at most one question in flight, marks
// a silent controller stale and reconnects in the background. Every call
// answers a value; nothing throws.
class CodecRotorClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 replyTimeoutMs = 2000;
    static constexpr qint64 writeGapMs = 50;
    static constexpr qint64 slowWriteGapMs = 250;
    // A bridge that floods us is talking nonsense: keep only the newest bytes.
    static constexpr qsizetype maxBufferBytes = 4096;
    static constexpr qsizetype keptBytesOnOverflow = 64;

    // Where programming errors of the link go (text, source); the rotor service
    // points it at the diagnostics record. This floor cannot reach that itself.
    static inline std::function<void(const QString &, const QString &)> diagnosticsSink =
        [](const QString &, const QString &) {};

    // Takes ownership of codec and transport.
    CodecRotorClient(std::unique_ptr<RotorCodec> codec, RotorConnectionProfile profile, RotorByteTransport *transport,
                     ReconnectLadder ladder = ReconnectLadder(), QObject *parent = nullptr);
    ~CodecRotorClient() override;

    RotorConnectionStatus status() const { return m_status; }
    const RotorCodec &codec() const { return *m_codec; }
    qint64 writeGap() const { return m_writeGapMs; }
    // Declared limits, else the codec's own travel box.
    RotorLimits limits() const;

    // Connects and runs the handshake; true once connected. A failure leaves a
    // reconnect loop at work.
    QCoro::Task<bool> start();
    // Absent when the controller cannot be asked, did not answer or the link is down.
    QCoro::Task<std::optional<RotorPosition>> getPosition();
    // Clamped into the limits in force before it is encoded.
    QCoro::Task<RotorError> setPosition(double az, double el);
    QCoro::Task<RotorError> stopRotor();
    void stop();
    // Stops for good and releases the transport; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    // All three are delivered after the step that posted them.
    void statusChanged(RotorConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);

private:
    struct Pending {
        Completer<std::optional<RotorFrame>> done;
        TimerHandle timer;
        bool armed = false;
    };
    using PendingPtr = std::shared_ptr<Pending>;

    QCoro::Task<bool> writeFrame(QByteArray frame);
    QCoro::Task<std::optional<RotorFrame>> exchange(QByteArray frame);
    // By value: callers pass m_pending itself, which this clears.
    void completePending(PendingPtr pending, std::optional<RotorFrame> frame);
    void onReplyTimeout(const PendingPtr &pending);
    void onBytes(const QByteArray &chunk);
    void handleFrame(const RotorFrame &frame);
    QCoro::Task<std::optional<RotorPosition>> readPosition();
    QCoro::Task<bool> handshake();
    void onTransportError();
    void failureStep();
    void tearDown();
    void startReconnectLoop();
    QCoro::Task<> runReconnectLoop(quint64 generation);
    void noteRefusal(const std::optional<QString> &message);
    bool linkUsable() const;
    bool transportConnected() const;

    void setStatus(RotorConnectionStatus s);
    void postError(const QString &message);
    void postInfo(const QString &message);

    std::unique_ptr<RotorCodec> m_codec;
    const RotorConnectionProfile m_profile;
    QPointer<RotorByteTransport> m_transport;
    const ReconnectLadder m_ladder;
    const qint64 m_writeGapMs;
    RotorLimits m_fallbackLimits;

    RotorConnectionStatus m_status = RotorConnectionStatus::off;
    bool m_running = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    std::optional<quint64> m_loopGeneration;
    bool m_everConnected = false;
    int m_misses = 0;
    QByteArray m_buffer;
    PendingPtr m_pending;
    std::optional<qint64> m_lastWriteMs;
};
