#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/codec/rig_codec.h"
#include "rig_control/protocol/reconnecting_rig_client.h"

#include <memory>
#include <optional>

class RigByteTransport;

// The client of every direct CAT link: joins one codec, which turns commands
// into byte frames and received bytes into frames, with one byte transport.
// One request waits for its reply at a time, writes are spaced, a silent radio
// makes the link stale and then lost, and a lost link is retried in the
// background on the shared reconnect ladder.
class CodecRigClient : public ReconnectingRigClient {
    Q_OBJECT
public:
    static constexpr qint64 kReplyTimeoutMs = 2000;
    static constexpr qint64 kWriteGapMs = 50;
    static constexpr qint64 kSlowWriteGapMs = 250;
    // Past this many unparsed bytes the buffer is cut to its last kKeptNoiseBytes.
    static constexpr qsizetype kMaxBufferedBytes = 4096;
    static constexpr qsizetype kKeptNoiseBytes = 64;

    // Takes ownership of the codec and of the transport (which becomes a child
    // and is disposed with the client).
    CodecRigClient(std::unique_ptr<RigCodec> codec, RigByteTransport *transport,
                   ReconnectLadder ladder = ReconnectLadder(), QObject *parent = nullptr);
    ~CodecRigClient() override;

    QCoro::Task<std::optional<RigState>> readState() override;
    QCoro::Task<bool> setMode(QString mode) override;
    QCoro::Task<bool> setSplit(bool on, QString txVfo) override;
    // Over a direct link the operator sets the uplink mode and the tone on the
    // radio: these three answer false and send nothing.
    QCoro::Task<bool> setSplitMode(QString mode) override;
    QCoro::Task<bool> setCtcssTone(QString vfo, double toneHz) override;
    QCoro::Task<bool> setToneEncoder(bool on, QString vfo) override;
    QCoro::Task<bool> setFreq(qint64 hz) override;
    QCoro::Task<bool> setSplitFreq(qint64 hz) override;

    RigCodec *codec() const { return m_codec.get(); }
    RigByteTransport *transport() const { return m_transport; }
    std::optional<RigState> lastState() const { return m_lastState; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    qint64 writeGapMs() const;

    // The retry text for the last transport error (absent: none known).
    static QString retryMessage(const std::optional<QString> &error, bool everConnected);

private:
    struct Pending {
        Completer<std::optional<RigFrame>> answer;
        TimerHandle timer;
    };

    QCoro::Task<ReconnectLadder::Attempt> handshake() override;
    void teardownPending() override;
    void closeLink() override;
    void releaseLink() override;
    QString rejectionText() const override;
    void reportFailedAttempt(int attempt) override;
    void linkEstablished() override;
    QCoro::Task<std::optional<RigState>> readStateNow();
    QCoro::Task<std::optional<RigFrame>> exchange(QByteArray frame);
    QCoro::Task<bool> writeFrame(QByteArray bytes);
    QCoro::Task<bool> writeOptional(std::optional<RigByteFrame> frame);
    void completePending(const std::shared_ptr<Pending> &pending, std::optional<RigFrame> frame);
    void onReplyTimeout(const std::shared_ptr<Pending> &pending);
    void onBytes(const QByteArray &chunk);
    void parseBuffer(const QByteArray &chunk);
    void parsePiece(QByteArrayView piece);
    void handleFrame(const RigFrame &frame);
    void onTransportError(const QString &message);
    void onTransportInfo(const QString &message);

    std::unique_ptr<RigCodec> m_codec;
    RigByteTransport *m_transport;

    bool m_inHandshake = false;
    std::optional<QString> m_lastTransportError;
    std::optional<QString> m_permanentFailure;
    std::optional<QString> m_lastRetryText;
    QByteArray m_buffer;
    std::shared_ptr<Pending> m_pending;
    std::optional<qint64> m_lastWriteMs;
    int m_misses = 0;
    std::optional<RigState> m_lastState;
};
