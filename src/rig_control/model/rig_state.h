#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One reading of the radio. Hertz are whole integers throughout rig control.
struct RigState {
    qint64 freqHz = 0;
    QString mode; // empty when the radio did not report one
    std::optional<QString> vfo;
    bool ptt = false;
    bool split = false;
    QDateTime asOf;

    bool operator==(const RigState &) const = default;
};

// What the connection test answered: the reading when ok, else a message for the user.
struct RigTestResult {
    bool ok = false;
    std::optional<RigState> state;
    QString message;
};
