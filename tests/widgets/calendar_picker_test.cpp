#include "widgets/calendar_picker.h"

#include "support/app_look.h"
#include "support/ink.h"
#include "support/ui_input.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Under the mouse, each button of the picker's title bar keeps its arrow or
// its words legible, at 3:1 or more against the look it takes there, in the
// light and the dark theme: the month arrows, the month and the year.
TEST(CalendarPicker, TheTitleBarButtonsStayLegibleUnderTheMouse)
{
    const char *buttons[] = {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton",
                             "qt_calendar_yearbutton"};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        QWidget host;
        host.resize(420, 420);
        host.show();
        QPointer<QDialog> picker =
            calendar_picker::open(&host, QStringLiteral("picker"), QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(2026, 3, 14), [](QDate) {});
        ASSERT_TRUE(ui_input::spinUntil([&] { return picker && picker->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        auto *calendar = picker->findChild<QCalendarWidget *>();
        QWindow *window = picker->windowHandle();
        for (const char *name : buttons) {
            SCOPED_TRACE(name);
            auto *button = calendar->findChild<QToolButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // From a day of the month onto the button, as the mouse comes.
            QWidget *view = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
            ui_input::inLoop([&] { QTest::mouseMove(window, view->mapTo(picker, view->rect().center())); });
            ui_input::inLoop([&] { QTest::mouseMove(window, button->mapTo(picker, button->rect().center())); });
            ASSERT_TRUE(button->underMouse());
            const QImage shot = ink::renderSharp(picker);
            // Inside the button, clear of its rim: the hovered face and what is drawn on it.
            const QRect face = ink::scaled(ink::rectIn(picker, button).adjusted(3, 3, -3, -3), 3);
            EXPECT_GE(ink::textContrast(shot, face), 3.0);
        }
        delete picker;
    }
}

// Tab from the days onto OK and on to Cancel: the button that holds the focus
// shows a ring at 3:1 or more against its face, the other none, in the light
// and the dark theme.
TEST(CalendarPicker, TabOntoItsButtonsRingsTheOneThatHoldsTheFocus)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ScopedAppLook look(dark);
        QWidget host;
        host.resize(420, 420);
        host.show();
        QPointer<QDialog> picker =
            calendar_picker::open(&host, QStringLiteral("picker"), QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(2026, 3, 14), [](QDate) {});
        ASSERT_TRUE(ui_input::spinUntil([&] { return picker && picker->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        auto *box = picker->findChild<QDialogButtonBox *>();
        QPushButton *ok = box->button(QDialogButtonBox::Ok);
        QPushButton *cancel = box->button(QDialogButtonBox::Cancel);
        const QImage unfocused = ink::render(picker);
        // Inside the rim, where the default button's outline comes and goes with the focus.
        const auto inside = [&](QPushButton *b) { return ink::rectIn(picker, b).adjusted(2, 2, -2, -2); };
        for (int tabs = 0; tabs < 8 && QApplication::focusWidget() != ok; ++tabs)
            ui_input::windowKey(picker, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), ok);
        QImage shot = ink::render(picker);
        EXPECT_GE(ink::focusMarkContrast(unfocused, shot, inside(ok), 4), 3.0);
        ui_input::windowKey(picker, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), cancel);
        shot = ink::render(picker);
        EXPECT_GE(ink::focusMarkContrast(unfocused, shot, inside(cancel), 4), 3.0);
        EXPECT_LT(ink::focusMarkContrast(unfocused, shot, inside(ok), 4), 1.1) << "OK lost its ring";
        delete picker;
    }
}

// The picker is a window of its own, which would take the application's left
// to right: it reads in the direction of the page that opened it.
TEST(CalendarPicker, OpensInTheDirectionOfItsPage)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget host;
        host.setLayoutDirection(direction);
        host.show();
        QPointer<QDialog> picker =
            calendar_picker::open(&host, QStringLiteral("picker"), QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(2026, 3, 14), [](QDate) {});
        ASSERT_TRUE(ui_input::spinUntil([&] { return picker && picker->isVisible(); }));
        EXPECT_EQ(picker->layoutDirection(), direction);
        EXPECT_EQ(picker->findChild<QCalendarWidget *>()->layoutDirection(), direction);
        delete picker;
    }
}

} // namespace
