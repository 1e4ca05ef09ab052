#include "widgets/picker_field.h"

#include <QAbstractItemView>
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

// Takes the keys that pick before the list or its dialog can use them.
class Chooser : public QObject {
public:
    Chooser(QAbstractItemView *list, std::function<void(const QModelIndex &)> pick)
        : QObject(list), m_list(list), m_pick(std::move(pick))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool key = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
        if (watched != m_list || !key || !picksOption(static_cast<QKeyEvent *>(event)))
            return QObject::eventFilter(watched, event);
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid())
            return QObject::eventFilter(watched, event);
        event->accept();
        if (event->type() == QEvent::KeyPress)
            m_pick(current);
        return true;
    }

private:
    QAbstractItemView *m_list;
    std::function<void(const QModelIndex &)> m_pick;
};

} // namespace

bool picksOption(const QKeyEvent *event)
{
    // Enter comes from the keypad; it counts as Return.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::NoModifier;
    default:
        return false;
    }
}

bool opensPicker(const QKeyEvent *event)
{
    // The keys that pick an option open the picker too, as do the list keys.
    return picksOption(event) || opensList(event);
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

void pickOnKey(QAbstractItemView *list, std::function<void(const QModelIndex &)> pick)
{
    new Chooser(list, std::move(pick));
}

void openMenuOnListKey(QToolButton *button)
{
    // A click opens the menu already: only the keys are added.
    new Opener(button, [button] { button->showMenu(); }, true);
}

} // namespace picker_field
