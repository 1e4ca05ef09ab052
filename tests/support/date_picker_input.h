#pragma once

// Working an open date picker as a user does: arrow keys and Return typed at
// its window, a double click on a day of the month it shows.

#include "support/ui_input.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialog>
#include <QTest>

#include <optional>

namespace date_picker_input {

inline QCalendarWidget *calendarOf(QDialog *picker) { return picker ? picker->findChild<QCalendarWidget *>() : nullptr; }

// Keys typed while the picker is in front, one after another.
inline void typeKeys(QDialog *picker, std::initializer_list<int> keys)
{
    for (const int key : keys)
        ui_input::windowKey(picker, key);
}

// Where the picker shows that day of the month it shows, in its window's
// coordinates; nothing when the day is not on it. The month's days run in
// reading order from its first "1"; earlier cells belong to the month before.
inline std::optional<QPoint> dayCentre(QDialog *picker, int day)
{
    QCalendarWidget *calendar = calendarOf(picker);
    auto *view = calendar ? calendar->findChild<QAbstractItemView *>() : nullptr;
    if (!view)
        return std::nullopt;
    const QAbstractItemModel *model = view->model();
    const int firstColumn = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    int seen = 0;
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = firstColumn; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const int shown = index.data().toString().toInt();
            if (seen == 0 && shown != 1)
                continue;
            if (++seen == day && shown == day)
                return view->viewport()->mapTo(picker, view->visualRect(index).center());
        }
    return std::nullopt;
}

// A double click on the day, delivered to the picker's window as the platform
// does (two clicks in quick succession, which the toolkit pairs).
inline bool doubleClickDay(QDialog *picker, int day)
{
    const std::optional<QPoint> at = dayCentre(picker, day);
    if (!at || !picker->windowHandle())
        return false;
    QPointer<QWindow> window(picker->windowHandle());
    ui_input::inLoop([window, at] {
        if (window)
            QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, *at);
    });
    return true;
}

} // namespace date_picker_input
