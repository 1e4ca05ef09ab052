#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rotor_control/codec/rotor_codec.h"
#include "rotor_control/model/rotor_connection.h"
#include "rotor_control/model/rotor_limits.h"
#include "rotor_control/protocol/reconnecting_rotor_client.h"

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
class CodecRotorClient : public ReconnectingRotorClient {
    Q_OBJECT
public:
    static constexpr qint64 replyTimeoutMs = 2000;
    static constexpr qint64 writeGapMs = 50;
    static constexpr qint64 slowWriteGapMs = 250;
    // A bridge that floods us is talking nonsense: keep only the newest bytes.
    static constexpr qsizetype maxBufferBytes = 4096;
    static constexpr qsizetype keptBytesOnOverflow = 64;

    // Takes ownership of codec and transport.
    CodecRotorClient(std::unique_ptr<RotorCodec> codec, RotorConnectionProfile profile, RotorByteTransport *transport,
                     ReconnectLadder ladder = ReconnectLadder(), QObject *parent = nullptr);
    ~CodecRotorClient() override;

    const RotorCodec &codec() const { return *m_codec; }
    qint64 writeGap() const { return m_writeGapMs; }
    // Declared limits, else the codec's own travel box.
    RotorLimits limits() const;
    qsizetype bufferedBytes() const { return m_buffer.size(); }

    // Absent when the controller cannot be asked, did not answer or the link is down.
    QCoro::Task<std::optional<RotorPosition>> getPosition();
    // Clamped into the limits in force before it is encoded.
    QCoro::Task<RotorError> setPosition(double az, double el);
    QCoro::Task<RotorError> stopRotor();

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
    QCoro::Task<bool> handshake() override;
    void tearDown() override;
    void closeLink() override;
    void releaseLink() override;
    void onTransportError();
    void noteRefusal(const std::optional<QString> &message);
    bool transportConnected() const;

    std::unique_ptr<RotorCodec> m_codec;
    const RotorConnectionProfile m_profile;
    QPointer<RotorByteTransport> m_transport;
    const qint64 m_writeGapMs;
    RotorLimits m_fallbackLimits;

    int m_misses = 0;
    QByteArray m_buffer;
    PendingPtr m_pending;
    std::optional<qint64> m_lastWriteMs;
};
