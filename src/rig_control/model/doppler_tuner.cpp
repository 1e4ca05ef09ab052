/*
 * Decides, each tick, which Doppler frequencies to send, and compares each fresh receive reading
 * with the last frequency sent to spot the operator turning the dial. A jump of at least
 * kHandTuneThresholdHz starts hand tuning: commands stop until kSettleCount readings in a row
 * agree within kSettleToleranceHz, then adopt gets the settled frequency and it becomes the last
 * one sent. Outside hand tuning, a VFO is commanded only when its target has moved at least
 * m_stepHz from what was last sent. reset forgets both VFOs, while forgetReceive forgets only the
 * receive side.
 */
#include "rig_control/model/doppler_tuner.h"

#include <cstdlib>

QList<DopplerCommand> DopplerTuner::tick(const std::function<void(qint64)> &adopt, std::optional<qint64> readingHz,
                                         qint64 rxTargetHz, qint64 txTargetHz)
{
    // Detection needs both a reading and a previous receive command to compare it with.
    if (readingHz && m_lastRx) {
        const qint64 reading = *readingHz;
        if (m_handTuning) {
            // Counts consecutive agreeing readings, e.g. 145800030 then 145800035 Hz are within
            // 10, so the count reaches 2 and the frequency is adopted.
            const bool agrees = m_handReading && std::llabs(reading - *m_handReading) <= kSettleToleranceHz;
            m_agreeing = agrees ? m_agreeing + 1 : 1;
            m_handReading = reading;
            if (m_agreeing < kSettleCount)
                return {};
            if (adopt)
                adopt(reading);
            m_lastRx = reading;
            m_handTuning = false;
            m_handReading.reset();
            m_agreeing = 0;
            // The tick that adopts sends nothing; the next tick then measures the targets against
            // the adopted frequency.
            return {};
        }
        // E.g. sent 145800000, read 145800030: a 30 Hz gap is at least 20, so hand tuning starts
        // with that reading as the first one.
        if (std::llabs(reading - *m_lastRx) >= kHandTuneThresholdHz) {
            m_handTuning = true;
            m_handReading = reading;
            m_agreeing = 1;
            return {};
        }
    } else if (m_handTuning) {
        // No usable reading during hand tuning: stay silent rather than fight the dial.
        return {};
    }

    QList<DopplerCommand> commands;
    // The first tick, or one after a reset, always commands, since nothing is recorded. With a
    // step of 50, a move from 145800000 to 145800040 sends nothing.
    if (!m_lastRx || std::llabs(rxTargetHz - *m_lastRx) >= m_stepHz) {
        commands.append({Vfo::rx, rxTargetHz});
        m_lastRx = rxTargetHz;
    }
    if (!m_lastTx || std::llabs(txTargetHz - *m_lastTx) >= m_stepHz) {
        commands.append({Vfo::tx, txTargetHz});
        m_lastTx = txTargetHz;
    }
    return commands;
}

void DopplerTuner::reset()
{
    m_lastRx.reset();
    m_lastTx.reset();
    m_handTuning = false;
    m_handReading.reset();
    m_agreeing = 0;
}

void DopplerTuner::forgetReceive()
{
    m_lastRx.reset();
    m_handTuning = false;
    m_handReading.reset();
    m_agreeing = 0;
}
