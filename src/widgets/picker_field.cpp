#include "widgets/picker_field.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace picker_field {

namespace {

class Opener : public QObject {
public:
    Opener(QWidget *field, std::function<void()> open, bool listKeysOnly)
        : QObject(field), m_open(std::move(open)), m_listKeysOnly(listKeysOnly)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (!m_listKeysOnly)
                m_open();
            break;
        case QEvent::ShortcutOverride:
            // Claimed before any shortcut of the window can take it.
            if (opens(static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (opens(static_cast<QKeyEvent *>(event))) {
                m_open();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool opens(const QKeyEvent *event) const { return m_listKeysOnly ? opensList(event) : opensPicker(event); }

    std::function<void()> m_open;
    bool m_listKeysOnly; // a typed field, or a button whose click opens the list itself
};

} // namespace

bool opensPicker(const QKeyEvent *event)
{
    // Enter comes from the keypad; it counts as Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        return mods == Qt::NoModifier;
    case Qt::Key_Down:
        return mods == Qt::AltModifier;
    default:
        return false;
    }
}

bool opensList(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_F4 && mods == Qt::NoModifier) || (event->key() == Qt::Key_Down && mods == Qt::AltModifier);
}

void openOnClickOrKey(QLineEdit *field, std::function<void()> open)
{
    new Opener(field, std::move(open), false);
}

void openOnListKey(QLineEdit *field, std::function<void()> open)
{
    new Opener(field, std::move(open), true);
}

void openMenuOnListKey(QToolButton *button)
{
    // A click opens the menu already: only the keys are added.
    new Opener(button, [button] { button->showMenu(); }, true);
}

} // namespace picker_field
