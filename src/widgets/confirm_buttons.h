#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

// The button row of a yes-or-no question: a cancel button that rejects the
// dialog and a confirm button that accepts it, named "cancel" and "confirm".
namespace confirm_buttons {

// Adds the row at the end of layout; the confirm button, for its look.
QPushButton *add(QDialog *dialog, QVBoxLayout *layout, const QString &cancelText, const QString &confirmText);

} // namespace confirm_buttons
