#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

// The button row of a yes-or-no question: a cancel button that rejects the
// dialog and a confirm button that accepts it, named "cancel" and "confirm".
namespace confirm_buttons {

// Adds the row at the end of layout; the confirm button, for its look. Cancel
// holds the focus and the default (see holdOnCancel). A dialog whose builder
// chose no direction takes the interface language's: it is a window, which
// takes the application's direction, not its page's.
QPushButton *add(QDialog *dialog, QVBoxLayout *layout, const QString &cancelText, const QString &confirmText);

// For questions whose yes cannot be undone: cancel takes the focus and the
// default, so Enter, like Escape, answers no. A habitual Enter must never wipe
// anything; confirm acts only when clicked, or reached with Tab and pressed.
void holdOnCancel(QPushButton *cancel, QPushButton *confirm);

} // namespace confirm_buttons
