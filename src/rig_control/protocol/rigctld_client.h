#pragma once

#include "platform/clock.h"
#include "platform/completer.h"
#include "rig_control/model/rig_connection.h"
#include "rig_control/protocol/reconnecting_rig_client.h"

#include <QPointer>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

class RigctldTransport;

// How the daemon took a write.
enum class RigWriteOutcome {
    done,     // answered with a code of 0 or more
    refused,  // a negative code, or the client is read-only
    noAnswer, // not connected, timed out or not sent
};

// The client of hamlib's rigctld daemon, in its extended-response form (each
// command prefixed with "+", every answer ending in an "RPRT <code>" line). One
// command on the wire at a time, writes ahead of reads, identical reads merged;
// a refused write makes the link read-only until the next handshake, and a lost
// daemon is retried in the background on the reconnect ladder.
class RigctldClient : public ReconnectingRigClient {
    Q_OBJECT
public:
    static constexpr qint64 kReplyTimeoutMs = 2000;
    static constexpr qint64 kWriteSpacingMs = 200;
    static inline const QString kClientVersion = QStringLiteral("Velkary/1.0");

    // One answer of the daemon.
    struct Reply {
        std::optional<int> code;
        QStringList lines;
        bool timedOut = false;
        bool failed = false;
        bool ok() const { return !timedOut && !failed && (!code || *code == 0); }
    };

    // Takes ownership of the transport (it becomes a child and is disposed with
    // the client). Only the profile's password is read.
    RigctldClient(RigConnectionProfile profile, RigctldTransport *transport,
                  ReconnectLadder ladder = ReconnectLadder(), QObject *parent = nullptr);
    ~RigctldClient() override;

    QCoro::Task<std::optional<RigState>> readState() override;
    QCoro::Task<bool> setMode(QString mode) override;
    QCoro::Task<bool> setSplit(bool on, QString txVfo) override;
    QCoro::Task<bool> setSplitMode(QString mode) override;
    QCoro::Task<bool> setCtcssTone(QString vfo, double toneHz) override;
    QCoro::Task<bool> setToneEncoder(bool on, QString vfo) override;
    QCoro::Task<bool> setFreq(qint64 hz) override;
    QCoro::Task<bool> setSplitFreq(qint64 hz) override;

    // The outcome of one write line built from verb, VFO item and argument.
    QCoro::Task<RigWriteOutcome> writeOutcome(QString verb, QString vfo, QString argument, bool tolerateRefusal);

    bool vfoMode() const { return m_vfoMode; }
    std::optional<bool> vfoInfoSupported() const { return m_vfoInfoSupported; }
    bool readOnly() const { return m_readOnly; }

    // Reply parsers, public for tests.
    static std::optional<RigState> parseVfoInfo(const QStringList &lines, const QDateTime &asOf);
    static std::optional<qint64> parseFreqBody(const QStringList &lines);
    static std::optional<QString> parseModeBody(const QStringList &lines);
    static std::optional<int> parseRprt(const QString &line);
    // Whole hertz times ten, halves away from zero (88.5 Hz -> 885).
    static qint64 toneTenths(double toneHz);
    static QString writeOutcomeName(RigWriteOutcome outcome);

private:
    struct Cmd {
        QString text;
        bool isSet = false;
        bool isChkVfo = false;
        bool bestEffort = false;
        bool countsMisses = true;
        QStringList body;
        qsizetype bodyChars = 0;
        Completer<Reply> answer;
    };
    struct SubmitOptions {
        bool isSet = false;
        bool isChkVfo = false;
        bool bestEffort = false;
        bool handshake = false;
    };

    QString commandLine(const QString &verb, const QString &vfo = QString(), const QString &argument = QString()) const;
    QCoro::Task<Reply> submit(QString text, SubmitOptions options);
    void pump();
    void onLine(const QString &raw);
    void complete(const std::shared_ptr<Cmd> &cmd, Reply reply);
    void onCmdTimeout(const std::shared_ptr<Cmd> &cmd);
    // One handshake, opened again once when the daemon cuts the link before it is done.
    QCoro::Task<ReconnectLadder::Attempt> handshake() override;
    QCoro::Task<ReconnectLadder::Attempt> openAndShakeHands();
    void teardownPending() override;
    void closeLink() override;
    void releaseLink() override;
    QString rejectionText() const override;
    void reportFailedAttempt(int attempt) override;
    QCoro::Task<bool> checkRadio();
    QCoro::Task<bool> write(QString verb, QString vfo, QString argument, bool tolerateRefusal = false);

    const RigConnectionProfile m_profile;
    RigctldTransport *m_transport;

    bool m_authRejected = false;
    bool m_readOnly = false;
    bool m_vfoMode = false;
    std::optional<bool> m_vfoInfoSupported;
    bool m_draining = false;
    int m_misses = 0;

    std::deque<std::shared_ptr<Cmd>> m_queue;
    std::shared_ptr<Cmd> m_inFlight;
    TimerHandle m_replyTimer;
    TimerHandle m_spacingTimer;
    std::optional<qint64> m_lastReadReplyMs;
    std::optional<qint64> m_lastWriteReplyMs;
};
