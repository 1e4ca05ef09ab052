#pragma once

// Opening a picker field's picker from the keyboard, as a keyboard user does:
// the field has the focus, a key is pressed at its window.

#include "support/date_picker_input.h"
#include "support/ink.h"
#include "support/ui_input.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <iterator>

#include <gtest/gtest.h>

namespace picker_keys {

struct OpeningKey {
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
};

// The keys a desktop drop-down opens with.
inline const OpeningKey openingKeys[] = {
    {"Space", Qt::Key_Space, Qt::NoModifier},
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
    {"F4", Qt::Key_F4, Qt::NoModifier},
};

// The keys that open the list of a field the user also types in.
inline const OpeningKey listKeys[] = {
    {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
    {"F4", Qt::Key_F4, Qt::NoModifier},
};

inline void focus(QWidget *field)
{
    QApplication::setActiveWindow(field->window());
    ui_input::inLoop([field] { field->setFocus(Qt::TabFocusReason); });
}

// Each opening key, pressed while the field has the focus, shows the picker of
// that name; Escape there, after a move inside it, closes it and leaves the
// field's text as it was.
template <std::size_t N = std::size(openingKeys)>
inline void expectEveryKeyOpensAndEscapeKeeps(QLineEdit *field, const QString &pickerName,
                                              const OpeningKey (&keys)[N] = openingKeys)
{
    for (const OpeningKey &k : keys) {
        SCOPED_TRACE(k.name);
        const QString before = field->text();
        focus(field);
        ASSERT_TRUE(field->hasFocus());
        ui_input::windowKey(field->window(), k.key, k.mods);
        QPointer<QDialog> picker = ui_input::waitForDialog(pickerName, 3000);
        EXPECT_TRUE(picker) << "the key opens the picker";
        if (!picker)
            continue;
        date_picker_input::typeKeys(picker, {Qt::Key_Up, Qt::Key_Escape});
        ASSERT_TRUE(ui_input::spinUntil([&] { return !picker; })) << "Escape closes the picker";
        // An answer would reach the field a turn of the loop later.
        ui_input::spinUntil([] { return false; }, 100);
        EXPECT_EQ(field->text(), before);
    }
}

// How well the field shows the keyboard focus: its edge focused against its
// edge with the focus on other, at 3:1 or more to pass.
inline double focusContrast(QLineEdit *field, QWidget *other)
{
    QWidget *root = field->window();
    focus(other);
    const QImage without = ink::render(root);
    focus(field);
    const QImage with = ink::render(root);
    return ink::focusMarkContrast(without, with, ink::rectIn(root, field), 2);
}

// Each key that opens a list, pressed while the drop-down button has the
// focus, opens its menu; once Escape has closed it, the focus is still on the
// button.
inline void expectListKeysOpenTheMenu(QToolButton *button)
{
    for (const OpeningKey &k : listKeys) {
        SCOPED_TRACE(k.name);
        focus(button);
        ASSERT_TRUE(button->hasFocus());
        bool opened = false;
        // The open menu runs a loop of its own: a timer sees it there and closes it.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QMenu *menu = button->menu();
            if (!menu || !menu->isVisible())
                return;
            opened = true;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &escape);
        });
        watcher.start(5);
        ui_input::windowKey(button->window(), k.key, k.mods);
        ui_input::spinUntil([&] { return opened && !button->menu()->isVisible(); }, 2000);
        watcher.stop();
        EXPECT_TRUE(opened) << "the key opens the list";
        // The window's focus, which it has back once it is active again after the menu.
        EXPECT_EQ(button->window()->focusWidget(), button) << "the focus stays on the box";
    }
}

} // namespace picker_keys
