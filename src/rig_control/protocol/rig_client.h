#pragma once

#include "rig_control/model/rig_connection.h"
#include "rig_control/model/rig_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// What every client that speaks to a radio offers. Writes answer true only when
// the command was written (and, where the protocol answers, accepted); they
// never throw. statusChanged, errors and infos are delivered from the event
// loop after the step that raised them.
class RigClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual RigConnectionStatus status() const = 0;
    // Connects and shakes hands; true when connected. A failure that is not
    // final leaves the client reconnecting in the background.
    virtual QCoro::Task<bool> start() = 0;
    virtual QCoro::Task<std::optional<RigState>> readState() = 0;
    virtual QCoro::Task<bool> setMode(QString mode) = 0;
    virtual QCoro::Task<bool> setSplit(bool on, QString txVfo) = 0;
    virtual QCoro::Task<bool> setSplitMode(QString mode) = 0;
    virtual QCoro::Task<bool> setCtcssTone(QString vfo, double toneHz) = 0;
    virtual QCoro::Task<bool> setToneEncoder(bool on, QString vfo) = 0;
    virtual QCoro::Task<bool> setFreq(qint64 hz) = 0;
    virtual QCoro::Task<bool> setSplitFreq(qint64 hz) = 0;
    // Stops the link and any reconnection; status off.
    virtual QCoro::Task<> stop() = 0;
    // Stops for good and releases the link; later calls do nothing.
    virtual QCoro::Task<> dispose() = 0;

Q_SIGNALS:
    void statusChanged(RigConnectionStatus status);
    void errors(const QString &message);
    void infos(const QString &message);
};
