/*
 * Stands in for a radio client: each call appends a text entry to calls and answers from public
 * fields a test sets. A test can script outcomes this way and then check the exact order of calls
 * the rig service made.
 */
#pragma once

#include "rig_control/protocol/rig_client.h"

#include <QStringList>

#include <functional>

// A radio client that answers from a script and logs every call, for driving
// the rig service without a daemon.
class ScriptedRigClient : public RigClient {
public:
    QStringList calls;
    bool startSucceeds = true;
    qint64 freqHz = 145000000;
    // freqAccepted decides for each frequency whether setFreq succeeds; only an accepted value
    // updates freqHz, which readState then reports.
    std::function<bool(qint64)> freqAccepted = [](qint64) { return true; };
    std::function<bool(qint64)> splitFreqAccepted = [](qint64) { return true; };
    bool splitAccepted = true;
    bool readable = true;

    RigConnectionStatus status() const override { return m_status; }
    // Emits statusChanged, so code watching the client sees the change; start goes through here
    // too.
    void setStatusForTest(RigConnectionStatus s)
    {
        m_status = s;
        Q_EMIT statusChanged(s);
    }

    QCoro::Task<bool> start() override
    {
        calls << QStringLiteral("start");
        // A failed start leaves the status at connecting rather than off.
        setStatusForTest(startSucceeds ? RigConnectionStatus::connected : RigConnectionStatus::connecting);
        co_return startSucceeds;
    }
    QCoro::Task<std::optional<RigState>> readState() override
    {
        calls << QStringLiteral("read");
        // With readable false, every read fails with no state.
        if (!readable)
            co_return std::nullopt;
        RigState s;
        s.freqHz = freqHz;
        co_return s;
    }
    QCoro::Task<bool> setMode(QString mode) override { co_return log(QStringLiteral("mode ") + mode, true); }
    QCoro::Task<bool> setSplit(bool on, QString txVfo) override
    {
        co_return log(QStringLiteral("split %1 %2").arg(on).arg(txVfo), splitAccepted);
    }
    QCoro::Task<bool> setSplitMode(QString mode) override { co_return log(QStringLiteral("splitmode ") + mode, true); }
    QCoro::Task<bool> setCtcssTone(QString vfo, double toneHz) override
    {
        co_return log(QStringLiteral("tone %1 %2").arg(vfo).arg(toneHz), true);
    }
    QCoro::Task<bool> setToneEncoder(bool on, QString vfo) override
    {
        co_return log(QStringLiteral("encoder %1 %2").arg(on).arg(vfo), true);
    }
    QCoro::Task<bool> setFreq(qint64 hz) override
    {
        const bool ok = freqAccepted(hz);
        if (ok)
            freqHz = hz;
        co_return log(QStringLiteral("F %1").arg(hz), ok);
    }
    // setSplitFreq neither stores the frequency nor changes freqHz; only its answer is scripted.
    QCoro::Task<bool> setSplitFreq(qint64 hz) override { co_return log(QStringLiteral("I %1").arg(hz), splitFreqAccepted(hz)); }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        // stop and dispose set the status directly, without emitting statusChanged, unlike
        // setStatusForTest.
        m_status = RigConnectionStatus::off;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        calls << QStringLiteral("dispose");
        m_status = RigConnectionStatus::off;
        co_return;
    }

private:
    // Logs before answering, so a refused call still appears in calls.
    bool log(const QString &call, bool answer)
    {
        calls << call;
        return answer;
    }
    RigConnectionStatus m_status = RigConnectionStatus::off;
};
