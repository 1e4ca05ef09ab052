#pragma once

#include "rig_control/model/vfo.h"

#include <QList>

#include <functional>
#include <optional>

// One frequency to put on one VFO.
struct DopplerCommand {
    Vfo vfo = Vfo::rx;
    qint64 hz = 0;
    bool operator==(const DopplerCommand &) const = default;
};

// Decides, tick by tick, which VFO commands to send, and notices when the
// operator turns the dial so the pass can follow the hand instead of fighting it.
class DopplerTuner {
public:
    static constexpr qint64 kHandTuneThresholdHz = 20;
    static constexpr qint64 kSettleToleranceHz = 10;
    static constexpr int kSettleCount = 2;

    explicit DopplerTuner(int stepHz) : m_stepHz(stepHz) {}

    // reading: the receive dial just read, absent when the read failed. adopt is
    // called with a hand-tuned frequency once the operator has settled on it.
    // Gives at most one RX command followed by at most one TX command.
    QList<DopplerCommand> tick(const std::function<void(qint64)> &adopt, std::optional<qint64> readingHz,
                               qint64 rxTargetHz, qint64 txTargetHz);
    // Forgets what was sent and any hand tuning (the step stays).
    void reset();
    // The last receive command never reached the radio: the next reading says
    // nothing about the operator's hand, and the next tick commands again.
    void forgetReceive();

    bool handTuning() const { return m_handTuning; }
    int stepHz() const { return m_stepHz; }

private:
    int m_stepHz;
    std::optional<qint64> m_lastRx;
    std::optional<qint64> m_lastTx;
    bool m_handTuning = false;
    std::optional<qint64> m_handReading;
    int m_agreeing = 0;
};
