#pragma once

// Input for widget tests, delivered from inside a running event loop as the
// program gets it, so deferred deletes and queued calls run in between.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <optional>

namespace ui_input {

// Turns the event loop until pred holds or timeoutMs of real time pass.
template <typename Pred>
bool spinUntil(Pred pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// Runs fn from the event loop on its next turn and turns the loop until it ran
// and one more round of posted events (deferred deletes included) went through.
inline void inLoop(std::function<void()> fn)
{
    bool ran = false;
    QTimer::singleShot(0, qApp, [&ran, fn] {
        fn();
        ran = true;
    });
    spinUntil([&] { return ran; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline void sendClick(QWidget *w, QPoint pos)
{
    QPointer<QWidget> guard(w);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    if (!guard)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// A left click at pos (the centre when none), from inside the running loop.
inline void click(QWidget *w, std::optional<QPoint> pos = std::nullopt)
{
    QPointer<QWidget> target(w);
    inLoop([target, pos] {
        if (target)
            sendClick(target, pos.value_or(target->rect().center()));
    });
}

// A left click on a check box's square, where a user ticks it: a check box
// laid out wider than its text does not react to a click on its empty end.
inline void tick(QCheckBox *box)
{
    QPoint at;
    if (box) {
        QStyleOptionButton opt;
        opt.initFrom(box);
        at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).center();
    }
    click(box, at);
}

inline void key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QPointer<QWidget> target(w);
    inLoop([target, key, mods] {
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QCoreApplication::sendEvent(target, &release);
    });
}

// A key pressed while window is in front, delivered from inside a running loop
// as the platform does: to the window, which hands it to its focused widget
// (or takes it itself when none has the focus).
inline void windowKey(QWidget *window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QPointer<QWidget> target(window);
    inLoop([target, key, mods] {
        if (!target || !target->windowHandle())
            return;
        QPointer<QWindow> handle(target->windowHandle());
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(handle, &press);
        if (!handle)
            return;
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QCoreApplication::sendEvent(handle, &release);
    });
}

// Types text one character at a time, each as a key press carrying its text.
inline void type(QWidget *w, const QString &text)
{
    QPointer<QWidget> target(w);
    for (const QChar c : text) {
        inLoop([target, c] {
            if (!target)
                return;
            const int code = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &release);
        });
    }
}

// One notch of the wheel (positive: away from the user).
inline void wheel(QWidget *w, int notches)
{
    QPointer<QWidget> target(w);
    inLoop([target, notches] {
        if (!target)
            return;
        const QPointF at = target->rect().center();
        QWheelEvent ev(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &ev);
    });
}

// One notch of the wheel (positive: away from the user) over the centre of w,
// delivered as the window system does: to the widget under the pointer, and
// passed on to its parents (a scroll area) when that one leaves it.
inline void systemWheel(QWidget *w, int notches)
{
    QPointer<QWidget> target(w);
    inLoop([target, notches] {
        if (!target)
            return;
        QWidget *window = target->window();
        const QPoint inWindow = target->mapTo(window, target->rect().center());
        QWidget *under = window->childAt(inWindow);
        if (!under)
            under = window;
        const QPointF at = under->mapFrom(window, inWindow);
        QWheelEvent ev(at, under->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&ev);
        QCoreApplication::instance()->notify(under, &ev);
    });
}

// The open dialog of that object name, once it shows (null after timeoutMs).
inline QDialog *waitForDialog(const QString &objectName, int timeoutMs = 5000)
{
    QDialog *found = nullptr;
    spinUntil(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<QDialog *>(w);
                if (d && d->isVisible() && (objectName.isEmpty() || d->objectName() == objectName)) {
                    found = d;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// The menu that shows once a click opened it (null after timeoutMs).
inline QMenu *waitForMenu(int timeoutMs = 5000)
{
    QMenu *found = nullptr;
    spinUntil(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    found = m;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

} // namespace ui_input
