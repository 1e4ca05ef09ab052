#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The welcome dialog of the first launch with the five setup steps.
class FirstTimeDialog {
public:
    FirstTimeDialog() = delete;

    // True while `first_time_launch` is unset or true.
    static QCoro::Task<bool> isFirstTime();
    static QCoro::Task<> setNotFirstTime();
    // Opens the dialog over context and completes when it has been closed.
    static QCoro::Task<> show(QWidget *context);
    // Opens the N2YO web site in the browser when one can be opened.
    static void launchURL();

    static QString n2yoHomePage() { return QStringLiteral("https://www.n2yo.com"); }
};
