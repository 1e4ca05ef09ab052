#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QCalendarWidget;
class QDialog;
class QWidget;

namespace calendar_picker {

// Opens a window-modal calendar between first and last on start; onPicked gets
// the date when the user presses OK, Return or double-clicks a day; Escape
// cancels. The dialog deletes itself when it closes.
QDialog *open(QWidget *parent, const QString &objectName, QDate first, QDate last, QDate start,
              std::function<void(QDate)> onPicked);

// Return on the calendar, or a double click on a day, accepts dialog as its OK
// button does.
void confirmOnActivate(QCalendarWidget *calendar, QDialog *dialog);

} // namespace calendar_picker
