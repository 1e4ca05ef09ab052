#pragma once

#include <QCoroTask>

// The welcome dialog shown on the first launch.
class FirstTimeDialog {
public:
    // True while first_time_launch is unset or true (the dialog's button stores false).
    static QCoro::Task<bool> isFirstTime();
};
