#pragma once

#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;
class QModelIndex;
class QToolButton;

// A read-only field whose value comes from a picker window: a click opens the
// picker, and so do the keys a desktop drop-down opens with, so the field is
// as usable from the keyboard as with the mouse.
namespace picker_field {

// Whether the key is one that opens a picker: Space, Return, Enter, Alt+Down or F4.
bool opensPicker(const QKeyEvent *event);

// Whether the key is one that opens the list of a field the user also types
// in (where Space and Return keep their work): Alt+Down or F4.
bool opensList(const QKeyEvent *event);

// Whether the key takes the highlighted option of an open picker, as a tap on
// it does: Return, Enter or Space.
bool picksOption(const QKeyEvent *event);

// Calls open when the field is clicked or, focused, gets one of those keys.
void openOnClickOrKey(QLineEdit *field, std::function<void()> open);

// For a typed field with a list behind an icon of its own: calls open when
// the focused field gets Alt+Down or F4.
void openOnListKey(QLineEdit *field, std::function<void()> open);

// For a picker's list of options: calls pick with the highlighted option when
// the focused list gets Return, Enter or Space. The list itself only reports
// Return and lets it go on to the dialog, whose default button (its "Got it"
// or Close) would shut the picker without the choice.
void pickOnKey(QAbstractItemView *list, std::function<void(const QModelIndex &)> pick);

// For a drop-down button (a tool button that pops up its menu, which Space
// opens already): opens the menu when the focused button gets Alt+Down or F4.
// Its arrow keys would otherwise move the focus on to the next control.
void openMenuOnListKey(QToolButton *button);

} // namespace picker_field
