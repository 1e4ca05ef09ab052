#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace calendar_picker {

// Opens a window-modal calendar between first and last on start; onPicked gets
// the date when the user presses OK. The dialog deletes itself when it closes.
QDialog *open(QWidget *parent, const QString &objectName, QDate first, QDate last, QDate start,
              std::function<void(QDate)> onPicked);

} // namespace calendar_picker
